// The vehicles end to end: the real executable on the test city, played
// through the virtual inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Plays the vehicles through one console process per test, with virtual axes and buttons: walk to
// a vehicle, press its button, drive or fly it, and read positions and active objects back.
// Walking works from the measured gap to seconds of running, while driving and landing are watched
// every half second until the expected state appears. Each step starts from where the one before
// left the player, so the order of the walks matters.
class VehiclesConsole : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("vehicles-data");
    // Stays below `data`, whose path goes into its arguments.
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05"}};
    ~VehiclesConsole() override { std::filesystem::remove_all(data); }

    json get(const std::string& what) { return test::answerJson(c.ask("get " + what)); }
    // A missing object fails the test as well as reading as hidden, so a misspelt path can't
    // satisfy an EXPECT_FALSE.
    bool shown(const std::string& path) {
        json found = test::answerJson(c.ask("find " + path));
        EXPECT_TRUE(found.value("exists", false)) << path;
        return found.value("activeInHierarchy", false);
    }
    // The frame between down and up lets the game see the press. None runs after the release, so
    // that is seen only in the caller's next frames.
    void press(const std::string& button) {
        ASSERT_EQ(c.ask("input button " + button + " down"), "ok");
        c.ask("frames 1");
        ASSERT_EQ(c.ask("input button " + button + " up"), "ok");
    }
    // A short step to the right, long enough for the player to turn that way.
    void turnToPlusX() {
        c.ask("input axis Horizontal 1");
        // Twelve frames are 0.2 s, so at 5 m/s he also moves up to 1 unit: after a walk to x 5 he
        // can end near 6.
        c.ask("frames 12");
        c.ask("input axis Horizontal 0");
        c.ask("frames 2");
    }
    // Runs along one world axis ("Horizontal" is x, "Vertical" z) until the
    // player is near `to` on it; the player runs at 5 m/s.
    void walk(const char* axis, float to) {
        int i = std::string(axis) == "Horizontal" ? 0 : 2;
        // Each try runs for the gap that is left: 20 units take 4 s, and the next try corrects the
        // error. After three it returns without a failure and leaves that to the caller's checks.
        for (int tries = 0; tries < 3; ++tries) {
            float at = get("Player transform.position")[i];
            float gap = to - at;
            if (std::fabs(gap) < 0.15f) return;
            c.ask(std::string("input axis ") + axis + (gap > 0 ? " 1" : " -1"));
            c.ask("step " + std::to_string(std::fabs(gap) / 5));
            c.ask(std::string("input axis ") + axis + " 0");
            c.ask("frames 2");
        }
    }
};

