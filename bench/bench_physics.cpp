// The physics layer against raw Bullet doing the same work, in the same run:
// compare the pairs (Engine/Raw) by their items per second.
//
//   Steps/Falling  200 boxes dropped onto a ground, 150 fixed steps from the drop
//   Steps/Resting  the same pile once it has come to rest, one step at a time (paired: rounds of steps)
//   Rays           ray casts among a city of 2,000 static boxes
//
// The *_Paired runs alternate the two sides in small slices inside one
// benchmark, so that a busy machine slows both alike, and report the layer's
// overhead over raw Bullet as a counter.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "paired.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::seconds;

// Shared by both sides, so a change here keeps the pairs comparable. dropPosition puts 100 boxes
// in a layer, so 200 boxes make two layers, and 150 steps of 0.02 are 3 simulated seconds.
constexpr int kBoxes = 200;
constexpr int kDropSteps = 150;
constexpr float kStep = 0.02f;
constexpr int kCityBoxes = 2000;
constexpr int kRays = 1024;

// Repeatable pseudo-random numbers for placing things the same way on both sides.
struct Lcg {
    uint32_t s = 12345;
    // Advances the state with 32-bit wraparound and uses its top 24 bits, which a float holds
    // exactly. The largest result is (2^24 - 1) / 2^24, so the range is 0 up to but not including
    // 1.
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    }
};

// Layers of ten by ten, filled along x, then z, then upwards. Box 137 has column 7, row 3, layer 1
// and lands at (2.7, 1.8, -1.7). With unit boxes the 1.1 spacing leaves gaps of 0.1, so nothing
// overlaps at the start.
Vec3 dropPosition(int i) {
    return {(i % 10) * 1.1f - 5, 0.6f + (i / 100) * 1.2f, (i / 10 % 10) * 1.1f - 5};
}

struct CityBox {
    Vec3 centre, size;
};
// Every call starts from the same seed and returns the same city, which is what lets the engine
// and raw runs build it separately.
std::vector<CityBox> city() {
    std::vector<CityBox> out;
    Lcg r;
    for (int i = 0; i < kCityBoxes; ++i) {
        // Braces evaluate left to right, so the three draws always go to x, y and z in that order.
        // Footprints come out between 2 and 8, heights between 3 and 33.
        Vec3 size{2 + r.next() * 6, 3 + r.next() * 30, 2 + r.next() * 6};
        // A grid 45 blocks wide at a spacing of 8, which the widest footprint does not exceed.
        // Block 100 is column 10, row 2, so x is -100 and z is -164. Half the height as centre
        // puts the base at y = 0.
        out.push_back({{(i % 45) * 8.0f - 180, size.y / 2, (i / 45) * 8.0f - 180}, size});
    }
    return out;
}
struct Ray {
    Vec3 origin, dir;
};
std::vector<Ray> rays() {
    std::vector<Ray> out;
    Lcg r;
    // A seed of its own, so the rays do not repeat the number sequence that shaped the city.
    r.s = 777;
    for (int i = 0; i < kRays; ++i) {
        // The heading is drawn before the origin; changing the order of draws changes every ray.
        // Directions tilt slightly downwards and have unit length, which the raw side relies on
        // when it multiplies by the ray length.
        float a = r.next() * 2 * kPi;
        out.push_back({{r.next() * 360 - 180, 1.5f + r.next() * 10, r.next() * 360 - 180},
                       Vec3{std::sin(a), -0.05f, std::cos(a)}.normalized()});
    }
    return out;
}

// ---------------------------------------------------------------- engine

struct EngineScene {
    // Must stay declared before physics, whose initializer already dereferences it.
    std::unique_ptr<World> world = std::make_unique<World>();
    Physics& physics = world->service<Physics>();
    EngineScene() {
        Entity* g = world->create("Ground");
        // A slab one unit thick centred at -0.5 has its top at y = 0, and the lowest boxes start
        // just above that.
        g->transform().setPosition({0, -0.5f, 0});
        g->add<BoxCollider>()->size = {100, 1, 100};
        for (int i = 0; i < kBoxes; ++i) {
            Entity* e = world->create("Box");
            e->transform().setPosition(dropPosition(i));
            e->add<BoxCollider>();
            // Matches the raw bodies, which keep Bullet's default angular damping of zero; a
            // difference here would make the piles settle differently.
            e->add<Body>()->angularDrag = 0;
        }
        // Done during construction, so this work falls outside the timed steps.
        physics.syncTransforms();
    }
};

