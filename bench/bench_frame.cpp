// Whole game frames against raw Bullet doing the same physics work, in one run.
//
//   Frame/MissionTest/Standing   the test city, the player standing
//   Frame/MissionTest/Walking    the same, the player walking ahead (and into walls)
//   Sweeps                       capsule sweeps from the player among the city's shapes
//   Gunmen/N, Cars/N             the test city with N stand-in gunmen (a capsule doing a
//                                ray a frame) or N raycast cars; time per frame and per object
//   Mission/N                    the shipped city "GamePlay" with its mission N (from 0) under
//                                way, accepted as the offer's button would, the player standing
//
// Instructions per engine frame (the machine has no counters for them): run under
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredRounds*'
// and divide World::runFrame's inclusive count by its calls.
//
// The raw side is a copy of the engine's own Bullet world (same shapes, poses,
// masses, vehicles) that takes the same steps and answers the same queries,
// replayed from what the engine asked in that frame. The *_Paired runs
// alternate the two sides frame by frame and report the median ratio of the
// rounds, so that load on the machine slows both alike.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/Timer.h"
#include "paired.h"
#include "platform/input/input.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheels.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "raw_copy.h"

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::RawCopy;
using paired::seconds;

// ------------------------------------------------------- the engine scene

// The stand-in gunman: a capsule on the ground that looks for the player with one ray a frame.
struct Lookout : Component {
    // A handle, not a pointer: get() is asked again every frame, and without a target the frame
    // casts no ray.
    Handle<Entity> target;
    int seen = 0;
    void onFrame() override {
        Entity* t = target.get();
        if (!t) return;
        Vec3 eye = transform().position() + Vec3{0, 1.6f, 0};
        QueryFilter f;
        // The eye, 1.6 up, lies inside the gunman's own capsule of height 1.8, so the ray must not
        // test it.
        f.ignore = &entity();
        if (auto hit = world().service<Physics>().castLine(eye, t->transform().position() + Vec3{0, 1, 0}, f))
            seen += hit->entity().root() == t->root() ? 1 : 0;
    }
};

// The engine's side of a comparison: a world with its scene loaded, plus the list its physics
// writes each query to. `world` must stay declared before `physics`, whose reference is taken from
// it in the constructor.
struct Game {
    std::unique_ptr<World> world;
    Physics& physics;
    Entity* player = nullptr;
    // The physics holds this vector's address while tracing, so a Game must stay where it was
    // built; pass it by reference or through its unique_ptr.
    std::vector<QueryRecord> queries;

    explicit Game(ContentFolders content)
        : world(std::make_unique<World>(std::move(content))), physics(world->service<Physics>()) {}
    explicit Game(int gunmen = 0, int cars = 0)
        : Game(ContentFolders({SC_TEST_CONTENT, World::defaultContentDir()})) {
        world->scenes().switchNow("MissionTest");
        world->runFrame(World::kHeadlessStep);
        player = world->findPath("Player");
        Vec3 at = player ? player->transform().position() : Vec3{};
        for (int i = 0; i < gunmen; ++i) {
            Entity* g = world->create("Gunman");
            // Rows of eight, 3 apart, starting 10 ahead in z. Gunman 9 is the second of the second
            // row: x = -12 + 3 = -9, z = 10 + 3 = 13 from the player.
            g->transform().setPosition(
                at + Vec3{-12.0f + static_cast<float>(i % 8) * 3, 0, 10.0f + static_cast<float>(i / 8) * 3});
            auto* c = g->add<CapsuleCollider>();
            c->radius = 0.3f;
            c->height = 1.8f;
            c->center = {0, 0.9f, 0};
            g->add<Body>()->kinematic = true;
            g->add<Lookout>()->target = Handle<Entity>(player);
        }
        for (int i = 0; i < cars; ++i) {
            Entity* c = world->create("Car");
            // Rows of eight again, on the other side of the player: car 9 gets x = -20 + 5 = -15
            // and z = -10 - 7 = -17. They start 0.8 up and drop onto their wheels while the scene
            // settles.
            c->transform().setPosition(at + Vec3{-20.0f + static_cast<float>(i % 8) * 5, 0.8f,
                                                 -10.0f - static_cast<float>(i / 8) * 7});
            auto* shell = c->add<BoxCollider>();
            shell->size = {1.8f, 0.8f, 4};
            shell->center = {0, 0.4f, 0};
            c->add<Body>()->mass = 1200;
            Vec3 mounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
            for (Vec3 m : mounts) {
                Entity* w = world->create("Wheel", c);
                w->transform().setLocalPosition(m);
                w->add<WheelCollider>()->radius = 0.35f;
            }
        }
        // Settle: the cars land, the camera comes to rest.
        for (int i = 0; i < 120; ++i)
            world->runFrame(World::kHeadlessStep);
        // Tracing starts after the settling frames, so their queries are not recorded.
        physics.impl().trace = &queries;
    }
    // `queries` is destroyed before `world`, so the physics must let go of it first; a query made
    // while the world shuts down would otherwise be written to freed memory.
    ~Game() { physics.impl().trace = nullptr; }
};

