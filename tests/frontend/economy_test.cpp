// The level list, the shops and the reward panels on the shipped templates, driven
// by taps and by the host's video answers.
#include "core/wallet/store.h"
#include "frontend/MainPanel.h"
#include "frontend/level_panels.h"
#include "frontend/reward_panels.h"
#include "frontend/shop_panels.h"
#include "platform/scene/content.h"
#include "tests/frontend/front_fixture.h"

namespace {

// Drives the front end from the main menu through taps, and stands in for the host when a video is
// asked for. A typical test opens a panel, taps a path built with form(), answers the video, then
// reads the wallet, the stored preferences and the messages in `sent`. Because `sent` also holds
// the toasts, clearing it decides which ones a later check can see.
class Economy : public test::FrontWorld {
  protected:
    // The messages of the boot are dropped last, so a test's checks on `sent` see only what the
    // test itself caused.
    void SetUp() override {
        boot("MainMenu");
        run(0.5);
        ASSERT_EQ(state("MainPanel"), "shown");
        sent.clear();
    }
    // The path ends in a slash, so callers append the child's name directly.
    std::string form(std::string_view panel) { return "UICanvas/" + std::string(panel) + "/Form/Window/"; }
    // A failed ASSERT leaves only this helper, not the calling test. The half second after showing
    // gives the panel time to come in before it is tapped.
    void open(std::string_view panel) {
        ASSERT_NE(ui().ShowPanel(panel), nullptr) << panel;
        run(0.5);
    }
    // Runs past the fade-out, so the panel is gone before the next opening or tap.
    void close(std::string_view panel) {
        ui().HidePanel(panel);
        run(0.6);
    }
    // The host's answer to the one video asked for since the last answer.
    void answerVideo(std::string_view reward, bool watched) {
        // The request must already be in `sent`. The log is cleared before the answer is posted,
        // so a toast found afterwards belongs to this answer, and a second answer needs a new
        // request.
        frame();
        ASSERT_TRUE(sentAny("TestADShowVideo", reward)) << reward;
        sent.clear();
        world->service<eng::HostLink>().post(watched ? "callMsg" : "callFail", "1");
        frame();
    }
    // Searches everything sent since the last clear, so clear `sent` first when the same text may
    // have been shown earlier.
    bool toasted(std::string_view text) { return sentAny("ADShowAlert", text); }
    int coins() { return wallet().Coins(); }
    // Moves the wall clock to 09:30 on the given day. The parse result is dereferenced unchecked,
    // so the date must be a valid year-month-day. An open calendar is reopened after this to show
    // the new day.
    void setDay(const char* date) {
        world->wallClock().setNow(*eng::WallClock::parse(std::string(date) + " 09:30:00"));
    }
    // The language is a static, shared by the whole process and not held by this world.
    void language(Language l) { LanguageManager::mLanguage = l; }
};

// Level list and unlock offer

TEST_F(Economy, OnlyUnlockedLevelsAreUsableAndEachUnlockVideoAddsExactlyOne) {
    // Starts from a single unlocked level, so the first video must give 2.
    wallet().Levels(1);
    open("LevelPanel");
    // Level buttons sit four to a page: level 4 gives (4-1)/4+1 = page 1, level 5 gives page 2 and
    // level 12 page 3. A usable level has an interactable button and its second child hidden.
    auto usable = [&](int n) {
        eng::Entity* b =
            at(form("LevelPanel") + "Page" + std::to_string((n - 1) / 4 + 1) + "/Level" + std::to_string(n));
        return b && b->get<eng::Button>()->interactable && !b->child(1)->activeSelf();
    };
    EXPECT_TRUE(usable(1));
    for (int n = 2; n <= 12; ++n)
        EXPECT_FALSE(usable(n)) << n;

    // Thirteen videos take the count from 1 to 14, two more than the twelve levels checked here,
    // which shows that the list's length does not cap the wallet.
    for (int expected = 2; expected <= 14; ++expected) {
        tap(form("LevelPanel") + "UnlockBtn");
        tap(form("UnlockPanel") + "UnLockBtn");
        answerVideo("unLock", true);
        EXPECT_EQ(wallet().Levels(), expected) << "no upper bound, one per video";
        EXPECT_TRUE(toasted("Congratulations on successfully unlocking the next level!"));
        // The offer has to fade out before the next round can tap the level list again.
        run(0.6);
        EXPECT_EQ(state("UnlockPanel"), "absent");
    }
    for (int n = 1; n <= 12; ++n)
        EXPECT_TRUE(usable(n)) << n;

    // After an unwatched video the count stays at 14 and the offer stays open, so the player can
    // try again.
    tap(form("LevelPanel") + "UnlockBtn");
    tap(form("UnlockPanel") + "UnLockBtn");
    answerVideo("unLock", false);
    EXPECT_EQ(wallet().Levels(), 14);
    EXPECT_TRUE(toasted("Unlock level failed!"));
    EXPECT_EQ(state("UnlockPanel"), "shown");
}

TEST_F(Economy, PagingWrapsBothWays) {
    open("LevelPanel");
    auto page = [&] { return ui().GetPanel<LevelPanel>()->pageIndex; };
    // The index counts from 0 but the page names from 1: p = 2 expects Page3 shown and the other
    // two hidden.
    auto onlyShown = [&](int p) {
        for (int i = 1; i <= 3; ++i)
            if (shown(form("LevelPanel") + "Page" + std::to_string(i)) != (i == p + 1)) return false;
        return true;
    };
    EXPECT_EQ(page(), 0);
    // One step back from index 0 wraps to index 2, the last page.
    tap(form("LevelPanel") + "PrevBtn");
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(onlyShown(2));
    tap(form("LevelPanel") + "NextBtn");
    EXPECT_EQ(page(), 0);
    // Three steps forward from index 0 go 1, 2 and back to 0.
    tap(form("LevelPanel") + "NextBtn");
    tap(form("LevelPanel") + "NextBtn");
    tap(form("LevelPanel") + "NextBtn");
    EXPECT_EQ(page(), 0) << "forward from the last page shows the first";
    EXPECT_TRUE(onlyShown(0));
}

TEST_F(Economy, ChoosingALevelSpendsOneStaminaAndLoadsTheLoadingSceneWithIt) {
    wallet().Levels(3);
    // Exactly one stamina is the smallest amount that may still enter a level. It leaves 0 for the
    // refused attempt below.
    wallet().Brawns(1);
    open("LevelPanel");
    tap(form("LevelPanel") + "Page1/Level3");
    EXPECT_EQ(wallet().Brawns(), 0);
    // The spending must reach the stored preferences as well as the wallet in memory.
    EXPECT_EQ(stored("Brawns"), 0);
    EXPECT_EQ(wallet().tempLevelId, 3);
    EXPECT_EQ(scene(), "LoadScene");

    // The wallet outlives the change of scene, so the second attempt starts with no stamina.
    world->scenes().switchNow("MainMenu");
    run(0.6);
    open("LevelPanel");
    tap(form("LevelPanel") + "Page1/Level1");
    EXPECT_EQ(state("BrawnPanel"), "shown") << "no stamina: the free-stamina panel instead";
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(wallet().Brawns(), 0);
}

// Shops

TEST_F(Economy, AmmunitionForExactlyThePriceLeavesNothingAndTheRowStaysBuyable) {
    open("ShopPanel");
    const std::string row = form("ShopPanel") + "Row0/";
    // Prices are read from the panel, so the test holds when the catalogue changes them.
    const int price = ui().GetPanel<ShopPanel>()->skinItems[0]->price;
    const int rounds = stored("RiffleAmmo");
    // The exact price is the boundary: the purchase must succeed and leave 0, not demand one coin
    // more.
    wallet().Coins(price);
    tap(row + "BuyBtn");
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(stored("RiffleAmmo"), rounds + 50);
    EXPECT_EQ(text(row + "Num"), "Have: " + std::to_string(rounds + 50)) << "the label updates at once";
    EXPECT_EQ(text(form("ShopPanel") + "CoinBox/Coins"), "0");
    EXPECT_EQ(text("UICanvas/MainPanel/Form/CoinBox/Coins"), "0");
    // The purchase must be written out at once, with no preference left pending.
    EXPECT_EQ(world->prefs().pendingCount(), 0u);
    // Ammunition can be bought again and again, so a purchase must not move a row out of state 0
    // or hide its buy button.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ui().GetPanel<ShopPanel>()->skinItems[i]->state, 0) << i;
        EXPECT_TRUE(shown(form("ShopPanel") + "Row" + std::to_string(i) + "/BuyBtn")) << i;
    }
    // Short of the price: the free-coins panel, nothing spent.
    tap(row + "BuyBtn");
    EXPECT_EQ(state("GetCoinsPanel"), "shown");
    EXPECT_EQ(stored("RiffleAmmo"), rounds + 50);

