# Sourced by the web scripts: where the web build's toolchain copy and dependencies live.
# The cache sits outside the repository and is keyed by what goes into it, so it is built
# once per machine and a new Debian source version or a changed recipe builds a fresh one.
web_root="${XDG_CACHE_HOME:-$HOME/.cache}/steelcity-web"
web_jobs="${WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$web_jobs" -gt 8 ] && web_jobs=8
# Debian's emscripten runs its JavaScript optimiser on Debian's node modules (node-acorn), which a
# Node.js from elsewhere does not look in by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
web_sources=(libsdl2 bullet freetype libpng1.6 zlib libjpeg-turbo sqlite3 imgui)

# A private apt state: the system's sources as deb-src lines, read by apt only through these options.
web_apt_dir="$web_root/apt"
web_apt=(-o "Dir::State=$web_apt_dir/state" -o "Dir::Cache=$web_apt_dir/cache"
  -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$web_apt_dir/sources"
  -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")

web_apt_update() {
  mkdir -p "$web_apt_dir/state/lists/partial" "$web_apt_dir/cache/archives/partial" "$web_apt_dir/sources"
  local f out
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    grep -q '^URIs:.*debian' "$f" || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" >"$web_apt_dir/sources/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$web_apt_dir/sources/system.list"
  fi
  apt-get "${web_apt[@]}" update >"$web_apt_dir/update.log" 2>&1
}

# "name=version ..." as apt-get source would fetch them now.
web_versions() {
  local p
  for p in "${web_sources[@]}"; do
    apt-get "${web_apt[@]}" source --print-uris "$p" 2>/dev/null |
      sed -n "s/^'[^']*' \(${p//./\\.}_[^ ]*\)\.dsc .*/\1/p" | head -n1
  done
}
