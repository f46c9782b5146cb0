#!/usr/bin/env bash
# N SIGKILLs of the real game at random moments of a scripted run of flushes, then a check
# of every acknowledged value (see tools/kill_soak.py).
#   tools/kill-soak.sh N [path to steelcity]      (default build/src/shell/steelcity)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:?usage: tools/kill-soak.sh N [steelcity]}
exe=${2:-build/src/shell/steelcity}
exec python3 tools/kill_soak.py "$n" "$exe"
