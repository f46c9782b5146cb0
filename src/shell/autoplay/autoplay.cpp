/*
 * Runs a mission to its end with the bot at the controls, for the command line and for the
 * console. Both callers check the mission number, then share one loop: the bot thinks and sets the
 * inputs, the world runs a frame of fixed length, and the next round reads what came of it. A win,
 * a loss, a stuck bot or a spent budget ends the loop, and the result becomes an exit code or a
 * JSON reply.
 */
#include "shell/autoplay/autoplay.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/autoplay/bot.h"
#include "shell/console/console.h"
#include "shell/replay.h"

namespace shell {
namespace {
// The whole text must be a number from 0 to 99: "7" passes, while "7x", "-1", "100" and an empty
// text fail. from_chars skips no spaces, so " 7" fails too unless the caller trims it.
bool missionNumber(std::string_view text, int& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0 && out < 100;
}
}  // namespace

AutoplayResult autoplay(eng::World& world, int mission, double maxGameSeconds) {
    AutoplayResult r;
    bot::Bot player(world, mission);
    const double start = world.clock().time();
    // Real frames bound it too: a paused game (time scale 0) must not hang the run.
    const long maxFrames = static_cast<long>(maxGameSeconds / eng::World::kHeadlessStep) * 2;
    for (;;) {
        bot::Outcome o = player.think();
        if (o == bot::Outcome::Won || o == bot::Outcome::Lost) {
            r.won = o == bot::Outcome::Won;
            r.outcome = r.won ? "won" : "lost";
            break;
        }
        if (o == bot::Outcome::Stuck) {
            r.outcome = player.problem();
            break;
        }
        // The frame limit is twice what the budget takes at full speed, so a game slowed to half
        // speed still gets about its full time.
        if (world.clock().time() - start > maxGameSeconds || r.frames >= maxFrames) {
            r.outcome = "no result after " + std::to_string(static_cast<int>(maxGameSeconds)) + " s";
            break;
        }
        world.runFrame(eng::World::kHeadlessStep);
        ++r.frames;
    }
    r.gameSeconds = world.clock().time() - start;
    r.missionSeconds = player.missionSeconds();
    return r;
}

// Exit codes: 2 for a bad mission number or scene, found before anything is loaded, 1 for a
// mission not won, 0 for a win.
int runAutoplay(eng::World& world, const Options& o) {
    int mission = 0;
    if (!missionNumber(o.autoplay, mission)) {
        std::fprintf(stderr, "steelcity: --autoplay takes a mission number, got \"%s\"\n",
                     o.autoplay.c_str());
        return 2;
    }
    const std::string scene = o.scene.empty() ? "GamePlay" : o.scene;
    if (world.scenes().indexOf(scene) < 0) {
        std::fprintf(stderr, "steelcity: no scene \"%s\" in the build list\n", scene.c_str());
        return 2;
    }
    loadSceneNoted(world, scene);
    world.runFrame(eng::World::kHeadlessStep);
    AutoplayResult r = autoplay(world, mission);
    std::printf(
        "steelcity: autoplay of mission %d in \"%s\": %s after %.2f s of game time (%.2f s on the mission "
        "clock, %ld frames)\n",
        mission, scene.c_str(), r.outcome.c_str(), r.gameSeconds, r.missionSeconds, r.frames);
    return r.won ? 0 : 1;
}

void addAutoplayCommand() {
    Console::addCommand("autoplay", [](eng::World& world, std::string_view args) -> std::string {
        while (!args.empty() && args.front() == ' ')
            args.remove_prefix(1);
        while (!args.empty() && (args.back() == ' ' || args.back() == '\r'))
            args.remove_suffix(1);
        int mission = 0;
        if (!missionNumber(args, mission)) return "err usage: autoplay MISSION (the mission's number)";
        AutoplayResult r = autoplay(world, mission);
        nlohmann::ordered_json j{{"won", r.won},
                                 {"outcome", r.outcome},
                                 {"gameTime", r.gameSeconds},
                                 {"missionTime", r.missionSeconds},
                                 {"frames", r.frames}};
        // "ok" means the run took place, even if it was lost; the "won" field tells which.
        return "ok " + j.dump();
    });
}

}  // namespace shell
