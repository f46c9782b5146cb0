# Sourced by the tools/make_*screens.sh scripts with their arguments: the app,
# the output folder, a throw-away save folder in $data, the sizes asked for
# (default 1280x720 720x1280) in $sizes, and the two helpers below.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
app=build/src/shell/steelcity_test
out=docs/screens
mkdir -p "$out"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1280x720 720x1280)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The panels are shot without the host's native advert over them; the advert has screens of its own.
printf 'ADShowNative * => none\nTestADShowNative * => none\n' >"$data/no-adverts.txt"

# The word a screen's file names end in for a size: landscape, portrait, or the size itself.
screen_shape() {
  local w=${1%x*} h=${1#*x} shape=landscape
  [ "$h" -gt "$w" ] && shape=portrait
  [ "$1" != 1280x720 ] && [ "$1" != 720x1280 ] && shape=$1
  echo "$shape"
}

# snap NAME LANG SIZE APP-ARGS...: one screenshot under a virtual display; a failure stops the script.
snap() {
  local name=$1 lang=$2 size=$3
  shift 3
  local adverts=(--host-script "$data/no-adverts.txt")
  [ "${SNAP_ADVERTS:-}" = 1 ] && adverts=()
  xvfb-run -a -s "-screen 0 2560x1440x24" "$app" "$@" "${adverts[@]}" >/dev/null 2>&1 ||
    { echo "$(basename "$0" .sh): $name $lang $size failed" >&2; exit 1; }
}
