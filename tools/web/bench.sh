#!/usr/bin/env bash
# The web build's benchmark: the city's frames headless, the same program built natively
# (build/bench/web_frames) and to WebAssembly run by node (build-web/steelcity_frames.js), the
# same scene and frames, taken in turns in one run; then the page's download size.
#   bash tools/web/bench.sh [FRAMES] [ROUNDS]     (after tools/test.sh or both builds)
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${1:-3000}
rounds=${2:-5}
for f in build/bench/web_frames build-web/steelcity_frames.js; do
  [ -e "$f" ] || { echo "web bench: $f is missing; build with tools/test.sh (or cmake and tools/web/build.sh)" >&2; exit 1; }
done
content="$(pwd)/content"
python3 - "$frames" "$rounds" "$content" <<'PY'
import json, statistics, subprocess, sys
frames, rounds, content = sys.argv[1], int(sys.argv[2]), sys.argv[3]
# emscripten 3.1.6 reads its .wasm with fetch when there is one, which node's cannot do for a path.
runs = {"native": ["build/bench/web_frames", content, frames],
        "wasm": ["node", "--no-experimental-fetch", "build-web/steelcity_frames.js", content, frames]}
times = {k: [] for k in runs}
game = {}
for _ in range(rounds):
    for name, cmd in runs.items():
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
        r = json.loads(out)
        times[name].append(r["msPerFrame"])
        game[name] = r["gameTime"]
n, w = statistics.median(times["native"]), statistics.median(times["wasm"])
print(f"web bench: {frames} frames of GamePlay, {rounds} rounds in turns, median per frame")
print(f"web bench: native {n:.4f} ms, wasm under node {w:.4f} ms (game time {game['native']:.2f} s / {game['wasm']:.2f} s)")
print(f"web bench: frame time ratio wasm/native {w / n:.2f} (target <= 2)")
PY
python3 tools/web/size_report.py build-web
