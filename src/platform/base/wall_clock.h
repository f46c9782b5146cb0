#pragma once
// The device wall clock: the local date and time. It follows the system clock until it is
// set (--now "YYYY-MM-DD HH:MM:SS", the console's `clock set`); from then on it runs from
// that time with the real time the game loop reports, so now = set time + real seconds.
// Time stamps are written "YYYY-MM-DD HH:MM:SS" in local time and parsed back here.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class WallClock {
  public:
    using time_point = std::chrono::system_clock::time_point;

    // Every time the clock gives or parse() returns lies in this range (UTC); one outside
    // it (a hand-edited stamp, `clock advance 1e12`) is clamped to its end, logged. The
    // system clock's nanoseconds overflow before 1677 and after 2262.
    static time_point earliest();  // 1900-01-01 00:00:00
    static time_point latest();    // 2200-01-01 00:00:00

    time_point now() const;
    std::string nowText() const { return format(now()); }

    // Starts the clock at `t`; it then runs with advanceReal().
    void setNow(time_point t);
    // Follows the system clock again.
    void unset();
    bool isSet() const { return base_.has_value(); }

    // The game loop's real frame step; ignored while unset (the system clock runs by
    // itself) and when negative or not finite.
    void advanceReal(double seconds);
    // Moves the clock by `seconds` (the console's `clock advance`), negative included; an
    // unset clock is first set to the system time. Ignored when not finite.
    void advance(double seconds);

    // Local time, whole seconds: "2024-05-01 13:07:09".
    static std::string format(time_point t);
    // The inverse of format: exactly "YYYY-MM-DD HH:MM:SS" naming a local time that exists
    // (not in a daylight-saving gap); anything else is nullopt. A date outside the clock's
    // range is clamped to its end.
    static std::optional<time_point> parse(std::string_view text);

  private:
    std::optional<time_point> base_;
    double elapsed_ = 0;  // seconds since base_, sub-second steps kept
};

}  // namespace eng
