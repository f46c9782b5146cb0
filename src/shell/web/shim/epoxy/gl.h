#pragma once
// The web build's stand-in for libepoxy: WebGL 2 is OpenGL ES 3.0 and needs no loader.
#include <GLES3/gl3.h>

inline bool epoxy_is_desktop_gl() {
    return false;
}
inline int epoxy_gl_version() {
    return 30;
}
