// Aiming in the shipped city, played through the player's inputs: the camera
// comes back after a burst, and the crosshair is where the shots go, on foot
// and from the tank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Each test talks to its own console process over a fresh data folder and a fixed start time. The
// folder is declared before the process because its path goes into the process's arguments.
class CityAim : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("city-aim");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05"}};
    ~CityAim() override { std::filesystem::remove_all(data); }

    // The rounds are stored before the city is entered, so the scene starts with them.
    void SetUp() override {
        // A new player's rifle rounds, as the first run through the menus leaves them.
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 50"), "ok");
        ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
        c.ask("step 0.5");
    }
    json get(const std::string& what) { return test::answerJson(c.ask("get " + what)); }
    float num(const std::string& what) { return get(what).get<float>(); }
    // Down and up each get a frame of their own, so the game can see the button held in one and
    // let go in the next. A failed ASSERT leaves only this helper, not the test that called it.
    void press(const std::string& button) {
        ASSERT_EQ(c.ask("input button " + button + " down"), "ok");
        c.ask("frames 1");
        ASSERT_EQ(c.ask("input button " + button + " up"), "ok");
        c.ask("frames 1");
    }
    // Straight-line distance between two positions given as arrays of three numbers.
    static float gap(const json& a, const json& b) {
        float s = 0;
        for (int i = 0; i < 3; ++i)
            s += (a[i].get<float>() - b[i].get<float>()) * (a[i].get<float>() - b[i].get<float>());
        return std::sqrt(s);
    }
};

TEST_F(CityAim, TheFollowDistanceIsBackWithinTwoSecondsOfTheLastShot) {
    const float rest = num("MainCamera FollowCamera.distance");
    // The camera closes in to 1 while firing, so a rest distance above 2 makes the way back long
    // enough to measure.
    ASSERT_GT(rest, 2);
    press("Weapon0");
    ASSERT_EQ(c.ask("input button Fire down"), "ok");
    c.ask("step 1.5");
    EXPECT_LT(test::answerJson(c.ask("pref get RiffleAmmo"))["value"].get<int>(), 50) << "shots were fired";
    EXPECT_NEAR(num("MainCamera FollowCamera.currentDistance"), 1, 0.05) << "aiming close while firing";
    ASSERT_EQ(c.ask("input button Fire up"), "ok");
    // -1 stands for not back yet.
    double back = -1;
    // Looks every tenth of a second, at most 20 times, and stops at the first look that finds the
    // camera back at 97 % of its rest distance; a rest of 4 m would need 3.88 m.
    for (int tenth = 1; tenth <= 20 && back < 0; ++tenth) {
        c.ask("step 0.1");
        if (num("MainCamera FollowCamera.currentDistance") >= rest * 0.97f) back = tenth / 10.0;
    }
    std::printf("the follow distance was back at %.2f of %.2f m %.1f s after the last shot\n",
                num("MainCamera FollowCamera.currentDistance"), rest, back);
    // Needed besides the upper limit: if the camera never came back, -1 would pass the test for at
    // most 2.0.
    EXPECT_GT(back, 0) << "still at " << num("MainCamera FollowCamera.currentDistance");
    EXPECT_LE(back, 2.0);
}

TEST_F(CityAim, OnFootTheCrosshairIsWhereTheHitScanLands) {
    EXPECT_EQ(get("AimHUD/Crosshair Crosshair.mode"), "foot");
    press("Weapon0");
    ASSERT_EQ(c.ask("input button Fire down"), "ok");
    c.ask("step 0.6");
    ASSERT_EQ(c.ask("input button Fire up"), "ok");
    c.ask("frames 1");
    // Where the last shot landed and where the crosshair points, both as positions in the world,
    // read after the button was let go.
    const json hit = get("Player PlayerShootingControls.hitPoint");
    const json aimed = get("AimHUD/Crosshair Crosshair.aimPoint");
    EXPECT_LT(gap(hit, aimed), 0.1f) << "shot " << hit << ", crosshair " << aimed;
    const json screen = get("AimHUD/Crosshair Crosshair.screenPoint");
    EXPECT_NEAR(screen[0].get<float>(), 640, 1) << "the middle of the 1280 x 720 screen";
    EXPECT_NEAR(screen[1].get<float>(), 360, 1);
}

