// A standing frame of the test city allocates nothing once it has settled.
// This program alone counts every global allocation.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gameplay/hud/ObjectiveLine.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelSpot.h"
#include "platform/audio/audio.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "shell/autoplay/bot.h"
#include "tests/test_content.h"

// These replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
// SC_ALLOC_TRACE=N prints where the first N allocations of the counted frames come from.
std::atomic<int> g_trace{0};
thread_local bool g_inTrace = false;

void traceAllocation() {
    if (g_trace.load(std::memory_order_relaxed) <= 0 || g_inTrace) return;
    g_inTrace = true;
    g_trace.fetch_sub(1);
    void* frames[24];
    int n = backtrace(frames, 24);
    static const char line[] = "--- allocation in a counted frame:\n";
    (void)!write(2, line, sizeof line - 1);
    backtrace_symbols_fd(frames, n, 2);
    g_inTrace = false;
}

}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    traceAllocation();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    size_t align = static_cast<size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {
TEST(StandingFrame, AllocatesNothingOverSixHundredFrames) {
    eng::World world(test::testContent());
    world.scenes().switchNow("MissionTest");
    // The mission dialog is the panel the player first sees; it stays up.
    eng::Entity* dialog = world.findPath("HUD/Dialogs/MissionDailog");
    ASSERT_NE(dialog, nullptr);
    dialog->setActive(true);
    for (int i = 0; i < 120; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    ASSERT_TRUE(dialog->activeInTree());
    long worst = 0, total = 0;
    int worstFrame = -1;
    if (const char* t = std::getenv("SC_ALLOC_TRACE")) {
        void* warm[1];
        backtrace(warm, 1);  // loads the unwinder before counting starts
        g_trace = std::atoi(t);
    }
    for (int i = 0; i < 600; ++i) {
        long before = g_allocations.load();
        world.runFrame(eng::World::kHeadlessStep);
        long n = g_allocations.load() - before;
        total += n;
        if (n > worst) {
            worst = n;
            worstFrame = i;
        }
    }
    EXPECT_EQ(total, 0) << "worst frame " << worstFrame << " made " << worst << " allocations";
}

// Starting a sound, on the headless device too (which writes each one down), allocates
// nothing: its record, its voice and the texts of both go into room made once.
TEST(SoundStart, StartingSoundsAllocatesNothing) {
    eng::World world(test::testContent());
    eng::Entity* deep = world.create("AStreetCarWithAName", world.create("TheTrafficOfTheOldTown"));
    auto* src = deep->add<eng::AudioSource>();
    auto& audio = world.service<eng::Audio>();
    src->clip = audio.loadClip("Sounds/CarEngine");
    src->loop = true;
    auto* sounds = audio.nullDevice();
    ASSERT_NE(sounds, nullptr);
    src->play();
    world.runFrame(eng::World::kHeadlessStep);  // the world's own first frame
    if (const char* t = std::getenv("SC_ALLOC_TRACE")) {
        void* warm[1];
        backtrace(warm, 1);
        g_trace = std::atoi(t);
    }
    const long before = g_allocations.load();
    for (int i = 0; i < 2 * static_cast<int>(eng::NullAudioDevice::kKept); ++i) {
        src->play();
        src->setVolume(0.5f);
        world.runFrame(eng::World::kHeadlessStep);
    }
    const long made = g_allocations.load() - before;
    g_trace = 0;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(sounds->playingCount(), 1u);
    EXPECT_EQ(sounds->played().back().object, "TheTrafficOfTheOldTown/AStreetCarWithAName");
}

// The city with a mission running and its objective on the HUD: the line's own frame
// hook, counted alone.
TEST(StandingFrame, TheObjectiveLineAllocatesNothingWhileItsObjectiveRuns) {
    eng::World world;
    world.scenes().switchNow("GamePlay");
    world.runFrame(eng::World::kHeadlessStep);
    world.findPath("Spots/Spot4")->get<LevelSpot>()->onEntered(*world.findPath("Player"));
    ASSERT_TRUE(world.findPath("HUD/Dialogs/MissionDailog/Accept")->get<eng::Button>()->click());
    for (int i = 0; i < 6 * 60; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    auto* line = world.findPath("HUD/Canvas3/Objective")->get<ObjectiveLine>();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->shownObjective(), nullptr);
    long before = g_allocations.load();
    for (int i = 0; i < 600; ++i)
        line->onFrame();
    EXPECT_EQ(g_allocations.load() - before, 0);
}
// The city standing with a mission running after its intro: the street traffic, the
// animated figures, the HUD with the objective's line and marks; every frame counted.
TEST(StandingFrame, TheCityWithAMissionRunningAllocatesNothing) {
    eng::World world;
    world.scenes().switchNow("GamePlay");
    world.runFrame(eng::World::kHeadlessStep);
    world.findPath("Spots/Spot4")->get<LevelSpot>()->onEntered(*world.findPath("Player"));
    ASSERT_TRUE(world.findPath("HUD/Dialogs/MissionDailog/Accept")->get<eng::Button>()->click());
    for (int i = 0; i < 8 * 60; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    ASSERT_EQ(world.findPath("Director")->get<GameManager1>()->currentObjective, 0);
    if (const char* t = std::getenv("SC_ALLOC_TRACE")) {
        void* warm[1];
        backtrace(warm, 1);
        g_trace = std::atoi(t);
    }
    long worst = 0, total = 0;
    for (int i = 0; i < 600; ++i) {
        long before = g_allocations.load();
        world.runFrame(eng::World::kHeadlessStep);
        long n = g_allocations.load() - before;
        total += n;
        worst = std::max(worst, n);
    }
    EXPECT_EQ(total, 0) << "the worst frame made " << worst << " allocations";
}

// What play makes again and again comes from pools filled at load: a second shot, rocket
// or blast, placed, flying and removed, allocates nothing, its sounds included.
TEST(PooledShots, ShotsAndBlastsAreTakenFromTheirPoolsWithoutAllocating) {
    eng::World world;
    world.scenes().switchNow("GamePlay");
    world.runFrame(eng::World::kHeadlessStep);
    auto* sounds = dynamic_cast<eng::NullAudioDevice*>(&world.service<eng::Audio>().device());
    ASSERT_NE(sounds, nullptr);
    const char* const kPooled[] = {"Weapons/EnemyBullet",   "Weapons/HeliRocket",   "Weapons/BazookaMissile",
                                   "Weapons/MissileEffect", "Weapons/BulletEffect", "Effects/Blast",
                                   "Vehicles/TankMissile"};
    auto& pools = world.resources().pools();
    for (const char* path : kPooled) {
        const eng::TemplatePool* pool = pools.find(path);
        ASSERT_NE(pool, nullptr) << path << " is not pooled (see the log for why)";
        EXPECT_EQ(pool->spare.size(), pool->size) << path;
    }
    // High over the city, where they meet nothing while they fly.
    auto volley = [&](long& counted) {
        eng::Entity* made[std::size(kPooled)];
        for (size_t i = 0; i < std::size(kPooled); ++i) {
            // Placed as a frame's hook would place it.
            long before = g_allocations.load();
            made[i] = world.resources().instantiate(kPooled[i], {static_cast<float>(i) * 30, 400, 0}, {});
            counted += g_allocations.load() - before;
        }
        for (int f = 0; f < 4; ++f) {
            if (f == 3)
                for (eng::Entity* e : made)
                    world.remove(e);
            const long before = g_allocations.load();
            world.runFrame(eng::World::kHeadlessStep);
            counted += g_allocations.load() - before;
        }
    };
    long first = 0, again = 0;
    volley(first);
    if (const char* t = std::getenv("SC_ALLOC_TRACE")) {
        void* warm[1];
        backtrace(warm, 1);
        g_trace = std::atoi(t);
    }
    const size_t soundsBefore = sounds->playedCount();
    volley(again);
    g_trace = 0;
    EXPECT_EQ(again, 0);
    EXPECT_GT(sounds->playedCount(), soundsBefore) << "their sounds start, and are counted";
    for (const char* path : kPooled) {
        EXPECT_EQ(pools.find(path)->built, 0u) << path << ": none was built in play";
        EXPECT_EQ(pools.find(path)->returned, 2u) << path;
    }
}

// The bot plays each of the city's missions from the offer to its result, as the console's
// `autoplay` does: no frame of the play allocates. Counted: every frame the loop runs while
// the bot plays, frames that build objects (shots, hits, effects, all from pools) included
// and told apart in the failure. Not counted: the bot's own thinking between frames, and
// frames where a sound starts: a sound itself allocates nothing now, but what comes with
// some of them still does (the result panel's fade-in, a blown-up car's wreck, a target's
// first flash); SC_ALLOC_TRACE shows it. The play benchmark (bench/bench_play) reports the same per
// mission.
class MissionPlay : public ::testing::TestWithParam<int> {};

TEST_P(MissionPlay, NoFrameOfTheBotsPlayAllocates) {
    const int mission = GetParam();
    eng::World world;
    // What a new player's first run stocks; the convoy opens after five instalments.
    world.prefs().setInt("RiffleAmmo", 50);
    world.prefs().setInt("MissileAmmo", 10);
    world.prefs().setInt("MachineGunAmmo", 30);
    if (mission == 6) world.prefs().setInt("PaidInstallment", 5);
    world.scenes().switchNow("GamePlay");
    world.runFrame(eng::World::kHeadlessStep);
    auto* sounds = dynamic_cast<eng::NullAudioDevice*>(&world.service<eng::Audio>().device());
    ASSERT_NE(sounds, nullptr);
    bot::Bot player(world, mission);
    if (const char* t = std::getenv("SC_ALLOC_TRACE")) {
        void* warm[1];
        backtrace(warm, 1);
        g_trace = std::atoi(t);
    }
    long total = 0, worst = 0, frames = 0, allocating = 0, buildingFrames = 0, builtAllocations = 0;
    bot::Outcome outcome;
    for (;;) {
        const int traced = g_trace.exchange(0);  // the bot's own thinking is not traced
        outcome = player.think();
        g_trace = traced;
        if (outcome != bot::Outcome::Playing || frames >= 60 * 900) break;
        const size_t played = sounds->playedCount();
        const uint64_t placed = world.placements();
        long before = g_allocations.load();
        world.runFrame(eng::World::kHeadlessStep);
        long n = g_allocations.load() - before;
        ++frames;
        if (g_trace > 0) {
            // Where the traces above belong: a counted frame's (one that built objects is
            // counted too), or a sound frame's, counted apart.
            const char* verdict = sounds->playedCount() != played ? "--- end of a frame counted apart\n"
                                  : world.placements() != placed  ? "--- end of a counted frame that built\n"
                                                                  : "--- end of a counted frame\n";
            (void)!write(2, verdict, std::strlen(verdict));
        }
        if (sounds->playedCount() != played) continue;
        if (world.placements() != placed) {
            ++buildingFrames;
            builtAllocations += n;
        }
        total += n;
        allocating += n ? 1 : 0;
        worst = std::max(worst, n);
    }
    g_trace = 0;
    EXPECT_EQ(outcome, bot::Outcome::Won) << player.problem();
    EXPECT_GT(frames, 600) << "a mission is played, not skipped";
    EXPECT_EQ(total, 0) << allocating << " of " << frames << " frames allocated, the worst " << worst
                        << " times; " << buildingFrames << " of them built objects, with " << builtAllocations
                        << " allocations";
}

INSTANTIATE_TEST_SUITE_P(City, MissionPlay, ::testing::Range(0, 8),
                         [](const auto& info) { return "Mission" + std::to_string(info.param); });
}  // namespace
