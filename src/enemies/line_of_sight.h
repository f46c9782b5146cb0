#pragma once
// Whether the city's fixed geometry (buildings, walls, the ground: colliders
// without a body) stands between two points. Cars, people and shots are not
// cover for this test: they move, and a bullet that meets one stops there.
#include "platform/base/math.h"

namespace eng {
class World;
class Entity;
}  // namespace eng

namespace game::enemies {

// True when nothing fixed lies on the segment; `ignore` (and what is below it) is passed.
bool clearOfBuildings(eng::World& world, eng::Vec3 from, eng::Vec3 to, const eng::Entity* ignore = nullptr);

}  // namespace game::enemies
