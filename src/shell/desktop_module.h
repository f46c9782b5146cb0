#pragma once
// Opens the desktop app, a module beside the program, and runs it.
#include "shell/options.h"

namespace eng {
class World;
}

namespace shell {

constexpr const char* kDesktopModule = "libsteelcity_desktop.so";

// What runDesktop returns; kNoWindow also when the module cannot be opened.
int runDesktopModule(eng::World& world, const Options& o);

}  // namespace shell
