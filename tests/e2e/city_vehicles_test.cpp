// The shipped city's vehicles end to end: the tank boarded and fired through the
// player's inputs, the street traffic left to itself; and the player's weapon when he
// falls (it used to stay in the air where he had carried it).
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

class CityVehicles : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("city-vehicles-data");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05"}};
    ~CityVehicles() override { std::filesystem::remove_all(data); }

    json get(const std::string& what) { return test::answerJson(c.ask("get " + what)); }
    bool shown(const std::string& path) {
        return test::answerJson(c.ask("find " + path)).value("activeInHierarchy", false);
    }
    void press(const std::string& button) {
        ASSERT_EQ(c.ask("input button " + button + " down"), "ok");
        c.ask("frames 1");
        ASSERT_EQ(c.ask("input button " + button + " up"), "ok");
    }
    float health() { return get("Director GameManager1.playerHealth").get<float>(); }

    // Walks up to the parked tank's right side and boards it; it faces +z.
    void boardTheTank() {
        ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
        c.ask("frames 2");
        const json tank = get("Vehicles/Tank transform.position");
        json beside = {tank[0].get<float>() + 4, 0, tank[2]};
        ASSERT_EQ(c.ask("set Player transform.position " + beside.dump()), "ok");
        c.ask("frames 2");
        c.ask("input axis Horizontal -1");
        c.ask("frames 20");
        c.ask("input axis Horizontal 0");
        c.ask("frames 2");
        ASSERT_TRUE(shown("HUD/Canvas0/TankEnterButton"));
        press("EnterTank");
        c.ask("frames 2");
        ASSERT_EQ(get("Director GameManager1.activePlayer"), "@Vehicles/Tank");
    }
    // Puts `path` 12 m ahead of the tank's gun, waits out the gun's clock and fires.
    void shellAhead(const std::string& path, float rideHeight) {
        const json tank = get("Vehicles/Tank transform.position");
        json ahead = {tank[0], rideHeight, tank[2].get<float>() + 12};
        ASSERT_EQ(c.ask("set " + path + " transform.position " + ahead.dump()), "ok");
        c.ask("step 4.5");
        c.ask("audio");
        press("FireMissile");
        c.ask("step 0.5");
        json blast = get("Blast transform.position");
        EXPECT_NEAR(blast[2].get<float>(), ahead[2].get<float>(), 2.5f) << "the shell struck " << path;
    }
};

// The drivable vehicles carry the player's tag; only the one the player is in is the player.
TEST_F(CityVehicles, AShellOnAParkedCarOrHelicopterLeavesThePlayersHealth) {
    boardTheTank();
    const float full = health();
    shellAhead("VehiclePlay/NormalCar", 0.6f);
    EXPECT_EQ(health(), full) << "a parked car is cover, not the player";
    shellAhead("Helicopter", 0.3f);
    EXPECT_EQ(health(), full) << "so is the helicopter on its pad";
    EXPECT_FALSE(get("Director GameManager1.gameOver").get<bool>());
}

TEST_F(CityVehicles, ABlownUpStreetCarStaysOnTheRoadAndLeavesItsWreckThere) {
    boardTheTank();
    ASSERT_EQ(c.ask("set VehiclePlay/TrafficCar0 AICarWaypoints.canMove false"), "ok");
    shellAhead("VehiclePlay/TrafficCar0", 0.1f);
    ASSERT_TRUE(get("TrafficCar0 CarDamage.dead").get<bool>()) << "one shell is more than its health";
    c.ask("step 2");
    EXPECT_NEAR(get("TrafficCar0 transform.position")[1].get<float>(), 0, 0.3f)
        << "its collider is off, yet it does not drop through the road";
    c.ask("step 2.5");  // 5 s after the blast
    EXPECT_FALSE(test::answerJson(c.ask("find TrafficCar0")).value("exists", true)) << "removed at 3 s";
    json wreck = get("CarWreck transform.position");
    EXPECT_NEAR(wreck[1].get<float>(), 0, 0.3f) << "the wreck lies on the road";
    EXPECT_NEAR(wreck[2].get<float>(), get("Vehicles/Tank transform.position")[2].get<float>() + 12, 3);
}

