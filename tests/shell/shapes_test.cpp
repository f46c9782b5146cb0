/*
 * Builds each primitive as a list of triangles and checks its extent, normals, winding and
 * enclosed volume. One test body runs for each row of the table at the end, which supplies the
 * expected values. Vertices are not indexed: each group of three is one triangle, and the volume
 * helper relies on that too.
 */
#include "shell/desktop/shapes.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Vec3;
using shell::desk::buildShape;
using shell::desk::Shape;
using shell::desk::Vertex;

namespace {

struct ShapeCase {
    Shape shape;
    const char* name;
    Vec3 min, max;
    double volume;  // of the tessellated solid, a little under the round one; 0 for the plane
    // An absolute allowance, wider for the round shapes because flat facets enclose less than the
    // true curve.
    double tolerance;
};

// The test framework finds this by overload and prints the shape's name in its messages.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Signed volume by the divergence theorem: a hole or a face wound inward shows at once.
double signedVolume(const std::vector<Vertex>& v) {
    // Each triangle forms a tetrahedron with the origin, whose signed volume is a · (b × c) / 6.
    double vol = 0;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        vol += dot(v[i].position, cross(v[i + 1].position, v[i + 2].position)) / 6.0;
    return vol;
}

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, SizeWindingNormalsAndVolume) {
    const ShapeCase& c = GetParam();
    std::vector<Vertex> v = buildShape(c.shape, 32);
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.size() % 3, 0u);
    Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const Vertex& x : v) {
        lo = {std::min(lo.x, x.position.x), std::min(lo.y, x.position.y), std::min(lo.z, x.position.z)};
        hi = {std::max(hi.x, x.position.x), std::max(hi.y, x.position.y), std::max(hi.z, x.position.z)};
        EXPECT_NEAR(x.normal.length(), 1.0f, 1e-4f);
    }
    for (int a = 0; a < 3; ++a) {
        // Indexing from x reads y and z as the next two floats, so it depends on the member order
        // of Vec3.
        EXPECT_NEAR((&lo.x)[a], (&c.min.x)[a], 1e-4f) << c.name << " axis " << a;
        EXPECT_NEAR((&hi.x)[a], (&c.max.x)[a], 1e-4f) << c.name << " axis " << a;
    }
    for (size_t i = 0; i < v.size(); i += 3) {
        Vec3 face = cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position);
        // A triangle without area has no facing direction, so the test stops before the checks
        // that need one.
        ASSERT_GT(face.length(), 0) << c.name << ": a degenerate triangle at " << i;
        Vec3 centroid = (v[i].position + v[i + 1].position + v[i + 2].position) / 3;
        // Every shape but the plane is convex around the origin, so out is away from it.
        Vec3 out = c.shape == Shape::Plane ? Vec3{0, 1, 0} : centroid;
        EXPECT_GT(dot(face, out), 0) << c.name << ": triangle " << i / 3 << " faces inward";
        for (int k = 0; k < 3; ++k)
            EXPECT_GT(dot(face, v[i + k].normal), 0) << c.name << ": a normal disagrees with its face";
    }
    EXPECT_NEAR(signedVolume(v), c.volume, c.tolerance) << c.name;
}

const double kPi = 3.14159265358979;

// The volumes follow from a radius of 0.5. The capsule is a cylinder of height 1, giving pi / 4,
// plus two half spheres, giving pi / 6. The names become test name suffixes and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Primitives, ShapeTest,
    ::testing::Values(
        ShapeCase{Shape::Box, "box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0, 1e-6},
        ShapeCase{Shape::Sphere, "sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kPi / 6, 0.02},
        ShapeCase{Shape::Cylinder, "cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, kPi / 2, 0.02},
        ShapeCase{Shape::Capsule, "capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, kPi / 4 + kPi / 6, 0.03},
        ShapeCase{Shape::Plane, "plane", {-5, 0, -5}, {5, 0, 5}, 0.0, 1e-6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
