// The bot plays each of the city's eight missions from a new player's store:
// a fresh data folder booted once through the menus (the start panel, the main
// menu, PLAY, the loading panel, the city), with the rounds the first run gives
// and nothing bought or added. It plays through the player's inputs only and
// must win each mission within its clock. The game time and the rounds each
// win used are printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

struct CityMission {
    int number;
    double limit;  // the mission's clock, seconds
};

const CityMission kMissions[] = {{0, 240}, {1, 300}, {2, 240}, {3, 300},
                                 {4, 180}, {5, 300}, {6, 300}, {7, 420}};

void PrintTo(const CityMission& m, std::ostream* os) {
    *os << "mission " << m.number;
}

// What the first run through the menus stocks.
constexpr int kRifle = 50, kRockets = 10, kMachineGun = 30;

class CityMissions : public ::testing::TestWithParam<CityMission> {
  protected:
    std::filesystem::path dir = test::freshDir("city-missions");
    std::string data = (dir / "data").string();
    ~CityMissions() override { std::filesystem::remove_all(dir); }

    // Answers the host's picture and channel requests, as a host without pictures of its own does.
    static void answerHost(test::ConsoleProcess& c) {
        for (auto& request : test::answerJson(c.ask("host sent"))) {
            std::string method = request[0], parameter = request[1];
            if (method == "CustomizeImg")
                c.ask("host send callImgArr " + parameter + "_QEL_");
            else if (method == "onChannelInfo")
                c.ask("host send callChannel {}");
        }
    }
    static void play(test::ConsoleProcess& c, double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            answerHost(c);
            c.ask("step 0.1");
        }
    }
    static int stored(test::ConsoleProcess& c, const std::string& key) {
        json v = test::answerJson(c.ask("pref get " + key));
        return v.value("type", "") == "absent" ? 0 : v.value("value", 0);
    }
};

TEST_P(CityMissions, TheBotWinsWithinTheClockFromANewPlayersStore) {
    const CityMission& m = GetParam();
    test::ConsoleProcess c{{"--data", data, "--now", "2026-01-02 03:04:05", "--lang", "en"}};
    ASSERT_EQ(c.ask("scene VoPrivacyPolicy"), "ok \"Splash\"");
    play(c, 1.2);
    ASSERT_EQ(test::answerJson(c.ask("scene")), "Start");
    play(c, 3.6);
    ASSERT_EQ(test::answerJson(c.ask("scene")), "MainMenu");
    play(c, 0.3);
    ASSERT_EQ(stored(c, "RiffleAmmo"), kRifle);
    ASSERT_EQ(stored(c, "MissileAmmo"), kRockets);
    ASSERT_EQ(stored(c, "MachineGunAmmo"), kMachineGun);
    ASSERT_EQ(stored(c, "Real_Cash"), 0);
    // The convoy opens after five instalments of 300,000, more than all the other
    // missions pay together: this player is given them as paid, and nothing else.
    if (m.number == 6) {
        ASSERT_EQ(c.ask("pref set PaidInstallment int 5"), "ok");
        std::printf("bot: city mission 6 is played with its five instalments given as paid\n");
    }
    ASSERT_EQ(c.ask("click UICanvas/MainPanel/Form/PlayBtn"), "ok");
    play(c, 3.8);
    ASSERT_EQ(test::answerJson(c.ask("scene")), "GamePlay");
    play(c, 0.6);

    json r = test::answerJson(c.ask("autoplay " + std::to_string(m.number)));
    const int rifle = kRifle - stored(c, "RiffleAmmo"), rockets = kRockets - stored(c, "MissileAmmo"),
              spray = kMachineGun - stored(c, "MachineGunAmmo");
    std::printf(
        "bot: city mission %d %s after %.2f s of game time, %.2f s of its %.0f s clock; rounds used: "
        "rifle %d of %d, rockets %d of %d, machine gun %d of %d\n",
        m.number, r.value("outcome", "?").c_str(), r.value("gameTime", 0.0), r.value("missionTime", 0.0),
        m.limit, rifle, kRifle, rockets, kRockets, spray, kMachineGun);
    ASSERT_TRUE(r.value("won", false)) << r.dump();
    const double clock = r.value("missionTime", 0.0);
    EXPECT_GT(clock, 0);
    EXPECT_LT(clock, m.limit);
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Each, CityMissions, ::testing::ValuesIn(kMissions),
                         [](const auto& info) { return "Mission" + std::to_string(info.param.number); });

}  // namespace