    // A shop row, the preference that counts its ammunition, and the rounds one purchase adds.
    struct Pack {
        int row;
        const char* key;
        int rounds;
    };
    // The coins panel must be gone before the shop's rows are tapped again.
    close("GetCoinsPanel");
    for (Pack p : {Pack{1, "MissileAmmo", 20}, Pack{2, "MachineGunAmmo", 200}}) {
        // The balance is set anew for both packs, so what is left depends on that pack's price
        // alone.
        wallet().Coins(100000);
        const int before = stored(p.key);
        const int cost = ui().GetPanel<ShopPanel>()->skinItems[p.row]->price;
        tap(form("ShopPanel") + "Row" + std::to_string(p.row) + "/BuyBtn");
        EXPECT_EQ(stored(p.key), before + p.rounds) << p.key;
        EXPECT_EQ(coins(), 100000 - cost) << p.key;
    }
    // A row that sells nothing takes nothing.
    wallet().Coins(5000);
    // Called directly with a row number that has no goods, to reach the case without a button.
    ui().GetPanel<ShopPanel>()->Buy(7);
    EXPECT_EQ(coins(), 5000);
}

TEST_F(Economy, GunZeroIsOwnedOnAFreshInstallAndABoughtGunIsOwnedInBothLanguages) {
    // Without the key the game looks freshly installed. The first opening must store 1 for gun 0,
    // and the second pass then meets a gun already owned.
    world->prefs().remove("TamselShootGun0");
    for (Language l : {Language::English, Language::Chinese}) {
        language(l);
        open("GunShopPanel");
        EXPECT_EQ(text(form("GunShopPanel") + "GunPrice"), l == Language::Chinese ? "已拥有" : "Owned");
        EXPECT_FALSE(shown(form("GunShopPanel") + "BuyBtn"));
        EXPECT_EQ(stored("TamselShootGun0"), 1);
        close("GunShopPanel");
    }
    // The loop ends in Chinese, and the texts expected from here on are English.
    language(Language::English);
    open("GunShopPanel");
    GunShopPanel* shop = ui().GetPanel<GunShopPanel>();
    tap(form("GunShopPanel") + "Tab1");
    const int price = shop->gunsItems[1]->price;
    EXPECT_EQ(text(form("GunShopPanel") + "GunPrice"), std::to_string(price) + " Coins");
    EXPECT_EQ(text(form("GunShopPanel") + "GunName"), shop->gunsItems[1]->name);
    // One coin short must open the free-coins panel and leave the gun unowned. With exactly the
    // price, the same tap further down buys it and leaves 0.
    wallet().Coins(price - 1);
    tap(form("GunShopPanel") + "BuyBtn");
    EXPECT_EQ(state("GetCoinsPanel"), "shown");
    EXPECT_EQ(stored("TamselShootGun1"), 0);
    close("GetCoinsPanel");
    wallet().Coins(price);
    tap(form("GunShopPanel") + "BuyBtn");
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(stored("TamselShootGun1"), 1);
    EXPECT_EQ(text(form("GunShopPanel") + "GunPrice"), "Owned");
    EXPECT_EQ(text("UICanvas/MsgPanel/Form/Window/Message"), "Buy item successful!");
}

