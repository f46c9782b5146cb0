/*
 * Fixes how a BrawnManager shares its keys with an eng::PrefStore that other code also writes.
 * Calls without an argument read a value, and calls with one store it. Many tests therefore change
 * the store behind the wallet's back and read through the wallet, or the reverse, to show which
 * values are read afresh and which are served from a copy. The refill tests pass the current time
 * in, so elapsed time is plain arithmetic on a stored stamp and nothing waits.
 */
#include <gtest/gtest.h>

#include "core/wallet/BrawnManager.h"
#include "tests/platform/scene/core_fixture.h"

using namespace std::chrono_literals;

namespace {

// The store is declared before the wallet because the wallet takes its raw pointer: members are
// built in this order and destroyed in reverse. GoogleTest makes a new fixture for each test, so
// each one starts from an empty store.
struct Wallet : ::testing::Test {
    std::unique_ptr<eng::PrefStore> store = eng::PrefStore::inMemory();
    BrawnManager wallet{store.get()};
};

}  // namespace

TEST_F(Wallet, FreshInstallReadsAbsentValues) {
    EXPECT_EQ(wallet.Coins(), 0);
    EXPECT_EQ(wallet.Brawns(), 0);
    EXPECT_EQ(wallet.Levels(), 0);
    EXPECT_EQ(wallet.MusicValue(), 0.0f);
    EXPECT_EQ(wallet.SoundValue(), 0.0f);
    EXPECT_EQ(wallet.GetBrawnsTime(), "");
}

TEST_F(Wallet, CashAlwaysStartsFromTheStoredBalance) {
    wallet.Coins(1000);
    // The gameplay scene pays a win straight into the key.
    store->setInt("Real_Cash", store->getInt("Real_Cash") + 5000);
    // 1000 stored through the wallet plus 5000 paid into the key. A remembered balance would still
    // give 1000 here.
    EXPECT_EQ(wallet.Coins(), 6000);
    store->setInt("Real_Cash", 7000);
    // The subtraction starts from the 7000 just put in the key. Taken from the 6000 read before,
    // it would leave 3500 and wipe out the change.
    wallet.DelCoins(2500);
    EXPECT_EQ(store->getInt("Real_Cash"), 4500);
    wallet.AddCoins(-5000);  // no lower bound: the price test is the caller's
    EXPECT_EQ(wallet.Coins(), -500);
}

TEST_F(Wallet, CashStopsAtTheEndsOfItsRangeInsteadOfWrapping) {
    store->setInt("Real_Cash", INT32_MAX - 10);
    // Only 10 units of room are left, so adding 100 has to stop at INT32_MAX; a wrapped sum would
    // turn a fortune into a debt.
    wallet.AddCoins(100);
    EXPECT_EQ(wallet.Coins(), INT32_MAX);
    store->setInt("Real_Cash", INT32_MIN + 10);
    wallet.DelCoins(100);
    EXPECT_EQ(wallet.Coins(), INT32_MIN);
    // The balance is INT32_MIN at this point, and taking INT32_MIN away from it gives 0. Negating
    // the argument in 32 bits and then adding would overflow, because +2147483648 does not fit.
    wallet.DelCoins(INT32_MIN);
    EXPECT_EQ(wallet.Coins(), 0);
}

TEST_F(Wallet, EveryChangeIsWrittenAndFlushed) {
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool()> stored;
    };
    // The steps share one wallet and run in this order, so later expectations build on earlier
    // ones: 10 + 5 = 15 coins, 3 + 9 = 12 stamina. A new step must be placed with that in mind.
    std::vector<Step> steps = {
        {"Coins", [&] { wallet.Coins(10); }, [&] { return store->getInt("Real_Cash") == 10; }},
        {"AddCoins", [&] { wallet.AddCoins(5); }, [&] { return store->getInt("Real_Cash") == 15; }},
        {"Brawns", [&] { wallet.Brawns(3); }, [&] { return store->getInt("Brawns") == 3; }},
        {"AddBrawns", [&] { wallet.AddBrawns(9); }, [&] { return store->getInt("Brawns") == 12; }},
        {"GetBrawnsTime", [&] { wallet.GetBrawnsTime("x"); },
         [&] { return store->getString("BrawnsTime") == "x"; }},
        {"ChangeMusicValue", [&] { wallet.ChangeMusicValue(2); },
         [&] { return store->getFloat("GameMusicValue") == 2.0f; }},
        {"SoundValue", [&] { wallet.SoundValue(0.5f); },
         [&] { return store->getFloat("GameSoundValue") == 0.5f; }},
        {"NextLevel", [&] { wallet.NextLevel(); }, [&] { return store->getInt("TamselLevels") == 1; }},
    };
    for (auto& s : steps) {
        s.change();
        EXPECT_TRUE(s.stored()) << s.what;
        // Checked after each step and not once at the end, since a later flush would hide an
        // earlier change left pending.
        EXPECT_EQ(store->pendingCount(), 0u) << s.what << " left its change unflushed";
    }
}

