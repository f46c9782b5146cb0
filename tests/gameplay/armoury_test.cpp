// The armoury in the MissionTest city: purchases as the player taps them,
// and what they leave in the store.
#include "gameplay/hud/WeaponStats.h"
#include "tests/gameplay/hud_fixture.h"

using test::HudScene;

namespace {
const std::string kArmoury = "HUD/Dialogs/InventoryDailog/";
const std::string kCashStore = "HUD/Dialogs/InAppStoreDialog";
// Builds the path of one weapon's row, ending in a slash so that a button or label name can follow
// directly.
std::string row(int w) {
    return kArmoury + "Rows/Weapon" + std::to_string(w) + "/";
}
}  // namespace

class Armoury : public HudScene {
  protected:
    Armoury() { openArmoury(); }
    // The checks sit in a method of their own because a failed ASSERT returns from its function,
    // which GoogleTest does not allow in a constructor. Opening the armoury also stops game time,
    // which the notice tests rely on.
    void openArmoury() {
        ASSERT_EQ(tap("HUD/HudButtons/ArmouryButton"), "ok");
        ASSERT_TRUE(shown("HUD/Dialogs/InventoryDailog"));
        ASSERT_EQ(timeScale(), 0);
    }
    WeaponStats* weapon(int w) { return comp<WeaponStats>("Player/Weapons/" + std::to_string(w)); }
    // Counts the visible marks among the three a row can show, one for each upgrade level reached.
    int markCount(const std::string& marks) {
        int n = 0;
        for (int m = 0; m < 3; ++m)
            n += shown(marks + "/Mark" + std::to_string(m));
        return n;
    }
};

TEST_F(Armoury, AmmunitionPacksPayOrSendThePlayerToFreeCash) {
    // One purchase: the cash and ammunition before it, what both must be afterwards, and whether
    // the cash falls short. With 20000 in hand the machine gun pack takes all of it and adds 200,
    // from 10 to 210; the rifle pack costs 5000 and adds 50, from 7 to 57.
    struct Case {
        int weapon, cash;
        const char* key;
        int ammoBefore, cashAfter, ammoAfter;
        bool short_;
    };
    const Case cases[] = {
        {1, 19999, "MissileAmmo", 3, 19999, 3, true},
        {2, 20000, "MachineGunAmmo", 10, 0, 210, false},
        {0, 5000, "RiffleAmmo", 7, 0, 57, false},  // the rifle is owned without a flag
        {0, 4999, "RiffleAmmo", 7, 4999, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " with " << c.cash);
        // The scene is opened anew for each case, so the dialogs, notice and ammunition of the
        // case before do not carry over.
        open();
        // Despite its name, WeaponLocked at 1 means that the weapon is owned; 0 or an absent key
        // means it is still locked. Without these flags the button would offer the unlocking video
        // instead of selling a pack.
        seed({{"Real_Cash", c.cash}, {c.key, c.ammoBefore}, {"WeaponLocked1", 1}, {"WeaponLocked2", 1}});
        openArmoury();
        hostSent();
        ASSERT_EQ(tap(row(c.weapon) + "BuyAmmo"), "ok");
        EXPECT_EQ(prefs().getInt("Real_Cash"), c.cashAfter);
        EXPECT_EQ(prefs().getInt(c.key), c.ammoAfter);
        EXPECT_EQ(prefs().pendingCount(), 0u);
        EXPECT_EQ(shown(kArmoury + "NoCashText"), c.short_);
        EXPECT_EQ(shown(kCashStore), c.short_);
        EXPECT_FALSE(sentVideo("FreeGun"));
        if (c.short_) {
            // The five seconds do not count for the notice because the time scale is 0. Once both
            // dialogs are closed game time runs again, and 2.1 s are enough to hide it.
            run(5);
            EXPECT_TRUE(shown(kArmoury + "NoCashText")) << "the notice waits while the armoury pauses";
            // The free-cash dialog was opened from the armoury and is closed first; only closing
            // the armoury as well sets the time scale back to 1.
            ASSERT_EQ(tap(kCashStore + "/Back"), "ok");
            ASSERT_EQ(tap(kArmoury + "Back"), "ok");
            EXPECT_EQ(timeScale(), 1);
            run(2.1);
            EXPECT_FALSE(shown(kArmoury + "NoCashText"));
        }
    }
}

TEST_F(Armoury, ReadOutsFollowTheStoreAndTheLanguage) {
    seed({{"Real_Cash", 12345}, {"MissileAmmo", 7}});
    frames(1);
    EXPECT_EQ(comp<eng::Label>(kArmoury + "Cash")->text, "12345");
    EXPECT_EQ(comp<eng::Label>(row(1) + "Ammo")->text, "Ammo: 7");
    EXPECT_TRUE(shown(row(1) + "Locked"));
    EXPECT_TRUE(shown(row(2) + "Locked"));
    EXPECT_FALSE(shown("HUD/Canvas0/WeaponButtons/Missile"));
    LanguageManager::mLanguage = Language::Chinese;
    // The flag and the language are changed behind the dialog's back. One frame must be enough to
    // show them, so the read-outs and the weapon buttons have to follow the stored values while
    // the dialog is open.
    prefs().setInt("WeaponLocked1", 1);
    frames(1);
    EXPECT_EQ(comp<eng::Label>(row(1) + "Ammo")->text, "子弹: 7");
    EXPECT_TRUE(shown("HUD/Canvas0/WeaponButtons/Missile"));
    EXPECT_FALSE(shown("HUD/Canvas0/WeaponButtons/MachineGun"));
}

