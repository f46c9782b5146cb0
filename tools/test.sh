#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
# The web build, which the browser tests (a CTest test) play.
bash tools/web/build.sh
cd build
ctest --output-on-failure -j"$jobs"
# The bot's wins in the city, with their game times.
grep -h "^bot: " Testing/Temporary/LastTest.log || true