// A bar grows by 0.01 until it reaches its target. For 0.555 it is still short at 0.55, so it
// stops at 0.56; 0.5 is met exactly, and 0 needs no step at all.
TEST_F(Economy, GunBarsFillInHundredthsToJustPastTheirTargetAndASwitchStopsTheOldBars) {
    open("GunShopPanel");
    GunShopPanel* shop = ui().GetPanel<GunShopPanel>();
    // Points at the open panel's own item, so changing Damage below sets the target of the next
    // GetGun(2).
    GunsItem* g = shop->gunsItems[2].get();
    struct Case {
        float target, ends;
    };
    for (Case c : {Case{0.555f, 0.56f}, Case{0.0f, 0.0f}, Case{0.5f, 0.5f}, Case{1.0f, 1.0f}}) {
        g->Damage = c.target;
        shop->GetGun(3);  // a longer bar still filling ...
        // Long enough for gun 3's bars to start but not to finish. If they were not stopped, they
        // would go on changing the same bar while gun 2's fill.
        run(0.05);
        shop->GetGun(2);  // ... gives way to the new one
        // Leaves time for the longest case, a hundred steps up to 1.0.
        run(2.5);
        // The tolerance absorbs the rounding of many small float additions, yet is far below one
        // step of 0.01.
        EXPECT_NEAR(shop->damageBar->fillAmount(), c.ends, 1e-4) << c.target;
    }
}