TEST_F(Armoury, UnlockingAWeaponByVideoSetsItsAmmunition) {
    seed({{"MissileAmmo", 7}, {"Real_Cash", 100}});
    frames(1);
    hostSent();
    // Weapon 1 is locked here, so the same button that sells ammunition asks for a video. The 100
    // in cash play no part and must still be there at the end.
    ASSERT_EQ(tap(row(1) + "BuyAmmo"), "ok");
    EXPECT_TRUE(sentVideo("FreeGun"));
    // A failed video brings a notice and leaves the weapon locked, so the player can tap again for
    // another try.
    videoAnswer(false);
    EXPECT_TRUE(sentNotice());
    EXPECT_EQ(prefs().getInt("WeaponLocked1"), 0);

    ASSERT_EQ(tap(row(1) + "BuyAmmo"), "ok");
    videoAnswer(true);
    EXPECT_EQ(prefs().getInt("WeaponLocked1"), 1);
    EXPECT_EQ(prefs().getInt("MissileAmmo"), 20) << "set, not added";
    EXPECT_EQ(prefs().getInt("Real_Cash"), 100);
    EXPECT_EQ(prefs().pendingCount(), 0u);
    EXPECT_FALSE(shown(row(1) + "Locked"));
    EXPECT_EQ(prefs().getFloat("WeaponDamage1"), 100);
}

TEST_F(Armoury, UnlockPaidEvenWhenTheAnswerComesAfterTheScene) {
    ASSERT_EQ(tap(row(2) + "BuyAmmo"), "ok");
    // The scene with the armoury is gone before the answer arrives. The reward must therefore go
    // to the store without touching the dialog or the weapon that asked for it.
    world->scenes().switchNow("ConsoleTest");
    videoAnswer(true);
    EXPECT_EQ(prefs().getInt("WeaponLocked2"), 1) << "the player watched the video";
    EXPECT_EQ(prefs().getInt("MachineGunAmmo"), 50);
}

TEST_F(Armoury, WeaponUpgradesChecksInOrderAndRaiseTheDamage) {
    // Three upgrades at 50000 take 160000 down to 10000, and the damage goes from 100 to 125, 150
    // and 175.
    seed({{"Real_Cash", 160000}, {"WeaponLocked1", 1}});
    frames(1);
    sounds();
    for (int level = 1; level <= 3; ++level) {
        ASSERT_EQ(tap(row(1) + "Upgrade"), "ok");
        EXPECT_EQ(prefs().getInt("WeaponUpgradeLevel1"), level);
        EXPECT_EQ(prefs().getFloat("WeaponDamage1"), 100 + 25 * level);
        EXPECT_EQ(weapon(1)->weaponDamage, 100 + 25 * level) << "the weapon reads its raised damage";
        EXPECT_EQ(markCount(row(1) + "Marks"), level);
        EXPECT_EQ(prefs().pendingCount(), 0u);
    }
    EXPECT_TRUE(heard("Sounds/GameWin @ Director"));
    EXPECT_EQ(prefs().getInt("Real_Cash"), 10000);

    // 60000 would pay for another upgrade, so only the limit of three levels can stop this tap. It
    // does so silently: no sound, no dialog and no cash taken.
    prefs().setInt("Real_Cash", 60000);
    ASSERT_EQ(tap(row(1) + "Upgrade"), "ok");
    EXPECT_EQ(prefs().getInt("Real_Cash"), 60000) << "a fourth upgrade does nothing";
    EXPECT_EQ(prefs().getInt("WeaponUpgradeLevel1"), 3);
    EXPECT_TRUE(sounds().empty());
    EXPECT_FALSE(shown(kCashStore));

    // The weapon is at its top level and the cash is short as well. The losing sound and the cash
    // dialog show that the cash test runs before the level test.
    prefs().setInt("Real_Cash", 40000);
    ASSERT_EQ(tap(row(1) + "Upgrade"), "ok");
    EXPECT_TRUE(heard("Sounds/GameLose @ Director")) << "the cash test comes first";
    EXPECT_TRUE(shown(kCashStore));
    EXPECT_EQ(prefs().getInt("Real_Cash"), 40000);

    ASSERT_EQ(tap(kCashStore + "/Back"), "ok");
    ASSERT_EQ(tap(row(2) + "Upgrade"), "ok");
    EXPECT_EQ(prefs().getInt("WeaponUpgradeLevel2"), 0) << "a weapon not owned is not upgraded";
}

