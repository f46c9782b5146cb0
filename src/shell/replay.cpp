/*
 * Captures the state a run starts from, and rebuilds it to run the same input again. startHeader
 * gathers that state and startJournal hands it to the world's input journal. runReplay goes the
 * other way: it restores store, seed, clock and language before the first frame, then alternates
 * between feeding due events through apply and running one frame. Both directions must agree on
 * the header's contents, above all the type tags in the stored preferences.
 */
#include "shell/replay.h"

#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/base/random.h"
#include "platform/base/wall_clock.h"
#include "platform/device/device.h"
#include "platform/input/input_journal.h"
#include "platform/scene/scenes.h"
#include "platform/scene/state_hash.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui_events.h"

namespace shell {

// Each value carries its type, as in {"coins":{"t":"int","v":5}}, because runReplay must choose
// between setInt, setFloat and setString. A new type needs a branch in both places. Starting from
// an object makes an empty store "{}" rather than "null".
std::string prefsSnapshot(eng::PrefStore& prefs) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const std::string& key : prefs.keys()) {
        eng::PrefValue v = prefs.get(key);
        switch (v.type) {
            case eng::PrefType::Int:
                j[key] = {{"t", "int"}, {"v", v.i}};
                break;
            case eng::PrefType::Float:
                j[key] = {{"t", "float"}, {"v", v.f}};
                break;
            case eng::PrefType::String:
                j[key] = {{"t", "string"}, {"v", v.s}};
                break;
            case eng::PrefType::Absent:
                break;
        }
    }
    // Written on one line. Invalid UTF-8 in a string becomes the replacement character, where the
    // default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

eng::InputLogHeader startHeader(eng::World& world) {
    eng::InputLogHeader h;
    // Only the starting step: Step events in the log replace it during playback.
    h.step = eng::World::kHeadlessStep;
    h.now = world.wallClock().nowText();
    h.lang = world.service<eng::Device>().language() == eng::SystemLanguage::Chinese ? "zh" : "en";
    h.prefs = prefsSnapshot(world.prefs());
    h.seed = eng::dice().seedValue();
    return h;
}

bool startJournal(eng::World& world, const Options& o, std::string& error) {
    auto& journal = world.service<eng::InputJournal>();
    journal.setHeader(startHeader(world));  // until the first event takes it afresh
    // The closure holds `world` by reference, so it may be called only while that world lives.
    journal.setHeaderSource([&world] { return startHeader(world); });
    // 30 s of a busy player (several axes and the mouse every frame) fit in the slots.
    journal.keepRing(16384, 30);
    // Without --record the ring alone is kept, and this succeeds with `error` untouched.
    return o.record.empty() || journal.record(o.record, error);
}

void loadSceneNoted(eng::World& world, const std::string& name) {
    // Noted before the switch, so the scene stands in the journal ahead of anything its loading
    // might add. A world without a journal still switches.
    if (auto* j = world.findService<eng::InputJournal>()) j->noteScene(name);
    world.scenes().switchNow(name);
}

namespace {

// The events as the player's devices would give them.
bool apply(eng::World& world, const eng::InputEvent& e, std::string& error) {
    auto& in = world.service<eng::Input>();
    // Buttons, keys and mouse buttons read the value as down or up; an axis uses the number
    // itself.
    const bool down = e.value != 0;
    switch (e.kind) {
        case eng::InputKind::Button:
            down ? in.pressButton(e.name) : in.releaseButton(e.name);
            break;
        case eng::InputKind::Axis:
            in.setAxis(e.name, e.value);
            break;
        case eng::InputKind::Key:
            down ? in.pressKey(e.name) : in.releaseKey(e.name);
            break;
        case eng::InputKind::MouseMove:
            in.moveMouse(e.pos);
            break;
        case eng::InputKind::MouseButton:
            // The button number is the name's first character as a digit: "1" gives 1.
            in.setMouseButton(e.name[0] - '0', down);
            break;
        case eng::InputKind::PointerDown:
            world.service<eng::Ui>().pointerDown(e.pointer, e.pos);
            break;
        case eng::InputKind::PointerMove:
            world.service<eng::Ui>().pointerMove(e.pointer, e.pos);
            break;
        case eng::InputKind::PointerUp:
            world.service<eng::Ui>().pointerUp(e.pointer, e.pos);
            break;
        case eng::InputKind::Tap:
            world.service<eng::Ui>().tap(e.pointer, e.pos);
            break;
        case eng::InputKind::Scene:
            if (world.scenes().indexOf(e.name) < 0) {
                error = "the recording loads the scene \"" + e.name +
                        "\", which the build list does not hold (is --content the folder it was made with?)";
                return false;
            }
            world.scenes().switchNow(e.name);
            break;
        // Neither touches a device; runReplay's loop reads a Step's length before calling here.
        case eng::InputKind::End:
        case eng::InputKind::Step:
            break;
    }
    return true;
}

}  // namespace