TEST_F(Economy, TheFirstSkinShopOpeningWearsSkinZeroAndUseMovesTheMark) {
    open("SkinShopPanel");
    const std::string f = form("SkinShopPanel");
    // A skin's stored value is 0 when not owned, 1 when owned and 2 when worn. CurrentBorikSkinNum
    // holds the index of the worn one.
    EXPECT_EQ(stored("BorikItemSkin0"), 2);
    EXPECT_EQ(stored("CurrentBorikSkinNum"), 0);
    EXPECT_TRUE(shown(f + "Item0/UsedBtn"));
    const int price = ui().GetPanel<SkinShopPanel>()->skinItems[2]->price;
    // The 7 coins left over show that exactly the price was taken, not the whole balance.
    wallet().Coins(price + 7);
    tap(f + "Item2/BuyBtn");
    EXPECT_EQ(coins(), 7);
    EXPECT_EQ(stored("BorikItemSkin2"), 1);
    EXPECT_TRUE(shown(f + "Item2/UseBtn"));
    // Nothing in this test should touch the rifle count. A rifle pack would have raised it to 100.
    EXPECT_EQ(stored("RiffleAmmo"), 50) << "a skin row bought ammunition";
    // Use must change both records: skin 0 drops from 2 to 1 and skin 2 rises from 1 to 2, so just
    // one of them is worn.
    tap(f + "Item2/UseBtn");
    EXPECT_EQ(stored("BorikItemSkin0"), 1);
    EXPECT_EQ(stored("BorikItemSkin2"), 2);
    EXPECT_EQ(stored("CurrentBorikSkinNum"), 2);
    EXPECT_TRUE(shown(f + "Item0/UseBtn"));
    EXPECT_TRUE(shown(f + "Item2/UsedBtn"));
    // The first-opening setup must not run again. It would put skin 0 back to 2 beside skin 2,
    // leaving two skins marked as worn.
    close("SkinShopPanel");
    open("SkinShopPanel");
    EXPECT_EQ(stored("BorikItemSkin0"), 1) << "a later opening leaves skin 0 as it is";
}

TEST_F(Economy, AVideoSkinIsOfferedForAVideoAndPaidOnlyWhenWatched) {
    open("UnlockSkinShopPanel");
    const std::string f = form("UnlockSkinShopPanel");
    EXPECT_EQ(stored("MisArItemSkin0"), 2);
    EXPECT_FALSE(shown(f + "Item0/UnlockBtn"));
    tap(f + "Item1/UnlockBtn");
    EXPECT_EQ(state("UnlockPanel"), "shown");
    EXPECT_EQ(text(form("UnlockPanel") + "Message"), "Watch a whole video to get this skin!");
    // The level list uses the same UnlockPanel and button, so the count is noted to show that this
    // offer pays a skin and not a level.
    const int levels = wallet().Levels();
    tap(form("UnlockPanel") + "UnLockBtn");
    answerVideo("unlockSkin", false);
    EXPECT_EQ(stored("MisArItemSkin1"), 0);
    EXPECT_TRUE(toasted("Failed to claim skin!"));
    // The offer stays open after a failed video, so the button can be tapped again without going
    // back to the shop.
    tap(form("UnlockPanel") + "UnLockBtn");
    answerVideo("unlockSkin", true);
    EXPECT_EQ(stored("MisArItemSkin1"), 1);
    EXPECT_EQ(wallet().Levels(), levels) << "the skin offer unlocked a level";
    EXPECT_TRUE(shown(f + "Item1/UnlockedBtn"));
    EXPECT_FALSE(shown(f + "Item1/UnlockBtn"));
}

