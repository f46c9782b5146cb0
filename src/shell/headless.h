#pragma once
#include "shell/options.h"

namespace eng {
class World;
}

namespace shell {

// Device settings from the command line (language).
void applyDeviceOptions(eng::World& world, const Options& o);
// The desktop app when it can open a window, else the headless demo.
int runDefault(eng::World& world, const Options& o);
// Loads the first scene and runs it without a window for o.frames frames (default 10 s).
int runHeadless(eng::World& world, const Options& o);

}  // namespace shell