// Needs a fresh world: event frames are compared with the world's own frame count, and the start
// state must be in place before the first frame runs.
int runReplay(eng::World& world, const Options& o) {
    std::string error;
    auto log = eng::readInputLog(o.replay, error);
    if (!log) {
        std::fprintf(stderr, "steelcity: %s\n", error.c_str());
        return 2;
    }
    const eng::InputLogHeader& h = log->header;
    // The run's own store, not the player's: a replay changes nothing on disk.
    auto prefs = eng::PrefStore::inMemory();
    const nlohmann::json stored = nlohmann::json::parse(h.prefs);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& v = it.value();
        // The tags are those prefsSnapshot writes; whatever is neither "int" nor "float" is read
        // as a string.
        if (v["t"] == "int")
            prefs->setInt(key, v["v"].get<int32_t>());
        else if (v["t"] == "float")
            prefs->setFloat(key, v["v"].get<float>());
        else
            prefs->setString(key, v["v"].get<std::string>());
    }
    world.setPrefs(std::move(prefs));
    // The draws of the run repeat from its seed (the wheel, the bags, the rain).
    if (h.seed >= 0) eng::dice().seed(static_cast<uint32_t>(h.seed));
    if (auto t = eng::WallClock::parse(h.now))
        world.wallClock().setNow(*t);
    else if (!h.now.empty()) {
        std::fprintf(stderr, "steelcity: %s line 1, field \"now\": expected \"YYYY-MM-DD HH:MM:SS\"\n",
                     o.replay.c_str());
        return 2;
    }
    if (!h.lang.empty()) world.service<eng::Device>().overrideLanguage(h.lang);

    // Recordings carry the mouse's look as look-axis values: its motion itself only points.
    world.service<eng::Input>().mouseSensitivity = 0;
    const auto& events = log->events;
    // A crash log ends where the game died; a recording where it was closed.
    const int64_t end = log->endFrame >= 0 ? log->endFrame : (events.empty() ? 0 : events.back().frame + 1);
    size_t i = 0;
    double step = h.step;
    for (;;) {
        // Events must be in frame order, since the scan stops at the first later one. Those
        // stamped 5 are applied while the count is 5, just before that frame runs.
        for (; i < events.size() && events[i].frame <= world.clock().frameCount(); ++i) {
            // The new length holds for the coming frame and those after it, until another Step.
            if (events[i].kind == eng::InputKind::Step) step = events[i].step;
            if (!apply(world, events[i], error)) {
                std::fprintf(stderr, "steelcity: %s\n", error.c_str());
                return 2;
            }
        }
        // Tested after the events, so ones stamped with the end frame still take effect. If the
        // last event is at frame 99 and no end is recorded, `end` is 100 and frame 99 still runs.
        // An empty log without an end runs no frames.
        if (world.clock().frameCount() >= end) break;
        world.runFrame(step);
    }
    std::printf("steelcity: replayed %" PRId64
                " frames (%.2f s of game time) in scene \"%s\"; state %016" PRIx64 "\n",
                world.clock().frameCount(), world.clock().time(), world.scenes().activeName().c_str(),
                eng::stateHash(world));
    return 0;
}

}  // namespace shell
