/*
 * Checks the conversion between time points and local "YYYY-MM-DD HH:MM:SS" text, and then a clock
 * object that follows the system clock until it is set and can afterwards be moved by hand or by
 * frame steps. The conversion depends on the time zone of the whole process, so a test that
 * expects particular texts first creates a ScopedTimeZone, which has to outlive its parse and
 * format calls. Tests that only compare with the system clock take a reading before and after and
 * need no zone.
 */
#include "platform/base/wall_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

using namespace eng;
using namespace std::chrono;

namespace {

// Runs a test in a time zone given as a POSIX TZ rule (no tz database needed).
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        // Copied into a string because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; without it a conversion may go on using the previous
        // zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Empty when TZ was not set at all. That differs from TZ being an empty string, so the
    // destructor then removes the variable instead of writing one.
    std::optional<std::string> old_;
};

// POSIX offsets count westwards, so -1 means one hour ahead of UTC. Summer time runs from the last
// Sunday in March to the last Sunday in October, ending at 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(WallClock, FormatAndParseRoundTrip) {
    for (const char* tz : {"UTC0", kBerlin, "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30"}) {
        ScopedTimeZone zone(tz);
        // 2038-01-19 03:14:08 is, in UTC, one second past what a signed 32-bit time can hold.
        // 2024-10-27 02:30:00 occurs twice in the Berlin zone.
        for (const char* text : {"2024-05-01 13:07:09", "1999-12-31 23:59:59", "2000-02-29 00:00:00",
                                 "2038-01-19 03:14:08", "1970-01-01 00:00:00", "2024-10-27 02:30:00"}) {
            std::optional<WallClock::time_point> t = WallClock::parse(text);
            ASSERT_TRUE(t) << tz << " " << text;
            EXPECT_EQ(WallClock::format(*t), text) << tz;
        }
        // Every hour of a year (both daylight-saving switches included) comes back.
        const auto start = *WallClock::parse("2023-01-01 00:00:00");
        // Steps of 7 hours share no factor with 24, so they reach each hour of the day in turn
        // without trying all 8784 hours.
        for (int h = 0; h < 24 * 366; h += 7) {
            const auto t = start + hours(h) + seconds(h % 60);
            const std::string text = WallClock::format(t);
            std::optional<WallClock::time_point> back = WallClock::parse(text);
            ASSERT_TRUE(back) << tz << " " << text;
            // The texts are compared, not the time points: in the hour repeated in autumn one text
            // stands for two instants, and parse can return just one of them.
            EXPECT_EQ(WallClock::format(*back), text);
        }
    }
}

TEST(WallClock, ParseGivesTheLocalTime) {
    ScopedTimeZone zone(kBerlin);
    const auto t = WallClock::parse("2024-07-01 12:00:00");  // CEST, UTC+2
    ASSERT_TRUE(t);
    // Noon at UTC+2 is 10:00 UTC, which is 1719792000 for midnight plus 36000 seconds.
    EXPECT_EQ(duration_cast<seconds>(t->time_since_epoch()).count(), 1719828000);
}

TEST(WallClock, FormatDropsSubSeconds) {
    ScopedTimeZone zone("UTC0");
    const auto t = *WallClock::parse("2024-05-01 13:07:09") + milliseconds(999);
    EXPECT_EQ(WallClock::format(t), "2024-05-01 13:07:09");
}

TEST(WallClock, DatesAndMovesOutsideItsRangeStopAtTheEnds) {
    ScopedTimeZone zone("UTC0");
    // Tells a refused text ("nothing") from one that is accepted but moved to the nearest end of
    // the range.
    auto shown = [](const char* text) {
        const auto t = WallClock::parse(text);
        return t ? WallClock::format(*t) : std::string("nothing");
    };
    EXPECT_EQ(shown("1600-01-01 00:00:00"), "1900-01-01 00:00:00");
    EXPECT_EQ(shown("9999-12-31 23:59:59"), "2200-01-01 00:00:00");
    EXPECT_EQ(shown("2199-12-31 23:59:59"), "2199-12-31 23:59:59");
    WallClock c;
    c.setNow(*WallClock::parse("2024-05-01 13:07:09"));
    c.advance(1e12);
    EXPECT_EQ(c.nowText(), "2200-01-01 00:00:00");
    c.advanceReal(1e9);
    EXPECT_EQ(c.nowText(), "2200-01-01 00:00:00");
    c.advance(-1e13);
    EXPECT_EQ(c.nowText(), "1900-01-01 00:00:00");
    // The overshoot of the earlier moves is not remembered; otherwise one hour could not bring the
    // clock off its lower end.
    c.advance(3600);  // and it moves on from the end
    EXPECT_EQ(c.nowText(), "1900-01-01 01:00:00");
    c.setNow(*WallClock::parse("1900-01-01 00:00:00"));
    c.advance(1e12);  // 300 years of nanoseconds do not fit one duration
    EXPECT_EQ(c.nowText(), "2200-01-01 00:00:00");
}

