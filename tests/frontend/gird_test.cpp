// The nine-cell draw: two free draws per opening, then videos; won cells stay
// won across openings and show at full size; a full board only toasts.
#include <set>

#include "frontend/GirdPanel.h"
#include "tests/frontend/chance_fixture.h"

namespace {

// Plays the nine-cell draw through its buttons and the host's video answers, and reads the result
// from the stored GirdBox flags. Which cell a draw opens is random, so tests count won cells or
// compare sets; the prize test names its cells by calling OnDraw directly. A draw raises a prize
// popup that must be claimed before the board can be tapped again. Because won cells are stored, a
// test can also set flags before opening to start from a partly or completely won board.
constexpr const char* kBoard = "UICanvas/GirdPanel/Form/Window/";

class Gird : public test::ChanceWorld {
  protected:
    Gird() {
        boot("MainMenu");
        run(0.5);
        // Starts at 0 coins and 10 stamina, so any prize shows up as a plain difference.
        fresh();
    }
    // Enters through the main menu's button, so the board must not be open already. The result is
    // null if the panel is not found, and a new pointer is needed after each closing.
    GirdPanel* open() {
        tap("UICanvas/MainPanel/Form/GirdBtn");
        run(1.2);  // the fade-in and any won cell's growth
        return dynamic_cast<GirdPanel*>(ui().find("GirdPanel"));
    }
    void close() {
        tap(std::string(kBoard) + "CloseBtn");
        run(1);
    }
    std::string cell(int i, const char* rest = "") {
        return std::string(kBoard) + "Board/Cell" + std::to_string(i) + rest;
    }
    bool freeOffered() { return shown(std::string(kBoard) + "FreeBtn"); }
    bool videoOffered() { return shown(std::string(kBoard) + "OpenBtn"); }
    // Reads the preferences and not the board, so it also works after the panel has closed.
    std::set<int> won() {
        std::set<int> out;
        for (int i = 0; i < 9; ++i)
            if (stored("GirdBox" + std::to_string(i)) == 1) out.insert(i);
        return out;
    }
};

TEST_F(Gird, TwoFreeDrawsThenTheVideoAndWonCellsNeverComeBack) {
    open();
    EXPECT_TRUE(freeOffered());
    EXPECT_FALSE(videoOffered());
    tap(std::string(kBoard) + "FreeBtn");
    EXPECT_EQ(state("TipsPanel"), "shown");
    claimPrize();
    EXPECT_TRUE(freeOffered());
    tap(std::string(kBoard) + "FreeBtn");
    claimPrize();
    EXPECT_FALSE(freeOffered());
    EXPECT_TRUE(videoOffered());
    std::set<int> first = won();
    // Two draws must give two different cells; a repeated cell would leave the set at size 1.
    ASSERT_EQ(first.size(), 2u);
    for (int i : first)
        EXPECT_FALSE(shown(cell(i, "/Cover"))) << "cell " << i;

    close();
    GirdPanel* g = open();
    EXPECT_TRUE(videoOffered()) << "seven covered at opening: only the video";
    EXPECT_FALSE(freeOffered());
    EXPECT_EQ(g->dwIds.size(), 7u);
    for (int i : first) {
        EXPECT_FALSE(shown(cell(i, "/Cover")));
        EXPECT_FLOAT_EQ(at(cell(i, "/Prize"))->transform().localScale().x, 1)
            << "won cells open at full size";
    }
    tap(std::string(kBoard) + "OpenBtn");
    // The video helper used here does not check that a video was requested, so the request is
    // checked separately.
    EXPECT_TRUE(sentAny("TestADShowVideo", "GirdDraw"));
    answerVideo(false);
    EXPECT_TRUE(sentAny("ADShowAlert", "Failed to draw lottery!"));
    EXPECT_EQ(won(), first);
    tap(std::string(kBoard) + "OpenBtn");
    answerVideo(true);
    std::set<int> third = won();
    EXPECT_EQ(third.size(), 3u);
    for (int i : first)
        EXPECT_TRUE(third.count(i));
}

TEST_F(Gird, ClosingAfterOneFreeDrawLeavesTwoFreePressesForTheNextOpening) {
    open();
    tap(std::string(kBoard) + "FreeBtn");
    claimPrize();
    // One of the two free presses is left unused. The next opening counts afresh, so two more
    // follow and three cells are won in all.
    close();
    open();
    EXPECT_TRUE(freeOffered()) << "eight covered: the free button again";
    for (int i = 0; i < 2; ++i) {
        tap(std::string(kBoard) + "FreeBtn");
        claimPrize();
    }
    EXPECT_EQ(won().size(), 3u);
    EXPECT_TRUE(videoOffered());
}

TEST_F(Gird, AFullBoardOnlyShowsTheAllReceivedToast) {
    for (int i = 0; i < 9; ++i)
        world->prefs().setInt("GirdBox" + std::to_string(i), 1);
    GirdPanel* g = open();
    EXPECT_TRUE(videoOffered());
    tap(std::string(kBoard) + "OpenBtn");
    answerVideo(true);
    EXPECT_TRUE(sentAny("ADShowAlert", "Congratulations on receiving all the Nine Palaces rewards!"));
    EXPECT_EQ(state("TipsPanel"), "absent");
    // Emptied so that the second toast can only come from the direct call below.
    sent.clear();
    g->DrawBox();  // a free press, were the button there
    frame();
    EXPECT_TRUE(sentAny("ADShowAlert", "Congratulations on receiving all the Nine Palaces rewards!"));
    EXPECT_EQ(wallet().Coins(), 0);
    EXPECT_EQ(wallet().Brawns(), 10);
}

TEST_F(Gird, EachCellPaysItsPrize) {
    GirdPanel* g = open();
    struct Case {
        int cell, coins, brawns;
    };
    // Stamina starts at the cap of 10, so cell 7, for example, must end at 14 and not be clamped.
    for (Case c : {Case{0, 1000, 0}, Case{1, 0, 1}, Case{3, 0, 2}, Case{5, 0, 3}, Case{6, 4000, 0},
                   Case{7, 0, 4}, Case{8, 20000, 0}}) {
        wallet().Coins(0);
        wallet().Brawns(10);
        g->OnDraw(c.cell);
        EXPECT_EQ(wallet().Coins(), c.coins) << "cell " << c.cell;
        EXPECT_EQ(wallet().Brawns(), 10 + c.brawns) << "cell " << c.cell << ": above the cap too";
        EXPECT_EQ(stored("GirdBox" + std::to_string(c.cell)), 1);
    }
}

TEST_F(Gird, AVideoWatchedAfterTheBoardClosedIsStillPaid) {
    // Seven won cells leave two covered, which is why the board offers the video straight away.
    for (int i = 0; i < 7; ++i)
        world->prefs().setInt("GirdBox" + std::to_string(i), 1);
    open();
    tap(std::string(kBoard) + "OpenBtn");
    close();
    EXPECT_EQ(state("GirdPanel"), "absent");
    // The reply arrives with the board gone, yet one of the two remaining cells must be won,
    // making eight, and the prize popup must appear.
    answerVideo(true);
    EXPECT_EQ(won().size(), 8u);
    EXPECT_EQ(state("TipsPanel"), "shown");
}

}  // namespace
