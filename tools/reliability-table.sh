#!/usr/bin/env bash
# Runs the reliability checks and writes their results as the table in
# docs/reliability.md (between the table markers).
#   tools/reliability-table.sh [KILLS] [FUZZ_SECONDS_PER_TARGET]     (defaults 200 and 60)
# Needs a configured and built build/ (tools/test.sh) and clang for the fuzz targets
# (built in build/fuzz-clang, or SC_FUZZ_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
fuzz_seconds=${2:-60}
build=build
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
prefs=$build/tests/platform/prefs_tests
platform=$build/tests/platform/platform_tests
ui=$build/tests/platform/ui_tests

# "reliability: name N, name N" -> the number after `name`
field() { grep -o "$2 [0-9]*" "$1" | head -1 | grep -o '[0-9]*$' || echo "?"; }
# Passed and failed test cases of a gtest filter (of the store's tests, or of BINARY).
cases() {
  "${2:-$prefs}" --gtest_filter="$1" >"$out/cases.txt" 2>&1 || true
  echo "$(grep -c '^\[       OK \]' "$out/cases.txt" || true) $(grep -c '^\[  FAILED  \] .*(' "$out/cases.txt" || true)"
}

echo "kill soak: $kills kills" >&2
python3 tools/kill_soak.py "$kills" "$build/src/shell/steelcity" >"$out/kill.txt" 2>"$out/kill.err" || true
echo "power cuts and injected I/O errors" >&2
"$prefs" --gtest_filter='PrefsPowerCut.*' 2>/dev/null | grep '^reliability:' >"$out/power.txt" || true
"$prefs" --gtest_filter='PrefsIoFaults.*' 2>/dev/null | grep '^reliability:' >"$out/eio.txt" || true
"$prefs" --gtest_filter='PrefsDamage.ALogThatDoesNotRecover*' 2>/dev/null | grep '^reliability:' >"$out/wal.txt" || true

read -r disk_ok disk_bad < <(cases 'PrefsDamage.WithTheDiskAlmostFull*')
read -r main_ok main_bad < <(cases 'Prefs.RandomBytes*:Prefs.ASqliteFileThatIsNotOurs*:Prefs.AForeignWal*:Prefs.OurFileWithDamagedPages*:Prefs.AFolderInTheStoresPlace*:Prefs.AMissingStore*:PrefsDamage.TheBackupHoldsTheLastRun*:PrefsDamage.AMissingMainFile*')
read -r wal_ok wal_bad < <(cases 'PrefsDamage.ALogThatDoesNotRecover*:PrefsDamage.AKilledRunsLog*')
read -r shm_ok shm_bad < <(cases 'PrefsDamage.ADamagedIndex*')
read -r bak_ok bak_bad < <(cases 'PrefsDamage.ADamagedBackupBeside*')
read -r both_ok both_bad < <(cases 'Prefs.StartsEmptyWhenTheBackupIsDamagedToo:Prefs.StartsEmptyWhenThereIsNoBackup')
read -r two_ok two_bad < <(cases 'PrefsProcess.AnotherConnection*:PrefsProcess.ASecondGame*')
read -r odd_ok odd_bad < <(cases 'PrefsFailing.SomethingNotAFile*:PrefsFailing.AHugeSparseLog*')
read -r seal_ok seal_bad < <(cases 'PrefsDamage.AFlippedBit*:PrefsDamage.ALogAndIndexDeleted*:PrefsDamage.AnOlderCopy*')
read -r fail_ok fail_bad < <(cases 'PrefsFailing.AFailingFlush*:PrefsFailing.AStoreTheDeviceCannotRead*:PrefsFailing.AReadOnlyFolder*:PrefsFailing.WithNoSpace*')
read -r slow_ok slow_bad < <(cases 'PrefsBackground.*:PrefsProcess.AKillWhileTheDiskHolds*')
read -r slowp_ok slowp_bad < <(cases 'PurchaseOps.OnASlowDisk*' "$build/tests/frontend/purchase_ops_tests")
read -r count_ok count_bad < <(cases 'ContentFaults.CountsAndIndexFields*:ContentFaults.Pictures*' "$platform")
read -r model_ok model_bad < <(cases 'ModelFile.*' "$ui")
wal_kinds=$(field "$out/wal.txt" "cases")

echo "fuzz targets: ${fuzz_seconds}s each" >&2
fuzz_status=0
bash tools/fuzz_smoke.sh . "${SC_FUZZ_BUILD:-$build/fuzz-clang}" "$fuzz_seconds" >"$out/fuzz.txt" 2>&1 || fuzz_status=$?
units() { awk -v t="fuzz_$1:" '$1 == t {on = 1} on && /stat::number_of_executed_units/ {print $2; exit}' "$out/fuzz.txt"; }
fuzz_crashes=$([ "$fuzz_status" -eq 0 ] && echo 0 || echo "see the run")

