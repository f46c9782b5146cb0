// The shipped city end to end: the real executable, played through the inputs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Plays missions of the GamePlay scene through a console process, sending inputs and checking what
// `get` and `find` report. One test runs to a mission spot and the other is placed on one; both
// accept the offer in the dialog and check how the mission begins. Frames pass on `step` (seconds)
// and `frames`, so each input is sent first, then time is moved on, then the state is read. The
// process is a local of the test body, so it is gone before the fixture removes the data folder.
class CityConsole : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("city-data");
    ~CityConsole() override { std::filesystem::remove_all(data); }
};

TEST_F(CityConsole, RunUpTheMainStreetIntoTheFirstSpotAndTakeTheMission) {
    test::ConsoleProcess c({"--data", data.string(), "--now", "2026-01-02 03:04:05"});
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    c.ask("frames 2");
    // Compared with the slider's own maximum, so a full bar passes whatever its scale.
    EXPECT_EQ(test::answerJson(c.ask("get HUD/Canvas2/HealthBar Slider.value")),
              test::answerJson(c.ask("get HUD/Canvas2/HealthBar Slider.maxValue")));
    EXPECT_EQ(test::answerJson(c.ask("get Player Animator.state")), "Idle");

    // The axis keeps this value through the steps below until it is set back to 0.
    ASSERT_EQ(c.ask("input axis Vertical 1"), "ok");
    c.ask("step 1");
    EXPECT_EQ(test::answerJson(c.ask("get Player Animator.state")), "Run");
    bool offered = false;
    // At most 6 s more, looked at every 0.1 s, so the player runs on for no more than 6 frames
    // after the offer appears.
    for (int i = 0; i < 60 && !offered; ++i) {
        c.ask("step 0.1");
        offered = test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"] == true;
    }
    ASSERT_TRUE(offered) << "no offer on the way up the street; the player is at "
                         << c.ask("get Player transform.position");
    ASSERT_EQ(c.ask("input axis Vertical 0"), "ok");
    EXPECT_EQ(test::answerJson(c.ask("get HUD/Dialogs/MissionDailog/MissionText Label.text")),
              "Clear the docks");
    json at = test::answerJson(c.ask("get Player transform.position"));
    EXPECT_NEAR(at[0].get<double>(), 0, 0.5) << "the street is straight and clear";

    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("frames 1");
    EXPECT_EQ(test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"], false);
    EXPECT_EQ(test::answerJson(c.ask("get Director Timer.totalTime")), 240.0);
    EXPECT_EQ(test::answerJson(c.ask("find Missions/Mission0"))["activeInHierarchy"], true);
    c.ask("step 1");
    EXPECT_EQ(test::answerJson(c.ask("get Player Animator.state")), "Idle");
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

// The getaway starts in the car parked by the start; the drive to the hideout comes after.
TEST_F(CityConsole, TheCarMissionBeginsInTheCarByTheStart) {
    test::ConsoleProcess c({"--data", data.string(), "--now", "2026-01-02 03:04:05"});
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    c.ask("frames 2");
    // Read from the scene, so the test still stands on the spot if the spot is moved.
    const json spot = test::answerJson(c.ask("get Spots/Spot4 transform.position"));
    ASSERT_EQ(c.ask("set Player transform.position " + spot.dump()), "ok");
    c.ask("frames 3");
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("frames 2");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentLevel")), 4);
    c.ask("step 5.5");  // the intro
    EXPECT_EQ(test::answerJson(c.ask("find Missions/Mission4/Hideout"))["activeInHierarchy"], false);

    // Beside the car's left door, then a short step towards it to face it.
    json car = test::answerJson(c.ask("get VehiclePlay/NormalCar transform.position"));
    // With the car at x 10, z 20 this is [7, 0, 20.25]: 3 to its side, at height 0 whatever the
    // car's own height.
    json stand = {car[0].get<double>() - 3, 0, car[2].get<double>() + 0.25};
    ASSERT_EQ(c.ask("set Player transform.position " + stand.dump()), "ok");
    c.ask("frames 2");
    c.ask("input axis Horizontal 1");
    c.ask("frames 12");
    c.ask("input axis Horizontal 0");
    c.ask("frames 2");
    ASSERT_EQ(test::answerJson(c.ask("find HUD/Canvas0/CarEnterButton"))["activeInHierarchy"], true);
    // A frame has to run between down and up, or the press would be over before the game had a
    // frame to see it.
    ASSERT_EQ(c.ask("input button EnterCar down"), "ok");
    c.ask("frames 1");
    ASSERT_EQ(c.ask("input button EnterCar up"), "ok");
    c.ask("step 3.3");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.activePlayer")), "@VehiclePlay/NormalCar");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 1);
    // Was off before the player got in (checked above), so it is entering the car that brings the
    // hideout on.
    EXPECT_EQ(test::answerJson(c.ask("find Missions/Mission4/Hideout"))["activeInHierarchy"], true);
    EXPECT_EQ(test::answerJson(c.ask("get Director UIManager.resultPanel")), "") << "the mission goes on";
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

}  // namespace
