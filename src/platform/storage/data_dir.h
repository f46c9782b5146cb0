#pragma once
// The folder where the game keeps the player's data (preferences and their backup).
#include <filesystem>

namespace eng {

// $XDG_DATA_HOME/steelcity when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/steelcity (HOME from the environment, else the user database).
// Throws PrefStoreError when there is no home folder to use.
std::filesystem::path defaultDataDir();

// Creates `dir` and its parents when missing and checks that files can be created in it.
// Throws PrefStoreError naming the path and the reason otherwise.
void ensureDataDir(const std::filesystem::path& dir);

}  // namespace eng
