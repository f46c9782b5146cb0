// Purchases and rewards of the real program killed with SIGKILL at random moments:
// after every restart the coins and what they paid for agree.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "tests/e2e/console_process.h"
#include "tests/e2e/purchase_table.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Drives purchases, sign-ins and rewards in the real program over its console, kills it with
// SIGKILL and starts it again on the same data folder. A killed process cannot flush anything
// more, so the next start reads what was already stored. Kills checks sums that have to balance
// after each restart, such as coins plus the price of the rounds bought. KillTable takes one
// snapshot without the purchase and one with it, and a killed run has to match one of the two.
constexpr const char* kShop = "UICanvas/ShopPanel/Form/Window/";
constexpr const char* kSign = "UICanvas/SignPanel/Form/Window/";

class Kills : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("kill-data");
    // Declared before rnd, which is built from it, as members are initialised in declaration
    // order. The traced number repeats the same draws, though not the same timing.
    const unsigned seed = std::random_device{}();
    std::mt19937 rnd{seed};
    ~Kills() override { std::filesystem::remove_all(data); }

    // Each start begins at the same fixed time. The process object is built directly in the
    // caller's variable; a copy would hold the same pid and end the child when destroyed.
    test::ConsoleProcess start() {
        return test::ConsoleProcess({"--data", data.string(), "--now", "2026-03-04 10:00:00"});
    }
    // Returns the number under "value", or 0 when the answer has no such member. A refused command
    // is recorded as a failure and gives -1, since ASSERT cannot be used in a function that
    // returns a value.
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
                // Sleeps 0 to 2999 microseconds, so the kill may land before, during or after the
                // command, and the test cannot know which.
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
    // A pass buys at most three times, so 60 passes make at most 180 purchases, which the budget
    // covers up to a price of 5555.
    constexpr int kBudget = 1000000;
    int price = 0;
    {
        auto c = start();
        toMenu(c);
        c.ask("pref set Real_Cash int " + std::to_string(kBudget));
        c.ask("pref flush");
        c.ask("click \"UICanvas/MainPanel/Form/ShopBtn\"");
        c.ask("frames 30");
        json p = json::parse(c.ask("get " + std::string(kShop) + "Row0 SkinItem.price").substr(3));
        price = p.get<int>();
        // With a price of 0 the sum below would balance whatever the rounds were.
        ASSERT_GT(price, 0);
        c.ask("quit");
        c.finish();
    }
    int bought = 0;
    for (int kill = 0; kill < 60; ++kill) {
        auto c = start();
        toMenu(c);
        const int coins = stored(c, "Real_Cash");
        const int rounds = stored(c, "RiffleAmmo") - 50;
        ASSERT_EQ(rounds % 50, 0) << "after kill " << kill;
        // At a price of 500, three purchases leave 998500 coins and 200 rounds: (200 - 50) / 50 =
        // 3, and 998500 + 3 * 500 = 1000000.
        ASSERT_EQ(coins + rounds / 50 * price, kBudget) << "coins and rounds disagree after kill " << kill;
        ASSERT_GE(rounds / 50, bought) << "a purchase acknowledged before the kill was lost";
        bought = rounds / 50;
        c.ask("click \"UICanvas/MainPanel/Form/ShopBtn\"");
        c.ask("frames 30");
        const int before = static_cast<int>(rnd() % 3);
        for (int i = 0; i < before; ++i)
            if (c.ask("click \"" + std::string(kShop) + "Row0/BuyBtn\"") == "ok") ++bought;
        killAround(c, "click \"" + std::string(kShop) + "Row0/BuyBtn\"");
    }
    // On average one purchase a pass comes before the kill, and two of killAround's three cases
    // wait for their answer, so about a hundred are expected.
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
            ASSERT_EQ(record, i < count ? 2 : 0) << "day " << i << " after kill " << kill;
            if (i < count) paid += rewards[i];
        }
        // With three days signed the coins have to be 2000 + 4000 + 6000 = 12000, so a day paid
        // twice or marked without its coins shows here.
        ASSERT_EQ(stored(c, "Real_Cash"), paid) << "coins and calendar disagree after kill " << kill;
        ASSERT_GE(count, signedDays) << "an acknowledged sign-in was lost";
        signedDays = count;
        if (count == 7) {  // the week is done: a fresh install for the next one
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
        // The gift adds 200 rounds to the 30 of a new store; 230 without the mark, or 30 with it,
        // would be half a gift.
        EXPECT_EQ(stored(c, "MachineGunAmmo"), taken == 1 ? 230 : 30) << "after kill " << kill;
    }
}

}  // namespace

