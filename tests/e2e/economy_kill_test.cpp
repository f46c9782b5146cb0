// Purchases and sign-ins of the real program killed with SIGKILL at random moments:
// after every restart the coins and what they paid for agree.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Starts the game on a data folder that outlives it, sends it console commands, kills it, and
// reads the stored prefs back in a new process on the same folder. In the purchase and sign-in
// tests the checks at the top of a round judge the kill that ended the round before; the gift test
// wipes the folder each round and checks with a second process. The last change may be done or
// undone, but not half done, and a change already answered "ok" must stay.
constexpr const char* kShop = "UICanvas/ShopPanel/Form/Window/";
constexpr const char* kSign = "UICanvas/SignPanel/Form/Window/";

class Kills : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("kill-data");
    // Must stand above `rnd`, because members are initialised in declaration order and the
    // generator reads it. The tests put it in their trace, so a failure shows which seed chose the
    // clicks and sleeps.
    const unsigned seed = std::random_device{}();
    std::mt19937 rnd{seed};
    ~Kills() override { std::filesystem::remove_all(data); }

    // The start time is the same for each process, so days gained with `clock advance` have to be
    // added again after a restart.
    test::ConsoleProcess start() {
        return test::ConsoleProcess({"--data", data.string(), "--now", "2026-03-04 10:00:00"});
    }
    // A key that was never stored is answered without a "value" and reads as 0. A refused question
    // fails the test and gives -1, but the caller goes on.
    static int stored(test::ConsoleProcess& c, const std::string& key) {
        std::string a = c.ask("pref get " + key);
        if (a.rfind("ok ", 0) != 0) {
            ADD_FAILURE() << key << ": " << a;
            return -1;
        }
        json v = json::parse(a.substr(3));
        return v.value("value", 0);
    }
    static void toMenu(test::ConsoleProcess& c) {
        ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
        c.ask("frames 2");
    }
    // Kills at one of three moments around the last command sent: before its answer,
    // right after it, or a little later while frames run.
    void killAround(test::ConsoleProcess& c, const std::string& command) {
        switch (rnd() % 3) {
            case 0:
                c.send(command);
                // A wait of 0 to 2999 microseconds lets the kill fall before, during or after the
                // handling of the command.
                std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 3000));
                break;
            case 1:
                EXPECT_EQ(c.ask(command), "ok") << command;
                break;
            default:
                EXPECT_EQ(c.ask(command), "ok") << command;
                c.send("frames 5");
                std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 2000));
        }
        c.killNow();
    }
};

TEST_F(Kills, APurchaseIsWholeOrAbsentAfterEveryKill) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kBudget = 1000000;
    int price = 0;
    {
        auto c = start();
        toMenu(c);
        // A round clicks at most three times, so 60 rounds buy at most 180 packs; the budget
        // covers them while the price is 5555 or less.
        c.ask("pref set Real_Cash int " + std::to_string(kBudget));
        c.ask("pref flush");
        c.ask("click \"UICanvas/MainPanel/Form/ShopBtn\"");
        c.ask("frames 30");
        json p = json::parse(c.ask("get " + std::string(kShop) + "Row0 SkinItem.price").substr(3));
        price = p.get<int>();
        ASSERT_GT(price, 0);
        c.ask("quit");
        c.finish();
    }
    int bought = 0;
    for (int kill = 0; kill < 60; ++kill) {
        auto c = start();
        toMenu(c);
        const int coins = stored(c, "Real_Cash");
        // What lies above the starting 50 rounds was bought, 50 at a time. At a price of 100,
        // three purchases leave 999700 coins and 200 rounds, and 150 / 50 * 100 brings the sum
        // back to 1000000.
        const int rounds = stored(c, "RiffleAmmo") - 50;
        ASSERT_EQ(rounds % 50, 0) << "after kill " << kill;
        ASSERT_EQ(coins + rounds / 50 * price, kBudget) << "coins and rounds disagree after kill " << kill;
        // At least, not exactly: the last click of the round before was not counted and may or may
        // not have landed.
        ASSERT_GE(rounds / 50, bought) << "a purchase acknowledged before the kill was lost";
        bought = rounds / 50;
        c.ask("click \"UICanvas/MainPanel/Form/ShopBtn\"");
        c.ask("frames 30");
        const int before = static_cast<int>(rnd() % 3);
        for (int i = 0; i < before; ++i)
            if (c.ask("click \"" + std::string(kShop) + "Row0/BuyBtn\"") == "ok") ++bought;
        killAround(c, "click \"" + std::string(kShop) + "Row0/BuyBtn\"");
    }
    EXPECT_GT(bought, 60) << "the kills came before any purchase";
}

TEST_F(Kills, ASignInPaysItsDayExactlyOnceAfterEveryKill) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int rewards[] = {2000, 4000, 6000, 7000, 9000, 10000, 30000};
    int signedDays = 0;
    for (int kill = 0; kill < 30; ++kill) {
        auto c = start();
        toMenu(c);
        const int count = stored(c, "checkDayCount");
        int paid = 0;
        for (int i = 0; i < 7; ++i) {
            const int record = stored(c, "CheckInRecord" + std::to_string(i));
            // Signed days are marked without gaps. With a count of 3, days 0 to 2 hold 2 and the
            // rest 0, and the coins must be 2000 + 4000 + 6000 = 12000.
            ASSERT_EQ(record, i < count ? 2 : 0) << "day " << i << " after kill " << kill;
            if (i < count) paid += rewards[i];
        }
        ASSERT_EQ(stored(c, "Real_Cash"), paid) << "coins and calendar disagree after kill " << kill;
        ASSERT_GE(count, signedDays) << "an acknowledged sign-in was lost";
        signedDays = count;
        if (count == 7) {  // the week is done: a fresh install for the next one
            // The process goes first, so that it can't write into the folder while it is being
            // removed.
            c.killNow();
            std::filesystem::remove_all(data);
            signedDays = 0;
            continue;
        }
        // Day `count` of the calendar, whose first day is the start time's.
        c.ask("clock advance " + std::to_string(count * 86400));
        c.ask("click \"UICanvas/MainPanel/Form/SignBtn\"");
        c.ask("frames 30");
        killAround(c, "click \"" + std::string(kSign) + "Day" + std::to_string(count + 1) + "/Today\"");
    }
}

TEST_F(Kills, TheBigGiftsRoundsAndItsTakenMarkLandTogether) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int kill = 0; kill < 12; ++kill) {
        std::filesystem::remove_all(data);
        {
            auto c = start();
            toMenu(c);
            c.ask("click \"UICanvas/MainPanel/Form/BiggiftBtn\"");
            c.ask("frames 30");
            c.ask("click \"UICanvas/SummaGiftPanel/Form/Window/RewardBtn\"");
            c.ask("frames 1");
            killAround(c, "host send callMsg 1");
        }
        auto c = start();
        toMenu(c);
        const int taken = stored(c, "SummaGift");
        // Two outcomes pass: the mark with 200 extra rounds, or no mark and the 30 rounds from the
        // start. A mixture of them fails.
        EXPECT_EQ(stored(c, "MachineGunAmmo"), taken == 1 ? 230 : 30) << "after kill " << kill;
    }
}

}  // namespace