// ------------------------------------------------------------ raw Bullet

// The same world as the service keeps: the same settings, objects and step.
struct RawWorld : paired::BulletWorld {
    // Objects point at their shapes without owning them. Members are destroyed in reverse order,
    // so shapes must stay declared before objects to outlive them.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    RawWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Each step then refreshes the bounds of active objects only. Static and sleeping ones
        // keep the bounds they had, so moving one by hand would need an explicit update.
        world.setForceUpdateAllAabbs(false);
    }
    // The world belongs to the base class and outlives these vectors, yet it holds plain pointers
    // to the objects. They have to be taken out before the vectors free them.
    ~RawWorld() {
        for (auto& o : objects) {
            if (auto* rb = btRigidBody::upcast(o.get()))
                world.removeRigidBody(rb);
            else
                world.removeCollisionObject(o.get());
        }
    }
    void addStatic(Vec3 centre, Vec3 size) {
        // Bullet wants half extents: the ground's size of (100, 1, 100) becomes (50, 0.5, 50).
        auto shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        o->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o->setActivationState(ISLAND_SLEEPING);
        o->setFriction(0.5f);
        // Comes after shape, transform and flags are set, because adding the object computes its
        // bounds from them and a static object's bounds are not refreshed later.
        world.addCollisionObject(o.get());
        shapes.push_back(std::move(shape));
        objects.push_back(std::move(o));
    }
    void addBox(Vec3 centre) {
        auto shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        // Without a local inertia the body could not be turned by contacts. For a unit box of mass
        // 1 it is 1/6 about each axis.
        btVector3 inertia;
        shape->calculateLocalInertia(1, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape.get(), inertia);
        // There is no motion state, so the body takes its starting place from here; this must be
        // set before the body is constructed.
        ci.m_startWorldTransform.setOrigin(btVector3(centre.x, centre.y, centre.z));
        auto rb = std::make_unique<btRigidBody>(ci);
        // Linear and angular speed limits; a body has to stay below both for a while before it may
        // sleep, so they decide when the pile gets cheap to step.
        rb->setSleepingThresholds(0.2f, 0.2f);
        rb->setFriction(0.5f);
        world.addRigidBody(rb.get());
        shapes.push_back(std::move(shape));
        // Moving the pointer does not move the body, so the address the world was given stays
        // valid.
        objects.push_back(std::move(rb));
    }
};

struct RawScene : RawWorld {
    // Borrowed pointers to the falling boxes, without the ground; objects owns them.
    std::vector<btRigidBody*> boxes;
    RawScene() {
        addStatic({0, -0.5f, 0}, {100, 1, 100});
        for (int i = 0; i < kBoxes; ++i) {
            addBox(dropPosition(i));
            boxes.push_back(btRigidBody::upcast(objects.back().get()));
        }
    }
};

// ------------------------------------------------------------- the pairs

void StepsFalling_Engine(benchmark::State& state) {
    for (auto _ : state) {
        // A pile can only be dropped once, so each iteration needs a fresh scene. Building and
        // destroying it happen with the timer paused.
        state.PauseTiming();
        auto scene = std::make_unique<EngineScene>();
        state.ResumeTiming();
        for (int i = 0; i < kDropSteps; ++i)
            scene->physics.step(kStep);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDropSteps);
}

void StepsFalling_Raw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<RawScene>();
        state.ResumeTiming();
        // Zero as the maximum of substeps makes Bullet advance exactly once by the given time,
        // with no accumulator or interpolation, so one call is one step.
        for (int i = 0; i < kDropSteps; ++i)
            scene->world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDropSteps);
}

