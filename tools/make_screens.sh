#!/usr/bin/env bash
# Renders the front-end screens into docs/screens with the desktop app under a
# virtual display: start, main menu, settings, loading, pause, win and loss, in
# English and Chinese, landscape and portrait. Needs a build (tools/run.sh or
# tools/test.sh) and xvfb-run.
#   tools/make_screens.sh [SIZE ...]     # default: 1280x720 720x1280
set -euo pipefail
cd "$(dirname "$0")/.."
app=build/src/shell/steelcity
out=docs/screens
mkdir -p "$out"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1280x720 720x1280)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# name scene panel frames
screens=(
  "start Start - 170"
  "menu MainMenu - 90"
  "settings MainMenu SettingPanel 90"
  "loading LoadScene - 150"
  "pause GamePlay PausePanel 90"
  "win GamePlay WinPanel 90"
  "loss GamePlay LostPanel 90"
)
for size in "${sizes[@]}"; do
  w=${size%x*}
  h=${size#*x}
  shape=landscape
  [ "$h" -gt "$w" ] && shape=portrait
  [ "$size" != 1280x720 ] && [ "$size" != 720x1280 ] && shape=$size
  for lang in en zh; do
    for s in "${screens[@]}"; do
      read -r name scene panel frames <<<"$s"
      args=(--data "$data" --lang "$lang" --size "$size" --scene "$scene" --frames "$frames"
            --now "2026-06-01 12:00:00" --screenshot "$out/${name}_${lang}_${shape}.png")
      [ "$panel" != - ] && args+=(--panel "$panel")
      xvfb-run -a -s "-screen 0 2560x1440x24" "$app" "${args[@]}" >/dev/null 2>&1 ||
        { echo "make_screens: $name $lang $size failed" >&2; exit 1; }
    done
  done
done
echo "make_screens: written to $out"
