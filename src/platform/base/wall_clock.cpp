#include "platform/base/wall_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/base/log.h"

namespace eng {
namespace {

using std::chrono::system_clock;

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// 1900-01-01 and 2200-01-01 00:00:00 UTC; where time_t has 32 bits (the web build) its own range is the
// limit.
constexpr std::time_t kEarliest = static_cast<std::time_t>(
    std::max<int64_t>(-2208988800LL, static_cast<int64_t>(std::numeric_limits<std::time_t>::min())));
constexpr std::time_t kLatest = static_cast<std::time_t>(
    std::min<int64_t>(7258118400LL, static_cast<int64_t>(std::numeric_limits<std::time_t>::max())));

double secondsOf(system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

system_clock::time_point clamped(system_clock::time_point t, const char* what) {
    if (t < WallClock::earliest() || t > WallClock::latest()) {
        const auto to = t < WallClock::earliest() ? WallClock::earliest() : WallClock::latest();
        logWarning("wall clock: ", what, " lies outside 1900 to 2200; ", WallClock::format(to), " is used");
        return to;
    }
    return t;
}

}  // namespace

WallClock::time_point WallClock::earliest() {
    return system_clock::from_time_t(kEarliest);
}
WallClock::time_point WallClock::latest() {
    return system_clock::from_time_t(kLatest);
}

WallClock::time_point WallClock::now() const {
    if (!base_) return system_clock::now();
    // elapsed_ is kept inside the range by advance(), so the sum cannot overflow; only 300
    // years of nanoseconds would not fit the duration itself, and then whole seconds do.
    // The clamp takes off what the double's rounding adds at the ends.
    const system_clock::time_point t =
        std::abs(elapsed_) < 9e9
            ? *base_ +
                  std::chrono::duration_cast<system_clock::duration>(std::chrono::duration<double>(elapsed_))
            : system_clock::from_time_t(static_cast<std::time_t>(secondsOf(*base_) + elapsed_));
    return std::clamp(t, earliest(), latest());
}

void WallClock::setNow(time_point t) {
    base_ = clamped(t, "the time set");
    elapsed_ = 0;
}

void WallClock::unset() {
    base_.reset();
    elapsed_ = 0;
}

namespace {
// `elapsed` past `base`, held inside the clock's range; told once at the end it reaches.
double keptInRange(system_clock::time_point base, double before, double elapsed) {
    const double at = secondsOf(base);
    const double lo = static_cast<double>(kEarliest) - at, hi = static_cast<double>(kLatest) - at;
    if (elapsed >= lo && elapsed <= hi) return elapsed;
    const double to = elapsed < lo ? lo : hi;
    if (before != to)
        logWarning("wall clock: moved outside 1900 to 2200; it stops at ", to == lo ? "1900" : "2200");
    return to;
}
}  // namespace

void WallClock::advanceReal(double seconds) {
    if (base_ && std::isfinite(seconds) && seconds >= 0)
        elapsed_ = keptInRange(*base_, elapsed_, elapsed_ + seconds);
}

void WallClock::advance(double seconds) {
    if (!std::isfinite(seconds)) return;
    if (!base_) setNow(system_clock::now());
    elapsed_ = keptInRange(*base_, elapsed_, elapsed_ + seconds);
}

std::string WallClock::format(time_point t) {
    // Rounds down, so times before 1970 also drop their fraction towards the past.
    const std::time_t s = system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    if (!localtime_r(&s, &tm)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<WallClock::time_point> WallClock::parse(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    auto field = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // let the time zone say whether daylight saving applies
    const std::time_t t = std::mktime(&tm);
    // mktime moves a time in a daylight-saving gap to one that exists, and returns -1 on
    // failure (also a valid time): read it back to know it is the time that was written.
    std::tm back{};
    if (!localtime_r(&t, &back)) return std::nullopt;
    if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day ||
        back.tm_hour != hour || back.tm_min != minute || back.tm_sec != second) {
        return std::nullopt;
    }
    // Clamped as a time_t: from_time_t itself would overflow past 2262.
    if (t < kEarliest || t > kLatest) {
        const std::time_t to = t < kEarliest ? kEarliest : kLatest;
        logWarning("wall clock: \"", text, "\" lies outside 1900 to 2200; ",
                   format(system_clock::from_time_t(to)), " is used");
        return system_clock::from_time_t(to);
    }
    return system_clock::from_time_t(t);
}

}  // namespace eng
