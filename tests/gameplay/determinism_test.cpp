// The same scene and the same inputs, run twice for 600 frames, must leave the
// same world: every transform, every stored value and the mission's state; and the
// same world as the stored golden run, so a change that moves the game is seen.
//
// When the game changes on purpose (a tuned value, a new field of the test city),
// the golden value moves with it: the failure prints the new value; check that the
// change is the one you meant, then write it into tests/gameplay/determinism_golden.txt
// (or run the test once with SC_UPDATE_GOLDEN=1, which writes it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelSpot.h"
#include "gameplay/mission/Timer.h"
#include "platform/input/input.h"
#include "platform/scene/scenes.h"
#include "platform/scene/state_hash.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "tests/test_content.h"

namespace {

// One scripted run: walk, turn, take the mission at the first spot, fight the clock.
// `variant` changes one input so the test can show the hash notices a difference.
uint64_t run(int variant) {
    eng::World world(test::testContent());
    world.scenes().switchNow("MissionTest");
    auto& in = world.service<eng::Input>();
    for (int frame = 0; frame < 600; ++frame) {
        if (frame == 10) in.setAxis("Vertical", variant == 0 ? 1.0f : 0.9f);
        if (frame == 100) in.setAxis("Horizontal", 0.5f);
        if (frame == 160) {
            in.setAxis("Vertical", 0);
            in.setAxis("Horizontal", 0);
        }
        if (frame == 200) {
            eng::Entity* spot = world.findPath("Spots/Spot0");
            eng::Entity* player = world.findPath("Player");
            if (spot && player) spot->get<LevelSpot>()->onEntered(*player);
        }
        if (frame == 220)
            if (eng::Entity* accept = world.findPath("HUD/Dialogs/MissionDailog/Accept"))
                accept->get<eng::Button>()->click();
        world.runFrame(eng::World::kHeadlessStep);
    }
    // Every object, field and stored value; the director's and the timer's fields among them.
    const uint64_t hash = eng::stateHash(world);
    GameManager1* gm = GameManager1::instance.get();
    EXPECT_NE(gm, nullptr);
    if (gm) {
        EXPECT_FALSE(gm->entity().get<Timer>()->stop) << "the run should end with a mission under way";
    }
    return hash;
}

TEST(Determinism, SameInputsGiveTheSameWorldAfter600Frames) {
    uint64_t first = run(0);
    EXPECT_EQ(run(0), first);
    EXPECT_NE(run(1), first) << "the hash must see a changed input";
}

TEST(Determinism, TheScriptedRunMatchesTheGoldenValue) {
    const std::string file = std::string(SC_TESTS_DIR) + "/gameplay/determinism_golden.txt";
    char got[32];
    std::snprintf(got, sizeof got, "%016llx", static_cast<unsigned long long>(run(0)));
    if (const char* update = std::getenv("SC_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(file) << got << "\n";
        GTEST_SKIP() << "wrote the golden value " << got << " to " << file;
    }
    std::string want;
    std::ifstream(file) >> want;
    ASSERT_FALSE(want.empty()) << file << " holds no golden value";
    EXPECT_EQ(got, want)
        << "the scripted run of MissionTest now ends in another world. If the game changed on "
           "purpose, write "
        << got << " into " << file << " (see the top of this file)";
}

}  // namespace
