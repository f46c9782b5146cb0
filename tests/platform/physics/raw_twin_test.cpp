// The paired benchmarks' raw twin replays the game's queries on Bullet alone: it
// must ask Bullet for the same objects the game's filter lets through, or the
// figures it gives compare unlike work.
#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "raw_copy.h"

namespace physics_test {
namespace {

TEST_F(PhysicsTest, TheRawTwinReplaysEachQueryWithTheGamesFilter) {
    box("Wall", {0, 0, 6}, {4, 4, 1}, 0);
    box("Man", {0, 0, 3}, {1, 2, 1}, 0)->setLayer(9);
    Entity* zone = box("Zone", {0, 0, 1}, {3, 3, 0.5f}, 0);
    zone->setLayer(4);
    zone->get<BoxCollider>()->trigger = true;
    run(0.1);
    paired::RawCopy raw(physics.impl());
    std::vector<QueryRecord> trace;
    physics.impl().trace = &trace;
    struct Case {
        LayerMask layers;
        TriggerHits triggers;
    } cases[] = {{layerBit(0), TriggerHits::Ignore},  {layerBit(9), TriggerHits::Ignore},
                 {layerBit(5), TriggerHits::Ignore},  {layerBit(4), TriggerHits::Ignore},
                 {layerBit(4), TriggerHits::Include}, {kAllLayers, TriggerHits::Include}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.layers << " " << static_cast<int>(k.triggers));
        QueryFilter f;
        f.layers = k.layers;
        f.triggers = k.triggers;
        trace.clear();
        const bool ray = physics.castRay({0, 0, -5}, {0, 0, 1}, 20, f).has_value();
        const bool sphere = physics.castSphere({0, 0, -5}, 0.3f, {0, 0, 1}, 20, f).has_value();
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(raw.replay(trace[0]) != 0, ray);
        EXPECT_EQ(raw.replay(trace[1]) != 0, sphere);
    }
    physics.impl().trace = nullptr;
}

}  // namespace
}  // namespace physics_test
