#pragma once
// What `steelcity --autoplay` prints about a win.
#include <optional>
#include <regex>
#include <string>

namespace test {

struct BotWin {
    double gameSeconds = 0, missionSeconds = 0;
};

// The game time and the mission clock of a win in the program's output; nothing when it did not win.
inline std::optional<BotWin> botWin(const std::string& output) {
    static const std::regex line(R"(won after ([0-9.]+) s of game time \(([0-9.]+) s on the mission clock)");
    std::smatch m;
    if (!std::regex_search(output, m, line)) return std::nullopt;
    return BotWin{std::stod(m[1]), std::stod(m[2])};
}

}  // namespace test
