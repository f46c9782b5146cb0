#pragma once
// `steelcity --autoplay MISSION` and the console's `autoplay MISSION`: the bot
// plays the mission headless until its result.
#include <memory>
#include <optional>
#include <string>

#include "shell/options.h"

namespace eng {
class World;
}
namespace bot {
class Bot;
}

namespace shell {

struct AutoplayResult {
    bool won = false;
    std::string outcome;  // "won", "lost" or why the bot stopped
    double gameSeconds = 0, missionSeconds = 0;
    long frames = 0;
};

// The bot's play a frame at a time, for a loop that owns the frames (the page's).
class AutoplayRun {
  public:
    AutoplayRun(eng::World& world, int mission, double maxGameSeconds = 900);
    ~AutoplayRun();
    // Thinks and runs one headless frame; the result once there is one (then no frame runs).
    std::optional<AutoplayResult> step();

  private:
    eng::World& world_;
    std::unique_ptr<bot::Bot> bot_;
    double start_, maxGameSeconds_;
    long maxFrames_;
    AutoplayResult r_;
};

// Plays `mission` in the loaded scene, a frame at a time, for at most `maxGameSeconds`.
AutoplayResult autoplay(eng::World& world, int mission, double maxGameSeconds = 900);
// The result line the program prints: "steelcity: autoplay of mission 0 in "GamePlay": won after ...".
std::string autoplayLine(int mission, const std::string& scene, const AutoplayResult& r);
// A mission number as --autoplay and the console take it (0 to 99).
bool autoplayMission(std::string_view text, int& out);

// Loads --scene (else "GamePlay"), plays the mission, prints the result; 0 on a win.
int runAutoplay(eng::World& world, const Options& o);

// Adds `autoplay MISSION` to the console.
void addAutoplayCommand();

}  // namespace shell
