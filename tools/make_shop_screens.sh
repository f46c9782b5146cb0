#!/usr/bin/env bash
# Renders the level list, unlock offer, shops and reward panels into docs/screens
# with the desktop app under a virtual display, in English and Chinese, landscape
# and portrait. The sign-in calendar is shown on its fourth day with one day
# missed. Needs a build (tools/run.sh or tools/test.sh) and xvfb-run.
#   tools/make_shop_screens.sh [SIZE ...]     # default: 1280x720 720x1280
source "$(dirname "$0")/screens_common.sh" "$@"

# A player some days in: coins to spend, two levels open, a calendar with a missed day.
"$app" --console --data "$data" --now "2026-06-01 12:00:00" >/dev/null 2>&1 <<'SEED'
scene MainMenu
pref set Real_Cash int 12500
pref set TamselLevels int 2
pref set checkDayCount int 2
pref set checkDay string 2026-05-29
pref set CheckInRecord0 int 2
pref set CheckInRecord2 int 2
pref flush
quit
SEED

# name panel frames
screens=(
  "levels LevelPanel 90"
  "unlock UnlockPanel 90"
  "shop ShopPanel 90"
  "skinshop SkinShopPanel 90"
  "gunshop GunShopPanel 170"
  "videoskins UnlockSkinShopPanel 90"
  "freestamina BrawnPanel 90"
  "freecoins GetCoinsPanel 90"
  "biggift SummaGiftPanel 90"
  "signin SignPanel 90"
  "skinshop_over ShopPanel/Form/Window/SkinShopBtn 120"
  "videoskins_over ShopPanel/Form/Window/VideoSkinShopBtn 120"
)
for size in "${sizes[@]}"; do
  shape=$(screen_shape "$size")
  for lang in en zh; do
    for s in "${screens[@]}"; do
      read -r name panel frames <<<"$s"
      snap "$name" "$lang" "$size" --data "$data" --lang "$lang" --size "$size" --scene MainMenu \
        --frames "$frames" --now "2026-06-01 12:00:00" --panel "$panel" \
        --screenshot "$out/${name}_${lang}_${shape}.png"
    done
  done
done
echo "make_shop_screens: written to $out"