TEST_F(Armoury, UpgradesSurviveASceneReload) {
    seed({{"Real_Cash", 100000}});
    frames(1);
    ASSERT_EQ(tap(row(0) + "Upgrade"), "ok");
    ASSERT_EQ(tap(row(0) + "Upgrade"), "ok");
    EXPECT_EQ(weapon(0)->weaponDamage, 20);
    // Loading the same scene again makes new weapon objects, so the upgraded damage can only come
    // back from the stored level. The weapon has to be looked up again after this line.
    world->scenes().switchNow("MissionTest");
    frames(1);
    // The weapons start holstered; the rifle settles its damage when it is first drawn.
    weapon(0)->entity().setActive(true);
    frames(1);
    EXPECT_EQ(weapon(0)->weaponDamage, 20) << "base 10 and two steps of 5";
    EXPECT_EQ(prefs().getFloat("WeaponDamage0"), 20);
    openArmoury();
    EXPECT_EQ(markCount(row(0) + "Marks"), 2);
    // Drawing a weapon stores its damage again; that keeps the upgrades too.
    weapon(0)->SetWeaponPreferences();
    EXPECT_EQ(prefs().getFloat("WeaponDamage0"), 20);
}

TEST_F(Armoury, WeaponsOneAndTwoStoreTheirUpgradedDamageAtSceneStart) {
    auto store = eng::PrefStore::inMemory();
    store->setInt("Real_FirstTime", 1);
    store->setInt("WeaponUpgradeLevel2", 2);
    store->setFloat("WeaponDamage2", 999);  // stale: from before a content change
    // The store is filled before the scene opens because the damage is written at scene start. The
    // stale 999 must give way to the base 6 plus two steps of 2, while weapon 1 without upgrades
    // gets its base of 100.
    open(std::move(store));
    EXPECT_EQ(prefs().getFloat("WeaponDamage2"), 6 + 2 * 2);
    EXPECT_EQ(prefs().getFloat("WeaponDamage1"), 100);
}

TEST_F(Armoury, HealthUpgradeRefillsToTheNewFullHealth) {
    auto store = eng::PrefStore::inMemory();
    store->setInt("Real_Cash", 50000);
    store->setInt("HealthLevel", 1);
    store->setFloat("UpgradedHealth", 120);
    open(std::move(store));
    openArmoury();
    EXPECT_EQ(markCount(kArmoury + "Rows/Health/Marks"), 1);
    // 120 less 85 leaves 35. The upgrade must then fill the health to the new maximum of 140, not
    // merely add the step of 20 to what is left.
    gm->ReducePlayerHealth(85);
    ASSERT_EQ(gm->playerHealth, 35);
    ASSERT_EQ(tap(kArmoury + "Rows/Health/Upgrade"), "ok");
    EXPECT_EQ(prefs().getInt("Real_Cash"), 0);
    EXPECT_EQ(prefs().getInt("HealthLevel"), 2);
    EXPECT_EQ(prefs().getFloat("UpgradedHealth"), 140);
    EXPECT_EQ(gm->playerHealth, 140);
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas2/HealthBar")->value(), 140);
    EXPECT_EQ(markCount(kArmoury + "Rows/Health/Marks"), 2);
    EXPECT_EQ(prefs().pendingCount(), 0u);

    ASSERT_EQ(tap(kArmoury + "Rows/Health/Upgrade"), "ok");
    EXPECT_TRUE(shown(kCashStore)) << "no cash: the free-cash dialog";
    EXPECT_EQ(prefs().getInt("HealthLevel"), 2);
}

TEST_F(Armoury, FreeCashForAVideo) {
    const std::pair<int, int> table[] = {{0, 10000}, {1, 20000}, {2, 30000}};
    for (auto [package, amount] : table) {
        // The balance is set back to 500 in each round, so the packages are checked on their own:
        // package 2 ends at 500 + 30000 = 30500, which the failed video after the loop must leave
        // as it is.
        prefs().setInt("Real_Cash", 500);
        ui->ShowCashStoreDialog();
        hostSent();
        ASSERT_EQ(tap(kCashStore + "/Packages/Package" + std::to_string(package) + "/Buy"), "ok");
        EXPECT_TRUE(sentVideo("FreeCash"));
        videoAnswer(true);
        EXPECT_EQ(prefs().getInt("Real_Cash"), 500 + amount) << package;
        EXPECT_EQ(prefs().pendingCount(), 0u);
    }
    ASSERT_EQ(tap(kCashStore + "/Packages/Package2/Buy"), "ok");
    videoAnswer(false);
    EXPECT_TRUE(sentNotice());
    EXPECT_EQ(prefs().getInt("Real_Cash"), 30500);
    ASSERT_EQ(tap(kCashStore + "/Back"), "ok");
    // Back closes only the free-cash dialog. The armoury under it stays open, and time runs again
    // once that is closed too.
    EXPECT_FALSE(shown(kCashStore));
    EXPECT_TRUE(shown("HUD/Dialogs/InventoryDailog"));
    ASSERT_EQ(tap(kArmoury + "Back"), "ok");
    EXPECT_EQ(timeScale(), 1);
}
