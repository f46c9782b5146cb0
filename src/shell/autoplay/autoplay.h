#pragma once
// `steelcity --autoplay MISSION` and the console's `autoplay MISSION`: the bot
// plays the mission headless until its result.
#include <string>

#include "shell/options.h"

namespace eng {
class World;
}

namespace shell {

struct AutoplayResult {
    bool won = false;
    std::string outcome;  // "won", "lost" or why the bot stopped
    double gameSeconds = 0, missionSeconds = 0;
    long frames = 0;
};

// Plays `mission` in the loaded scene, a frame at a time, for at most `maxGameSeconds`.
AutoplayResult autoplay(eng::World& world, int mission, double maxGameSeconds = 900);

// Loads --scene (else "GamePlay"), plays the mission, prints the result; 0 on a win.
int runAutoplay(eng::World& world, const Options& o);

// Adds `autoplay MISSION` to the console.
void addAutoplayCommand();

}  // namespace shell