TEST_F(Economy, AWearNeverChosenShowsNone) {
    eng::Entity* model = world->create("Model");
    auto* equip = model->add<WearEquip>();
    for (int i = 0; i < 4; ++i)
        equip->wears.emplace_back(world->create("Wear" + std::to_string(i), model));
    // No wear has been chosen in the preferences, and the component gets one frame to act before
    // the check.
    frame();
    for (auto& w : equip->wears)
        EXPECT_FALSE(w->activeSelf());
}

// Reward panels

TEST_F(Economy, FreeStaminaAndCoinsPayEveryWatchedVideoAndNothingOtherwise) {
    // Starts one below the cap of 10. The reward adds its full 10 for 19 and is not cut at the
    // cap.
    wallet().Brawns(9);
    open("BrawnPanel");
    tap(form("BrawnPanel") + "FreeBtn");
    answerVideo("Brawns", false);
    EXPECT_EQ(wallet().Brawns(), 9);
    EXPECT_TRUE(toasted("Failed to collect brawns!"));
    EXPECT_EQ(state("BrawnPanel"), "shown");
    tap(form("BrawnPanel") + "FreeBtn");
    answerVideo("Brawns", true);
    EXPECT_EQ(wallet().Brawns(), 19) << "above the cap";
    EXPECT_EQ(text("UICanvas/MainPanel/Form/BrawnBox/Brawns"), "19/10");
    EXPECT_TRUE(toasted("Congratulations on successfully get 10 brawns!"));
    run(0.6);
    EXPECT_EQ(state("BrawnPanel"), "absent");

    language(Language::Chinese);
    // An odd starting balance shows that the reward is added, not set: 20005 after the first video
    // and 40005 after the second.
    wallet().Coins(5);
    for (int round = 1; round <= 2; ++round) {
        open("GetCoinsPanel");
        tap(form("GetCoinsPanel") + "FreeBtn");
        answerVideo("Coins", true);
        EXPECT_EQ(coins(), 5 + round * 20000);
        EXPECT_TRUE(toasted("恭喜成功领取20000金币!"));
        // Lets the panel close by itself, so the next round opens it afresh.
        run(0.6);
    }
}

TEST_F(Economy, TheBigGiftPaysOnceAndReadsRewardedOnEveryLaterOpening) {
    open("SummaGiftPanel");
    const std::string f = form("SummaGiftPanel");
    EXPECT_EQ(text(f + "RewardBtn/Text"), "Reward");
    // The count is taken before either video: the unwatched one must leave it alone and the
    // watched one must add 200.
    const int rounds = stored("MachineGunAmmo");
    tap(f + "RewardBtn");
    answerVideo("buy", false);
    EXPECT_EQ(stored("MachineGunAmmo"), rounds);
    EXPECT_TRUE(toasted("Watch videos to earn rewards"));
    tap(f + "RewardBtn");
    answerVideo("buy", true);
    EXPECT_EQ(stored("MachineGunAmmo"), rounds + 200);
    // This stored flag is what makes the gift a single one: later openings find it and show the
    // button as used.
    EXPECT_EQ(stored("SummaGift"), 1);
    EXPECT_TRUE(toasted(" Rewarded for successfully"));
    for (Language l : {Language::English, Language::Chinese}) {
        language(l);
        // The panel is closed and reopened for both languages, since the caption is checked as a
        // new opening writes it.
        close("SummaGiftPanel");
        open("SummaGiftPanel");
        EXPECT_EQ(text(f + "RewardBtn/Text"), l == Language::Chinese ? "已领取" : "Rewarded");
        EXPECT_FALSE(at(f + "RewardBtn")->get<eng::Button>()->interactable);
        EXPECT_FALSE(shown(f + "RewardBtn/VideoIcon"));
    }
}

