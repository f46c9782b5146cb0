#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it: the desktop app when a
# display is there, otherwise the headless demo. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target steelcity
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the headless demo"
  exec build/src/shell/steelcity --headless "$@"
fi
exec build/src/shell/steelcity "$@"
