#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Steel City needs.
# Does nothing when all of them are already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev libtweeny-dev libbullet-dev
  libsdl2-dev libepoxy-dev libgl-dev libgl1-mesa-dri libegl1
  libopenal-dev libopenal1
  libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libcurl4-openssl-dev ca-certificates
  libimgui-dev libtinygltf-dev
  xvfb xauth
  # the web build: Debian's emscripten, its dependencies' source packages, and a browser to test in
  emscripten dpkg-dev tcl chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm comes with some Node.js packages (NodeSource's) and separately with Debian's.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
