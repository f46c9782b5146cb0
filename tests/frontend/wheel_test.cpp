// The lucky wheel as the player meets it: draws refilled by a video only at
// zero, the highlight's laps, the fixed tenth draw, payment and the popup,
// and presses and closing during a spin.
#include <cmath>

#include "core/wallet/keys.h"
#include "frontend/TurnPanel.h"
#include "frontend/TurnPanel_New.h"
#include "frontend/chance_odds.h"
#include "tests/frontend/chance_fixture.h"

namespace {

// The trailing slash is needed, since where() joins the rest of the path straight onto it.
constexpr const char* kWheel = "UICanvas/TurnPanel_New/Form/Window/";

// Tests that need particular counts write DrawTimes and AllDrawTimes to the prefs after this
// set-up and before open(), so the panel comes up with them already stored.
class Wheel : public test::ChanceWorld {
  protected:
    Wheel() {
        boot("MainMenu");
        run(0.5);
        fresh();
    }
    // Goes through the menu's own button and gives the panel half a second before looking it up.
    // The cast yields null if the panel is absent or of another type, so tests that use the
    // pointer depend on the tap having worked.
    TurnPanel_New* open() {
        tap("UICanvas/MainPanel/Form/TurnBtn");
        run(0.5);
        return dynamic_cast<TurnPanel_New*>(ui().find("TurnPanel_New"));
    }
    std::string where(const std::string& rest) { return std::string(kWheel) + rest; }
    void press() { tap(where("Ring/DrawBtn")); }
    eng::Vec3 framePos() { return at(where("Ring/Frame"))->transform().localPosition(); }
    eng::Vec3 boxPos(int i) { return at(where("Ring/Box" + std::to_string(i)))->transform().localPosition(); }
};

TEST_F(Wheel, AFreshInstallAsksForAVideoFirstAndThenHasFiveDraws) {
    open();
    EXPECT_EQ(text(where("Times")), "Times: 0");
    EXPECT_EQ(text(where("Ring/DrawBtn/Text")), "Reward Times");
    press();
    EXPECT_TRUE(sentAny("TestADShowVideo", "Draws"));
    EXPECT_EQ(stored("AllDrawTimes"), 0) << "asking for a video is not a draw";

    // A failed video leaves the count at zero, so the press after it asks for a video again
    // instead of drawing.
    answerVideo(false);
    EXPECT_TRUE(sentAny("ADShowAlert", "Lottery failed!"));
    EXPECT_EQ(stored("DrawTimes"), 0);

    press();
    answerVideo(true);
    EXPECT_EQ(stored("DrawTimes"), 5);
    EXPECT_EQ(text(where("Times")), "Times: 5");
    EXPECT_EQ(text(where("Ring/DrawBtn/Text")), "Draw");
    EXPECT_TRUE(sentAny("ADShowAlert", "Obtain five lottery draws!"));
}

TEST_F(Wheel, TheVideoIsOfferedOnlyAtZeroAndSetsExactlyFive) {
    world->prefs().setInt("DrawTimes", 3);
    open();
    press();
    EXPECT_EQ(countSent("TestADShowVideo"), 0) << "three draws left: the press draws";
    EXPECT_EQ(stored("DrawTimes"), 2);
    EXPECT_EQ(stored("AllDrawTimes"), 1);
    EXPECT_EQ(text(where("Times")), "Times: 2");

    // Spend the rest; the press at zero asks, and the answer sets five, not adds.
    for (int left = 2; left > 0; --left) {
        // Each pass waits out the spin already running, claims its prize and presses again, taking
        // the count from 2 to 1 to 0. The last press leaves a spin running, hence the extra wait
        // and claim after the loop.
        run(7);
        claimPrize();
        press();
    }
    run(7);
    claimPrize();
    EXPECT_EQ(stored("DrawTimes"), 0);
    EXPECT_EQ(text(where("Ring/DrawBtn/Text")), "Reward Times");
    press();
    answerVideo(true);
    EXPECT_EQ(stored("DrawTimes"), 5);
}

TEST_F(Wheel, TheTenthDrawSinceInstallationStopsOnBoxSixAndPaysTenThousand) {
    world->prefs().setInt("DrawTimes", 1);
    // Nine draws already counted and one left, so this single press is the tenth and its box is
    // known beforehand.
    world->prefs().setInt("AllDrawTimes", 9);
    TurnPanel_New* w = open();
    press();
    EXPECT_TRUE(w->isRotate);
    // The first spin runs 8 steps to the end of the ring, two laps, then 7 more: 31 steps of 0.2 s.
    run(6.0);
    EXPECT_TRUE(w->isRotate) << "still running short of 6.2 s";
    EXPECT_EQ(wallet().Coins(), 0) << "nothing paid before the frame stops";
    run(0.4);
    EXPECT_FALSE(w->isRotate);
    EXPECT_EQ(framePos(), boxPos(6));
    EXPECT_EQ(w->index, 6) << "the next spin's first lap starts here";
    EXPECT_EQ(wallet().Coins(), 10000);
    EXPECT_EQ(state("TipsPanel"), "shown");
    EXPECT_EQ(text("UICanvas/TipsPanel/Form/Window/Count"), "10000");
    EXPECT_EQ(stored("AllDrawTimes"), 10);
}

TEST_F(Wheel, ThePressKeepsItsBoxSoASpinThatNeverEndedIsPaidOnceAtTheNextMenu) {
    world->prefs().setInt("DrawTimes", 1);
    world->prefs().setInt("AllDrawTimes", 9);
    open();
    press();
    run(1.0);
    // The key holds the box number plus one: box 6 is kept as 7.
    EXPECT_EQ(stored(game::keys::WheelUnpaid), chance::kWheelFixedBox + 1) << "the tenth draw's box, kept";
    // The game is gone mid-spin; the menu of the next start finds the box unpaid.
    ui().HidePanel("TurnPanel_New");
    ui().HidePanel("MainPanel");
    // Only 1.7 s of the 6.2 s spin have passed by now, so the coins that appear later can only
    // come from the menu's start. The panel must be fully absent first, or its own spin might
    // still pay.
    run(0.7);
    ASSERT_EQ(state("TurnPanel_New"), "absent");
    EXPECT_EQ(wallet().Coins(), 0) << "the spin's own payment went with it";
    world->scenes().switchNow("MainMenu");
    run(0.5);
    EXPECT_EQ(wallet().Coins(), 10000);
    EXPECT_FALSE(world->prefs().has(game::keys::WheelUnpaid));
    EXPECT_EQ(text("UICanvas/TipsPanel/Form/Window/Count"), "10000");
    // With the key gone there is nothing to pay, so the call returns false and the balance stays
    // as it was.
    EXPECT_FALSE(TurnPanel_New::PayUnfinishedDraw()) << "paid once";
    EXPECT_EQ(wallet().Coins(), 10000);
}

TEST_F(Wheel, TheRunningSumRuleMapsEveryValueToItsBox) {
    // The sums below come from weights 19, 19, 11, 11, 19, 19, 1 and 1. The comparison is strict:
    // 18 is under the first sum and gives box 0, while 19 is not and moves on to box 1. Over 1 to
    // 100, box 0 gets 1 to 18 and also 100, which makes up its 19 values.
    const int* w = chance::kWheelWeights;
    struct Case {
        int a, box;
    };
    // Running sums 19, 38, 49, 60, 79, 98, 99, 100; the first sum above a wins.
    for (Case c : {Case{1, 0}, Case{18, 0}, Case{19, 1}, Case{37, 1}, Case{38, 2}, Case{59, 3}, Case{60, 4},
                   Case{97, 5}, Case{98, 6}, Case{99, 7}, Case{100, 0}})
        EXPECT_EQ(chance::weightedBox({w, 8}, c.a), c.box) << "a = " << c.a;
    EXPECT_EQ(chance::weightedBox({w, 8}, 100), 0) << "100 passes no box and falls back to box 0";
}

TEST_F(Wheel, APressDuringASpinNeitherSpendsNorSpinsAndCloseWaitsForTheStop) {
    world->prefs().setInt("DrawTimes", 5);
    TurnPanel_New* w = open();
    press();
    run(1);
    ASSERT_TRUE(w->isRotate);
    press();
    EXPECT_EQ(stored("DrawTimes"), 4);
    EXPECT_EQ(stored("AllDrawTimes"), 1);
    EXPECT_FALSE(tryTap(where("CloseBtn"))) << "closing now would lose a counted draw";
    EXPECT_EQ(state("TurnPanel_New"), "shown");
    run(6);
    EXPECT_FALSE(w->isRotate);
    EXPECT_EQ(state("TipsPanel"), "shown");
    claimPrize();
    // This draw is not the fixed one, so the prize may be coins or stamina. Taking off the 10
    // brawns held at the start leaves just what was won.
    const int paid = wallet().Coins() + wallet().Brawns() - 10;
    EXPECT_GT(paid, 0) << "one prize";
    EXPECT_TRUE(tryTap(where("CloseBtn")));
    EXPECT_EQ(state("TurnPanel_New"), "closing");
}

TEST_F(Wheel, StaminaPrizesGoAboveTheCapAndEachBoxPaysItsTable) {
    TurnPanel_New* w = open();
    struct Case {
        int box, coins, brawns;
    };
    // Boxes are numbered 0 to 7, so 8 lies past the ring and must pay nothing.
    for (Case c : {Case{0, 2000, 0}, Case{1, 0, 2}, Case{2, 5000, 0}, Case{3, 0, 5}, Case{6, 10000, 0},
                   Case{7, 0, 10}, Case{8, 0, 0}}) {
        wallet().Coins(0);
        wallet().Brawns(10);
        // Called directly, without a spin, so the box is chosen by the test. Both balances are
        // reset before each call: box 7 must take 10 brawns to 20, in the wallet and in the store
        // alike.
        w->OnTurnFinished(c.box);
        EXPECT_EQ(wallet().Coins(), c.coins) << "box " << c.box;
        EXPECT_EQ(wallet().Brawns(), 10 + c.brawns) << "box " << c.box;
        EXPECT_EQ(stored("Brawns"), 10 + c.brawns);
    }
}

}  // namespace