void StepsResting_Engine(benchmark::State& state) {
    EngineScene scene;
    // 600 steps are 12 simulated seconds for the pile to settle, before timing starts. The loop
    // then keeps stepping this same scene.
    for (int i = 0; i < 600; ++i)
        scene.physics.step(kStep);
    for (auto _ : state)
        scene.physics.step(kStep);
    state.SetItemsProcessed(state.iterations());
}

void StepsResting_Raw(benchmark::State& state) {
    RawScene scene;
    for (int i = 0; i < 600; ++i)
        scene.world.stepSimulation(kStep, 0, kStep);
    for (auto _ : state)
        scene.world.stepSimulation(kStep, 0, kStep);
    state.SetItemsProcessed(state.iterations());
}

void Rays_Engine(benchmark::State& state) {
    World world;
    Physics& physics = world.service<Physics>();
    for (const CityBox& b : city()) {
        Entity* e = world.create("Block");
        e->transform().setPosition(b.centre);
        e->add<BoxCollider>()->size = b.size;
    }
    // One step on both sides before the first cast keeps whatever set-up that step does out of the
    // loop.
    physics.step(kStep);
    std::vector<Ray> rs = rays();
    size_t i = 0, hits = 0;
    const LayerMask mask = layerBit(0) | layerBit(9);
    for (auto _ : state) {
        // Cycles through the 1024 rays; iteration 1024 starts again at ray 0.
        const Ray& r = rs[i++ % rs.size()];
        auto h = physics.castRay(r.origin, r.dir, 100, mask);
        hits += h ? 1 : 0;
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
    // A check that both sides do the same work. The library chooses the iteration count for each
    // run, so the shares may differ a little when the last cycle is incomplete.
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void Rays_Raw(benchmark::State& state) {
    RawWorld raw;
    for (const CityBox& b : city())
        raw.addStatic(b.centre, b.size);
    raw.world.stepSimulation(kStep, 0, kStep);
    std::vector<Ray> rs = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rs[i++ % rs.size()];
        btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        // Bullet takes two end points instead of a direction and a length. A ray from height 1.5
        // ends about 5 lower, near y = -3.5.
        Vec3 end = r.origin + r.dir * 100;
        btVector3 to(end.x, end.y, end.z);
        // Made anew for each ray, since it remembers the closest hit so far and a reused one would
        // reject anything farther away.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        raw.world.rayTest(from, to, cb);
        hits += cb.hasHit() ? 1 : 0;
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The median of the per-round ratios: a burst of load on the machine spoils a
// round or two, not the figure.
double medianOverheadPercent(std::vector<double> ratios) {
    if (ratios.empty()) return 0;
    // A ratio of 1.08 gives 8; a negative figure means the layer was faster than raw Bullet in the
    // median round.
    return (median(std::move(ratios)) - 1) * 100;
}

void StepsFalling_Paired(benchmark::State& state) {
    // Whole drops alternate: each side runs with its own data warm, as in a game.
    double engine = 0, raw = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto a = std::make_unique<EngineScene>();
        auto t0 = Clock::now();
        for (int i = 0; i < kDropSteps; ++i)
            a->physics.step(kStep);
        auto t1 = Clock::now();
        // Freed after t1 is read and before the raw scene is built, so the teardown is in neither
        // measurement and the two scenes never exist together.
        a.reset();
        auto b = std::make_unique<RawScene>();
        auto t2 = Clock::now();
        for (int i = 0; i < kDropSteps; ++i)
            b->world.stepSimulation(kStep, 0, kStep);
        auto t3 = Clock::now();
        engine += seconds(t1 - t0);
        raw += seconds(t3 - t2);
        ratios.push_back(seconds(t1 - t0) / seconds(t3 - t2));
        // Reports stepping time alone, leaving out the building of both scenes.
        state.SetIterationTime(seconds(t1 - t0) + seconds(t3 - t2));
    }
    // Rates come from total times, so a burst of load does show in them. They need not agree
    // exactly with the overhead, which is a median of rounds.
    state.counters["engine steps/s"] = kDropSteps * static_cast<double>(state.iterations()) / engine;
    state.counters["raw steps/s"] = kDropSteps * static_cast<double>(state.iterations()) / raw;
    state.counters["overhead %"] = medianOverheadPercent(ratios);
}

void StepsResting_Paired(benchmark::State& state) {
    // Both piles come to rest first; then rounds of steps alternate between them.
    EngineScene a;
    RawScene b;
    for (int i = 0; i < 600; ++i) {
        a.physics.step(kStep);
        b.world.stepSimulation(kStep, 0, kStep);
    }
    // Each slice covers 50 steps, long against a clock reading yet short enough that both sides
    // meet similar load.
    constexpr int kRound = 50;
    double engine = 0, raw = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i)
            a.physics.step(kStep);
        auto t1 = Clock::now();
        for (int i = 0; i < kRound; ++i)
            b.world.stepSimulation(kStep, 0, kStep);
        auto t2 = Clock::now();
        engine += seconds(t1 - t0);
        raw += seconds(t2 - t1);
        ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
        state.SetIterationTime(seconds(t2 - t0));
    }
    // Sleeping boxes cost far less to step, so the overhead compares like with like only when both
    // piles have about the same number awake. A body without a Bullet body counts as not awake.
    int awake = 0, engineAwake = 0;
    for (btRigidBody* rb : b.boxes)
        awake += rb->isActive() ? 1 : 0;
    for (Body* body : a.physics.impl().bodies)
        engineAwake += body->core().rb && body->core().rb->isActive() ? 1 : 0;
    state.counters["engine awake"] = engineAwake;
    state.counters["engine steps/s"] = kRound * static_cast<double>(state.iterations()) / engine;
    state.counters["raw steps/s"] = kRound * static_cast<double>(state.iterations()) / raw;
    state.counters["raw awake"] = awake;
    state.counters["overhead %"] = medianOverheadPercent(ratios);
}

