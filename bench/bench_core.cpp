// The frame loop's own cost: 10,000 objects each with a trivial component.
#include <benchmark/benchmark.h>

#include "platform/scene/component.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace {

class Tick : public eng::Component {
  public:
    int n = 0;
    void onFrame() override { ++n; }
};

void FrameLoop(benchmark::State& state) {
    eng::World world(eng::World::defaultContentDir());
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        world.create("Obj")->add<Tick>();
    // One frame runs untimed, so work done just once after the objects are created stays out of
    // the result.
    world.runFrame(eng::World::kHeadlessStep);
    for (auto _ : state)
        world.runFrame(eng::World::kHeadlessStep);
    // Items are objects, so the rate reads as objects per second; with the argument 0 it is 0 and
    // the time is that of an empty frame.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FrameLoop)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same objects nested ten deep: activation and transform walks cost more.
void FrameLoopDeep(benchmark::State& state) {
    eng::World world(eng::World::defaultContentDir());
    for (int i = 0; i < 1000; ++i) {
        eng::Entity* parent = world.create("Root");
        // A root and nine children make ten levels. The deepest alone carries a Tick: 10,000
        // entities, 1,000 components.
        for (int d = 0; d < 9; ++d)
            parent = world.create("Child", parent);
        parent->add<Tick>();
    }
    for (auto _ : state)
        world.runFrame(eng::World::kHeadlessStep);
}
BENCHMARK(FrameLoopDeep)->Unit(benchmark::kMicrosecond);

}  // namespace
