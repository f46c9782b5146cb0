#pragma once
// Command-line options of the steelcity program.
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct Options {
    bool console = false;
    bool headless = false;
    bool help = false;
    std::string dataDir;     // empty: the default data folder
    std::string contentDir;  // empty: the built-in content folder
    std::string lang;        // "", "en" or "zh"
    std::string now;         // "YYYY-MM-DD HH:MM:SS" or empty
    std::string scene;       // first scene to load; empty: build index 0
    std::string panel;       // a front-end panel opened over it half a second in (screens of each panel)
    std::string hostMenu;    // desktop: the host menu's entry picked a second in ("Lucky bag rain", ...)
    int width = 1280, height = 720;
    std::string screenshot;   // write frame `frames` to this PNG and exit
    int frames = -1;          // frames to run; -1: until quit
    std::string audioOut;     // WAV file for the mixed output
    std::string channelFile;  // channel parameters for the desktop host
    std::string hostScript;   // scripted host answers
    long long seed = -1;      // the seed of the game's draws; -1: from the system's entropy
    std::string record;       // writes every input event to this file
    std::string replay;       // plays this input file back headless, then exits
    std::string autoplay;     // the bot plays this mission headless, then exits (0 on a win)
};

// Parses argv; on a bad option returns nullopt and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
const char* usage();

}  // namespace shell
