#pragma once
// What the renderer's passes share: building a program from two shader
// bodies, the lit and fogged fragment body, and buffer offsets.
#include <epoxy/gl.h>

#include <cstddef>
#include <string>

namespace shell::desk {

// Compiles and links a vertex and a fragment body after the context's shader
// prelude; 0 and `error` (starting with `what`) when either stage fails.
GLuint linkProgram(const char* vertex, const char* fragment, const char* what, std::string& error);

// One directional light, ambient and distance fog over an interpolated colour.
extern const char* const kLitFragment;

inline const void* bufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

}  // namespace shell::desk