TEST(WallClock, BadTextsAreRejected) {
    ScopedTimeZone zone(kBerlin);
    for (const char* text : {"",
                             "garbage",
                             "2024-05-01",
                             "2024-05-01 13:07",
                             "2024-05-01 13:07:09 ",
                             " 2024-05-01 13:07:09",
                             "2024-05-01 13:07:09x",
                             "2024-05-01T13:07:09",
                             "2024/05/01 13:07:09",
                             "2024-5-01 13:07:09",
                             "2024-05-01 13:7:09",
                             "+024-05-01 13:07:09",
                             "2024-00-01 13:07:09",
                             "2024-13-01 13:07:09",
                             "2024-05-00 13:07:09",
                             "2024-04-31 13:07:09",
                             "2023-02-29 12:00:00",
                             "1900-02-29 12:00:00",
                             "2024-05-01 24:00:00",
                             "2024-05-01 13:60:00",
                             "2024-05-01 13:07:60",
                             "2024-05-01 1a:07:09",
                             "2024-03-31 02:30:00" /* in the spring-forward gap */}) {
        EXPECT_FALSE(WallClock::parse(text)) << '"' << text << '"';
    }
    // The view is 20 characters long, the 19 of a valid text and a zero byte, so the zero must
    // count as trailing text and not as an end.
    EXPECT_FALSE(WallClock::parse(std::string_view("2024-05-01 13:07:09\0", 20)));
    EXPECT_TRUE(WallClock::parse("2024-02-29 12:00:00"));
    // 2000 divides by 400 and is a leap year; 1900, refused above, divides by 100 but not by 400.
    EXPECT_TRUE(WallClock::parse("2000-02-29 12:00:00"));
}

TEST(WallClock, FollowsTheSystemClockUntilSet) {
    WallClock c;
    EXPECT_FALSE(c.isSet());
    const auto before = system_clock::now();
    // Must add nothing while the clock is unset, or now() would lie an hour beyond the later
    // system reading.
    c.advanceReal(3600);  // the system clock runs by itself
    const auto now = c.now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, system_clock::now());
}

TEST(WallClock, SetThenRunsWithRealTime) {
    ScopedTimeZone zone(kBerlin);
    WallClock c;
    const auto base = *WallClock::parse("2024-05-01 12:00:00");
    c.setNow(base);
    EXPECT_TRUE(c.isSet());
    EXPECT_EQ(c.nowText(), "2024-05-01 12:00:00");
    for (int i = 0; i < 90; ++i)
        c.advanceReal(1.0 / 60.0);  // 1.5 s of frames
    EXPECT_EQ(c.nowText(), "2024-05-01 12:00:01");
    EXPECT_NEAR(duration<double>(c.now() - base).count(), 1.5, 1e-6);
    // Neither a negative step nor NaN may move the clock here, while advance below does accept
    // negative seconds.
    c.advanceReal(-5);  // not a frame step
    c.advanceReal(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(duration<double>(c.now() - base).count(), 1.5, 1e-6);

    c.advance(3600);  // console: clock advance 3600
    EXPECT_EQ(c.nowText(), "2024-05-01 13:00:01");
    c.advance(-7200);
    EXPECT_EQ(c.nowText(), "2024-05-01 11:00:01");
    // 200 days are added as elapsed seconds, so the local hour falls from 11 to 10 when summer
    // time ends in between.
    c.advance(86400.0 * 200);  // across the autumn daylight-saving change
    EXPECT_EQ(c.nowText(), "2024-11-17 10:00:01");

    c.setNow(base);  // set again starts again
    EXPECT_EQ(c.nowText(), "2024-05-01 12:00:00");
    c.unset();
    EXPECT_FALSE(c.isSet());
    const auto before = system_clock::now();
    const auto now = c.now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, system_clock::now());
}

TEST(WallClock, AdvanceOnAnUnsetClockStartsFromTheSystemTime) {
    WallClock c;
    const auto before = system_clock::now();
    c.advance(86400);
    EXPECT_TRUE(c.isSet());
    const auto now = c.now();
    // The base was taken somewhere between the two system readings, so the result lies a day after
    // a moment between them.
    EXPECT_GE(now, before + hours(24));
    EXPECT_LE(now, system_clock::now() + hours(24));
}

}  // namespace