row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }
table=$(
  echo "| Tried | How many | Lost values | Crashes / unopenable | Silent losses |"
  echo "|---|---|---|---|---|"
  row "SIGKILL of the game mid-run (\`tools/kill-soak.sh $kills\`)" \
    "$(field "$out/kill.txt" kills) kills, $(field "$out/kill.txt" "acknowledged flushes") acknowledged flushes" \
    "$(field "$out/kill.txt" lost)" "$(field "$out/kill.txt" crashes)" "$(field "$out/kill.txt" silent)"
  row "Power cut at every sync point (test VFS: unsynced writes dropped, the last torn)" \
    "$(field "$out/power.txt" "power cuts") cuts" "$(field "$out/power.txt" lost)" \
    "$(field "$out/power.txt" unopenable)" "$(field "$out/power.txt" silent)"
  row "EIO / ENOSPC at every write and sync of a run of flushes" \
    "$(field "$out/eio.txt" "EIO/ENOSPC points") points" "$(field "$out/eio.txt" lost)" \
    "$(field "$out/eio.txt" unopenable)" "$(field "$out/eio.txt" silent)"
  row "Full disk: 16 KiB free on a small file system, then space freed" "$((disk_ok + disk_bad)) run" \
    "$disk_bad" "$disk_bad" "$disk_bad"
  row "Damaged or missing main file (random bytes, damaged pages, foreign file, folder, deleted)" \
    "$((main_ok + main_bad)) cases" "$main_bad" "$main_bad" "$main_bad"
  row "Damaged or missing WAL after a kill (truncated, zeroed, flipped bytes, deleted) and an intact one" \
    "$((wal_ok + wal_bad)) tests, $wal_kinds kinds of damage" "$wal_bad" "$wal_bad" "$wal_bad"
  row "Damaged SHM index" "$((shm_ok + shm_bad)) case" "$shm_bad" "$shm_bad" "$shm_bad"
  row "Damaged backup beside a sound store" "$((bak_ok + bak_bad)) case" "$bak_bad" "$bak_bad" "$bak_bad"
  row "Main file and backup both damaged, or no backup (defaults, told, files kept)" \
    "$((both_ok + both_bad)) cases" "— (told)" "$both_bad" "$both_bad"
  row "Two processes on one data folder (another SQLite connection closing beside the game; a second game refused)" \
    "$((two_ok + two_bad)) tests" "$two_bad" "$two_bad" "$two_bad"
  row "Odd files named like the log or index (folder, FIFO: 5 kinds) and a 3 GB sparse log" \
    "$((odd_ok + odd_bad)) tests" "$odd_bad" "$odd_bad" "$odd_bad"
  row "Checksum damage: a flipped bit in a value, log and index deleted together, an older copy in place" \
    "$((seal_ok + seal_bad)) tests" "$seal_bad" "$seal_bad" "$seal_bad"
  row "Failing storage: a failing flush, a store the device cannot read, a read-only folder, no byte free" \
    "$((fail_ok + fail_bad)) tests" "$fail_bad" "$fail_bad" "$fail_bad"
  row "Slow disk: a sync held until released (a purchase while the frames run, flushes queued behind it, a failed write, a kill while held)" \
    "$((slow_ok + slow_bad + slowp_ok + slowp_bad)) tests" "$((slow_bad + slowp_bad))" "$((slow_bad + slowp_bad))" \
    "$((slow_bad + slowp_bad))"
  row "Counts and sizes (children, components, templates repeated, index fields, pictures)" \
    "$((count_ok + count_bad)) tests" "—" "$count_bad" "—"
  row "Hostile models (\`ModelFile\` cases: offsets, strides and counts that wrap 64 bits)" \
    "$((model_ok + model_bad)) tests" "—" "$model_bad" "—"
  row "Hostile models, any bytes (\`fuzz_model_glb\`)" "$(units model_glb) inputs" "—" "$fuzz_crashes" "—"
  row "Hostile models, edited JSON numbers (\`fuzz_model_numbers\`)" "$(units model_numbers) inputs" "—" \
    "$fuzz_crashes" "—"
  row "Hostile content files (\`fuzz_content_files\`: scenes, templates, state machines, clips, layers)" \
    "$(units content_files) inputs" "—" "$fuzz_crashes" "—"
  row "Hostile console lines (\`fuzz_console_lines\`)" "$(units console_lines) inputs" "—" "$fuzz_crashes" "—"
  row "Hostile host messages (\`fuzz_host_messages\`)" "$(units host_messages) inputs" "—" "$fuzz_crashes" "—"
)
echo "$table"
python3 - "$table" <<'PY'
import re, sys
p = "docs/reliability.md"
doc = open(p).read()
new = re.sub(r"(<!-- table -->\n).*?(<!-- /table -->)", lambda m: m.group(1) + sys.argv[1] + "\n" + m.group(2), doc, flags=re.S)
open(p, "w").write(new)
PY