TEST(WalletOnDisk, EveryChangeIsThereForTheNextProcess) {
    auto dir = test::freshDir("wallet");
    {
        // This store lives only in the inner block. The second one is opened after it is gone, so
        // the values below come from the folder and not from memory: 300 - 120 = 180.
        auto store = eng::PrefStore::open(dir);
        BrawnManager wallet(store.get());
        wallet.Coins(300);
        wallet.DelCoins(120);
        wallet.AddBrawns(4);
        wallet.GetBrawnsTime("2024-03-05 10:00:00");
    }
    auto store = eng::PrefStore::open(dir);
    EXPECT_EQ(store->getInt("Real_Cash"), 180);
    EXPECT_EQ(store->getInt("Brawns"), 4);
    EXPECT_EQ(store->getString("BrawnsTime"), "2024-03-05 10:00:00");
    std::filesystem::remove_all(dir);
}

TEST_F(Wallet, StaminaAndLevelsComeFromTheirCopiesOnceRead) {
    store->setInt("Brawns", 4);
    store->setInt("TamselLevels", 3);
    // These first reads take the copies. The 8 and 5 written to the store afterwards go unseen,
    // unlike a change to the cash key.
    EXPECT_EQ(wallet.Brawns(), 4);
    EXPECT_EQ(wallet.Levels(), 3);
    store->setInt("Brawns", 8);
    store->setInt("TamselLevels", 5);
    EXPECT_EQ(wallet.Brawns(), 4);
    EXPECT_EQ(wallet.Levels(), 3);
    // A level copy of 1 means "read again".
    wallet.Levels(1);
    // Follows the Levels(1) call, so this direct write is seen, while the 5 above was not.
    store->setInt("TamselLevels", 6);
    EXPECT_EQ(wallet.Levels(), 6);
}

TEST_F(Wallet, VolumesAreReadAtEveryCall) {
    wallet.MusicValue(1.0f);
    // Written past the wallet after it stored 1.0, so only a fresh read can give 0.25.
    store->setFloat("GameMusicValue", 0.25f);
    EXPECT_EQ(wallet.MusicValue(), 0.25f);
}

TEST_F(Wallet, TimedRefillStopsAtTheCapAndNeverLowersARewardAboveIt) {
    wallet.Brawns(8);
    // 8 + 3 would be 11; the timed refill stops at 10. With 12 already there, the later call must
    // neither add to it (14) nor cut it down to the cap (10).
    wallet.AddBrawnByTime(3);
    EXPECT_EQ(wallet.Brawns(), 10);
    wallet.Brawns(12);
    wallet.AddBrawnByTime(2);
    EXPECT_EQ(wallet.Brawns(), 12);
}

TEST_F(Wallet, RefillTable) {
    const eng::WallClock::time_point start = eng::WallClock::parse("2024-03-05 10:00:00").value();
    struct Case {
        int brawns;
        std::chrono::milliseconds elapsed;
        int expectBrawns;
        bool clockRestarts;
    };
    // One point is due for each 300 s, and the first only once more than 300 s have passed. For
    // 610 s that makes two, so 7 becomes 9; for 650 s also two, but 9 + 2 is cut to 10.
    // clockRestarts is both the expected return value and whether the stamp moves to now, which
    // happens even when no point could be added.
    const Case cases[] = {
        {9, 650s, 10, true},     // two steps due would pass 10: up to the cap
        {0, 12h, 10, true},      // a long absence fills the meter
        {7, 610s, 9, true},      // two steps
        {10, 301s, 10, true},    // full: the clock restarts anyway
        {5, 300s, 5, false},     // exactly one period is not yet more than it
        {5, 300500ms, 6, true},  // fractional seconds count towards "more than"
        {12, 3000s, 12, true},   // a reward above the cap is never lowered
        {0, 0s, 0, false},
    };
    for (const Case& c : cases) {
        // Each row gets its own store and manager, as a stamina copy or stamp from the row before
        // would spoil the next.
        auto s = eng::PrefStore::inMemory();
        BrawnManager w(s.get());
        w.Brawns(c.brawns);
        w.GetBrawnsTime(eng::WallClock::format(start));
        eng::WallClock::time_point now = start + c.elapsed;
        bool stepped = w.RefillBrawnsByTime(now);
        SCOPED_TRACE(::testing::Message() << c.brawns << " points, " << c.elapsed.count() << " ms");
        EXPECT_EQ(s->getInt("Brawns"), c.expectBrawns);
        EXPECT_EQ(stepped, c.clockRestarts);
        // The new stamp is now itself, not the start plus whole periods: after 610 s the odd 10 s
        // are not carried over to the next point.
        EXPECT_EQ(s->getString("BrawnsTime"), eng::WallClock::format(c.clockRestarts ? now : start));
    }
}

