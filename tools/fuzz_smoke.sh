#!/usr/bin/env bash
# A short run of each libFuzzer target over its corpus in fuzz/corpus/ (tools/sanitize.sh
# runs it on its build). Given a folder with no build, it configures a clang build of the
# fuzz targets there first (a whole instrumented copy of the game: minutes on two cores).
# New inputs go to a scratch folder, so the kept corpus only changes by hand (see
# fuzz/README.md).
#   tools/fuzz_smoke.sh <source dir> <fuzz build dir> [seconds per target]
set -euo pipefail
src=$1
build=$2
seconds=${3:-10}

if [ ! -f "$build/build.ninja" ]; then
  echo "fuzz: configuring a clang build of the fuzz targets in $build"
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DSC_BUILD_FUZZ=ON \
    -DSC_BUILD_TESTS=OFF -DSC_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
echo "fuzz: building the fuzz targets in $build"
if ! out=$(cmake --build "$build" --target fuzz_host_messages fuzz_image_decode fuzz_model_glb fuzz_model_numbers fuzz_model_cache fuzz_content_files fuzz_console_lines 2>&1); then
  echo "$out" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in host_messages image_decode model_glb model_numbers model_cache content_files console_lines; do
  mkdir -p "$scratch/$target"
  dict=()
  if [ -f "$src/fuzz/$target.dict" ]; then dict=(-dict="$src/fuzz/$target.dict"); fi
  # Edited numbers grow the JSON past the largest seed.
  if [ "$target" = model_numbers ]; then dict+=(-max_len=131072); fi
  echo "fuzz_$target: ${seconds}s"
  "$build/fuzz/fuzz_$target" "$scratch/$target" "$src/fuzz/corpus/$target" "${dict[@]}" \
    -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/" -print_final_stats=1 2>&1 | grep -E "^(stat::number_of_executed_units|==|SUMMARY|INFO: Running|#[0-9]+ *DONE)" || true
  if ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input:" >&2
    for f in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
      [ -f "$f" ] && base64 -w0 "$f" | head -c 2000 >&2 && echo >&2
    done
    exit 1
  fi
done
