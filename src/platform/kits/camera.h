#pragma once
// What the kit cameras share: keeping a chase camera out of walls.
#include "platform/physics/physics.h"

namespace eng {

// How far a camera may sit from `from` along `dir` (unit length) before a sphere
// of radius `margin` meets a wall on `layers`, at most `length`.
inline float clearCameraDistance(World& world, Vec3 from, Vec3 dir, float length, float margin,
                                 LayerMask layers, const Entity* ignore) {
    if (length <= 1e-4f) return length;
    QueryFilter f;
    f.layers = layers;
    f.ignore = ignore;
    if (auto hit = world.service<Physics>().castSphere(from, margin, dir, length, f))
        return std::max(0.0f, hit->distance);
    return length;
}

}  // namespace eng
