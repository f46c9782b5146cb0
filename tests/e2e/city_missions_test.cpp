// The bot plays each of the city's eight missions headless, from the start of the
// scene to the result, through the player's inputs only, and must win each one
// within its clock. The game time of every win is printed for the record.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/bot_output.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"

namespace {

struct CityMission {
    int number;
    double limit;                    // the mission's clock, seconds
    std::vector<std::string> store;  // what the player has before the run
};

// A player with rounds in the rifle; the convoy is opened with the five
// instalments a player who saved 1,500,000 pays through the HUD.
const CityMission kMissions[] = {
    {0, 240, {"RiffleAmmo int 400"}},
    {1, 300, {"RiffleAmmo int 400"}},
    {2, 240, {"RiffleAmmo int 400"}},
    {3, 300, {"RiffleAmmo int 400"}},
    {4, 180, {"RiffleAmmo int 400"}},
    {5, 300, {"RiffleAmmo int 400"}},
    {6, 300, {"RiffleAmmo int 400", "Real_Cash int 1500000"}},
    {7, 420, {"RiffleAmmo int 400"}},
};

void PrintTo(const CityMission& m, std::ostream* os) {
    *os << "mission " << m.number;
}

class CityMissions : public ::testing::TestWithParam<CityMission> {
  protected:
    std::filesystem::path dir = test::freshDir("city-missions");
    std::string data = (dir / "data").string();
    ~CityMissions() override { std::filesystem::remove_all(dir); }
};

TEST_P(CityMissions, TheBotWinsWithinTheClock) {
    const CityMission& m = GetParam();
    {
        test::ConsoleProcess c{{"--data", data}};
        for (const std::string& p : m.store)
            ASSERT_EQ(c.ask("pref set " + p), "ok") << p;
        ASSERT_EQ(c.ask("pref flush"), "ok");
        ASSERT_EQ(c.ask("quit"), "ok");
        ASSERT_EQ(c.finish(), 0);
    }
    const std::string n = std::to_string(m.number);
    test::Ran r = test::runProgram({STEELCITY_EXE, "--autoplay", n, "--scene", "GamePlay", "--data", data,
                                    "--now", "2026-01-02 03:04:05"});
    ASSERT_EQ(r.code, 0) << r.output;
    std::optional<test::BotWin> won = test::botWin(r.output);
    ASSERT_TRUE(won) << r.output;
    const double clock = won->missionSeconds;
    std::printf("bot: city mission %d won after %.2f s of game time, %.2f s of its %.0f s clock\n", m.number,
                won->gameSeconds, clock, m.limit);
    EXPECT_GT(clock, 0);
    EXPECT_LT(clock, m.limit);
}

INSTANTIATE_TEST_SUITE_P(Each, CityMissions, ::testing::ValuesIn(kMissions),
                         [](const auto& info) { return "Mission" + std::to_string(info.param.number); });

}  // namespace
