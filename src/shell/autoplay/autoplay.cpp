/*
 * Lets a bot play one mission in fixed headless steps until it wins, loses or gets stuck, or until
 * a limit on game time or frames ends the run. An AutoplayRun advances by one decision and one
 * frame per call, and autoplay repeats that until a result comes back. The command-line entry
 * loads a scene first and turns the result into an exit code, while the console command plays in
 * the world as it stands and answers with JSON.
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
// The whole text must be a number from 0 to 99: "07" gives 7, while "", " 7", "+7" and "7x" fail.
// On failure out may still have been overwritten, as "123" leaves 123 there.
bool autoplayMission(std::string_view text, int& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0 && out < 100;
}

AutoplayRun::AutoplayRun(eng::World& world, int mission, double maxGameSeconds)
    : world_(world),
      bot_(std::make_unique<bot::Bot>(world, mission)),
      start_(world.clock().time()),
      maxGameSeconds_(maxGameSeconds),
      // Real frames bound it too: a paused game (time scale 0) must not hang the run.
      maxFrames_(static_cast<long>(maxGameSeconds / eng::World::kHeadlessStep) * 2) {}

// Defined where bot.h is included, because destroying the unique_ptr needs the complete Bot type.
AutoplayRun::~AutoplayRun() = default;

std::optional<AutoplayResult> AutoplayRun::step() {
    auto finish = [&](std::string outcome) {
        // Compared before the next line moves the string away.
        r_.won = outcome == "won";
        r_.outcome = std::move(outcome);
        r_.gameSeconds = world_.clock().time() - start_;
        r_.missionSeconds = bot_->missionSeconds();
        return r_;
    };
    bot::Outcome o = bot_->think();
    if (o == bot::Outcome::Won || o == bot::Outcome::Lost)
        return finish(o == bot::Outcome::Won ? "won" : "lost");
    if (o == bot::Outcome::Stuck) return finish(bot_->problem());
    // Tested after the bot's verdict, so a win produced by the last allowed frame still counts.
    if (world_.clock().time() - start_ > maxGameSeconds_ || r_.frames >= maxFrames_)
        return finish("no result after " + std::to_string(static_cast<int>(maxGameSeconds_)) + " s");
    world_.runFrame(eng::World::kHeadlessStep);
    ++r_.frames;
    return std::nullopt;
}

AutoplayResult autoplay(eng::World& world, int mission, double maxGameSeconds) {
    AutoplayRun run(world, mission, maxGameSeconds);
    for (;;)
        if (auto r = run.step()) return *r;
}

std::string autoplayLine(int mission, const std::string& scene, const AutoplayResult& r) {
    // A long scene name or outcome is cut to fit the buffer, at 511 characters.
    char line[512];
    std::snprintf(line, sizeof line,
                  "steelcity: autoplay of mission %d in \"%s\": %s after %.2f s of game time (%.2f s on the "
                  "mission clock, %ld frames)",
                  mission, scene.c_str(), r.outcome.c_str(), r.gameSeconds, r.missionSeconds, r.frames);
    return line;
}

// Returns 0 for a win, 1 for any other outcome and 2 for bad arguments, which are refused before a
// scene is loaded.
int runAutoplay(eng::World& world, const Options& o) {
    int mission = 0;
    if (!autoplayMission(o.autoplay, mission)) {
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
    // Runs before the bot exists and the start time is taken, so this frame is not in the reported
    // totals.
    world.runFrame(eng::World::kHeadlessStep);
    AutoplayResult r = autoplay(world, mission);
    std::printf("%s\n", autoplayLine(mission, scene, r).c_str());
    return r.won ? 0 : 1;
}

void addAutoplayCommand() {
    Console::addCommand("autoplay", [](eng::World& world, std::string_view args) -> std::string {
        // The number parser accepts no surrounding blanks, nor the "\r" of a CRLF line end.
        while (!args.empty() && args.front() == ' ')
            args.remove_prefix(1);
        while (!args.empty() && (args.back() == ' ' || args.back() == '\r'))
            args.remove_suffix(1);
        int mission = 0;
        if (!autoplayMission(args, mission)) return "err usage: autoplay MISSION (the mission's number)";
        // Holds the console handler until the run ends; a lost mission still answers "ok", with
        // won false.
        AutoplayResult r = autoplay(world, mission);
        nlohmann::ordered_json j{{"won", r.won},
                                 {"outcome", r.outcome},
                                 {"gameTime", r.gameSeconds},
                                 {"missionTime", r.missionSeconds},
                                 {"frames", r.frames}};
        return "ok " + j.dump();
    });
}

}  // namespace shell
