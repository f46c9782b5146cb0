// The stand-ins for floating-point to_chars/from_chars that the web build runs, held to what the
// standard forms give (where this library has them) and to reading back what they write.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/base/number_text_fallback.h"

namespace {

// Formats with 9 digits for a float and 17 for a double, the counts that let any value of each
// type survive a trip through decimal text. The string is cut at r.ptr, so no terminating zero is
// relied on.
template <class T>
std::string write(T v) {
    char buf[64];
    auto r = eng::fallback::shortest(buf, buf + sizeof buf, v, std::is_same_v<T, float> ? 9 : 17);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// Parses the whole of s: a success that stops short of the end also fails the test. Both checks
// are EXPECTs, so after a failure the helper still returns v, which starts at zero.
template <class T>
T read(const std::string& s) {
    T v{};
    auto r = eng::fallback::parse(s.data(), s.data() + s.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << s;
    EXPECT_EQ(r.ptr, s.data() + s.size()) << s;
    return v;
}

TEST(NumberText, FloatsWriteShortAndReadBackExactly) {
    const struct {
        float v;
        const char* text;
    } cases[] = {{0.0f, "0"},      {0.8f, "0.8"},     {0.5f, "0.5"},
                 {100.0f, "100"},  {-2.25f, "-2.25"}, {16777216.0f, "16777216"},
                 {1e-30f, "1e-30"}};
    for (auto& c : cases)
        EXPECT_EQ(write(c.v), c.text) << c.v;
    // Every value reads back as itself, over a spread of magnitudes and awkward fractions.
    for (float v = 1e-38f; v < 3e38f; v *= 3.7f) {
        // The first value, 1e-38, lies just under the smallest normal float (about 1.18e-38), so
        // subnormals are covered too.
        EXPECT_EQ(read<float>(write(v)), v) << write(v);
        EXPECT_EQ(read<float>(write(-v / 7)), -v / 7);
    }
    for (double v = 1e-300; v < 1e300; v *= 13.3)
        EXPECT_EQ(read<double>(write(v)), v) << write(v);
}

TEST(NumberText, WritesWhatTheStandardFormWrites) {
    // The span is wide enough to need both plain and exponent notation, so the choice between them
    // has to match as well as the digits.
    for (float v = 1e-20f; v < 1e20f; v *= 1.93f) {
        for (float x : {v, -v, v / 3}) {
            char std_[64];
            auto r = std::to_chars(std_, std_ + sizeof std_, x);
            EXPECT_EQ(write(x), std::string(std_, r.ptr)) << x;
        }
    }
}

TEST(NumberText, InfinitiesAndNanWriteAsTheStandardFormDoes) {
    EXPECT_EQ(write(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(write(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(write(std::nanf("")), "nan");
    EXPECT_EQ(write(-std::nanf("")), "nan");
}

TEST(NumberText, ATooSmallBufferIsRefusedUntouched) {
    char buf[3] = {'x', 'x', 'x'};
    // 0.125 needs five characters and the buffer holds three; the check below shows that no
    // partial text is left behind.
    auto r = eng::fallback::shortest(buf, buf + sizeof buf, 0.125f, 9);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(std::string(buf, 3), "xxx");
}

TEST(NumberText, ReadingRefusesWhatFromCharsRefuses) {
    // The strtod family would skip leading blanks and take a plus sign; from_chars does neither,
    // so these texts must fail and leave v at 42.
    for (const char* bad : {"", "+1", " 1", "\t1", "abc", "-"}) {
        float v = 42;
        auto r = eng::fallback::parse(bad, bad + std::char_traits<char>::length(bad), v);
        EXPECT_EQ(r.ec, std::errc::invalid_argument) << '"' << bad << '"';
        EXPECT_EQ(v, 42) << bad;
    }
    float v = 0;
    const std::string big = "1e999";
    EXPECT_EQ(eng::fallback::parse(big.data(), big.data() + big.size(), v).ec,
              std::errc::result_out_of_range);
    // 1e300 fits a double but not a float, so the range has to be judged for the type being read.
    const std::string tooBigForFloat = "1e300";
    EXPECT_EQ(
        eng::fallback::parse(tooBigForFloat.data(), tooBigForFloat.data() + tooBigForFloat.size(), v).ec,
        std::errc::result_out_of_range);
    // As from_chars reads hexadecimal: the 0 before the x.
    const std::string hex = "0x10";
    auto h = eng::fallback::parse(hex.data(), hex.data() + hex.size(), v);
    EXPECT_EQ(h.ec, std::errc());
    // Only the leading 0 is taken as a number, which leaves the pointer on the x.
    EXPECT_EQ(h.ptr, hex.data() + 1);
    EXPECT_EQ(v, 0);
    // A number followed by more text stops where the number ends.
    const std::string tail = "1.5x";
    auto r = eng::fallback::parse(tail.data(), tail.data() + tail.size(), v);
    EXPECT_EQ(r.ec, std::errc());
    EXPECT_EQ(r.ptr, tail.data() + 3);
    EXPECT_EQ(v, 1.5f);
}

}  // namespace
