# The web build (emcmake): the libraries come from the dependency cache that tools/web/deps.sh
# builds from Debian's source packages (SC_WEB_DEPS is its prefix), under the same target names
# the native build gets from pkg-config, so the folders' CMake files serve both builds.
if(NOT SC_WEB_DEPS OR NOT EXISTS "${SC_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "SC_WEB_DEPS must name the prefix tools/web/deps.sh built; run bash tools/web/build.sh")
endif()
set(SC_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(SC_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(SC_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
# Content lies in the page's preloaded package under this folder.
set(SC_CONTENT_DIR "/content")
set(SC_CONTENT_DIR_SOURCE "${PROJECT_SOURCE_DIR}/content")

set(_inc "${SC_WEB_DEPS}/include")
set(_lib "${SC_WEB_DEPS}/lib")
function(sc_web_lib name)
  cmake_parse_arguments(A "" "" "INCLUDE;LINK;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(A_INCLUDE)
    set_property(TARGET ${name} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${A_INCLUDE})
  endif()
  if(A_LINK)
    set_property(TARGET ${name} PROPERTY INTERFACE_LINK_LIBRARIES ${A_LINK})
  endif()
  if(A_OPTIONS)
    set_property(TARGET ${name} PROPERTY INTERFACE_LINK_OPTIONS ${A_OPTIONS})
  endif()
endfunction()

# Without -pthread: a page with threads needs cross-origin isolation, which a host's WebView
# and a plain static server do not give.
sc_web_lib(Threads::Threads)
sc_web_lib(nlohmann_json::nlohmann_json INCLUDE ${_inc})
set(TWEENY_INCLUDE_DIR ${_inc})
set(CURL_INCLUDE_DIRS "")
sc_web_lib(sc_zlib INCLUDE ${_inc} LINK ${_lib}/libz.a)
sc_web_lib(sc_sqlite3 INCLUDE ${_inc} LINK ${_lib}/libsqlite3.a)
sc_web_lib(sc_png INCLUDE ${_inc} LINK "${_lib}/libpng16.a;sc_zlib")
sc_web_lib(sc_jpeg INCLUDE ${_inc} LINK ${_lib}/libjpeg.a)
sc_web_lib(PkgConfig::PNG INCLUDE ${_inc} LINK sc_png)
sc_web_lib(PkgConfig::BULLET INCLUDE ${_inc}/bullet
  LINK "${_lib}/libBulletDynamics.a;${_lib}/libBulletCollision.a;${_lib}/libLinearMath.a")
sc_web_lib(PkgConfig::SDL2 INCLUDE ${_inc}/SDL2 LINK ${_lib}/libSDL2.a)
sc_web_lib(PkgConfig::FREETYPE INCLUDE ${_inc}/freetype2 LINK ${_lib}/libfreetype.a)
# OpenAL is emscripten's own, on Web Audio; GL is WebGL 2 behind the GLES 3 headers, reached
# through a small stand-in for the loader the desktop uses.
sc_web_lib(PkgConfig::OPENAL LINK openal)
sc_web_lib(PkgConfig::EPOXY OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
# Stand-ins for what the toolchain lacks: the GL loader's header and C++20's <coroutine>.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/src/shell/web/shim)
# As /usr/include is for the native build: the header-only libraries are found from anywhere.
include_directories(SYSTEM ${_inc})
sc_web_lib(PkgConfig::FONTCONFIG)
set(IMGUI_INCLUDE_DIR ${_inc}/imgui CACHE PATH "" FORCE)
set(IMGUI_LIBRARY ${_lib}/libimgui.a CACHE FILEPATH "" FORCE)

# C++ exceptions as WebAssembly's own (the store and content loaders throw); the JS form
# would wrap every call that may throw.
add_compile_options(-fwasm-exceptions -sUSE_SDL=0)
# The <coroutine> stand-in names std::experimental's types, which clang 14 warns about.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
add_link_options(-fwasm-exceptions -sUSE_SDL=0)
