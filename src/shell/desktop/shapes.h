#pragma once
// Triangle meshes of the primitives that content builds the city from. Sizes
// in local units: box 1 on each side; sphere 1 across; cylinder and capsule
// 1 across and 2 tall; plane 10 by 10 facing +y. All are centred on the origin.
#include <vector>

#include "platform/base/math.h"
#include "shell/desktop/draw_list.h"

namespace shell::desk {

struct Vertex {
    eng::Vec3 position;
    eng::Vec3 normal;
};

// Triangles listed one after another; each winds counter-clockwise seen from
// outside, in the right-handed sense of cross(b - a, c - a) pointing out.
std::vector<Vertex> buildShape(Shape shape, int segments = 24);

}  // namespace shell::desk
