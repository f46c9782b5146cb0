// The game's source of chance: the same seed gives the same draws everywhere,
// ranges hold both ends and nothing outside them, and no value is favoured.
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "platform/base/random.h"

namespace {

TEST(RandomSource, TheRangeMappingOfAKnownStreamIsFixed) {
    // mt19937 seeded with 5489 starts 3499211612, 581869302, 3890346734, 3586334585,
    // 545404204 (fixed by the standard); each maps to floor(x * 100 / 2^32).
    eng::RandomSource r(5489);
    const int expected[] = {81, 13, 90, 83, 12};
    for (int e : expected)
        EXPECT_EQ(r.between(0, 99), e);
    r.seed(5489);
    EXPECT_EQ(r.next(), 3499211612u) << "seeding again starts the stream over";
    EXPECT_EQ(r.seedValue(), 5489u);
}

TEST(RandomSource, DegenerateAndExtremeRanges) {
    eng::RandomSource r(7);
    struct Case {
        int lo, hi, want;
    };
    for (Case c : {Case{3, 3, 3}, Case{5, 2, 5}, Case{-4, -4, -4}})
        EXPECT_EQ(r.between(c.lo, c.hi), c.want) << c.lo << ".." << c.hi;
    EXPECT_EQ(r.below(0), 0);
    EXPECT_EQ(r.below(-3), 0);
    for (int i = 0; i < 1000; ++i) {
        int v = r.between(INT_MIN, INT_MAX);  // the full span must not overflow
        (void)v;
        int w = r.between(-2, 2);
        ASSERT_GE(w, -2);
        ASSERT_LE(w, 2);
        float f = r.between(0.8f, 1.2f);
        ASSERT_GE(f, 0.8f);
        ASSERT_LE(f, 1.2f);
    }
}

TEST(RandomSource, EveryValueOfASmallRangeComesEquallyOften) {
    // A modulo mapping of 32 bits onto 3 values would still pass this; what it
    // catches is an off-by-one that never yields an end, or a skewed mapping.
    eng::RandomSource r(11);
    std::array<int, 7> counts{};
    const int n = 70000;
    for (int i = 0; i < n; ++i)
        ++counts[r.between(1, 7) - 1];
    for (int c : counts)
        EXPECT_NEAR(c, n / 7, n / 7 * 0.05);
    int low = 0, high = 0;
    for (int i = 0; i < 20000; ++i) {
        float f = r.between(2.0f, 4.0f);
        (f < 3.0f ? low : high)++;
    }
    EXPECT_NEAR(low, 10000, 500);
}

}  // namespace
