// The bot, headless on the test city: it walks to the gunmen's spot, taps
// Accept, faces each gunman and fires until the mission is won, within the
// mission's time. Its run recorded and replayed ends in the same state, which
// shows it played through nothing but inputs and taps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/bot_output.h"
#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"
#include "tests/test_content.h"

using nlohmann::json;

namespace {

class Autoplay : public ::testing::Test {
  protected:
    std::filesystem::path dir = test::freshDir("autoplay");
    std::string data = (dir / "data").string();
    ~Autoplay() override { std::filesystem::remove_all(dir); }

    // What a player who has bought ammunition has in the store.
    void stock(int rifleAmmo) {
        test::ConsoleProcess c{{"--data", data}};
        ASSERT_EQ(c.ask("pref set RiffleAmmo int " + std::to_string(rifleAmmo)), "ok");
        ASSERT_EQ(c.ask("pref flush"), "ok");
        ASSERT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    test::Ran run(const std::string& mission) {
        return test::runProgram({STEELCITY_EXE, "--autoplay", mission, "--scene", "MissionTest", "--content",
                                 test::testContentDir(), "--data", data, "--now", "2026-01-02 03:04:05"});
    }
};

TEST_F(Autoplay, TheBotWinsTheGunmenMissionWithinItsTime) {
    stock(200);
    test::Ran r = run("5");
    ASSERT_EQ(r.code, 0) << r.output;
    std::optional<test::BotWin> won = test::botWin(r.output);
    ASSERT_TRUE(won) << r.output;
    const double missionClock = won->missionSeconds;
    std::printf("bot: mission 5 of the test city won in %.2f s of game time, %.2f s of its 120 s\n",
                won->gameSeconds, missionClock);
    EXPECT_GT(missionClock, 0);
    EXPECT_LT(missionClock, 120);
    // Paid as a player is paid.
    test::ConsoleProcess c{{"--data", data}};
    EXPECT_EQ(test::answerJson(c.ask("pref get Real_Cash"))["value"], 3000);
    EXPECT_LT(test::answerJson(c.ask("pref get RiffleAmmo"))["value"].get<int>(), 200) << "it fired";
}

// Gunmen on foot, then a gunship that only the helicopter's missiles bring down:
// the bot walks to the helicopter, boards it and flies out to fire.
TEST_F(Autoplay, TheBotBoardsTheHelicopterForTheGunship) {
    stock(200);
    test::Ran r = run("1");
    ASSERT_EQ(r.code, 0) << r.output;
    std::optional<test::BotWin> won = test::botWin(r.output);
    ASSERT_TRUE(won) << r.output;
    EXPECT_LT(won->missionSeconds, 150);
}

TEST_F(Autoplay, ALossOrAMissionWithoutAPlanExitsNonZero) {
    struct Case {
        int ammo;
        std::string mission, expected;
    } cases[] = {
        {0, "5", "lost after"},                 // no rounds: the gunmen win
        {200, "6", "no plan for objective 0"},  // a vault door only a scripted event opens
        {200, "9", "the scene has no mission 9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mission + " with " + std::to_string(k.ammo) + " rounds");
        std::filesystem::remove_all(data);
        stock(k.ammo);
        test::Ran r = run(k.mission);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(k.expected), std::string::npos) << r.output;
    }
}

// The weapon as a player picks it: whatever has rounds; the launcher while the
// bullets left would not fell the three gunmen; the rifle, and no rocket, for
// far gunmen standing apart when the bullets are plenty.
TEST_F(Autoplay, TheBotTakesTheWeaponThatHasRoundsAndSuitsTheFight) {
    struct Case {
        const char* what;
        int rifle, rockets, spray;
        bool rifleUsed, rocketsUsed, sprayUsed;
    } cases[] = {
        {"only the machine gun has rounds", 0, 0, 200, false, false, true},
        {"ten bullets for three gunmen", 10, 10, 0, false, true, false},
        {"bullets to spare", 200, 10, 200, true, false, false},
    };
    const char* const keys[] = {"RiffleAmmo", "MissileAmmo", "MachineGunAmmo"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(data);
        const int had[] = {k.rifle, k.rockets, k.spray};
        {
            test::ConsoleProcess c{{"--data", data}};
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(c.ask(std::string("pref set ") + keys[i] + " int " + std::to_string(had[i])), "ok");
            ASSERT_EQ(c.ask("pref set WeaponLocked1 int 1"), "ok");  // both bought, as the first run does
            ASSERT_EQ(c.ask("pref set WeaponLocked2 int 1"), "ok");
            ASSERT_EQ(c.ask("pref flush"), "ok");
            ASSERT_EQ(c.ask("quit"), "ok");
            ASSERT_EQ(c.finish(), 0);
        }
        test::Ran r = run("5");
        ASSERT_EQ(r.code, 0) << r.output;
        test::ConsoleProcess c{{"--data", data}};
        const bool used[] = {k.rifleUsed, k.rocketsUsed, k.sprayUsed};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(
                test::answerJson(c.ask(std::string("pref get ") + keys[i]))["value"].get<int>() < had[i],
                used[i])
                << keys[i];
    }
}

TEST_F(Autoplay, TheConsolesAutoplayRecordedReplaysToTheSameWin) {
    const std::string recording = (dir / "bot.jsonl").string();
    std::string hash;
    {
        test::ConsoleProcess c{{"--data", data, "--now", "2026-01-02 03:04:05", "--record", recording}};
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 200"), "ok");
        ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
        json r = test::answerJson(c.ask("autoplay 5"));
        EXPECT_EQ(r["won"], true) << r;
        EXPECT_EQ(r["outcome"], "won");
        EXPECT_LT(r["missionTime"].get<double>(), 120);
        EXPECT_EQ(test::answerJson(c.ask("get Director UIManager.resultPanel")), "WinPanel");
        hash = test::answerJson(c.ask("hash")).get<std::string>();
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    test::Ran r =
        test::runProgram({STEELCITY_EXE, "--replay", recording, "--content", test::testContentDir()});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("state " + hash), std::string::npos) << r.output << "\nrecorded " << hash;
}

}  // namespace
