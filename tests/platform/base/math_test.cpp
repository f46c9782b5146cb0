/*
 * Checks rotations and transforms by their effect on vectors or by undoing them, within small
 * tolerances.
 */
#include <gtest/gtest.h>

#include "platform/base/math.h"

using namespace eng;

TEST(Math, EulerRoundTrips) {
    for (Vec3 e : {Vec3{10, 20, 30}, Vec3{0, 90, 0}, Vec3{350, 180, 5}, Vec3{45, 270, 0}}) {
        // Compares rotations, not angles, since different Euler triples can describe the same
        // rotation: 350 degrees equals -10.
        Quat q = Quat::euler(e);
        Quat back = Quat::euler(q.eulerDegrees());
        EXPECT_LT(angleBetween(q, back), 0.01f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST(Math, YawTurnsForwardTowardsRight) {
    Vec3 f = Quat::euler({0, 90, 0}) * Vec3::forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
}

TEST(Math, LookRotationFacesDirection) {
    Vec3 d = Vec3{1, 0.5f, -2}.normalized();
    Vec3 f = Quat::lookRotation(d) * Vec3::forward();
    // Both vectors have length 1, so a dot product of 1 means the same direction.
    EXPECT_NEAR(dot(f, d), 1, 1e-5);
}

TEST(Math, InverseUndoesTrs) {
    Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler({10, 40, 70}), {2, 2, 2});
    Vec3 p = m.inverse().transformPoint(m.transformPoint({5, -1, 4}));
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, -1, 1e-4);
    EXPECT_NEAR(p.z, 4, 1e-4);
}
