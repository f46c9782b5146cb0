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

// The sun with its shadow map, sky and ground ambient and distance fog over an
// interpolated colour, lit in linear terms and written gamma-encoded.
extern const char* const kLitFragment;
// The baseline look: one light and flat ambient, nothing else (benchmarks compare against it).
extern const char* const kPlainFragment;
// Depth only, for the shadow map.
extern const char* const kDepthFragment;

inline const void* bufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

}  // namespace shell::desk