TEST_F(Wallet, AStampInTheFutureCountsAsNowSoRefillsGoOn) {
    const eng::WallClock::time_point now = eng::WallClock::parse("2024-03-05 10:00:00").value();
    wallet.Brawns(3);
    wallet.GetBrawnsTime(eng::WallClock::format(now + 1h));
    // The first call only moves the stamp back from an hour ahead to now and gives nothing. From
    // there 301 s are one period and a bit, so the second call adds a single point.
    EXPECT_FALSE(wallet.RefillBrawnsByTime(now));
    EXPECT_EQ(store->getString("BrawnsTime"), eng::WallClock::format(now));
    EXPECT_TRUE(wallet.RefillBrawnsByTime(now + 301s));
    EXPECT_EQ(wallet.Brawns(), 4);
}

TEST_F(Wallet, RefillRemembersTheTimeSinceTheLastStep) {
    // One minute before midnight, so the 120 s run into the next day. They must come out as 120
    // and not be upset by the change of date.
    const eng::WallClock::time_point start = eng::WallClock::parse("2024-03-05 23:59:00").value();
    wallet.GetBrawnsTime(eng::WallClock::format(start));
    wallet.RefillBrawnsByTime(start + 120s);
    EXPECT_DOUBLE_EQ(wallet.nextGetBrawnsTime.count(), 120.0);
}

TEST_F(Wallet, HandEditedStaminaAtTheEndOfItsRangeStopsThere) {
    wallet.Brawns(INT32_MAX - 3);
    // AddBrawns knows no cap of 10, only the ends of the integer range: INT32_MAX - 3 + 10 stops
    // at INT32_MAX.
    wallet.AddBrawns(10);
    EXPECT_EQ(store->getInt("Brawns"), INT32_MAX);
    wallet.AddBrawnByTime(1);  // far above the cap: nothing is added
    EXPECT_EQ(wallet.Brawns(), INT32_MAX);
    wallet.Brawns(INT32_MIN + 1);
    wallet.AddBrawns(-10);
    EXPECT_EQ(wallet.Brawns(), INT32_MIN);
}

// A clock set back must not hold the refills until it catches up with the stamp.
TEST_F(Wallet, AStampInTheFutureStartsTheClockNow) {
    wallet.Brawns(3);
    const eng::WallClock::time_point now = eng::WallClock::parse("2024-03-05 10:00:00").value();
    // Two days ahead: left in place, the stamp would hold back every point for 48 hours.
    wallet.GetBrawnsTime(eng::WallClock::format(now + 48h));
    EXPECT_FALSE(wallet.RefillBrawnsByTime(now));
    EXPECT_EQ(store->getString("BrawnsTime"), eng::WallClock::format(now));
    EXPECT_TRUE(wallet.RefillBrawnsByTime(now + 301s));
    EXPECT_EQ(wallet.Brawns(), 4);
}

TEST_F(Wallet, AnUnreadableStampStartsTheClockInsteadOfFailing) {
    wallet.Brawns(3);
    store->setString("BrawnsTime", "not a time");
    const eng::WallClock::time_point now = eng::WallClock::parse("2024-03-05 10:00:00").value();
    EXPECT_FALSE(wallet.RefillBrawnsByTime(now));
    EXPECT_EQ(wallet.Brawns(), 3);
    // The bad text is replaced by a readable stamp in the same call. Without that, later calls
    // would find it again and no point would ever come due.
    EXPECT_EQ(store->getString("BrawnsTime"), eng::WallClock::format(now));
    EXPECT_TRUE(wallet.RefillBrawnsByTime(now + 301s));
    EXPECT_EQ(wallet.Brawns(), 4);
}