namespace {

// Every row of the purchase table, in the real program: killed right after the answer
// that acknowledges it (the whole of it must be there) and at random moments while it
// runs, between its writes if it had several (the whole of it or none).
class KillTable : public ::testing::TestWithParam<test::PurchaseRow> {
  protected:
    using State = std::map<std::string, std::string>;
    std::filesystem::path data = test::freshDir("kill-table");
    const unsigned seed = std::random_device{}();
    std::mt19937 rnd{seed};
    ~KillTable() override { std::filesystem::remove_all(data); }

    test::ConsoleProcess fresh() {
        std::filesystem::remove_all(data);
        return test::ConsoleProcess({"--data", data.string(), "--now", "2026-03-04 10:00:00"});
    }
    static void play(test::ConsoleProcess& c, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            // A leading '?' marks a line whose answer is not checked; it is cut off before
            // sending, so "?click X" goes out as "click X".
            const bool mayFail = line[0] == '?';
            const std::string answer = c.ask(mayFail ? line.substr(1) : line);
            if (!mayFail) {
                ASSERT_EQ(answer.rfind("ok", 0), 0u) << line << ": " << answer;
            }
        }
    }
    void upToThePurchase(test::ConsoleProcess& c) {
        play(c, GetParam().setup);
        // Without the flush a kill could lose the set-up too, and the snapshots would differ for a
        // reason other than the purchase.
        ASSERT_EQ(c.ask("pref flush"), "ok");
    }
    // What the next start holds, once the menu has settled what it settles.
    State afterRestart() {
        test::ConsoleProcess c({"--data", data.string(), "--now", "2026-03-04 10:00:00"});
        State s;
        EXPECT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
        c.ask("frames 5");
        for (const std::string& key : test::purchaseKeys())
            s[key] = c.ask("pref get \"" + key + "\"");
        return s;
    }
    // Gives a's answer first. b.at throws on a key that b lacks, so both states need the same
    // keys, as those from afterRestart have.
    static std::string diff(const State& a, const State& b) {
        std::string out;
        for (auto& [key, v] : a)
            if (b.at(key) != v) out += "\n  " + key + ": " + v + " / " + b.at(key);
        return out;
    }
};

TEST_P(KillTable, WholeOrAbsentAfterEveryKill) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const test::PurchaseRow& row = GetParam();
    {
        auto c = fresh();
        upToThePurchase(c);
        c.killNow();
    }
    const State before = afterRestart();
    {
        auto c = fresh();
        upToThePurchase(c);
        play(c, row.act);
        play(c, row.settle);
        c.killNow();
    }
    const State whole = afterRestart();
    // If both snapshots were equal, the comparisons below could not tell a lost purchase from a
    // whole one.
    ASSERT_NE(before, whole) << "the purchase changed nothing";

    {
        auto c = fresh();
        upToThePurchase(c);
        play(c, row.act);
        c.killNow();
    }
    // This run leaves out row.settle, so what the last act line's answer left behind, with the
    // next start's menu, has to make the purchase whole.
    const State acknowledged = afterRestart();
    EXPECT_EQ(acknowledged, whole) << "killed right after the answer:" << diff(whole, acknowledged);

    for (int kill = 0; kill < 4; ++kill) {
        {
            auto c = fresh();
            upToThePurchase(c);
            // Only the last line races the kill; the others are answered first. row.act needs at
            // least one line for end() - 1 and back().
            play(c, std::vector<std::string>(row.act.begin(), row.act.end() - 1));
            c.send(row.act.back());
            std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 4000));
            c.killNow();
        }
        const State s = afterRestart();
        EXPECT_TRUE(s == before || s == whole)
            << "kill " << kill << " left part of it; against the whole:" << diff(whole, s);
    }
}

// Keeps letters and digits only, as GoogleTest takes no spaces or punctuation in test names: "big
// gift, 2nd" becomes "BigGift2nd". Names must still differ after this.
std::string rowName(const ::testing::TestParamInfo<test::PurchaseRow>& info) {
    std::string out;
    bool upper = true;
    for (char ch : std::string(info.param.name)) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Purchases, KillTable, ::testing::ValuesIn(test::purchaseTable()), rowName);

}  // namespace
