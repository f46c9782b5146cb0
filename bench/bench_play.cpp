// The real game as the bot plays it, against raw Bullet doing the same physics
// work, in one run.
//
//   Play/mission:N        the shipped city "GamePlay", the bot playing mission N from
//                         the offer to its result (the console's `autoplay N`), every
//                         frame paired with a copy of the world on Bullet alone taking
//                         the same steps and answering the same queries; the heap
//                         allocations of the game's frames are counted too
//   Gunmen/N, Cars/N      the test city with N of the city's own gunmen
//                         ("Enemies/Gunman") or parked drivable cars
//                         ("Vehicles/NormalCar"), 8 to 256
//
// Instructions per frame (the machine has no counters for them): tools/play_instructions.py
// runs this under callgrind and divides the game's and the raw side's counts by the frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "paired.h"
#include "platform/audio/audio.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "raw_copy.h"
#include "shell/autoplay/bot.h"

// Counted by the program's own allocation hooks (src/shell/alloc_count.cpp, linked in).
extern "C" unsigned long long steelcityAllocationCount();

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::RawCopy;
using paired::seconds;

// Apart, so that a profiler counts each side alone.
[[gnu::noinline]] void gameFrame(World& w) {
    w.runFrame(World::kHeadlessStep);
}
[[gnu::noinline]] int rawFrame(RawCopy& raw, uint64_t steps, float dt,
                               const std::vector<QueryRecord>& queries) {
    raw.follow();
    for (uint64_t s = 0; s < steps; ++s)
        raw.world.stepSimulation(dt, 0, dt);
    int hits = 0;
    for (const QueryRecord& q : queries)
        hits += raw.replay(q);
    return hits;
}

struct Tally {
    double engine = 0, raw = 0, roundEngine = 0, roundRaw = 0;
    std::vector<double> ratios;
    long frames = 0, queries = 0, allocations = 0, allocatingFrames = 0, soundFrames = 0,
         soundAllocations = 0;
    long worstAllocations = 0;
};

// One paired frame: the game's, then the raw copy's steps and queries.
void pairedFrame(World& w, RawCopy& raw, std::vector<QueryRecord>& queries, Tally& t) {
    Physics& physics = w.service<Physics>();
    auto* sounds = dynamic_cast<NullAudioDevice*>(&w.service<Audio>().device());
    raw.sync();
    queries.clear();
    const size_t played = sounds ? sounds->playedCount() : 0;
    const uint64_t steps = physics.stepCount();
    const long before = static_cast<long>(steelcityAllocationCount());
    auto t0 = Clock::now();
    gameFrame(w);
    auto t1 = Clock::now();
    const long made = static_cast<long>(steelcityAllocationCount()) - before;
    const uint64_t taken = physics.stepCount() - steps;
    auto t2 = Clock::now();
    int hits = rawFrame(raw, taken, static_cast<float>(w.clock().fixedDt()), queries);
    auto t3 = Clock::now();
    benchmark::DoNotOptimize(hits);
    // Frames where a sound starts are counted apart: what comes with some of them (a
    // result panel's show, a wreck, a target's first flash) still allocates.
    if (sounds && sounds->playedCount() != played) {
        ++t.soundFrames;
        t.soundAllocations += made;
    } else {
        t.allocations += made;
        t.allocatingFrames += made ? 1 : 0;
        t.worstAllocations = std::max(t.worstAllocations, made);
    }
    t.engine += seconds(t1 - t0);
    t.raw += seconds(t3 - t2);
    t.roundEngine += seconds(t1 - t0);
    t.roundRaw += seconds(t3 - t2);
    t.queries += static_cast<long>(queries.size());
    if (++t.frames % 60 == 0 && t.roundRaw > 0) {
        t.ratios.push_back(t.roundEngine / t.roundRaw);
        t.roundEngine = t.roundRaw = 0;
    }
}

void report(benchmark::State& state, const Tally& t) {
    double n = static_cast<double>(std::max(1L, t.frames));
    state.counters["frames"] = static_cast<double>(t.frames);
    state.counters["engine us/frame"] = t.engine / n * 1e6;
    state.counters["raw us/frame"] = t.raw / n * 1e6;
    state.counters["queries/frame"] = static_cast<double>(t.queries) / n;
    state.counters["ratio"] = median(t.ratios);
    state.counters["ratio total"] = t.raw > 0 ? t.engine / t.raw : 0;
    const double quiet = static_cast<double>(std::max(1L, t.frames - t.soundFrames));
    state.counters["allocs/frame"] = static_cast<double>(t.allocations) / quiet;
    state.counters["allocating frames"] = static_cast<double>(t.allocatingFrames);
    state.counters["worst frame allocs"] = static_cast<double>(t.worstAllocations);
    state.counters["sound frames"] = static_cast<double>(t.soundFrames);
    state.counters["allocs/sound frame"] =
        t.soundFrames ? static_cast<double>(t.soundAllocations) / static_cast<double>(t.soundFrames) : 0;
}

