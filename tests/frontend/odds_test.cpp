// The draws follow their weights, and the odds each game shows are those the
// draw uses. The statistical check is seeded, so it is the same every run; a
// table shows that its comparison catches a weight 2 points off.
#include <array>
#include <vector>

#include "frontend/chance_odds.h"
#include "tests/frontend/chance_fixture.h"

namespace {

constexpr int kDraws = 100000;
// At 100000 draws a share of 19 % has a standard deviation of about 0.12 points, so chance alone
// hardly reaches one point, while a drift of two points lies clearly outside.
constexpr double kTolerance = 0.01;  // one percentage point

// Boxes whose share of `counts` is more than `tolerance` from `expected`.
std::vector<int> offTheWeights(const std::vector<int>& counts, const std::vector<double>& expected,
                               double tolerance) {
    // Shares are taken from the sum of the counts, not from kDraws, so the hand-written tables
    // work as well. With no draws at all each box is reported, which also avoids dividing by zero.
    // `expected` needs at least as many entries as `counts`.
    int n = 0;
    for (int c : counts)
        n += c;
    std::vector<int> off;
    for (size_t i = 0; i < counts.size(); ++i)
        if (n == 0 || std::abs(double(counts[i]) / n - expected[i]) > tolerance) off.push_back(int(i));
    return off;
}

std::vector<double> wheelShares() {
    std::vector<double> out;
    // The weights are percentages, so dividing by 100 gives the shares the counts are compared
    // with.
    for (int w : chance::kWheelWeights)
        out.push_back(w / 100.0);
    return out;
}

std::vector<int> drawWheel(std::span<const int> weights, uint32_t seed) {
    // A fixed seed gives the same sequence on each run, so the result cannot change from one run
    // to the next.
    eng::RandomSource r(seed);
    std::vector<int> counts(weights.size(), 0);
    for (int i = 0; i < kDraws; ++i)
        ++counts[size_t(chance::weightedDraw(weights, chance::kWheelTotal, r))];
    return counts;
}

TEST(Odds, AHundredThousandSeededDrawsMatchTheWeights) {
    EXPECT_EQ(offTheWeights(drawWheel(chance::kWheelWeights, 99), wheelShares(), kTolerance),
              std::vector<int>{});

    eng::RandomSource r(77);
    // Nine open cells with equal chances: each should get about 11111 of the 100000 draws.
    std::vector<int> board{0, 1, 2, 3, 4, 5, 6, 7, 8}, counts(9, 0);
    for (int i = 0; i < kDraws; ++i)
        ++counts[size_t(chance::gridPick(board, r))];
    EXPECT_EQ(offTheWeights(counts, std::vector<double>(9, 1.0 / 9), kTolerance), std::vector<int>{});
}

TEST(Odds, TheComparisonCatchesAWeightTwoPointsOff) {
    const std::vector<double> want = wheelShares();
    struct Case {
        const char* what;
        std::vector<int> counts;
        std::vector<int> off;
    };
    // Each row adds up to 100000, so 13000 is a share of 0.13. Against 0.11 for box 2 that is two
    // points off and gets reported, while 19500 against 0.19 is half a point off and passes. Box
    // numbers start at 0.
    const Case cases[] = {
        {"exact", {19000, 19000, 11000, 11000, 19000, 19000, 1000, 1000}, {}},
        {"half a point each way", {19500, 18500, 11000, 11000, 19000, 19000, 1000, 1000}, {}},
        {"box 2 two points up, box 4 down", {19000, 19000, 13000, 11000, 17000, 19000, 1000, 1000}, {2, 4}},
        {"top box at 3 %", {19000, 19000, 11000, 11000, 19000, 17000, 3000, 1000}, {5, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offTheWeights(c.counts, want, kTolerance), c.off) << c.what;

    // And on real draws: a wheel whose weights drifted by 2 points fails the check against the true ones.
    const int drifted[8] = {21, 17, 11, 11, 19, 19, 1, 1};
    EXPECT_EQ(offTheWeights(drawWheel(drifted, 99), want, kTolerance), (std::vector<int>{0, 1}));
}

TEST(Odds, TheShownChancesAreTheDrawsOwn) {
    auto chances = chance::weightedChances(chance::kWheelWeights, chance::kWheelTotal);
    // The first box gets the fall-back as well: a = 1 to 18 makes 18 values, and a = 100 makes 19,
    // which matches its weight. Box 1 takes 19 to 37, again 19 values.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(chances[i], chance::kWheelWeights[i] / 100.0, 1e-12) << "box " << i;
    // A table with a zero weight: its box never wins, and the fall-back still goes to box 0.
    const int skewed[3] = {0, 60, 40};
    auto s = chance::weightedChances(skewed, 100);
    EXPECT_NEAR(s[0], 0.01, 1e-12) << "only a = 100 falls back";
    EXPECT_NEAR(s[1], 0.59, 1e-12) << "a = 1..59";
    EXPECT_NEAR(s[2], 0.40, 1e-12) << "a = 60..99";
    struct Case {
        double p;
        const char* text;
    };
    // Whole percentages are written without decimals and others with one: 1/6 is 16.67 %, rounded
    // to "16.7%".
    for (Case c : {Case{0.19, "19%"}, Case{0.01, "1%"}, Case{1.0 / 6, "16.7%"}, Case{1.0 / 7, "14.3%"},
                   Case{1.0, "100%"}})
        EXPECT_EQ(chance::percentText(c.p), c.text);
}

class OddsPanels : public test::ChanceWorld {
  protected:
    OddsPanels() {
        boot("MainMenu");
        run(0.5);
        fresh();
    }
    std::vector<std::pair<std::string, std::string>> rows() {
        std::vector<std::pair<std::string, std::string>> out;
        // Nine rows cover the largest table, the board of nine cells. Hidden rows are left out, so
        // the size of the result is the number of prizes on show.
        for (int i = 0; i < 9; ++i) {
            std::string row = "UICanvas/OddsPanel/Form/Window/Row" + std::to_string(i);
            if (shown(row)) out.emplace_back(text(row + "/Prize"), text(row + "/Chance"));
        }
        return out;
    }
};

TEST_F(OddsPanels, EachGameListsEveryPrizeWithItsChance) {
    ui().ShowPanel("TurnPanel_New");
    run(0.5);
    tap("UICanvas/TurnPanel_New/Form/Window/OddsBtn");
    run(0.5);
    auto wheel = rows();
    // The wheel has eight boxes, so the ninth row must be hidden.
    ASSERT_EQ(wheel.size(), 8u);
    EXPECT_EQ(wheel[0], (std::pair<std::string, std::string>{"2000 coins", "19%"}));
    EXPECT_EQ(wheel[6], (std::pair<std::string, std::string>{"10000 coins", "1%"}));
    EXPECT_EQ(wheel[7], (std::pair<std::string, std::string>{"10 stamina", "1%"}));
    EXPECT_EQ(text("UICanvas/OddsPanel/Form/Window/Note"),
              "The 10th draw since installing the game always wins 10000 coins.");
    tap("UICanvas/OddsPanel/Form/Window/CloseBtn");
    run(1);
    ui().HidePanel("TurnPanel_New");
    run(1);

    // Language and opened cells are set before the panel is shown, so its texts and its odds are
    // made from them.
    LanguageManager::mLanguage = Language::Chinese;
    world->prefs().setInt("GirdBox8", 1);
    world->prefs().setInt("GirdBox0", 1);
    ui().ShowPanel("GirdPanel");
    run(0.5);
    tap("UICanvas/GirdPanel/Form/Window/OddsBtn");
    run(0.5);
    auto board = rows();
    // Two of the nine cells are marked as opened, which leaves seven. The draw among them is even,
    // so each has 1/7, or 14.3 %.
    ASSERT_EQ(board.size(), 7u) << "only the covered cells can still be won";
    for (auto& [prize, chance] : board) {
        EXPECT_EQ(chance, "14.3%");
        // This prize belongs to an opened cell, so it can no longer be won and must not be listed.
        EXPECT_NE(prize, "20000 金币");
    }
    // Box 0 is open too, so the list begins with a later cell.
    EXPECT_EQ(board[0].first, "1 体力");
}

}  // namespace
