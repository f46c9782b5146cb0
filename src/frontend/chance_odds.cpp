/*
 * Holds the prize tables and the weighted draw, and turns prizes and chances into text.
 * weightedDraw and weightedChances both go through weightedBox, so a change to that rule alters
 * the draw and the shown odds together.
 */
#include "frontend/chance_odds.h"

#include <cmath>
#include <cstdio>

#include "host/ads/ad_show.h"

namespace chance {

int weightedBox(std::span<const int> weights, int a) {
    int sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        // With the wheel's weights, box 0 wins for a = 1 to 18 and box 1 for 19 to 37. At a = 100
        // no sum is greater, and the fallback gives box 0 its 19th value, so the chances equal the
        // weights in percent.
        if (sum > a) return static_cast<int>(i);
    }
    return 0;
}

int weightedDraw(std::span<const int> weights, int total, eng::RandomSource& source) {
    if (weights.empty()) return source.between(0, 6);
    return weightedBox(weights, source.between(1, total));
}

std::vector<double> weightedChances(std::span<const int> weights, int total) {
    std::vector<double> out(weights.size(), 0.0);
    if (weights.empty() || total < 1) return out;
    for (int a = 1; a <= total; ++a)
        out[static_cast<size_t>(weightedBox(weights, a))] += 1.0 / total;
    return out;
}

Prize wheelPrize(int box) {
    static constexpr Prize table[8] = {{1, 2000}, {2, 2}, {1, 5000},  {2, 5},
                                       {1, 2000}, {2, 2}, {1, 10000}, {2, 10}};
    return box >= 0 && box < 8 ? table[box] : Prize{0, 0};
}

Prize gridPrize(int cell) {
    static constexpr Prize table[9] = {{1, 1000}, {2, 1},    {1, 2000}, {2, 2},    {1, 3000},
                                       {2, 3},    {1, 4000}, {2, 4},    {1, 20000}};
    return cell >= 0 && cell < 9 ? table[cell] : Prize{1, 0};
}

int gridPick(const std::vector<int>& covered, eng::RandomSource& source) {
    if (covered.empty()) return -1;
    return covered[static_cast<size_t>(source.below(static_cast<int>(covered.size())))];
}

Prize bagPrize(int r) {
    static constexpr Prize table[kBagPrizes] = {{1, 1000}, {2, 1}, {1, 2000}, {2, 2}, {1, 3000}, {2, 3}};
    return r >= 0 && r < kBagPrizes ? table[r] : Prize{1, 0};
}

std::string prizeText(Prize p) {
    const std::string n = std::to_string(p.count);
    if (p.type == 2) return n + AdShow::AdFanYi(" 体力", " stamina");
    return n + AdShow::AdFanYi(" 金币", " coins");
}

std::string percentText(double chance) {
    const double pct = chance * 100.0;
    char buf[32];
    // Chances summed in steps of 1/total can miss a whole percent by a rounding error, hence the
    // tolerance. One in seven prints as 14.3%.
    if (std::fabs(pct - std::round(pct)) < 1e-9)
        std::snprintf(buf, sizeof buf, "%.0f%%", pct);
    else
        std::snprintf(buf, sizeof buf, "%.1f%%", pct);
    return buf;
}

}  // namespace chance