// Adds the sign-in calendar to the economy tests. Days on screen count from 1 while the stored
// records count from 0, so day 1 is CheckInRecord0 and a signed day is stored as 2.
class Calendar : public Economy {
  protected:
    std::string day(int n) { return form("SignPanel") + "Day" + std::to_string(n) + "/"; }
    // Which of its markers day n shows: "future", "today", "signed" or "missed" (none).
    std::string look(int n) {
        // Signed is asked first, so it wins if another marker is shown too. A missed day has no
        // marker of its own and is what remains when none of the three is shown.
        if (shown(day(n) + "Signed")) return "signed";
        if (shown(day(n) + "Today")) return "today";
        if (shown(day(n) + "Future")) return "future";
        return "missed";
    }
    // A new opening makes the panel work out its days from the current clock. Messages are cleared
    // in between, so toasts from before the reopening do not count.
    void reopen() {
        close("SignPanel");
        sent.clear();
        open("SignPanel");
    }
};

TEST_F(Calendar, TheFirstSignInPaysTwoThousandAndASecondPressThatDaySaysSignedIn) {
    // With no first day stored, the day of the first sign-in becomes day 1 and is saved as
    // checkDay.
    setDay("2026-03-04");
    open("SignPanel");
    EXPECT_EQ(look(1), "today");
    EXPECT_EQ(look(2), "future");
    tap(day(1) + "Today");
    EXPECT_EQ(coins(), 2000);
    EXPECT_EQ(world->prefs().getString("checkDay"), "2026-03-04");
    EXPECT_EQ(stored("checkDayCount"), 1);
    EXPECT_EQ(stored("CheckInRecord0"), 2);
    EXPECT_EQ(look(1), "signed");
    EXPECT_TRUE(toasted("Congratulations on signing get 2000 coin rewards!"));
    EXPECT_EQ(world->prefs().pendingCount(), 0u);
    // Calls the handler directly, as a second press of the same day would. It must toast and pay
    // nothing.
    ui().GetPanel<SignPanel>()->Sign(1);
    frame();
    EXPECT_TRUE(toasted("Signed in!"));
    EXPECT_EQ(coins(), 2000);
}

TEST_F(Calendar, DayThreeAfterSkippingPaysItsOwnAndTheMissedDaysAreMadeUpByVideo) {
    setDay("2026-03-04");
    open("SignPanel");
    tap(day(1) + "Today");
    // Three days after the first day is day index 3, so day 4 is today and days 2 and 3 have been
    // missed.
    setDay("2026-03-07");
    reopen();
    EXPECT_EQ(look(2), "missed");
    EXPECT_EQ(look(3), "missed");
    EXPECT_EQ(look(4), "today");
    tap(day(4) + "Today");
    // Days pay by their place in the week, not by how often the player signed: day 1 gives 2000
    // and day 4 gives 7000.
    EXPECT_EQ(coins(), 2000 + 7000);
    // Empties the log, so the check for a missing toast looks only at the second press.
    sent.clear();
    ui().GetPanel<SignPanel>()->Sign(4);  // today's button again: nothing, not even a toast
    frame();
    EXPECT_EQ(coins(), 9000);
    EXPECT_FALSE(sentAny("ADShowAlert", "Signed in!"));
    reopen();
    EXPECT_EQ(look(2), "missed") << "the make-up buttons survive a reopening";
    EXPECT_EQ(look(3), "missed");

    tap(day(3) + "BuSignBtn");
    answerVideo("sign", false);
    EXPECT_EQ(coins(), 9000);
    EXPECT_TRUE(toasted("Only by watching the complete video can the endorsement be successful!"));
    tap(day(3) + "BuSignBtn");
    answerVideo("sign", true);
    EXPECT_EQ(coins(), 15000) << "day index 2 pays 6000";
    EXPECT_EQ(look(3), "signed");
    // The count of 2 stands for days 1 and 4. The made-up day changes its record and the coins,
    // but not this count.
    EXPECT_EQ(stored("checkDayCount"), 2) << "a make-up is not a regular sign-in";
    EXPECT_EQ(look(2), "missed");

    // A video that ends after the calendar was closed still pays its day.
    tap(day(2) + "BuSignBtn");
    // The calendar is closed while the video is still running, so the payment cannot depend on the
    // panel being open. Day 2 adds 4000 to the 15000.
    close("SignPanel");
    answerVideo("sign", true);
    EXPECT_EQ(coins(), 19000);
    EXPECT_EQ(stored("CheckInRecord1"), 2);
    EXPECT_EQ(world->prefs().pendingCount(), 0u);
}

