#!/usr/bin/env bash
# Builds the game for the browser: the dependencies once (tools/web/deps.sh, cached outside
# the repository), then the game with emcmake into build-web/, its page at build-web/index.html.
# Prints the download's size, compressed as a server sends it.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/setup.sh
source tools/web/env.sh
deps=$(bash tools/web/deps.sh)
export EM_CONFIG="$deps/emscripten/config"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_WEB_DEPS="$deps/prefix" \
  "${launcher[@]}" >build-web.log 2>&1 || { cat build-web.log >&2; exit 1; }
rm -f build-web.log
cmake --build build-web -j"$web_jobs"
python3 tools/web/size_report.py build-web
