// The mission spine end to end: the real executable on the MissionTest city.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Plays missions in the real executable by console commands. A test starts a process on its own
// data folder, clicks or calls its way into a state, lets game time pass with `frames` or `step`,
// and reads component fields back. Pay is proved by a second process that opens the store after
// the first has quit, and a broken scene by the answer to the load and the exit code.
class MissionConsole : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("mission-data");
    ~MissionConsole() override { std::filesystem::remove_all(data); }
    test::ConsoleProcess start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--data", data.string(), "--now", "2026-01-02 03:04:05"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::ConsoleProcess(args);
    }
};

TEST_F(MissionConsole, WalkInAcceptClearTheTargetsAndGetPaidOnDisk) {
    {
        auto c = start();
        ASSERT_EQ(c.ask("pref set Real_Cash int 1000"), "ok");
        ASSERT_EQ(c.ask("pref flush"), "ok");
        ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
        EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.playerHealth")), 100.0);

        // Walk into the first spot's trigger.
        EXPECT_EQ(test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"], false);
        ASSERT_EQ(c.ask("set Player transform.position [20, 0, 0]"), "ok");
        // The position is set outright, so the trigger gets a few frames to notice the player
        // before the dialog is looked at.
        c.ask("frames 3");
        EXPECT_EQ(test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"], true);
        EXPECT_EQ(test::answerJson(c.ask("get HUD/Dialogs/MissionDailog/MissionText Label.text")),
                  "Clear the crates from the square.");

        ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
        c.ask("frames 1");
        EXPECT_EQ(test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"], false);
        EXPECT_EQ(test::answerJson(c.ask("get Director Timer.stop")), false);
        EXPECT_EQ(test::answerJson(c.ask("get Director Timer.totalTime")), 90.0);
        EXPECT_EQ(test::answerJson(c.ask("find Spots"))["activeInHierarchy"], false);

        for (const char* crate : {"CrateA", "CrateB", "CrateC"})
            ASSERT_EQ(c.ask(std::string("call Missions/Mission0/Crates/") + crate + " MissionTarget.Destroy"),
                      "ok");
        // The objective moves on about a second after its last crate is destroyed: at 0.9 s it is
        // still 0, at 0.9 + 0.2 = 1.1 s it is 1.
        c.ask("step 0.9");
        EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 0);
        c.ask("step 0.2");
        EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 1);

        ASSERT_EQ(c.ask("call Missions/Mission0/LastCrate/CrateD MissionTarget.Destroy"), "ok");
        c.ask("step 1.1");
        EXPECT_EQ(test::answerJson(c.ask("get Director Timer.stop")), true)
            << "the countdown freezes at the win";
        // The panel trails the win: still empty 1.1 s after the last crate, shown by 4.1 s.
        EXPECT_EQ(test::answerJson(c.ask("get Director UIManager.resultPanel")), "");
        c.ask("step 3");
        EXPECT_EQ(test::answerJson(c.ask("get Director UIManager.resultPanel")), "WinPanel");
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    auto c = start();
    // The 1000 coins stored at the start plus 5000 of pay, read by a new process and so from disk,
    // not from memory.
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"int\",\"value\":6000}");
}

TEST_F(MissionConsole, DeathInAMissionLosesWithoutPay) {
    auto c = start();
    ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
    // Calls the manager directly, which spares the walk to a spot and the click on the dialog.
    ASSERT_EQ(c.ask("call Director GameManager1.ShowMissionStatement \"Test\" 0"), "ok");
    ASSERT_EQ(c.ask("call Director GameManager1.AcceptMission"), "ok");
    ASSERT_EQ(c.ask("call Director GameManager1.ReducePlayerHealth 1000"), "ok");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.gameOver")), true);
    c.ask("step 3.1");
    EXPECT_EQ(test::answerJson(c.ask("get Director UIManager.resultPanel")), "LostPanel");
    // No coins are stored beforehand in this test, so a loss must leave the key absent, not at 0.
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"absent\"}");
}

TEST_F(MissionConsole, ABadVehicleMarkerIsReportedWhenTheSceneLoads) {
    auto content = test::freshDir("mission-content");
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes/build.json") << R"({"scenes": ["City"]})";
    // The marker names an object that does exist, under a mission that is inactive, so the error
    // has to come from checking the loaded scene and not from starting the mission.
    std::ofstream(content / "scenes/City.json") << R"({"objects": [
      {"name": "Director", "components": [{"type": "GameManager1", "otherVehicles": ["@Car"], "Levels": "@Missions"}]},
      {"name": "Car"},
      {"name": "Missions", "children": [{"name": "M0", "active": false,
        "components": [{"type": "LevelStats", "otherVehiclePos": ["@Missions/M0/Van"]}],
        "children": [{"name": "Van"}]}]}]})";
    auto c = start({"--content", content.string()});
    std::string answer = c.ask("scene City");
    EXPECT_EQ(answer.rfind("err ", 0), 0u) << answer;
    EXPECT_NE(answer.find("scenes/City.json"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Missions/M0/Van"), std::string::npos) << answer;
    // No `quit` is sent; after the failed load the process must still end, and with a non-zero
    // code.
    EXPECT_NE(c.finish(), 0);
    // The fixture removes only the data folder, so this one is removed here.
    std::filesystem::remove_all(content);
}

}  // namespace
