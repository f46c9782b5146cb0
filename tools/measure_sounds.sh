#!/usr/bin/env bash
# Length, peak and loudness of every game sound, measured with sox; fails when one clips.
#   tools/measure_sounds.sh [FILE.wav ...]     (default: every content/Sounds/*.wav)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
command -v sox >/dev/null || { echo "measure_sounds: sox is needed (apt-get install -y sox)" >&2; exit 2; }
[ "$#" -eq 0 ] && set -- "$root"/content/Sounds/*.wav
status=0
for f in "$@"; do
    stats="$(sox "$f" -n stats 2>&1)"
    peak="$(awk '/^Pk lev dB/ {print $4}' <<<"$stats")"
    rms="$(awk '/^RMS lev dB/ {print $4}' <<<"$stats")"
    printf "%-16s %5s Hz %7.3f s  peak %6s dBFS  rms %6s dBFS\n" "$(basename "$f" .wav)" \
        "$(soxi -r "$f")" "$(soxi -D "$f")" "$peak" "$rms"
    if awk -v p="$peak" 'BEGIN { exit !(p > -0.1) }'; then
        echo "    clips" >&2
        status=1
    fi
done
exit $status
