#pragma once
// The device's local date and time as the refill stamp stores it: text to the
// second, read back on the same device. Kept here until the engine's wall
// clock takes it over.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace game {

using WallTime = std::chrono::system_clock::time_point;

WallTime wallNow();
// Tests stand the clock still; an empty function goes back to the system clock.
void setWallClock(std::function<WallTime()> now);

std::string formatWallTime(WallTime t);
// Empty for text that is not a time written by formatWallTime.
std::optional<WallTime> parseWallTime(std::string_view text);

}  // namespace game
