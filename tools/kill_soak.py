#!/usr/bin/env python3
"""Kills the real game N times with SIGKILL at random moments of a scripted run, then
checks that every flush the game acknowledged is still there.

Each run starts `steelcity --console` on one data folder and plays rounds: it sets a
counter, a few values derived from it and a long text, flushes (`pref flush`), and counts
the round as acknowledged when the flush answers `ok`. A timer kills the game at a random
moment, start-up included. The next start must open the store without a notice, hold the
last acknowledged round or the one in flight, and hold it whole.

    tools/kill_soak.py N STEELCITY [--seed S] [--max-delay SECONDS]
Prints one line starting "reliability:" and exits non-zero on any loss or crash."""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

KEYS = 4


def text_for(n):
    return "round %d %s" % (n, "." * (n * 37 % 3000))


def start(exe, data):
    return subprocess.Popen([exe, "--console", "--data", data], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)


def ask(proc, line):
    try:
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
    except (BrokenPipeError, OSError):
        return None
    answer = proc.stdout.readline()
    return answer.rstrip("\n") if answer else None


def pref_value(answer):
    # ok {"type":"int","value":N}
    import json
    if not answer or not answer.startswith("ok "):
        return None
    v = json.loads(answer[3:])
    return v.get("value")


def check(exe, data, acked):
    """What a fresh start holds: (problem or None, counter, notices)."""
    proc = start(exe, data)
    try:
        counter = pref_value(ask(proc, "pref get counter"))
        notices = ask(proc, "pref notices")
        if counter is None:
            counter = 0
        problem = None
        if counter < acked:
            problem = "counter %d, acknowledged %d" % (counter, acked)
        elif counter > acked + 1:
            problem = "counter %d is ahead of the round in flight %d" % (counter, acked + 1)
        elif counter > 0:
            for k in range(KEYS):
                if pref_value(ask(proc, "pref get k%d" % k)) != counter * (k + 2):
                    problem = "k%d is not of round %d" % (k, counter)
            if pref_value(ask(proc, "pref get text")) != text_for(counter):
                problem = "the text is not of round %d" % counter
        ask(proc, "quit")
        rc = proc.wait(timeout=30)
        if rc != 0:
            problem = problem or "the checking run exited with %d" % rc
        return problem, counter, notices
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("n", type=int)
    ap.add_argument("exe")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-delay", type=float, default=0.5)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    data = tempfile.mkdtemp(prefix="sc-kill-soak-")
    acked = 0
    flushes = lost = silent = crashes = 0
    try:
        for kill in range(args.n):
            proc = start(args.exe, data)
            timer = threading.Timer(rng.uniform(0, args.max_delay), lambda p=proc: p.send_signal(signal.SIGKILL))
            timer.start()
            n = acked + 1
            while True:
                answers = [ask(proc, "pref set counter int %d" % n)]
                answers += [ask(proc, "pref set k%d int %d" % (k, n * (k + 2))) for k in range(KEYS)]
                answers.append(ask(proc, "pref set text string " + text_for(n)))
                flushed = ask(proc, "pref flush")
                if flushed is None or None in answers:
                    break  # killed
                if flushed != "ok":
                    print("kill %d: flush answered %s" % (kill, flushed), file=sys.stderr)
                    break
                acked = n
                flushes += 1
                n += 1
            timer.cancel()
            rc = proc.wait()
            if rc not in (-signal.SIGKILL, 0):
                crashes += 1
                print("kill %d: the game exited with %d" % (kill, rc), file=sys.stderr)
            problem, counter, notices = check(args.exe, data, acked)
            if problem:
                lost += 1
                if notices in (None, "ok []"):
                    silent += 1
                print("kill %d: %s (notices: %s)" % (kill, problem, notices), file=sys.stderr)
            elif notices != "ok []":
                print("kill %d: a notice after a kill that lost nothing: %s" % (kill, notices), file=sys.stderr)
                crashes += 1
            acked = max(acked, counter)  # the round in flight may have landed
        leftovers = [f for f in os.listdir(data) if f.startswith(".write-test-")]
        if leftovers:
            print("write-test files left behind: %s" % leftovers, file=sys.stderr)
            crashes += 1
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print("reliability: kills %d, acknowledged flushes %d, lost %d, silent %d, crashes %d"
          % (args.n, flushes, lost, silent, crashes))
    return 1 if lost or crashes else 0


if __name__ == "__main__":
    sys.exit(main())
