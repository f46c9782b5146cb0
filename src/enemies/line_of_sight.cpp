#include "enemies/line_of_sight.h"

#include "platform/physics/physics.h"
#include "platform/scene/world.h"

namespace game::enemies {

namespace {
// The city's fixed geometry stands on the default layer; the other layers hold
// people, vehicles, shots and markers.
constexpr eng::LayerMask kFixedLayers = eng::layerBit(0);
// Moving bodies on that layer (traffic) are stepped past, a few at most.
constexpr int kMaxSteps = 6;
constexpr float kPast = 0.05f;
}  // namespace

bool clearOfBuildings(eng::World& world, eng::Vec3 from, eng::Vec3 to, const eng::Entity* ignore) {
    auto& physics = world.service<eng::Physics>();
    eng::QueryFilter f;
    f.layers = kFixedLayers;
    f.ignore = ignore;
    const eng::Vec3 d = to - from;
    const float length = d.length();
    if (length < 1e-4f) return true;
    const eng::Vec3 dir = d * (1 / length);
    eng::Vec3 at = from;
    for (int i = 0; i < kMaxSteps; ++i) {
        auto hit = physics.castLine(at, to, f);
        if (!hit) return true;
        if (!hit->body) return false;
        at = hit->point + dir * kPast;
        if (eng::dot(to - at, dir) <= 0) return true;
    }
    return false;
}

}  // namespace game::enemies