TEST_F(CityAim, TheTanksCrosshairIsOnItsShellsPath) {
    // Beside the tank at the depot, a few steps towards its side, then in it through its key.
    const json tank = get("Vehicles/Tank transform.position");
    // Put 4.5 off the tank's centre along x, then walked back towards it by the axis held at -1
    // for 0.3 s. Setting the axis to 0 ends the walk before the key is pressed.
    json stand = {tank[0].get<float>() + 4.5f, 0, tank[2].get<float>()};
    ASSERT_EQ(c.ask("set Player transform.position " + stand.dump()), "ok");
    c.ask("step 0.2");
    c.ask("input axis Horizontal -1");
    c.ask("step 0.3");
    c.ask("input axis Horizontal 0");
    c.ask("step 0.3");
    press("EnterTank");
    // Gives boarding three seconds to finish; everything below needs the tank to be the active
    // player, hence the ASSERT.
    c.ask("step 3");
    ASSERT_EQ(get("Director GameManager1.activePlayer"), "@Vehicles/Tank") << "boarded";
    EXPECT_EQ(get("AimHUD/Crosshair Crosshair.mode"), "vehicle");
    // Aim point and muzzle are read before the shot, so the line is the one the player saw when
    // firing and not one that moves with the tank afterwards.
    const json aimed = get("AimHUD/Crosshair Crosshair.aimPoint");
    const json from = get("Vehicles/Tank/MissileSpawn transform.position");
    press("FireMissile");
    // The shell flies along the crosshair's ray: every point of its flight is on that line.
    const float along = gap(aimed, from);
    // The length is the divisor for the unit vector below, so it must be well away from zero.
    ASSERT_GT(along, 1);
    int seen = 0;
    // Up to 30 looks, two frames apart. The loop ends early once the controller names no shell or
    // the shell has no position any more.
    for (int i = 0; i < 30; ++i) {
        json shell = get("Vehicles/Tank TankController.spawnedMissile");
        if (!shell.is_string()) break;
        json at = get(shell.get<std::string>() + " transform.position");
        if (!at.is_array()) break;
        // Distance of the shell from the line muzzle -> aim point.
        float d[3], u[3], t = 0, off = 0;
        // d runs from the muzzle to the shell, u is the unit vector towards the aim point, and t
        // is how far along that line the shell has come.
        for (int k = 0; k < 3; ++k) {
            d[k] = at[k].get<float>() - from[k].get<float>();
            u[k] = (aimed[k].get<float>() - from[k].get<float>()) / along;
            t += d[k] * u[k];
        }
        // What is left of d without its part along u is the sideways error. With u = (0, 0, 1) and
        // d = (0.1, 0, 20), t is 20 and the shell is 0.1 off the line.
        for (int k = 0; k < 3; ++k)
            off += (d[k] - u[k] * t) * (d[k] - u[k] * t);
        EXPECT_LT(std::sqrt(off), 0.3f) << "at " << at << " the shell left the crosshair's line";
        ++seen;
        c.ask("frames 2");
    }
    // The loop may break at its first look and check nothing; at least four positions are needed
    // for the result to mean something.
    EXPECT_GT(seen, 3) << "the shell was followed";
}

TEST_F(CityAim, TheRunningObjectiveCountsItsTargets) {
    EXPECT_EQ(get("HUD/Canvas3/Objective ObjectiveLine.count"), "") << "free roam counts nothing";
    const json spot = get("Spots/Spot0 transform.position");
    ASSERT_EQ(c.ask("set Player transform.position " + spot.dump()), "ok");
    // The player was set down on the spot, not walked there; a few frames let the game notice and
    // offer the mission before Accept is clicked.
    c.ask("frames 3");
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("step 0.5");
    // Right after accepting, the count stands at its full four.
    EXPECT_EQ(get("HUD/Canvas3/Objective ObjectiveLine.count"), "Gunmen 4/4");
}

}  // namespace
