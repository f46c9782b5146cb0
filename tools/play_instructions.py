#!/usr/bin/env python3
"""Instructions per frame of the paired play benchmarks, the game's side against raw
Bullet's, counted by callgrind (the machines we build on have no counters for them).

  tools/play_instructions.py [--bench build/bench/bench_play] [--jobs 4] CASE...

Each CASE is a benchmark name such as Play_Paired/mission:3 or Gunmen_Paired/gunmen:64;
each runs alone under callgrind, which counts only bench_play's gameFrame (one game frame)
and rawFrame (the same steps and queries on Bullet alone)."""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile


def inclusive(annotated, function):
    for line in annotated.splitlines():
        if re.search(r"\b" + function + r"\b", line) and "(" in line:
            m = re.match(r"\s*([\d,]+)", line)
            if m:
                return int(m.group(1).replace(",", ""))
    return 0


def measure(bench, case):
    with tempfile.TemporaryDirectory() as d:
        out, report = os.path.join(d, "cg.out"), os.path.join(d, "bench.json")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--collect-atstart=no",
             "--toggle-collect=*gameFrame*", "--toggle-collect=*rawFrame*", bench,
             "--benchmark_filter=^" + re.escape(case) + "(/|$)", "--benchmark_out=" + report,
             "--benchmark_out_format=json"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                                   capture_output=True, text=True, check=True).stdout
        runs = json.load(open(report))["benchmarks"]
        if not runs:
            return case, None
        frames = runs[0].get("frames", 0)
        return case, (frames, inclusive(annotated, "gameFrame"), inclusive(annotated, "rawFrame"),
                      runs[0].get("allocs/frame", 0), runs[0].get("label", ""))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bench", default="build/bench/bench_play")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("cases", nargs="+")
    a = p.parse_args()
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(lambda c: measure(a.bench, c), a.cases))
    print(f"{'case':34} {'frames':>7} {'game Ir/frame':>14} {'raw Ir/frame':>13} {'ratio':>6} {'allocs/frame':>12}")
    failed = False
    for case, r in results:
        if not r or not r[0]:
            print(f"{case:34} no run")
            failed = True
            continue
        frames, game, raw, allocs, label = r
        ratio = game / raw if raw else float("inf")
        print(f"{case:34} {frames:7.0f} {game / frames:14,.0f} {raw / frames:13,.0f} {ratio:6.2f} {allocs:12.3f} {label}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