// The tank can be boarded once a scene: boarding it before the armour mission, then driving
// it into the mission's spot, must not leave the mission waiting for a boarding that cannot come.
TEST_F(CityVehicles, BoardingTheTankBeforeItsMissionStillLetsTheMissionGoOn) {
    boardTheTank();
    ASSERT_EQ(c.ask("input axis Vertical 1"), "ok");  // the keyboard's W drives it
    bool offered = false;
    for (int i = 0; i < 80 && !offered; ++i) {
        c.ask("step 0.1");
        offered = shown("HUD/Dialogs/MissionDailog");
    }
    ASSERT_EQ(c.ask("input axis Vertical 0"), "ok");
    ASSERT_TRUE(offered) << "the tank never reached the armour spot; it is at "
                         << c.ask("get Vehicles/Tank transform.position");
    EXPECT_EQ(get("HUD/Dialogs/MissionDailog/MissionText Label.text"), "Armour");
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("step 6.5");  // the intro
    EXPECT_EQ(get("Director GameManager1.currentObjective"), 1);
    EXPECT_TRUE(shown("Missions/Mission5/Depot")) << "the depot's gunmen are the objective now";
    EXPECT_EQ(get("Director GameManager1.activePlayer"), "@Vehicles/Tank");
    EXPECT_EQ(get("Director UIManager.resultPanel"), "") << "the mission goes on";
}

// Ten minutes of street traffic, headless: no car stands still for 10 s anywhere on its loop.
TEST_F(CityVehicles, TrafficCarsKeepMovingRoundTheirLoop) {
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    const std::vector<std::string> cars = {"VehiclePlay/TrafficCar0", "VehiclePlay/TrafficCar1",
                                           "VehiclePlay/TrafficCar2"};
    std::vector<std::vector<json>> at(cars.size());
    for (int second = 0; second <= 600; ++second) {
        for (size_t k = 0; k < cars.size(); ++k)
            at[k].push_back(get(cars[k] + " transform.position"));
        c.ask("step 1");
    }
    for (size_t k = 0; k < cars.size(); ++k) {
        int stuck = 0;
        for (size_t s = 0; s + 10 < at[k].size(); ++s) {
            const json &a = at[k][s], &b = at[k][s + 10];
            float moved =
                std::hypot(b[0].get<float>() - a[0].get<float>(), b[2].get<float>() - a[2].get<float>());
            if (moved < 3 && stuck++ == 0)
                ADD_FAILURE() << cars[k] << " moved " << moved << " m from " << a.dump()
                              << " in the 10 s from " << s << " s";
            EXPECT_LT(std::fabs(b[1].get<float>()), 1) << cars[k] << " left the road at " << s + 10 << " s";
        }
        EXPECT_EQ(stuck, 0) << cars[k];
    }
}

// Shot down by the docks' gunmen, the player falls with his rifle; it is not left in the air.
TEST_F(CityVehicles, TheFallenPlayersWeaponGoesDownWithHim) {
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    c.ask("frames 2");
    ASSERT_EQ(c.ask("set Player transform.position " + get("Spots/Spot0 transform.position").dump()), "ok");
    c.ask("frames 3");
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("frames 2");
    press("Weapon0");
    c.ask("frames 2");
    const json gunman = get("Missions/Mission0/Docks/DockGunmanB transform.position");
    json near = {gunman[0], 0, gunman[2].get<float>() - 12};
    ASSERT_EQ(c.ask("set Player transform.position " + near.dump()), "ok");
    c.ask("frames 2");
    const json rifles = test::answerJson(c.ask("objects WeaponStats"));
    ASSERT_FALSE(rifles.empty());
    const std::string rifle = rifles[0].get<std::string>();
    EXPECT_GT(get(rifle + " transform.position")[1].get<float>(), 1) << "carried by the chest";
    for (int i = 0; i < 360 && health() > 0; ++i)
        c.ask("step 0.5");
    ASSERT_LE(health(), 0) << "the gunmen never brought the player down";
    c.ask("step 2");  // the fall is over
    const std::string now = test::answerJson(c.ask("objects WeaponStats"))[0].get<std::string>();
    EXPECT_LT(get(now + " transform.position")[1].get<float>(), 0.8f) << "down with the body, at " << now;
}

}  // namespace