// What a new player's first run stocks; the convoy (mission 6) opens after five instalments.
void stock(World& w, int mission) {
    PrefStore& p = w.prefs();
    p.setInt("RiffleAmmo", 50);
    p.setInt("MissileAmmo", 10);
    p.setInt("MachineGunAmmo", 30);
    if (mission == 6) p.setInt("PaidInstallment", 5);
}

void Play_Paired(benchmark::State& state) {
    const int mission = static_cast<int>(state.range(0));
    Tally t;
    bot::Outcome outcome = bot::Outcome::Playing;
    std::string problem;
    for (auto _ : state) {
        World w(ContentFolders({World::defaultContentDir()}));
        stock(w, mission);
        w.scenes().switchNow("GamePlay");
        w.runFrame(World::kHeadlessStep);
        bot::Bot player(w, mission);
        RawCopy raw(w.service<Physics>().impl());
        std::vector<QueryRecord> queries;
        queries.reserve(1 << 14);
        w.service<Physics>().impl().trace = &queries;
        const double start = w.clock().time();
        while ((outcome = player.think()) == bot::Outcome::Playing && w.clock().time() - start < 900)
            pairedFrame(w, raw, queries, t);
        w.service<Physics>().impl().trace = nullptr;
        problem = player.problem();
        state.SetIterationTime(t.engine);
    }
    report(state, t);
    state.counters["won"] = outcome == bot::Outcome::Won ? 1 : 0;
    if (outcome != bot::Outcome::Won)
        state.SetLabel(outcome == bot::Outcome::Lost ? "lost" : "not won: " + problem);
}

// The test city with `n` copies of `path` in rows ahead of the player, measured after
// `settle` frames.
void Templates_Paired(benchmark::State& state, const char* path, float spacing, float ahead,
                      int settle = 60) {
    const int n = static_cast<int>(state.range(0));
    World w(ContentFolders({SC_TEST_CONTENT, World::defaultContentDir()}));
    w.scenes().switchNow("MissionTest");
    w.runFrame(World::kHeadlessStep);
    Entity* player = w.findPath("Player");
    if (!player) {
        state.SkipWithError("MissionTest has no Player");
        return;
    }
    Vec3 at = player->transform().position();
    for (int i = 0; i < n; ++i) {
        Vec3 p = at + Vec3{(static_cast<float>(i % 16) - 7.5f) * spacing, 0.6f,
                           ahead + static_cast<float>(i / 16) * spacing};
        if (!w.resources().instantiate(path, p, Quat{})) {
            state.SkipWithError((std::string("no template ") + path).c_str());
            return;
        }
    }
    for (int i = 0; i < settle; ++i)
        w.runFrame(World::kHeadlessStep);
    RawCopy raw(w.service<Physics>().impl());
    std::vector<QueryRecord> queries;
    queries.reserve(1 << 14);
    w.service<Physics>().impl().trace = &queries;
    Tally t;
    for (auto _ : state) {
        const double e = t.engine;
        for (int i = 0; i < 60; ++i)
            pairedFrame(w, raw, queries, t);
        state.SetIterationTime(t.engine - e);
    }
    w.service<Physics>().impl().trace = nullptr;
    report(state, t);
    int awake = 0;
    for (Body* b : w.service<Physics>().impl().bodies)
        awake += b && b->core().rb && b->core().rb->isActive() ? 1 : 0;
    state.counters["bodies"] = static_cast<double>(w.service<Physics>().impl().bodies.size());
    state.counters["awake bodies"] = awake;
}

void Gunmen_Paired(benchmark::State& state) {
    Templates_Paired(state, "Enemies/Gunman", 2.5f, 25);
}
void Cars_Paired(benchmark::State& state) {
    // Parked: dropped in, they settle on their springs and fall asleep after 2 s still,
    // so the series measures them from 5 s on.
    Templates_Paired(state, "Vehicles/NormalCar", 6, -20, 300);
}
}  // namespace

// Each mission the bot plays once, to its result.
BENCHMARK(Play_Paired)
    ->ArgName("mission")
    ->DenseRange(0, 7)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Gunmen_Paired)
    ->ArgName("gunmen")
    ->RangeMultiplier(2)
    ->Range(8, 256)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cars_Paired)
    ->ArgName("cars")
    ->RangeMultiplier(2)
    ->Range(8, 256)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
