// The shipped effect templates and sounds, loaded through the engine as the game
// loads them: an effect that shows nothing, never ends, or names a missing clip,
// and a sound that is missing, clips, or clicks where it loops, fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/audio.h"
#include "platform/content.h"
#include "platform/particles.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;

// Loads each effect template and sound in the content folders and checks that it can be seen or
// heard as play needs. The stems of the files on disk drive both tests, so a newly added file is
// covered without touching the code, and a separate list of needed names catches one that has
// gone. Effects are run frame by frame in a headless world while their particles are counted;
// sounds are judged from their decoded samples without being played. The names come back sorted
// because a directory iterator gives no fixed order.
std::vector<std::string> stems(const fs::path& dir, const std::string& ext) {
    std::vector<std::string> out;
    for (auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ext) out.push_back(f.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Walks the whole tree below the entity and appends to the list without clearing it, which is what
// lets the recursion share one list.
void emitters(eng::Entity& e, std::vector<eng::ParticleEmitter*>& out) {
    for (auto& c : e.components())
        if (auto* pe = dynamic_cast<eng::ParticleEmitter*>(c.get())) out.push_back(pe);
    for (auto& ch : e.children())
        emitters(*ch, out);
}

void run(eng::World& w, double seconds) {
    // Rounding up runs at least the time asked for: 2.5 steps' worth becomes 3 frames.
    for (int i = 0; i < static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep)); ++i)
        w.runFrame(eng::World::kHeadlessStep);
}

}  // namespace

TEST(ShippedContent, EveryEffectShowsAtOnceAndAOneShotDiesOut) {
    eng::World w;
    auto names = stems(w.contentDir() / "Effects", ".json");
    for (const char* needed : {"MuzzleFlash", "Impact", "Explosion", "Smoke", "Blast"})
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
    for (auto& name : names) {
        SCOPED_TRACE(name);
        eng::Entity* fx = nullptr;
        ASSERT_NO_THROW(fx = w.resources().instantiate("Effects/" + name, {0, 1, 0}, eng::Quat{}));
        std::vector<eng::ParticleEmitter*> list;
        emitters(*fx, list);
        ASSERT_FALSE(list.empty()) << "an effect without particles";
        // Holds the highest count per emitter, at the same index as in the emitter list, since a
        // short burst may be gone again by the twelfth frame.
        std::vector<int> most(list.size(), 0);
        for (int f = 0; f < 12; ++f) {  // a muzzle flash lives for a few frames only
            run(w, eng::World::kHeadlessStep);
            for (size_t i = 0; i < list.size(); ++i)
                most[i] = std::max(most[i], list[i]->particleCount());
        }
        // A particle born at the very end of the duration still lives its full lifetime, so the
        // wait is the longest sum of the two. With 0.5 s and 1 s that is 1.5 s, plus 0.1 s of
        // slack; if all emitters loop it stays 0 and just the slack runs.
        float end = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_GT(most[i], 0) << list[i]->entity().path() << " shows nothing in its first 0.2 s";
            if (!list[i]->looping) end = std::max(end, list[i]->duration + list[i]->lifetime);
        }
        run(w, end + 0.1);
        for (auto* pe : list) {
            if (pe->looping) {
                EXPECT_GT(pe->particleCount(), 0) << pe->entity().path() << " stopped though it loops";
            } else {
                EXPECT_EQ(pe->particleCount(), 0)
                    << pe->entity().path() << " outlives its duration and lifetime";
            }
        }
        // The emitter pointers in the list belong to this effect and must not be used after this.
        // The extra frame comes before the next template is loaded.
        w.remove(fx);
        run(w, eng::World::kHeadlessStep);
    }
}

TEST(ShippedContent, EverySoundLoadsAtASaneLevelAndLoopsCleanly) {
    eng::World w;
    auto& audio = w.service<eng::Audio>();
    auto files = stems(w.contentDir() / "Sounds", ".wav");
    const std::set<std::string> loops = {"CarEngine", "CarIdle",   "TankEngine",
                                         "HeliRotor", "CityMusic", "MenuMusic"};
    for (const char* needed :
         {"Button", "CityMusic", "MenuMusic", "GameWin", "GameLose", "RifleShot", "MachineGunShot",
          "RocketLaunch", "Explosion", "BulletImpact", "CarEngine", "CarIdle", "TankEngine", "HeliRotor",
          "EnemyShot", "Tap", "Coin", "Reward", "Wheel"})
        EXPECT_NE(std::find(files.begin(), files.end(), needed), files.end()) << needed << " is missing";
    for (auto& name : files) {
        SCOPED_TRACE(name);
        eng::AudioClipRef clip;
        ASSERT_NO_THROW(clip = audio.loadClip("Sounds/" + name));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->channels, 1);
        EXPECT_GT(clip->length(), 0.02);
        EXPECT_LT(clip->length(), loops.count(name) ? 30.0 : 3.0) << "one-shots stay short";
        // The peak is the loudest sample on either side of zero; the step is the largest jump
        // between two neighbouring samples.
        int peak = 0, step = 0;
        const auto& s = clip->samples;
        for (size_t i = 0; i < s.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(s[i])));
            if (i) step = std::max(step, std::abs(s[i] - s[i - 1]));
        }
        EXPECT_LT(peak, 32000) << "clips or nearly";
        EXPECT_GT(peak, 3000) << "too quiet to hear in play";
        if (loops.count(name)) {
            // When looping, the last sample is followed by the first, so that jump may be no
            // larger than one the clip already contains. With a step of 900, an end at 400 and a
            // start at -300 differ by 700 and pass.
            EXPECT_LE(std::abs(s.front() - s.back()), step) << "a click where the loop joins";
        }
    }
}
