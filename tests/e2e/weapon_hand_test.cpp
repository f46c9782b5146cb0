// What the player has in hand, through the player's own inputs in the shipped
// city: the weapon column shows the weapon drawn, whether it was drawn by a
// tap or by a key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

class WeaponHand : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("weapon-hand-data");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05", "--lang", "en"}};
    ~WeaponHand() override { std::filesystem::remove_all(data); }

    json get(const std::string& what) { return test::answerJson(c.ask("get " + what)); }
    void key(const std::string& button) {
        c.ask("input button " + button + " down");
        c.ask("frames 1");
        c.ask("input button " + button + " up");
        c.ask("frames 1");
    }
    // Which buttons of the column stand out from the rest: the lit ones' indexes.
    std::string lit() {
        json colours[3];
        for (int i = 0; i < 3; ++i)
            colours[i] = get("CombatHUD/Weapon" + std::to_string(i) + " Picture.color");
        std::string out;
        for (int i = 0; i < 3; ++i) {
            int same = 0;
            for (int j = 0; j < 3; ++j)
                same += colours[i] == colours[j];
            if (same == 1) out += std::to_string(i);
        }
        return out;
    }
    std::string drawn() {
        std::string out;
        for (int i = 0; i < 3; ++i)
            if (test::answerJson(c.ask("find Player/Weapons/" + std::to_string(i)))["active"])
                out += std::to_string(i);
        return out;
    }
};

TEST_F(WeaponHand, TheColumnLightsTheWeaponInHandDrawnByTapOrKey) {
    ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
    c.ask("frames 3");
    EXPECT_EQ(lit(), "") << "holstered at the start";

    struct Step {
        const char* how;  // a tap on the column's button, or the key's virtual button
        int weapon;
        const char* inHand;
    };
    for (Step s : {Step{"tap", 1, "1"}, Step{"tap", 1, ""}, Step{"key", 2, "2"}, Step{"tap", 0, ""},
                   Step{"key", 0, "0"}}) {
        const std::string which = std::to_string(s.weapon);
        if (std::string(s.how) == "tap") {
            ASSERT_EQ(c.ask("click CombatHUD/Weapon" + which), "ok");
            c.ask("frames 1");
        } else {
            key("Weapon" + which);
        }
        EXPECT_EQ(drawn(), s.inHand) << s.how << " " << which;
        EXPECT_EQ(lit(), s.inHand) << s.how << " " << which;
    }
}

}  // namespace
