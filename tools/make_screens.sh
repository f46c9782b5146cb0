#!/usr/bin/env bash
# Renders the front-end screens into docs/screens with the desktop app under a
# virtual display: start, main menu, settings, loading, pause, win and loss, in
# English and Chinese, landscape and portrait. Needs a build (tools/run.sh or
# tools/test.sh) and xvfb-run.
#   tools/make_screens.sh [SIZE ...]     # default: 1280x720 720x1280
source "$(dirname "$0")/screens_common.sh" "$@"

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
  shape=$(screen_shape "$size")
  for lang in en zh; do
    for s in "${screens[@]}"; do
      read -r name scene panel frames <<<"$s"
      args=(--data "$data" --lang "$lang" --size "$size" --scene "$scene" --frames "$frames"
            --now "2026-06-01 12:00:00" --screenshot "$out/${name}_${lang}_${shape}.png")
      [ "$panel" != - ] && args+=(--panel "$panel")
      snap "$name" "$lang" "$size" "${args[@]}"
    done
  done
done
# What the host sends on its own: the native advert behind the menu's advert entrance, and the
# two lucky-bag screens its menu (F2) opens.
for size in "${sizes[@]}"; do
  shape=$(screen_shape "$size")
  for lang in en zh; do
    common=(--data "$data" --lang "$lang" --size "$size" --scene MainMenu --now "2026-06-01 12:00:00")
    SNAP_ADVERTS=1 snap advert "$lang" "$size" "${common[@]}" --panel MainPanel/Form/AdIconBtn --frames 120 \
      --screenshot "$out/advert_${lang}_${shape}.png"
    snap host_menu "$lang" "$size" "${common[@]}" --host-menu "Lucky bag rain" --frames 50 \
      --screenshot "$out/host_menu_${lang}_${shape}.png"
    snap host_rain "$lang" "$size" "${common[@]}" --host-menu "Lucky bag rain" --frames 150 \
      --screenshot "$out/host_rain_${lang}_${shape}.png"
    snap host_bag "$lang" "$size" "${common[@]}" --host-menu "Random props" --frames 150 \
      --screenshot "$out/host_bag_${lang}_${shape}.png"
  done
done
echo "make_screens: written to $out"
