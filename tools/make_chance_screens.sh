#!/usr/bin/env bash
# Renders the games of chance into docs/screens with the desktop app under a
# virtual display: the lucky wheel, the nine-cell board, the two lucky bags and
# the odds panel of each, in English and Chinese, landscape and portrait.
# Needs a build (tools/run.sh or tools/test.sh) and xvfb-run.
#   tools/make_chance_screens.sh [SIZE ...]     # default: 1280x720 720x1280
source "$(dirname "$0")/screens_common.sh" "$@"

# name scene panel frames
screens=(
  "wheel MainMenu TurnPanel_New 90"
  "wheel_odds MainMenu TurnPanel_New/Form/Window/OddsBtn 110"
  "old_wheel MainMenu TurnPanel 90"
  "grid MainMenu GirdPanel 120"
  "grid_odds MainMenu GirdPanel/Form/Window/OddsBtn 110"
  "grid_prize MainMenu GirdPanel/Form/Window/FreeBtn 150"
  "grid_won MainMenu GirdPanel 150"
  "bag FDScene - 90"
  "bag_odds FDScene FDPanel/Form/Window/OddsBtn 110"
  "rain FDYScene - 90"
  "rain_falling FDYScene FDYPanel/Form/OpenForm/OpenBtn 200"
)
for size in "${sizes[@]}"; do
  shape=$(screen_shape "$size")
  for lang in en zh; do
    for s in "${screens[@]}"; do
      read -r name scene panel frames <<<"$s"
      # The prize of a free draw needs a fresh board; the board opened again right after keeps its won cell.
      dir=$data
      [ "$name" = grid_prize ] && board=$(mktemp -d -p "$data")
      case $name in grid_prize | grid_won) dir=$board ;; esac
      args=(--data "$dir" --lang "$lang" --size "$size" --scene "$scene" --frames "$frames" --seed 3
            --now "2026-06-01 12:00:00" --screenshot "$out/${name}_${lang}_${shape}.png")
      [ "$panel" != - ] && args+=(--panel "$panel")
      snap "$name" "$lang" "$size" "${args[@]}"
    done
  done
done
echo "make_chance_screens: written to $out"
