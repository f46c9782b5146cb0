// A fight in the test city through the player's own inputs: draw the rifle,
// aim at each gunman with the look axes, hold "Fire" until it falls, and see
// the mission move on a second after the last one.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

class CombatConsole : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("combat-data");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05"}};
    ~CombatConsole() override { std::filesystem::remove_all(data); }

    float number(const std::string& q) { return test::answerJson(c.ask(q)).get<float>(); }
    // Turns the camera with the look axes until it looks straight at `point`.
    void aimAt(json point) {
        for (int i = 0; i < 300; ++i) {
            json cam = test::answerJson(c.ask("get MainCamera transform.position"));
            const float dx = point[0].get<float>() - cam[0].get<float>();
            const float dy = point[1].get<float>() - cam[1].get<float>();
            const float dz = point[2].get<float>() - cam[2].get<float>();
            const float yaw = std::atan2(dx, dz) * 57.29578f;
            const float pitch = -std::atan2(dy, std::hypot(dx, dz)) * 57.29578f;  // positive looks down
            float dYaw = std::remainder(yaw - number("get MainCamera FollowCamera.yaw"), 360.0f);
            float dPitch = number("get MainCamera FollowCamera.pitch") - pitch;
            if (std::fabs(dYaw) < 0.2f && std::fabs(dPitch) < 0.2f) break;
            // The look speed is 2 degrees per unit; a few degrees a frame at most, as a hand would.
            c.ask("input axis \"Mouse X\" " + std::to_string(std::clamp(dYaw / 2, -2.0f, 2.0f)));
            c.ask("input axis \"Mouse Y\" " + std::to_string(std::clamp(dPitch / 2, -2.0f, 2.0f)));
            c.ask("frames 1");
        }
        c.ask("input axis \"Mouse X\" 0");
        c.ask("input axis \"Mouse Y\" 0");
        c.ask("frames 1");
    }
};

TEST_F(CombatConsole, DrawAimAndShootTheGunmenDownThenTheMissionMovesOn) {
    ASSERT_EQ(c.ask("pref set RiffleAmmo int 200"), "ok");
    ASSERT_EQ(c.ask("pref set WeaponDamage0 float 25"), "ok");
    ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
    ASSERT_EQ(c.ask("set Player transform.position [0, 0, 40]"), "ok");
    c.ask("frames 3");
    ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
    c.ask("step 2");  // the gunmen open fire
    EXPECT_LT(number("get Director GameManager1.playerHealth"), 100);
    EXPECT_EQ(test::answerJson(c.ask("find HUD/Canvas0/FireButton"))["activeInHierarchy"], false);

    ASSERT_EQ(c.ask("input button Weapon0 down"), "ok");
    c.ask("frames 1");
    ASSERT_EQ(c.ask("input button Weapon0 up"), "ok");
    c.ask("frames 1");
    EXPECT_EQ(test::answerJson(c.ask("find Player/Weapons/0"))["activeInHierarchy"], true);
    EXPECT_EQ(test::answerJson(c.ask("find HUD/Canvas0/FireButton"))["activeInHierarchy"], true);
    EXPECT_EQ(c.ask("pref get Real_GunBool"), "ok {\"type\":\"int\",\"value\":1}");

    for (const char* name : {"GunmanA", "GunmanB"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("Missions/Mission1/Gunmen/") + name;
        json at = test::answerJson(c.ask("get " + path + " transform.position"));
        at[1] = 1.4f;  // the chest
        aimAt(at);
        EXPECT_EQ(test::answerJson(c.ask("get " + path + " EnemyFireGrounded.enemyHealth")), 100.0)
            << "not hit before firing";
        ASSERT_EQ(c.ask("input button Fire down"), "ok");
        bool dead = false;
        for (int i = 0; i < 300 && !dead; ++i) {
            c.ask("frames 1");
            // A dead gunman leaves its objective and stands as a root of the scene.
            dead = c.ask("get " + std::string(name) + " EnemyFireGrounded.dead") == "ok true";
        }
        ASSERT_EQ(c.ask("input button Fire up"), "ok");
        c.ask("frames 1");
        ASSERT_TRUE(dead);
        EXPECT_LE(number(std::string("get ") + name + " EnemyFireGrounded.enemyHealth"), 0);
        if (std::string(name) == "GunmanA") {
            EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 0);
        }
    }
    EXPECT_LT(test::answerJson(c.ask("pref get RiffleAmmo"))["value"].get<int>(), 200);
    c.ask("step 0.85");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 0);
    c.ask("step 0.2");
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 1)
        << "the helicopter's turn";
    EXPECT_EQ(test::answerJson(c.ask("find Missions/Mission1/Helis"))["activeInHierarchy"], true);
    std::set<std::string> heard;
    for (auto& s : test::answerJson(c.ask("audio")))
        heard.insert(s["clip"].get<std::string>());
    for (const char* clip : {"Sounds/RifleShot", "Sounds/BulletImpact", "Sounds/EnemyShot"})
        EXPECT_TRUE(heard.count(clip)) << clip;
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

}  // namespace
