// A building is cover in the shipped city: a player who walks, through the
// stick alone, from the first mission's spot up the street and into the alley
// between the harbour shops stands within the dock gunmen's range, and not one
// of them fires at him through the shops; a step out of the alley's far end
// and they do.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

const char* const kGunmen[] = {"DockGunmanA", "DockGunmanB", "DockGunmanC", "DockGunmanD"};

struct Docks {
    int shots = 0, inRange = 0, inSight = 0;
};

Docks docks(test::ConsoleProcess& c) {
    Docks d;
    for (const char* g : kGunmen) {
        const std::string path = std::string("Missions/Mission0/Docks/") + g + " EnemyFireGrounded.";
        d.shots += test::answerJson(c.ask("get " + path + "shotsFired")).get<int>();
        d.inRange += test::answerJson(c.ask("get " + path + "isInRange")).get<bool>();
        d.inSight += test::answerJson(c.ask("get " + path + "inSight")).get<bool>();
    }
    return d;
}

double health(test::ConsoleProcess& c) {
    return test::answerJson(c.ask("get Director GameManager1.playerHealth")).get<double>();
}

// Holds the stick one way for a while, then lets go (the camera looks north: up is north, right east).
void walk(test::ConsoleProcess& c, const char* axis, double seconds) {
    ASSERT_EQ(c.ask(std::string("input axis ") + axis + " 1"), "ok");
    c.ask("step " + std::to_string(seconds));
    ASSERT_EQ(c.ask(std::string("input axis ") + axis + " 0"), "ok");
    c.ask("step 0.5");
}

TEST(CityCover, NoGunmanFiresAtThePlayerThroughABuilding) {
    const std::filesystem::path dir = test::freshDir("city-cover");
    test::ConsoleProcess c{{"--data", (dir / "data").string(), "--now", "2026-01-02 03:04:05"}};
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    walk(c, "Vertical", 4.4);  // into the spot of "Clear the docks"
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("step 0.5");
    walk(c, "Vertical", 18.5);  // up the street to the alley behind the first row of shops
    walk(c, "Horizontal", 4);   // and along it, the second row between the player and the docks
    const json at = test::answerJson(c.ask("get Player transform.position"));
    ASSERT_NEAR(at[0].get<double>(), 20, 1) << at;
    ASSERT_NEAR(at[2].get<double>(), 102.5, 1) << at;

    const double before = health(c);
    const Docks hidden = docks(c);
    c.ask("step 10");
    const Docks later = docks(c);
    EXPECT_GT(later.inRange, 0) << "a gunman has him in range";
    EXPECT_EQ(later.inSight, 0);
    EXPECT_EQ(later.shots, hidden.shots) << "no shot at a player behind the shops";
    EXPECT_EQ(health(c), before);

    walk(c, "Horizontal", 3.2);  // out at the alley's east end, in the open
    c.ask("step 5");
    const Docks open = docks(c);
    EXPECT_GT(open.inSight, 0);
    EXPECT_GT(open.shots, later.shots);
    EXPECT_LT(health(c), before);
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace

// The quay's kerb and the docks' rails are unseen walls: they keep walkers out of the water, and a shot from
// the quay strip at a dock gunman's chest, past the side of his dock's opening, meets nothing on its way to
// where he stands (he is not placed before the mission starts, so nothing at all until the harbour's far
// wall).
TEST(CityCover, TheUnseenWallsOfTheQuayStopNoShotAtADockGunman) {
    const std::filesystem::path dir = test::freshDir("city-kerb");
    test::ConsoleProcess c{{"--data", (dir / "data").string()}};
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    for (const char* g : kGunmen) {
        SCOPED_TRACE(g);
        const json at =
            test::answerJson(c.ask(std::string("get Missions/Mission0/Docks/") + g + " transform.position"));
        const double x = at[0].get<double>(), z = at[2].get<double>();
        const double ox = x + 12, oy = 1.0, oz = 113, dx = x - ox, dy = 1.2 - oy, dz = z - oz;
        const json hit =
            test::answerJson(c.ask("ray " + std::to_string(ox) + " " + std::to_string(oy) + " " +
                                   std::to_string(oz) + " " + std::to_string(dx) + " " + std::to_string(dy) +
                                   " " + std::to_string(dz) + " inf 513"));  // the rifle's layers
        ASSERT_TRUE(hit["hit"].get<bool>()) << hit;
        EXPECT_GT(hit["distance"].get<double>(), std::sqrt(dx * dx + dy * dy + dz * dz)) << hit;
    }
}