// The shipped city with mission `index` accepted and its clock running; null
// with the reason when the scene has no such mission or it does not start.
std::unique_ptr<Game> missionGame(int index, std::string& problem) {
    auto g = std::make_unique<Game>(ContentFolders({World::defaultContentDir()}));
    World& w = *g->world;
    w.scenes().switchNow("GamePlay");
    w.runFrame(World::kHeadlessStep);
    auto* director = w.findFirst<GameManager1>();
    Entity* levels = director ? director->Levels.get() : nullptr;
    if (!levels || index < 0 || static_cast<size_t>(index) >= levels->childCount()) {
        problem = "\"GamePlay\" has no mission " + std::to_string(index);
        return nullptr;
    }
    director->currentLevel = index;
    director->AcceptMission();
    // Its opening (camera moves, delayed starts) plays out until the mission clock runs.
    Timer* timer = director->TimerRef.get();
    // At most 60 * 30 = 1800 frames, the 30 s named in the message below. A missing timer does not
    // end the wait early; it runs out and is reported as a mission that did not start.
    for (int i = 0; i < 60 * 30 && !(timer && !timer->stop); ++i)
        w.runFrame(World::kHeadlessStep);
    if (!timer || timer->stop) {
        problem = "mission " + std::to_string(index) + " did not start within 30 s";
        return nullptr;
    }
    for (int i = 0; i < 60; ++i)
        w.runFrame(World::kHeadlessStep);
    g->player = w.findPath("Player");
    // Set last, so the opening is not recorded. Returning the unique_ptr moves the pointer and not
    // the Game, so the address stays good.
    g->physics.impl().trace = &g->queries;
    return g;
}

// Totals over all rounds of one benchmark, times in seconds, with one engine/raw ratio per round
// for the median.
struct Pair {
    double engine = 0, raw = 0;
    std::vector<double> ratios;
    size_t frames = 0, queries = 0;
};

// One round: `frames` engine frames, each followed by the raw copy doing its steps and queries.
void round(Game& g, RawCopy& raw, int frames, Pair& out) {
    double e = 0, r = 0;
    float dt = static_cast<float>(g.world->clock().fixedDt());
    for (int i = 0; i < frames; ++i) {
        // The list grows with each query, so without this the raw side would answer earlier
        // frames' queries again.
        g.queries.clear();
        // A frame may take no fixed step, one or several. The difference in the counter tells how
        // many, and the raw world takes just as many.
        uint64_t steps = g.physics.stepCount();
        auto t0 = Clock::now();
        g.world->runFrame(World::kHeadlessStep);
        auto t1 = Clock::now();
        uint64_t taken = g.physics.stepCount() - steps;
        // Copying the poses falls between t1 and t2 and is charged to neither side.
        raw.follow();
        auto t2 = Clock::now();
        // With 0 substeps Bullet advances by exactly dt in one step. With substeps allowed it
        // would keep left-over time of its own, and a call could take a different number of steps
        // from the engine.
        for (uint64_t s = 0; s < taken; ++s)
            raw.world.stepSimulation(dt, 0, dt);
        int hits = 0;
        for (const QueryRecord& q : g.queries)
            hits += raw.replay(q);
        auto t3 = Clock::now();
        // Without a use of the sum the compiler could drop query work whose result nobody reads.
        benchmark::DoNotOptimize(hits);
        e += seconds(t1 - t0);
        r += seconds(t3 - t2);
        out.queries += g.queries.size();
    }
    out.engine += e;
    out.raw += r;
    out.frames += static_cast<size_t>(frames);
    out.ratios.push_back(e / r);
}

// The rounds a benchmark measures, apart for a profiler to count them alone.
[[gnu::noinline]] void measuredRounds(Game& g, RawCopy& raw, int frames, Pair& out) {
    round(g, raw, frames, out);
}

// The times are averages over all frames: 0.012 s in 60 frames gives 200 us. The ratio is instead
// the median of the rounds, so one disturbed round hardly moves it. At least one round must have
// run, or the divisions are by zero.
void report(benchmark::State& state, const Pair& p) {
    double n = static_cast<double>(p.frames);
    state.counters["engine us/frame"] = p.engine / n * 1e6;
    state.counters["raw us/frame"] = p.raw / n * 1e6;
    state.counters["queries/frame"] = static_cast<double>(p.queries) / n;
    state.counters["ratio"] = median(p.ratios);
}