namespace {

class OldWheel : public test::ChanceWorld {
  protected:
    OldWheel() {
        boot("MainMenu");
        run(0.5);
        fresh();
        ui().ShowPanel("TurnPanel");
        run(0.5);
    }
    std::string where(const std::string& rest) { return "UICanvas/TurnPanel/Form/Window/" + rest; }
};

TEST_F(OldWheel, ACoinSpinCostsFiveHundredAndPaysItsSector) {
    EXPECT_EQ(text(where("Price")), "X500");
    // One coin short of the price, to pin the exact limit; 500 further down is just enough and
    // leaves zero.
    wallet().Coins(499);
    tap(where("CoinDrawBtn"));
    EXPECT_EQ(wallet().Coins(), 499) << "too few coins: nothing spent";
    EXPECT_EQ(state("GetCoinsPanel"), "shown") << "too few coins open the coins panel";
    ui().HidePanel("GetCoinsPanel");
    run(1);

    wallet().Coins(500);
    tap(where("CoinDrawBtn"));
    EXPECT_EQ(wallet().Coins(), 0);
    EXPECT_FALSE(tryTap(where("CloseBtn"))) << "the buttons rest while the wheel turns";
    run(4.2);
    auto* w = dynamic_cast<TurnPanel*>(ui().find("TurnPanel"));
    ASSERT_NE(w, nullptr);
    // The sector is drawn by chance, so the test reads it back and checks the payment against
    // prizeOf(). The range is asserted first because the prize and the angle below both depend on
    // it.
    ASSERT_GE(w->dwId, 1);
    ASSERT_LE(w->dwId, 7);
    TurnPanel::SectorPrize p = TurnPanel::prizeOf(w->dwId);
    EXPECT_EQ(wallet().Coins(), p.type == 1 ? p.count : 0);
    EXPECT_EQ(wallet().Brawns(), 10 + (p.type == 2 ? p.count : 0));
    float z = at(where("Table"))->transform().localEulerAngles().z;
    // Sectors count from 1 and are 45 degrees apart: sector 1 rests at 0, sector 3 at 90.
    float want = 45.0f * (w->dwId - 1);
    // Adding two whole turns keeps the value positive for fmod, which would otherwise return a
    // negative remainder; full turns then drop out.
    EXPECT_NEAR(std::fmod(z - want + 720.0f, 360.0f), 0, 0.5f) << "the drawn sector stops under the pointer";
    claimPrize();
    EXPECT_TRUE(tryTap(where("CloseBtn")));
}

TEST_F(OldWheel, AVideoGivesFiveSpinsEachAfterThePreviousPrize) {
    tap(where("AdDrawBtn"));
    answerVideo(true);
    int popups = 0;
    // One pass more than the five spins granted, so a sixth popup would be counted and fail the
    // test. Claiming a prize lets the next spin begin, and the loop ends at the first wait that
    // brings no popup.
    for (int i = 0; i < 6; ++i) {
        run(4.3);
        if (state("TipsPanel") != "shown") break;
        ++popups;
        claimPrize();
    }
    EXPECT_EQ(popups, 5);
}

}  // namespace
