/*
 * Carries out the console's click and audio commands through the world's Ui and Audio services,
 * returning finished answer lines.
 */
#include "shell/console/console_ui.h"

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"

namespace eng {

std::string consoleClick(World& world, std::string_view path) {
    while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
        path.remove_prefix(1);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r'))
        path.remove_suffix(1);
    // Answered before the lookup, so findPath is not called with an empty path.
    if (path.empty()) return "err usage: click PATH";
    Entity* e = world.findPath(path);
    if (!e) return "err no object at \"" + std::string(path) + "\"";
    ClickResult r = world.service<Ui>().click(*e);
    return r.ok ? "ok" : "err " + r.error;
}

namespace {
// Volumes and pitches are floats; four places keep 0.8 from printing as 0.800000011920929.
double tidy(float v) {
    // Widened to double before scaling: 0.8f times 1e4 is about 8000.0001, which rounds to 8000
    // and divides back to 0.8. Rounding in float would bring the long digits back when the value
    // is widened for JSON.
    return std::round(static_cast<double>(v) * 1e4) / 1e4;
}
}  // namespace

std::string consoleAudio(World& world) {
    // Keys in the documented order (clip, object, volume, pitch, loop).
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto& s : world.service<Audio>().takeStarted()) {
        nlohmann::ordered_json o;
        o["clip"] = s.clip;
        o["object"] = s.object;
        o["volume"] = tidy(s.volume);
        o["pitch"] = tidy(s.pitch);
        o["loop"] = s.loop;
        list.push_back(std::move(o));
    }
    return "ok " + list.dump();
}

}  // namespace eng
