#!/usr/bin/env bash
# Builds the libraries the web build links, from Debian's source packages, with Debian's
# emscripten, into "$web_root/<versions>/" (see env.sh). Prints that folder. Does nothing
# but print it when it is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

mkdir -p "$web_root"
# One build at a time: tools/test.sh and tools/run.sh --web may start together.
exec 9>"$web_root/.lock"
flock 9
if ! web_apt_update; then
  # No archive reachable: the newest finished cache still serves.
  last=$(ls -d "$web_root"/*/done 2>/dev/null | sort | tail -n1 || true)
  if [ -n "$last" ]; then dirname "$last"; exit 0; fi
  echo "web deps: cannot read Debian's source index (see $web_apt_dir/update.log)" >&2
  exit 1
fi
mapfile -t versions < <(web_versions)
if [ "${#versions[@]}" -ne "${#web_sources[@]}" ]; then
  echo "web deps: apt-get source knows only ${versions[*]} of ${web_sources[*]}" >&2
  exit 1
fi
em_version=$(emcc --version | head -n1 | sed 's/.* \([0-9][0-9.]*\) .*/\1/')
recipe=$(cat "$here/deps.sh" "$here/env.sh" | sha1sum | cut -c1-10)
key="em${em_version}-$(printf '%s\n' "${versions[@]}" | sha1sum | cut -c1-10)-$recipe"
out="$web_root/$key"
if [ -f "$out/done" ]; then echo "$out"; exit 0; fi

rm -rf "$out"
mkdir -p "$out/src" "$out/prefix/include" "$out/prefix/lib" "$out/build"
printf '%s\n' "${versions[@]}" >"$out/versions.txt"
log="$out/build.log"
echo "web deps: building ${versions[*]} into $out (log: $log)" >&2
start=$(date +%s)

# Debian's emscripten comes with a frozen cache of its system libraries; a private copy of
# its config and cache lets it build the variants the game asks for.
em="$out/emscripten"
mkdir -p "$em"
cp -a /usr/share/emscripten/cache "$em/cache"
sed -e '/^FROZEN_CACHE/d' -e '/^CACHE *=/d' /usr/share/emscripten/.emscripten >"$em/config"
printf "\nFROZEN_CACHE = False\nCACHE = '%s'\n" "$em/cache" >>"$em/config"
export EM_CONFIG="$em/config"

(cd "$out/src" && apt-get "${web_apt[@]}" source "${web_sources[@]}") >>"$log" 2>&1
srcdir() { find "$out/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }
P="$out/prefix"
CF=(-O2)

# zlib and libpng: a handful of C files each, compiled as they stand.
objs() { # archive, source dir, files...
  local lib="$1" dir="$2" o=()
  shift 2
  mkdir -p "$out/build/$lib"
  for f in "$@"; do
    emcc "${CF[@]}" -I"$dir" -I"$P/include" -c "$dir/$f" -o "$out/build/$lib/${f//\//_}.o" &
    o+=("$out/build/$lib/${f//\//_}.o")
    while [ "$(jobs -r | wc -l)" -ge "$web_jobs" ]; do wait -n; done
  done
  while [ "$(jobs -r | wc -l)" -gt 0 ]; do wait -n; done
  emar rcs "$P/lib/$lib" "${o[@]}"
}
{
  z=$(srcdir zlib)
  CF=(-O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H)
  objs libz.a "$z" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c \
    inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  CF=(-O2)
  cp "$z/zlib.h" "$z/zconf.h" "$P/include/"

  png=$(srcdir libpng1.6)
  cp "$png/scripts/pnglibconf.h.prebuilt" "$png/pnglibconf.h"
  objs libpng16.a "$png" png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c \
    pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
  cp "$png/png.h" "$png/pngconf.h" "$png/pnglibconf.h" "$P/include/"
} >>"$log" 2>&1

ecmake() { # name, source dir, cmake options...
  local name="$1" dir="$2"
  shift 2
  emcmake cmake -S "$dir" -B "$out/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_PREFIX_PATH="$P" -DCMAKE_FIND_ROOT_PATH="$P" "$@"
}
{
  j=$(srcdir libjpeg-turbo)
  ecmake jpeg "$j" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  # Its size check does not run under emscripten; wasm32's size_t is 4 bytes.
  sed -i 's/^#define SIZEOF_SIZE_T .*/#define SIZEOF_SIZE_T  4/' "$out/build/jpeg/jconfigint.h"
  cmake --build "$out/build/jpeg" -j"$web_jobs" --target jpeg-static
  cp "$out/build/jpeg/libjpeg.a" "$P/lib/"
  cp "$out/build/jpeg/jconfig.h" "$j/jpeglib.h" "$j/jmorecfg.h" "$j/jerror.h" "$P/include/"

  f=$(srcdir freetype)
  # With our zlib: its own copy would export the same names.
  ecmake freetype "$f" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include"
  cmake --build "$out/build/freetype" -j"$web_jobs"
  cmake --install "$out/build/freetype"

  b=$(srcdir bullet)
  ecmake bullet "$b" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_SHARED_LIBS=OFF \
    -DUSE_DOUBLE_PRECISION=OFF -DINSTALL_LIBS=OFF
  cmake --build "$out/build/bullet" -j"$web_jobs" --target BulletDynamics BulletCollision LinearMath
  find "$out/build/bullet" -name 'lib*.a' -exec cp {} "$P/lib/" \;
  (cd "$b/src" && find . -name '*.h' -exec install -D -m644 {} "$P/include/bullet/{}" \;)

  s=$(srcdir libsdl2)
  ecmake sdl2 "$s" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake --build "$out/build/sdl2" -j"$web_jobs"
  cmake --install "$out/build/sdl2"

  # SQLite's one-file form is made by its own tools (tclsh), run natively.
  q=$(srcdir sqlite3)
  mkdir -p "$out/build/sqlite-gen"
  (cd "$out/build/sqlite-gen" && "$q/configure" --disable-tcl >/dev/null && make -j"$web_jobs" sqlite3.c)
  CF=(-O2 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_FOREIGN_KEYS=0)
  objs libsqlite3.a "$out/build/sqlite-gen" sqlite3.c
  cp "$out/build/sqlite-gen/sqlite3.h" "$out/build/sqlite-gen/sqlite3ext.h" "$P/include/"
  CF=(-O2)

  i=$(srcdir imgui)
  CF=(-O2 -I"$P/include/SDL2")
  objs libimgui.a "$i" imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp \
    misc/cpp/imgui_stdlib.cpp backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp
  CF=(-O2)
  mkdir -p "$P/include/imgui/backends"
  cp "$i"/imgui.h "$i"/imconfig.h "$i"/imgui_internal.h "$i"/imstb_*.h "$i/misc/cpp/imgui_stdlib.h" \
    "$P/include/imgui/"
  cp "$i"/backends/imgui_impl_sdl.h "$i"/backends/imgui_impl_opengl3*.h "$P/include/imgui/backends/"
} >>"$log" 2>&1

# The header-only libraries come from the system's own packages, as the desktop build takes them.
for h in nlohmann tweeny tiny_gltf.h; do cp -a "/usr/include/$h" "$P/include/"; done
rm -rf "$out/src" "$out/build"
echo "$(( $(date +%s) - start )) s" >"$out/done"
# Only the newest stays: each is most of a gigabyte.
for old in "$web_root"/em*; do
  [ "$old" = "$out" ] || rm -rf "$old"
done
echo "web deps: built in $(cat "$out/done")" >&2
echo "$out"