TEST_F(Calendar, AfterTheWeekANewOneStartsAtTheNextSignIn) {
    setDay("2026-03-04");
    open("SignPanel");
    tap(day(1) + "Today");
    // The week covers day indexes 0 to 6, so index 8 lies past it: the unsigned days all read as
    // missed and the new-cycle button appears.
    setDay("2026-03-12");  // day index 8
    reopen();
    for (int n = 2; n <= 7; ++n)
        EXPECT_EQ(look(n), "missed") << n;
    EXPECT_TRUE(shown(form("SignPanel") + "NewCycleBtn"));
    tap(form("SignPanel") + "NewCycleBtn");
    // The new week begins with day 1's 2000 again, on top of the first 2000. Its first day moves
    // to today, while the sign-in count runs on from 1 to 2.
    EXPECT_EQ(coins(), 4000);
    EXPECT_EQ(world->prefs().getString("checkDay"), "2026-03-12");
    EXPECT_EQ(stored("checkDayCount"), 2);
    EXPECT_EQ(look(1), "signed");
    EXPECT_EQ(look(2), "future");
    EXPECT_FALSE(shown(form("SignPanel") + "NewCycleBtn"));
}

TEST_F(Calendar, AClockSetBackRestartsTheWeekTodaySoTomorrowCanBeSigned) {
    setDay("2026-03-04");
    open("SignPanel");
    tap(day(1) + "Today");
    // Three days before the stored first day, which gives a negative difference. Reopening must
    // move checkDay back to this date; otherwise the next day would still lie before the first day
    // and day 2 could not be signed until the 5th.
    setDay("2026-03-01");
    reopen();
    EXPECT_EQ(world->prefs().getString("checkDay"), "2026-03-01");
    setDay("2026-03-02");
    reopen();
    EXPECT_EQ(look(2), "today");
    tap(day(2) + "Today");
    EXPECT_EQ(look(2), "signed");
}

TEST_F(Calendar, AHandEditedSignInCountAtItsEndStopsThere) {
    setDay("2026-03-04");
    open("SignPanel");
    tap(day(1) + "Today");
    // One more would overflow the int. The sign-in must still go through, with the count held at
    // its maximum.
    world->prefs().setInt("checkDayCount", INT32_MAX);
    setDay("2026-03-05");
    reopen();
    tap(day(2) + "Today");
    EXPECT_EQ(look(2), "signed");
    EXPECT_EQ(stored("checkDayCount"), INT32_MAX);
}

TEST_F(Calendar, ARewardDayPastTheWeeksRecordsIsRefused) {
    open("SignPanel");
    SignPanel* panel = ui().GetPanel<SignPanel>();
    // Reads the value through the field's type information, the way a template is loaded, so the
    // range check is tested without writing a template file.
    const eng::FieldInfo* f = panel->typeInfo()->findField("rewardDay");
    ASSERT_NE(f, nullptr);
    // The values lie on both sides of the allowed range, with 8 just past the seventh day and 0
    // just below the first.
    for (int bad : {100, 8, 0, -1}) {
        eng::LoadContext ctx;
        ctx.file = "UI/SignPanel.json";
        EXPECT_THROW(f->read(*panel, eng::Json(bad), ctx), eng::ContentError) << bad;
    }
    // A refused value must not be stored: the field keeps the 7 it was built with.
    EXPECT_EQ(panel->rewardDay, 7);
}

