/*
 * Provides the vector, quaternion and matrix arithmetic for placing and viewing objects.
 * Quaternions carry orientation, and Mat4::trs combines one with a position and a scale into a
 * matrix. Both quaternion and matrix products read right to left, so the right-hand factor is
 * applied first. Rotating a vector and taking a conjugate as the inverse assume unit quaternions,
 * and nothing here checks that. Equality is exact, component by component, so computed values are
 * better compared by distance or angle.
 */
#pragma once
// Small value types shared by every service. Left-handed axes: x right, y up, z forward
// (the forward of an unrotated object is +z, its right is +x).
#include <algorithm>
#include <cmath>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    // Vectors too short to have a usable direction become zero rather than infinite or NaN;
    // callers can test the result's length, as Quat::lookRotation does.
    Vec3 normalized() const {
        float l = length();
        return l > 1e-12f ? *this / l : Vec3{};
    }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};
constexpr Vec3 operator*(float s, Vec3 v) {
    return v * s;
}
constexpr float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// In these axes cross(up, forward) is right: (0,1,0) x (0,0,1) = (1,0,0). Swapping the arguments
// flips the sign.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Multiplies component by component, unlike dot: (1,2,3) and (2,2,2) give (2,4,6).
constexpr Vec3 scale(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float distance(Vec3 a, Vec3 b) {
    return (a - b).length();
}
// t is not clamped; 1.5 goes half the distance past b.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;

    static constexpr Quat identity() { return {}; }
    // Stores the half angle, so a half turn about y is (0, 1, 0, 0) and a full turn gives w = -1,
    // the same orientation as the identity. The axis may have any nonzero length.
    static Quat axisAngle(Vec3 axis, float radians) {
        Vec3 a = axis.normalized();
        float s = std::sin(radians * 0.5f);
        return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
    }
    // Euler angles in degrees, applied z, then x, then y (roll, pitch, yaw).
    static Quat euler(Vec3 degrees) {
        Quat qx = axisAngle({1, 0, 0}, degrees.x * kDegToRad);
        Quat qy = axisAngle({0, 1, 0}, degrees.y * kDegToRad);
        Quat qz = axisAngle({0, 0, 1}, degrees.z * kDegToRad);
        return qy * qx * qz;
    }
    // Degrees in 0..360, the inverse of euler().
    Vec3 eulerDegrees() const;
    // Rotation whose forward (+z) looks along dir with the given up.
    static Quat lookRotation(Vec3 dir, Vec3 up = Vec3::up());
    static Quat fromTo(Vec3 from, Vec3 to);
    static Quat slerp(Quat a, Quat b, float t);

    // Not commutative: a * b turns by b first, then by a.
    constexpr Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    // Equals q * v * conjugate(q) with fewer multiplications, but only for unit length. A quarter
    // turn about y takes +z to +x: t is (1.414, 0, 0), t * w adds (1, 0, 0) and the last cross
    // product cancels the z.
    constexpr Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
    // Scales away drift from repeated products; a near-zero quaternion becomes the identity.
    Quat normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 1e-12f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
    }
};
// Degrees between two orientations; atan2 keeps small angles precise where acos does not.
inline float angleBetween(Quat a, Quat b) {
    Quat d = a.conjugate() * b;
    float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // q and -q are the same orientation, so the sign of w is dropped and the result stays within
    // 0..180.
    return 2.0f * std::atan2(v, std::fabs(d.w)) * kRadToDeg;
}

// Column-major 4x4, as OpenGL expects.
struct Mat4 {
    // Starts as the identity, which builders that set only some elements depend on.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Columns are stored one after another, so the x translation at(0, 3) is m[12].
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Mat4 operator*(const Mat4& o) const;
    Vec3 transformPoint(Vec3 p) const;
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    static Mat4 perspective(float fovYDegrees, float aspect, float near, float far);
    static Mat4 orthographic(float left, float right, float bottom, float top, float near, float far);
    static Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);
    Mat4 inverse() const;
};

// If lo exceeds hi, the result is lo.
inline float clampf(float v, float lo, float hi) {
    return std::max(lo, std::min(hi, v));
}

}  // namespace eng
