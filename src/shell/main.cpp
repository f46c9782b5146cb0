// steelcity: the desktop app when a display is there, the headless runner
// otherwise, or the automation console with --console.
#include <cstdio>
#include <iostream>

#include "platform/content.h"
#include "platform/data_dir.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scenes.h"
#include "platform/wall_clock.h"
#include "platform/world.h"
#include "shell/console.h"
#include "shell/headless.h"
#include "shell/options.h"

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
    try {
        std::filesystem::path dataDir =
            opts->dataDir.empty() ? eng::defaultDataDir() : std::filesystem::path(opts->dataDir);
        eng::ensureDataDir(dataDir);
        auto prefs = eng::PrefStore::open(dataDir);
        for (auto& n : prefs->notices())
            eng::logWarning(n);

        eng::World world(opts->contentDir.empty() ? eng::World::defaultContentDir()
                                                  : std::filesystem::path(opts->contentDir));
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
        // A replay passes the seed of the run it repeats. Headless runs keep the fixed seed so
        // they repeat; a player's run draws afresh.
        if (opts->seed >= 0)
            eng::dice().seed(static_cast<uint32_t>(opts->seed));
        else if (!opts->console && !opts->headless)
            eng::dice().seed(std::random_device{}());

        if (opts->console) return shell::runConsole(world);
        return shell::runDefault(world, *opts);
    } catch (const eng::ContentError& e) {
        std::fprintf(stderr, "steelcity: %s\n", e.what());
        return 1;
    } catch (const eng::PrefStoreError& e) {
        std::fprintf(stderr, "steelcity: cannot keep the game's progress: %s\n", e.what());
        return 1;
    }
}
