/*
 * Checks path finding over hand-linked points round a wall, for walkers and for drivers. The
 * fixture builds the wall and the chain west, corner, east, and the tests ask findPath() for ways
 * from the wall's west side, adding links or obstacles in between. No frames run here, so
 * colliders reach physics only through syncTransforms().
 */
#include "platform/kits/navigation.h"

#include "platform/physics/physics_fixture.h"

using namespace eng;
using physics_test::PhysicsTest;

namespace {

// A wall across x = 0 from z = -12 to z = 12; points round its southern end,
// one of them for walkers only.
class NavigationTest : public PhysicsTest {
  protected:
    Entity* point(const char* name, Vec3 at, bool road = true) {
        Entity* e = world.create(name);
        e->transform().setPosition(at);
        e->add<NavPoint>()->road = road;
        return e;
    }
    // Stored on the first point alone; the tests travel in that same direction.
    void link(Entity* a, Entity* b) { a->get<NavPoint>()->links.emplace_back(b); }
    void SetUp() override {
        ground();
        Entity* wall = world.create("Wall");
        wall->transform().setPosition({0, 2, 0});
        wall->add<BoxCollider>()->size = {1, 4, 24};
        west = point("West", {-4, 0, -13});
        corner = point("Corner", {0, 0, -13}, false);
        east = point("East", {4, 0, -13});
        link(west, corner);
        link(corner, east);
        // Without this the sight checks would not see the wall where it was just placed.
        world.service<Physics>().syncTransforms();
    }
    Entity *west = nullptr, *corner = nullptr, *east = nullptr;
};

TEST_F(NavigationTest, GoesRoundWhatStandsBetweenAndStraightWhenNothingDoes) {
    std::vector<Vec3> way = findPath(world, {-4, 0, 0}, {4, 0, 0});
    // The start is left out and the goal is included: three points and the goal.
    ASSERT_EQ(way.size(), 4u);
    EXPECT_EQ(way[0], west->transform().position());
    EXPECT_EQ(way[1], corner->transform().position());
    EXPECT_EQ(way[2], east->transform().position());
    EXPECT_EQ(way[3], (Vec3{4, 0, 0}));
    EXPECT_EQ(findPath(world, {-4, 0, 0}, {-4, 0, 6}), std::vector<Vec3>{Vec3(-4, 0, 6)});
}

TEST_F(NavigationTest, DriversKeepToRoadPointsAndAWayNeedsPointsInSight) {
    PathQuery driving;
    driving.driving = true;
    EXPECT_TRUE(findPath(world, {-4, 0, 0}, {4, 0, 0}, driving).empty()) << "the corner is for walkers";
    link(west, east);
    // The new link skips the corner, leaving west, east and the goal.
    EXPECT_EQ(findPath(world, {-4, 0, 0}, {4, 0, 0}, driving).size(), 3u);
    // Walled off to the south too: no point can be seen from where the walk starts.
    Entity* box = world.create("Box");
    // Spans x = -7.5 to -0.5, meeting the wall's face, and cuts the start off from the points at z
    // = -13.
    box->transform().setPosition({-4, 2, -3});
    box->add<BoxCollider>()->size = {7, 4, 1};
    world.service<Physics>().syncTransforms();
    EXPECT_TRUE(findPath(world, {-4, 0, 0}, {4, 0, 0}).empty());
}

}  // namespace
