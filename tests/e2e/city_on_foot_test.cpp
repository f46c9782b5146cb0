// The bot on foot in the city plays as a careful player: it keeps out of the
// gunmen's fire where the city lets it (the roof's gunmen are shot from high on
// the stairs, below their line of fire) and runs from side to side while a
// gunman can hit it, so it wins with most of its health.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

TEST(CityOnFoot, TheBotWinsWithMostOfItsHealth) {
    struct Case {
        int mission;
        double health;  // at least this much of 100 left at the win
    } cases[] = {
        {0, 90},  // the roof's gunmen never reach it on the stairs
        {1, 88},  // the guards' shots fly at where it was
    };
    const std::filesystem::path dir = test::freshDir("city-on-foot");
    for (const Case& k : cases) {
        SCOPED_TRACE("mission " + std::to_string(k.mission));
        const std::string data = (dir / std::to_string(k.mission)).string();
        test::ConsoleProcess c{{"--data", data, "--now", "2026-01-02 03:04:05"}};
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 400"), "ok");
        ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
        json r = test::answerJson(c.ask("autoplay " + std::to_string(k.mission)));
        EXPECT_EQ(r["won"], true) << r;
        EXPECT_GE(test::answerJson(c.ask("get Director GameManager1.playerHealth")).get<double>(), k.health);
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
