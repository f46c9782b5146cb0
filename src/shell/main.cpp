// steelcity: the desktop app when a display is there, the headless runner
// otherwise, or the automation console with --console.
#include <cstdio>
#include <iostream>

#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/base/wall_clock.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/data_dir.h"
#include "platform/storage/prefs.h"
#include "shell/autoplay/autoplay.h"
#include "shell/console/console.h"
#include "shell/crash_log.h"
#include "shell/headless.h"
#include "shell/options.h"
#include "shell/replay.h"

int main(int argc, char** argv) {
    std::string error;
    auto opts = shell::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!opts) {
        std::fprintf(stderr, "steelcity: %s\n%s", error.c_str(), shell::usage());
        return 2;
    }
    if (opts->help) {
        std::fputs(shell::usage(), stdout);
        return 0;
    }
    // A --content folder goes in front of the shipped content: its files win.
    const eng::ContentFolders content({opts->contentDir, eng::World::defaultContentDir()});
    try {
        if (!opts->replay.empty()) {
            // A replay runs from the recording's own start state and leaves the player's data alone.
            eng::World world(content);
            return shell::runReplay(world, *opts);
        }
        std::filesystem::path dataDir =
            opts->dataDir.empty() ? eng::defaultDataDir() : std::filesystem::path(opts->dataDir);
        auto prefs = eng::PrefStore::open(dataDir);  // logs its notices

        eng::World world(content);
        world.setPrefs(std::move(prefs));
        if (!opts->now.empty()) {
            auto t = eng::WallClock::parse(opts->now);
            if (!t) {
                std::fprintf(stderr, "steelcity: --now takes \"YYYY-MM-DD HH:MM:SS\", got \"%s\"\n",
                             opts->now.c_str());
                return 2;
            }
            world.wallClock().setNow(*t);
        }
        shell::applyDeviceOptions(world, *opts);
        // --seed fixes the draws; headless runs keep the fixed seed so they repeat; a player's
        // run draws afresh. (A replay takes the seed its recording names.)
        if (opts->seed >= 0)
            eng::dice().seed(static_cast<uint32_t>(opts->seed));
        else if (!opts->console && !opts->headless)
            eng::dice().seed(std::random_device{}());
        shell::reportEarlierCrash(dataDir);
        std::string journalError;
        if (!shell::startJournal(world, *opts, journalError)) {
            std::fprintf(stderr, "steelcity: %s\n", journalError.c_str());
            return 2;
        }
        shell::installCrashLog(world, dataDir);

        if (!opts->autoplay.empty()) return shell::runAutoplay(world, *opts);
        if (opts->console) {
            shell::addAutoplayCommand();
            return shell::runConsole(world);
        }
        return shell::runDefault(world, *opts);
    } catch (const eng::ContentError& e) {
        std::fprintf(stderr, "steelcity: %s\n", e.what());
        return 1;
    } catch (const eng::PrefStoreError& e) {
        std::fprintf(stderr, "steelcity: cannot keep the game's progress: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        // A bug, not bad input; still an error message and an exit code rather than an abort.
        std::fprintf(stderr, "steelcity: %s\n", e.what());
        return 1;
    }
}