void Rays_Paired(benchmark::State& state) {
    World world;
    Physics& physics = world.service<Physics>();
    RawWorld rawWorld;
    for (const CityBox& b : city()) {
        Entity* e = world.create("Block");
        e->transform().setPosition(b.centre);
        e->add<BoxCollider>()->size = b.size;
        // One loop fills both worlds, so they hold the same blocks in the same order.
        rawWorld.addStatic(b.centre, b.size);
    }
    physics.step(kStep);
    rawWorld.world.stepSimulation(kStep, 0, kStep);
    std::vector<Ray> rs = rays();
    const LayerMask mask = layerBit(0) | layerBit(9);
    double engine = 0, raw = 0;
    size_t n = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Ray& r : rs)
            benchmark::DoNotOptimize(physics.castRay(r.origin, r.dir, 100, mask));
        auto t1 = Clock::now();
        for (const Ray& r : rs) {
            btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            Vec3 end = r.origin + r.dir * 100;
            btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            rawWorld.world.rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
        auto t2 = Clock::now();
        engine += seconds(t1 - t0);
        raw += seconds(t2 - t1);
        ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
        // Counts the rays of one side; each side casts the full set every round, so n divides
        // either time.
        n += rs.size();
        state.SetIterationTime(seconds(t2 - t0));
    }
    state.counters["engine rays/s"] = static_cast<double>(n) / engine;
    state.counters["raw rays/s"] = static_cast<double>(n) / raw;
    state.counters["overhead %"] = medianOverheadPercent(ratios);
}
}  // namespace

// Manual time is required for the paired runs, as they report through SetIterationTime. 40
// iterations make 6000 steps for each side.
BENCHMARK(StepsFalling_Paired)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(StepsResting_Paired)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Rays_Paired)->UseManualTime()->Unit(benchmark::kMillisecond);
// The single-sided runs use the library's own timer. Milliseconds here are for a whole drop, while
// the microseconds below are for one step or one ray.
BENCHMARK(StepsFalling_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(StepsFalling_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(StepsResting_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepsResting_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rays_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rays_Raw)->Unit(benchmark::kMicrosecond);
