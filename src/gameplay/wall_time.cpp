/*
 * Supplies the current time from a replaceable clock and converts times to local text and back.
 * Parsing checks the shape, then the field ranges, and leaves the calendar to mktime. The text
 * holds whole seconds, so a round trip loses any fraction.
 */
#include "gameplay/wall_time.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace game {
namespace {
std::function<WallTime()>& clockFn() {
    // Being local to the function, it is constructed before its first use, even during static
    // initialisation.
    static std::function<WallTime()> fn;
    return fn;
}
constexpr const char* kLayout = "%Y-%m-%d %H:%M:%S";
}  // namespace

WallTime wallNow() {
    if (auto& fn = clockFn()) return fn();
    return std::chrono::system_clock::now();
}

void setWallClock(std::function<WallTime()> now) {
    clockFn() = std::move(now);
}

std::string formatWallTime(WallTime t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    std::ostringstream s;
    s << std::put_time(&local, kLayout);
    return s.str();
}

std::optional<WallTime> parseWallTime(std::string_view text) {
    // Strict: exactly the layout formatWallTime writes, "YYYY-MM-DD HH:MM:SS".
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size()) return std::nullopt;
    // A 'd' accepts a digit and other characters must match themselves, so num below can subtract
    // '0' unchecked.
    for (size_t i = 0; i < shape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    // tm counts years from 1900 and months from 0: "2024-03-05" gives tm_year 124, tm_mon 2 and
    // tm_mday 5.
    std::tm local{};
    local.tm_year = num(0, 4) - 1900;
    local.tm_mon = num(5, 2) - 1;
    local.tm_mday = num(8, 2);
    local.tm_hour = num(11, 2);
    local.tm_min = num(14, 2);
    local.tm_sec = num(17, 2);
    if (local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 60)
        return std::nullopt;
    local.tm_isdst = -1;  // let the library decide, as it did when the stamp was written
    std::time_t tt = std::mktime(&local);
    // mktime reports a time it cannot represent as -1.
    if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(tt);
}

}  // namespace game
