#pragma once
// The prize tables of the games of chance and the one rule each draw follows,
// so the odds a player is shown come from the very code that draws.
#include <span>
#include <string>
#include <vector>

#include "platform/base/random.h"

namespace chance {

// Popup types of the prize popup: 1 coins, 2 stamina.
struct Prize {
    int type = 0;
    int count = 0;
};

// The wheel's rule: a is 1..total; the first box whose running sum of weights
// passes a wins, and an a that passes none (a = total) falls back to box 0.
int weightedBox(std::span<const int> weights, int a);
// A whole draw of that rule from the source; uniform over 0..6 without weights.
int weightedDraw(std::span<const int> weights, int total, eng::RandomSource& source);
// The exact chance of each box under the rule, by walking every a in 1..total.
std::vector<double> weightedChances(std::span<const int> weights, int total);

// The wheel: eight boxes in ring order.
inline constexpr int kWheelWeights[8] = {19, 19, 11, 11, 19, 19, 1, 1};
inline constexpr int kWheelTotal = 100;
inline constexpr int kWheelFixedDraw = 10;  // the draw since installation that lands on the top box
inline constexpr int kWheelFixedBox = 6;
Prize wheelPrize(int box);

// The nine-cell board: cell id to prize; the draw is uniform over the cells still covered.
Prize gridPrize(int cell);
int gridPick(const std::vector<int>& covered, eng::RandomSource& source);

// Both lucky bags: r uniform in 0..5.
inline constexpr int kBagPrizes = 6;
Prize bagPrize(int r);

// "2000 coins" / "2000 金币", "2 stamina" / "2 体力" in the current language.
std::string prizeText(Prize p);
// "19%", "16.7%", "0.1%": whole percents plainly, others to one decimal.
std::string percentText(double chance);

}  // namespace chance