void Frame_MissionTest_Paired(benchmark::State& state) {
    Game g;
    if (!g.player) {
        state.SkipWithError("MissionTest has no Player");
        return;
    }
    RawCopy raw(g.physics.impl());
    // Set after the copy is made, so both sides start from the same standing pose.
    if (state.range(0)) g.world->service<Input>().setAxis("Vertical", 1);
    Pair p;
    for (auto _ : state) {
        measuredRounds(g, raw, 60, p);
        state.SetIterationTime(p.ratios.empty() ? 0 : p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}

// Capsule sweeps from the player outwards in a fan, the character's own query.
void Sweeps_Paired(benchmark::State& state) {
    Game g;
    if (!g.player) {
        state.SkipWithError("MissionTest has no Player");
        return;
    }
    RawCopy raw(g.physics.impl());
    // The player's position is at the feet; 0.9 is half the capsule's height of 1.8, which puts
    // its centre there.
    Vec3 at = g.player->transform().position() + Vec3{0, 0.9f, 0};
    QueryFilter f;
    f.ignore = g.player;
    f.layers = g.physics.collidesWith(g.player->layer());
    std::vector<QueryRecord> fan;
    for (int i = 0; i < 64; ++i) {
        // 64 directions, 5.625 degrees apart, with i % 3 - 1 tilting them down, level and up in
        // turn. For i = 16 the angle is a quarter turn and the tilt 0, so the direction is (1, 0,
        // 0). Normalizing first makes each sweep 8 long whatever its tilt.
        float a = static_cast<float>(i) * 2 * kPi / 64;
        Vec3 dir{std::sin(a), static_cast<float>(i % 3 - 1) * 0.2f, std::cos(a)};
        fan.push_back({QueryRecord::Kind::Capsule, at, at + dir.normalized() * 8, 0.3f, 1.8f, g.player});
    }
    Pair p;
    size_t hitsEngine = 0, hitsRaw = 0;
    // No frame runs in this loop, so both worlds stand still and every iteration repeats the same
    // 64 sweeps.
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const QueryRecord& q : fan) {
            Vec3 d = q.to - q.from;
            hitsEngine += g.physics.castCapsule(q.from, q.radius, q.height, d, d.length(), f) ? 1 : 0;
        }
        auto t1 = Clock::now();
        for (const QueryRecord& q : fan)
            hitsRaw += static_cast<size_t>(raw.replay(q));
        auto t2 = Clock::now();
        p.engine += seconds(t1 - t0);
        p.raw += seconds(t2 - t1);
        // One whole fan counts as a frame: "us/frame" in the report is the time of 64 sweeps, not
        // of one.
        p.frames += 1;
        p.queries += fan.size();
        p.ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
        // The time reported here covers both sides, unlike the frame benchmarks, which report the
        // engine's alone.
        state.SetIterationTime(seconds(t2 - t0));
    }
    report(state, p);
    // Hits per fan, side by side, show whether the two sides found the same things. The engine
    // filters by the player's layers, while replay only leaves out the player.
    state.counters["engine hits"] = static_cast<double>(hitsEngine) / static_cast<double>(p.frames);
    state.counters["raw hits"] = static_cast<double>(hitsRaw) / static_cast<double>(p.frames);
}

// Growth with the number of objects: time per frame, and the ratio to raw Bullet.
void Gunmen_Paired(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)), 0);
    RawCopy raw(g.physics.impl());
    Pair p;
    for (auto _ : state) {
        // This calls round directly, so a profile toggled on measuredRounds does not count these
        // frames.
        round(g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}

void Mission_Paired(benchmark::State& state) {
    std::string problem;
    std::unique_ptr<Game> g = missionGame(static_cast<int>(state.range(0)), problem);
    if (!g) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Copied once the mission is under way; what the mission spawns during the rounds is work for
    // the engine side alone.
    RawCopy raw(g->physics.impl());
    Pair p;
    for (auto _ : state) {
        measuredRounds(*g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
    // Both are counted in the engine's world after the last round, so they include what the
    // mission added and lack what it removed.
    state.counters["bodies"] = static_cast<double>(g->physics.impl().bodies.size());
    state.counters["colliders"] = static_cast<double>(g->physics.impl().dynamics->getNumCollisionObjects());
}

void Cars_Paired(benchmark::State& state) {
    Game g(0, static_cast<int>(state.range(0)));
    RawCopy raw(g.physics.impl());
    Pair p;
    for (auto _ : state) {
        round(g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}
}  // namespace

ENG_COMPONENT(Lookout)

BENCHMARK(Frame_MissionTest_Paired)
    ->ArgName("walking")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
// 400 fans of 64 make 25,600 sweeps for each side.
BENCHMARK(Sweeps_Paired)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
// The run with 0 gives the bare city as a baseline: (time at 64 - time at 0) / 64 is the cost of
// one more gunman per frame.
BENCHMARK(Gunmen_Paired)
    ->ArgName("gunmen")
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cars_Paired)
    ->ArgName("cars")
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// Every mission the scene may hold; those it lacks report so and are passed by.
BENCHMARK(Mission_Paired)
    ->ArgName("mission")
    ->DenseRange(0, 9)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
