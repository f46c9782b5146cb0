#pragma once
// Small numeric rules the vehicle components share.
#include <cmath>

#include "platform/base/math.h"

namespace vehicles {

inline float clamp01(float v) {
    return eng::clampf(v, 0, 1);
}

inline float lerpf(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

// Interpolates between two angles in degrees along the shorter way round.
inline float lerpAngle(float a, float b, float t) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return a + d * clamp01(t);
}

// Moves toward a target by at most maxDelta.
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// An Euler angle of 0..360 as a signed tilt: 350 reads -10.
inline float signedTilt(float a) {
    float m = std::fabs(a);
    return m > 270 ? m - 360 : m;
}

inline float component(eng::Vec3 v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace vehicles
