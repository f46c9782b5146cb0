#pragma once
// The crash input log: on a fatal signal or an escaped exception the game
// writes the last 30 s of input, and a copy of the store, into a folder beside
// the data folder ("<data>-crash"); the next start says where it is.
#include <filesystem>
#include <optional>
#include <string>

namespace eng {
class World;
}

namespace shell {

std::filesystem::path crashFolderFor(const std::filesystem::path& dataDir);

// Installs the handlers for SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL and for an
// exception nothing caught. The world's journal must keep its ring.
void installCrashLog(eng::World& world, const std::filesystem::path& dataDir);

// A crash the last run left and no start has told of yet: logs one warning and
// returns the notice for the player ("" when there is none). Marks it told.
std::string reportEarlierCrash(const std::filesystem::path& dataDir);

}  // namespace shell
