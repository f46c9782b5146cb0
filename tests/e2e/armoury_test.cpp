// Armoury purchases through the real executable: each is on disk, whole, in
// a process killed right after the tap was answered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

const std::string kRows = "HUD/Dialogs/InventoryDailog/Rows/";

class ArmouryConsole : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("armoury-data");
    ~ArmouryConsole() override { std::filesystem::remove_all(data); }
    test::ConsoleProcess start() { return test::ConsoleProcess({"--data", data.string()}); }
    // Opens the armoury in the test city and taps `button`; the process is
    // then killed (SIGKILL) with no chance to flush anything more.
    void buyThenKill(const std::string& button) {
        auto c = start();
        ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
        ASSERT_EQ(c.ask("click HUD/HudButtons/ArmouryButton"), "ok");
        ASSERT_EQ(c.ask("click " + kRows + button), "ok");
    }
    json stored(test::ConsoleProcess& c, const std::string& key) {
        return test::answerJson(c.ask("pref get " + key))["value"];
    }
};

}  // namespace

TEST_F(ArmouryConsole, EveryPurchaseIsOnDiskWholeAfterAKill) {
    {
        auto c = start();
        for (const char* line :
             {"pref set Real_Cash int 120000", "pref set WeaponLocked2 int 1",
              "pref set MachineGunAmmo int 5", "pref set UpgradedHealth float 100", "pref flush"})
            ASSERT_EQ(c.ask(line), "ok") << line;
    }
    buyThenKill("Weapon2/BuyAmmo");
    {
        auto c = start();
        EXPECT_EQ(stored(c, "Real_Cash"), 100000);
        EXPECT_EQ(stored(c, "MachineGunAmmo"), 205);
    }
    buyThenKill("Weapon2/Upgrade");
    {
        auto c = start();
        EXPECT_EQ(stored(c, "Real_Cash"), 50000);
        EXPECT_EQ(stored(c, "WeaponUpgradeLevel2"), 1);
        EXPECT_EQ(stored(c, "WeaponDamage2"), 6.0 + 2.0);
    }
    buyThenKill("Health/Upgrade");
    {
        auto c = start();
        EXPECT_EQ(stored(c, "Real_Cash"), 0);
        EXPECT_EQ(stored(c, "HealthLevel"), 1);
        EXPECT_EQ(stored(c, "UpgradedHealth"), 120.0);
        // And the upgrade is still there when the city is entered again.
        ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
        EXPECT_EQ(test::answerJson(c.ask("get Player/Weapons/0 WeaponStats.weaponDamage")), 10.0);
        EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.playerHealth")), 120.0);
        // Drawing the machine gun stores its damage: the upgrade stays in it.
        ASSERT_EQ(c.ask("call Player/Weapons/2 WeaponStats.SetWeaponPreferences"), "ok");
        EXPECT_EQ(test::answerJson(c.ask("get Player/Weapons/2 WeaponStats.weaponDamage")), 8.0);
    }
}