TEST_F(Calendar, AClockSetBackShowsFutureDaysAndAnUnreadableFirstDayCountsAsToday) {
    setDay("2026-03-04");
    open("SignPanel");
    tap(day(1) + "Today");
    setDay("2026-03-01");
    reopen();
    EXPECT_EQ(look(1), "signed");
    // Day 1 keeps its signed record when the first day moves, and the remaining days lie ahead
    // again.
    for (int n = 2; n <= 7; ++n)
        EXPECT_EQ(look(n), "future") << n;
    ui().GetPanel<SignPanel>()->Sign(1);
    frame();
    EXPECT_TRUE(toasted("Signed in!"));
    EXPECT_EQ(coins(), 2000);

    // Among these are a word, a month and day that do not exist, and a real date with a time after
    // it. The last shows that the whole text must be a date, not just its beginning.
    for (const char* bad : {"garbage", "", "2026-13-45", "2026-03-04 10:00:00"}) {
        world->prefs().setString("checkDay", bad);
        setDay("2026-03-20");
        // Taking the log empties it, so the search below sees only lines written by this
        // reopening.
        eng::Log::take();
        reopen();
        bool logged = false;
        for (auto& l : eng::Log::take())
            logged |= l.find("cannot be read") != std::string::npos;
        EXPECT_TRUE(logged) << bad;
        EXPECT_EQ(ui().GetPanel<SignPanel>()->diffDay, 0) << bad;
        EXPECT_EQ(world->prefs().getString("checkDay"), "2026-03-20") << "so the calendar moves on tomorrow";
    }
    // The rewritten first day is the 20th, so the 21st is day index 1 and the calendar has moved
    // on to day 2.
    setDay("2026-03-21");
    reopen();
    EXPECT_EQ(ui().GetPanel<SignPanel>()->diffDay, 1);
    EXPECT_EQ(look(2), "today");
}

}  // namespace

namespace {

// The shops' templates are written from the catalogues; a catalogue edited without
// writing the templates again would sell at the old prices.
TEST(Catalogues, TheShopTemplatesSellWhatTheCataloguesSay) {
    // A plain world is enough here: the templates are built straight from the resources, with no
    // scene booted and no panel shown.
    eng::World world;
    // Returns the list by value, because the parsed file goes away when the lambda ends.
    auto items = [&](const char* name) -> eng::Json {
        eng::Json file =
            eng::readContentFile(world.contentDir() / "Shops" / (std::string(name) + ".json"), name);
        return file["items"];
    };
    auto ammo = world.resources().build("UI/ShopPanel");
    const auto& rows = ammo->get<ShopPanel>()->skinItems;
    // The sizes must match before the loop, which uses one index for both lists. The ASSERT ends
    // the test here if they differ.
    ASSERT_EQ(rows.size(), items("Ammo").size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row's place in the list is also its id, so reordering the catalogue without the ids
        // would break this.
        EXPECT_EQ(rows[i]->id, static_cast<int>(i)) << "rows are listed in id order";
        EXPECT_EQ(rows[i]->price, items("Ammo")[i]["price"].get<int>()) << i;
    }
    auto skins = world.resources().build("UI/SkinShopPanel");
    const auto& cards = skins->get<SkinShopPanel>()->skinItems;
    ASSERT_EQ(cards.size(), items("Skins").size());
    for (size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->price, items("Skins")[i]["price"].get<int>()) << i;
    auto guns = world.resources().build("UI/GunShopPanel");
    const auto& g = guns->get<GunShopPanel>()->gunsItems;
    ASSERT_EQ(g.size(), items("Guns").size());
    // Kept in a variable because `c` below refers into it. A reference into the temporary returned
    // by items() would dangle after its own statement.
    const eng::Json gunList = items("Guns");
    for (size_t i = 0; i < g.size(); ++i) {
        const eng::Json& c = gunList[i];
        EXPECT_EQ(g[i]->name, c["name"].get<std::string>());
        EXPECT_EQ(g[i]->nameCh, c["nameCh"].get<std::string>());
        EXPECT_EQ(g[i]->price, c["price"].get<int>());
        // Compared as floats with a small tolerance in the last places, since both sides come from
        // decimal text.
        EXPECT_FLOAT_EQ(g[i]->Damage, c["Damage"].get<float>());
        EXPECT_FLOAT_EQ(g[i]->Bullets, c["Bullets"].get<float>());
    }
    auto video = world.resources().build("UI/UnlockSkinShopPanel");
    // Only the number of skins is compared, as these are paid for with a video and not with coins.
    EXPECT_EQ(video->get<UnlockSkinShopPanel>()->skinItems.size(), items("VideoSkins").size());
}

}  // namespace
