/*
 * Parses the arguments of the ray and overlap commands, runs the query on the world's Physics
 * service and formats the answer. Both commands split the line into words, read a fixed run of
 * numbers, and leave the optional tail to readFilter. Every argument is checked before the query
 * runs, and a query that finds nothing is still an ok answer.
 */
#include "shell/console/physics_console.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/number_text.h"
#include "platform/physics/physics.h"

namespace eng {
namespace {
// Runs of spaces and tabs count as one separator, so no empty words arise. The views point into s,
// whose text must outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The whole word must be a finite number, or exactly "inf" for no limit. Callers reading
// coordinates or a radius refuse the infinite value themselves.
std::optional<float> number(std::string_view w) {
    if (w == "inf") return kNoLimit;
    float v = 0;
    auto [end, ec] = eng::parseFloat(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Plain decimal digits only: a sign or "0x" is refused, and so is 4294967296, the first value that
// does not fit 32 bits.
std::optional<LayerMask> mask(std::string_view w) {
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size() || v > 0xffffffffull) return std::nullopt;
    return static_cast<LayerMask>(v);
}

// Reads the optional tail: [mask] [triggers]. Returns an error text, empty when fine.
std::string readFilter(const std::vector<std::string_view>& w, size_t from, QueryFilter& f) {
    for (size_t i = from; i < w.size(); ++i) {
        if (w[i] == "triggers") {
            f.triggers = TriggerHits::Include;
        } else if (auto m = mask(w[i]); m && i == from) {
            f.layers = *m;
        } else {
            return cat("unexpected \"", w[i], "\" (expected a layer mask or \"triggers\")");
        }
    }
    return {};
}

Json vec(Vec3 v) {
    return Json::array({v.x, v.y, v.z});
}
}  // namespace

std::string consoleRay(World& world, std::string_view args) {
    auto w = words(args);
    if (w.size() < 6) return "err usage: ray ox oy oz dx dy dz [maxDistance|inf] [layerMask] [triggers]";
    float v[6];
    for (int i = 0; i < 6; ++i) {
        auto n = number(w[i]);
        if (!n || std::isinf(*n)) return cat("err \"", w[i], "\" is not a number");
        v[i] = *n;
    }
    Vec3 dir{v[3], v[4], v[5]};
    // A zero vector points nowhere, so there is nothing to cast along.
    if (dir.lengthSquared() == 0) return "err the direction is zero";
    float maxDistance = kNoLimit;
    size_t next = 6;
    // The seventh word is the distance unless it is "triggers". To give a mask, a distance has to
    // come first: in "0 0 0 0 0 1 inf 513" the mask is 513.
    if (w.size() > 6 && w[6] != "triggers") {
        auto n = number(w[6]);
        if (!n || *n <= 0) return cat("err \"", w[6], "\" is not a positive length or inf");
        maxDistance = *n;
        next = 7;
    }
    QueryFilter f;
    if (std::string e = readFilter(w, next, f); !e.empty()) return "err " + e;
    auto hit = world.service<Physics>().castRay({v[0], v[1], v[2]}, dir, maxDistance, f);
    if (!hit) return "ok " + Json{{"hit", false}}.dump();
    Json j{{"hit", true},
           {"point", vec(hit->point)},
           {"normal", vec(hit->normal)},
           {"distance", hit->distance},
           {"collider", hit->entity().path()},
           {"root", hit->root().path()},
           {"tag", hit->entity().tag()},
           {"layer", hit->entity().layer()}};
    return "ok " + j.dump();
}

std::string consoleOverlap(World& world, std::string_view args) {
    auto w = words(args);
    if (w.size() < 4) return "err usage: overlap cx cy cz radius [layerMask] [triggers]";
    float v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = number(w[i]);
        if (!n || std::isinf(*n)) return cat("err \"", w[i], "\" is not a number");
        v[i] = *n;
    }
    if (v[3] <= 0) return "err the radius must be above 0";
    QueryFilter f;
    if (std::string e = readFilter(w, 4, f); !e.empty()) return "err " + e;
    Json list = Json::array();
    for (Collider* c : world.service<Physics>().collidersInSphere({v[0], v[1], v[2]}, v[3], f))
        list.push_back(c->entity().path());
    return "ok " + Json{{"colliders", list}}.dump();
}

}  // namespace eng