TEST_F(VehiclesConsole, WalkToTheCarDriveToTheGarageAndGetOut) {
    ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
    // The car mission is offered at its spot.
    walk("Horizontal", -20);
    walk("Vertical", -20);
    c.ask("frames 3");
    ASSERT_TRUE(shown("HUD/Dialogs/MissionDailog"));
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("frames 2");
    EXPECT_EQ(get("Director GameManager1.currentLevel"), 4);

    // Up to the car's left door, facing it.
    EXPECT_FALSE(shown("HUD/Canvas0/CarEnterButton"));
    walk("Horizontal", 5);
    walk("Vertical", 10.25f);
    turnToPlusX();
    EXPECT_TRUE(shown("HUD/Canvas0/CarEnterButton"));
    EXPECT_EQ(get("VehiclePlay/Entry CarEnterAnimation.car"), "@VehiclePlay/NormalCar");

    press("EnterCar");
    EXPECT_FALSE(shown("Player"));
    EXPECT_TRUE(shown("VehiclePlay/DriverFigure"));
    // Asked and thrown away before the step, so that the first sound in the next answer is the
    // door's.
    c.ask("audio");
    c.ask("step 1.5");
    float open = get("VehiclePlay/NormalCar/DoorLeft transform.localEulerAngles")[1];
    EXPECT_GT(open, 20) << "the door swings open";
    json heard = test::answerJson(c.ask("audio"));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0]["clip"], "Sounds/DoorOpen");
    // At 1.5 + 1.7 = 3.2 s after the press the car has taken over and the door is shut again.
    c.ask("step 1.7");
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@VehiclePlay/NormalCar");
    EXPECT_EQ(get("VehiclePlay/NormalCar/DoorLeft transform.localEulerAngles"), json::array({0, 0, 0}));
    EXPECT_TRUE(shown("HUD/CarControls"));
    EXPECT_EQ(get("Director GameManager1.currentObjective"), 1) << "getting in was the first objective";

    // Drive to the garage's drop point.
    ASSERT_EQ(c.ask("input button Throttle down"), "ok");
    // Stops at the first half second that finds the objective changed, after ten seconds at most.
    // The car may have rolled on by then, hence the wide range for z below.
    for (int i = 0; i < 20 && get("Director GameManager1.currentObjective") == 1; ++i)
        c.ask("step 0.5");
    ASSERT_EQ(c.ask("input button Throttle up"), "ok");
    EXPECT_EQ(get("Director GameManager1.currentObjective"), 2) << "the garage reached";
    json carAt = get("VehiclePlay/NormalCar transform.position");
    EXPECT_NEAR(carAt[0].get<float>(), 8, 0.5);
    EXPECT_GT(carAt[2].get<float>(), 38) << "the drop point snaps it to z 40; it rolls on a little";
    EXPECT_LT(carAt[2].get<float>(), 50);
    for (int i = 0; i < 20 && !shown("HUD/CarControls/CarExitButton"); ++i)
        c.ask("step 0.5");
    ASSERT_TRUE(shown("HUD/CarControls/CarExitButton")) << "stopped: the exit button shows";
    // Read again, since the car rolled on before it stopped, and the player's place is compared
    // with where it stands now.
    carAt = get("VehiclePlay/NormalCar transform.position");

    press("ExitCar");
    // Long enough for both the way out of the car and the win panel, which are checked together
    // below.
    c.ask("step 4.7");
    EXPECT_TRUE(shown("Player"));
    EXPECT_FALSE(shown("DriverFigure")) << "put away, no longer on the seat";
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@Player");
    json p = get("Player transform.position");
    EXPECT_LT(p[0].get<float>(), 7) << "beside the car's left side";
    EXPECT_NEAR(p[2].get<float>(), carAt[2].get<float>(), 3);
    EXPECT_EQ(get("Director UIManager.resultPanel"), "WinPanel");

    // On foot again, to the tank; one missile destroys the parked target.
    walk("Vertical", -10);
    walk("Horizontal", 11);
    EXPECT_TRUE(shown("HUD/Canvas0/TankEnterButton"));
    press("EnterTank");
    // Unlike the car, the tank takes over within the single frame of the press.
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@VehiclePlay/Tank");
    EXPECT_TRUE(shown("HUD/VehicleHUD/TankControls"));
    EXPECT_EQ(get("MainCamera CameraSmoothFollow.target"), "@VehiclePlay/Tank/CamTarget");
    press("FireMissile");
    c.ask("step 1");
    EXPECT_EQ(get("TargetCar CarDamage.dead"), true);
    c.ask("step 3");
    // `shown` would fail on a missing object, and missing is what is expected here.
    EXPECT_FALSE(test::answerJson(c.ask("find TargetCar"))["exists"]);
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

TEST_F(VehiclesConsole, BoardTheHelicopterTakeOffAndLand) {
    ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
    walk("Horizontal", -17.5f);
    walk("Vertical", -10);
    turnToPlusX();
    EXPECT_TRUE(shown("HUD/Canvas0/HeliEnterButton"));
    press("EnterHeli");
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@VehiclePlay/Helicopter");
    EXPECT_EQ(get("VehiclePlay/Helicopter HeliController.enabled"), true);
    EXPECT_FALSE(shown("VehiclePlay/Helicopter/Cover"));
    c.ask("audio");
    c.ask("step 0.5");
    EXPECT_EQ(get("VehiclePlay/Helicopter HeliController.touchDown"), true);

    c.ask("input axis Up/Down 1");
    c.ask("step 3");
    c.ask("input axis Up/Down 0");
    float high = get("VehiclePlay/Helicopter transform.position")[1];
    EXPECT_GT(high, 8) << "it took off";
    EXPECT_EQ(get("VehiclePlay/Helicopter HeliController.touchDown"), false);
    EXPECT_GT(get("VehiclePlay/Helicopter/EngineSound AudioSource.volume").get<float>(), 0.8f)
        << "the rotor sound follows the engine";

    // Pressed in the air, with the helicopter already the active player, so the button must change
    // nothing.
    press("EnterTank");
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@VehiclePlay/Helicopter")
        << "no tank after the helicopter";

    press("FireMissile");
    EXPECT_FALSE(test::answerJson(c.ask("objects VehicleMissileMover")).empty())
        << "a missile from the helicopter";
    c.ask("step 1");

    c.ask("input axis Up/Down -1");
    for (int i = 0; i < 20 && !get("VehiclePlay/Helicopter HeliController.touchDown"); ++i)
        c.ask("step 0.5");
    c.ask("input axis Up/Down 0");
    // Two more seconds with the axis let go show that it stays down after the first touch.
    c.ask("step 2");
    EXPECT_EQ(get("VehiclePlay/Helicopter HeliController.touchDown"), true) << "landed";
    EXPECT_LT(get("VehiclePlay/Helicopter transform.position")[1].get<float>(), 1.5f);
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

}  // namespace
