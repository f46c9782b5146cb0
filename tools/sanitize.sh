#!/usr/bin/env bash
# Builds the tests with clang 14 under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs them. Any report fails the run: UBSan halts on the first
# finding, and leaks are reported except those of system libraries named in
# tools/sanitize.supp. The window tests (Mesa's software renderer under Xvfb) are left to
# tools/test.sh. The same build holds the fuzz targets (the game's code is instrumented for
# them as well), and a short fuzz run over the kept corpus ends the run: one clang build of
# the game serves both, instead of a third copy of the game.
#   tools/sanitize.sh            uses every core; SC_JOBS=N to use fewer
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/setup.sh
jobs=${SC_JOBS:-$(nproc 2>/dev/null || echo 2)}
for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "sanitize: $tool is not installed" >&2; exit 1; }
done
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
start=$(date +%s)
echo "sanitize: building the tests and the fuzz targets with clang 14, ASan and UBSan in build-sanitize/ on $jobs jobs"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DSC_SANITIZE=ON -DSC_BUILD_BENCH=OFF -DSC_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j"$jobs"
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd build-sanitize
status=0
# Left out: the tests that open a window (Mesa's driver is unloaded before the leak
# check, so its one-time allocations cannot be told from ours), and the crash-log
# tests, whose deliberate faults the sanitizers catch first by design.
ctest --output-on-failure -j"$jobs" --timeout 900 \
  -E '^(XvfbRun\.|WindowTest\.|AppTest\.(Screenshots|TheWaveFile|FilesNamed|TheGameBoots)|Faults/CrashLog\.|CrashLogWindow\.)' || status=$?
tested=$(date +%s)
cd "$root"
bash tools/fuzz_smoke.sh "$root" build-sanitize 8 || status=$?
done_at=$(date +%s)
echo "sanitize: build $((built - start)) s, tests $((tested - built)) s, fuzz $((done_at - tested)) s on $jobs jobs"
exit $status
