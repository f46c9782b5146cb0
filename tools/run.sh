#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it: the desktop app when a
# display is there, otherwise the headless demo. Extra arguments go to the game.
#   --web [--host ADDRESS] [--port N]: builds the web build and serves it (127.0.0.1 unless
#   told; 0.0.0.0 lets a phone on the same network play), printing the page's address.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--web" ]; then
  shift
  bash tools/web/build.sh
  exec python3 tools/web/serve.py --dir build-web "$@"
fi
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target steelcity
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the headless demo"
  exec build/src/shell/steelcity --headless "$@"
fi
exec build/src/shell/steelcity "$@"
