#pragma once
// Where walkers and drivers can go: points placed by the scene, each linked to
// the points reachable from it in a straight line. `findPath` joins two places
// through them: straight when nothing stands between, else to the nearest point
// in sight, along the links, and from the last point in sight of the goal.
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class World;

class NavPoint : public Component {
  public:
    std::vector<Ref<Entity>> links;  // either end may list the other: a link goes both ways
    bool road = true;                // false: walkers only (the quay, docks, stairs, roofs)
    static void describe(Describe<NavPoint>& d);
};

struct PathQuery {
    bool driving = false;  // keep to road points
    // What the sight checks pass through: the walker or the vehicle itself.
    const Entity* ignore = nullptr;
    float clearance = 0.4f;  // radius of the swept sphere that tests a straight leg
    float height = 0.9f;     // above the ground, where the sphere is swept
};

// The corners of a way from `from` to `to`, ending at `to`; empty when there is
// none (no point in sight of either end, or the points do not join them).
std::vector<Vec3> findPath(World& world, Vec3 from, Vec3 to, const PathQuery& q = {});

// True when a sphere swept between the two places at the query's height meets nothing.
bool clearBetween(World& world, Vec3 from, Vec3 to, const PathQuery& q);

}  // namespace eng
