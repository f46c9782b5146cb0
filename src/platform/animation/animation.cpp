/*
 * Loads keyframe clips and state machines and poses entities with them each frame. JSON or model
 * data is parsed into shared clips and controllers, which Animations caches by path. Enabled
 * Animators and ClipPlayers register with Animations, whose AfterFrame stage updates them. An
 * Animator picks one state per layer through transitions, samples the clips into pose slots and
 * blends the layers in order; a ClipPlayer samples a single clip into a temporary pose. Both write
 * transforms first and active flags last. An Animator whose controller pointer has changed
 * rebuilds itself with reset() on its next update or setter call.
 */
#include "platform/animation/animation.h"

#include <memory_resource>
#include <optional>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/animation/model_renderer.h"
#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/entity.h"
#include "platform/scene/resource_path.h"

namespace eng {

// ---- sampling

namespace {
// The key index before t and the blend towards the next one. A played clip mostly samples the key it
// sampled last time or the one after: `hint` is tried before searching.
std::pair<size_t, float> keyAt(const std::vector<float>& times, double t, uint32_t* hint) {
    // The two range checks make the search below sound: past them t lies strictly between the
    // first and last key, so lo and lo + 1 are both valid indices. Outside the keys the end value
    // holds with a blend of 0, and the hint is left as it was.
    if (times.size() < 2 || t <= times.front()) return {0, 0.0f};
    if (t >= times.back()) return {times.size() - 1, 0.0f};
    size_t lo = SIZE_MAX;
    if (hint)
        for (size_t k = *hint; k < size_t{*hint} + 2 && k + 1 < times.size(); ++k)
            if (times[k] <= t && t < times[k + 1]) {
                lo = k;
                break;
            }
    // upper_bound finds the first key after t, so lo is the last key at or before it. With times
    // 0, 1, 3 and t = 1.5 it points at index 2, lo is 1 and the blend is 0.5 / 2 = 0.25. Of two
    // keys with the same time the later one wins, which gives a clean jump.
    if (lo == SIZE_MAX)
        lo = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    if (hint) *hint = static_cast<uint32_t>(lo);
    float span = times[lo + 1] - times[lo];
    return {lo, span > 0 ? static_cast<float>((t - times[lo]) / span) : 0.0f};
}

// A full-weight blend is the sampled value itself: slerp and lerp at 1 round it
// (and slerp may flip its sign), and the base layer always blends at 1.
Vec3 blend(Vec3 a, Vec3 b, float w) {
    return w == 1 ? b : lerp(a, b, w);
}
Quat blend(Quat a, Quat b, float w) {
    return w == 1 ? b : Quat::slerp(a, b, w);
}

template <class T>
T sampleKeyed(const AnimationTrack& track, const std::vector<T>& values, size_t i, float f) {
    // A step track holds its key until the next one. At an exact key, or at either end, f is 0 and
    // the stored value is returned without rounding. The values must be as many as the key times,
    // since i indexes both.
    if (track.step || f == 0 || i + 1 >= values.size()) return values[i];
    if constexpr (std::is_same_v<T, Quat>)
        return Quat::slerp(values[i], values[i + 1], f);
    else
        return lerp(values[i], values[i + 1], f);
}

template <class T>
T sample(const AnimationTrack& track, const std::vector<T>& values, double t, uint32_t* hint) {
    if (values.empty()) return {};
    auto [i, f] = keyAt(track.times, t, hint);
    return sampleKeyed(track, values, i, f);
}
}  // namespace

Vec3 AnimationTrack::vectorAt(double t) const {
    return sample(*this, vectors, t, nullptr);
}

Quat AnimationTrack::rotationAt(double t) const {
    return sample(*this, rotations, t, nullptr);
}

// The caller keeps `key` between calls; it is read as the search hint and updated, so forward
// playback seldom needs the binary search. It must belong to this track, but a stale index only
// costs a search.
Vec3 AnimationTrack::vectorAt(double t, uint32_t& key) const {
    return sample(*this, vectors, t, &key);
}

Quat AnimationTrack::rotationAt(double t, uint32_t& key) const {
    return sample(*this, rotations, t, &key);
}

bool AnimationTrack::flagAt(double t) const {
    // A track without flags reads as switched on. Before the first key the first flag already
    // applies, because the scan starts at index 0 without looking at its time.
    if (flags.empty()) return true;
    // Flags hold until the next key.
    size_t i = 0;
    while (i + 1 < times.size() && times[i + 1] <= t)
        ++i;
    return flags[i];
}

double AnimationClip::wrap(double t) const {
    return wrap(t, loop);
}

double AnimationClip::wrap(double t, bool looping) const {
    // A clip of length 0 stays at time 0, which also keeps fmod from dividing by zero. For a
    // length of 2, looping turns 5 into 1 and -0.5 into 1.5, while exactly 2 becomes 0. Without
    // looping, 5 stops at 2 and -0.5 at 0.
    if (length <= 0) return 0;
    if (!looping) return std::clamp(t, 0.0, length);
    double w = std::fmod(t, length);
    return w < 0 ? w + length : w;
}

// ---- parsing

namespace {
// Carries the place in the document for error messages: the parsers update `field` as they
// descend, and fail() throws with whatever it holds at that moment. `file` is a reference, so the
// string must outlive the Parse.
struct Parse {
    const std::string& file;
    std::string field;
    [[noreturn]] void fail(const std::string& what) const { throw ContentError(file, "", field, what); }
    float number(const Json& j, const char* what) const {
        if (!j.is_number()) fail(std::string("expected ") + what + ", got " + jsonTypeName(j));
        // Checked after narrowing to float, so a JSON number that becomes infinite as a float is
        // refused too and no infinity reaches the poses.
        float v = j.get<float>();
        if (!std::isfinite(v)) fail(std::string("expected a finite ") + what);
        return v;
    }
};

// Appends the keys to the track, so t.property must be set before the call: it decides the key's
// shape and which value list grows. Each key adds one time and one value, which keeps the two
// lists the same length, as the sampling code relies on.
void parseKeys(const Json& keys, AnimationTrack& t, Parse& p) {
    if (!keys.is_array() || keys.empty()) p.fail("expected an array of keys [time, ...]");
    std::string base = p.field;
    for (size_t i = 0; i < keys.size(); ++i) {
        p.field = cat(base, "[", i, "]");
        const Json& k = keys[i];
        bool flag = t.property == TrackProperty::Active;
        if (!k.is_array() || k.size() != (flag ? 2u : 4u))
            p.fail(flag ? "expected [time, true|false]" : "expected [time, x, y, z]");
        float time = p.number(k[0], "a time in seconds");
        if (time < 0) p.fail("a key time cannot be negative");
        // Equal times are allowed and make a jump; going back is not, because keyAt() searches the
        // times as a sorted list.
        if (!t.times.empty() && time < t.times.back()) p.fail("key times must not go back");
        t.times.push_back(time);
        if (flag) {
            if (!k[1].is_boolean()) p.fail("expected true or false");
            t.flags.push_back(k[1].get<bool>());
            continue;
        }
        // Rotation keys are authored as Euler angles and converted here once, so playback only
        // interpolates quaternions.
        Vec3 v{p.number(k[1], "a number"), p.number(k[2], "a number"), p.number(k[3], "a number")};
        if (t.property == TrackProperty::Rotation)
            t.rotations.push_back(Quat::euler(v));
        else
            t.vectors.push_back(v);
    }
    p.field = base;
}
}  // namespace

AnimationClip parseAnimationClip(const Json& j, const std::string& path, const std::string& file) {
    Parse p{file, ""};
    if (!j.is_object()) p.fail("a clip is an object with \"tracks\"");
    AnimationClip clip;
    clip.path = path;
    // "Animations/Wreck" gives the name "Wreck"; a path without a slash is its own name.
    // ClipPlayer::play() looks clips up by this name.
    clip.name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (auto& [key, value] : j.items()) {
        p.field = key;
        if (key == "length") {
            clip.length = p.number(value, "a length in seconds");
            if (clip.length < 0) p.fail("a length cannot be negative");
        } else if (key == "loop") {
            if (!value.is_boolean()) p.fail("expected true or false");
            clip.loop = value.get<bool>();
        } else if (key == "tracks") {
            if (!value.is_array()) p.fail("expected an array of tracks");
            for (size_t i = 0; i < value.size(); ++i) {
                const Json& tj = value[i];
                p.field = cat("tracks[", i, "]");
                if (!tj.is_object())
                    p.fail("a track is {\"path\": ..., and one of position, rotation, scale, active}");
                AnimationTrack t;
                // Counts the animated properties of the track. They may stand before or after
                // "path", so the count is only judged once all the keys of the object have been
                // read.
                int kinds = 0;
                for (auto& [tk, tv] : tj.items()) {
                    if (tk == "path") {
                        if (!tv.is_string()) p.fail("expected \"path\" to be a string");
                        t.path = tv.get<std::string>();
                        continue;
                    }
                    if (tk == "position")
                        t.property = TrackProperty::Position;
                    else if (tk == "rotation")
                        t.property = TrackProperty::Rotation;
                    else if (tk == "scale")
                        t.property = TrackProperty::Scale;
                    else if (tk == "active")
                        t.property = TrackProperty::Active;
                    else
                        p.fail("unknown key \"" + tk +
                               "\" (expected path, position, rotation, scale, active)");
                    ++kinds;
                    std::string base = p.field;
                    p.field = base + "." + tk;
                    parseKeys(tv, t, p);
                    p.field = base;
                }
                // A track with only a path counts 0, one with both position and scale counts 2;
                // both are refused, since a track has a single property and a single list of
                // times.
                if (kinds != 1) p.fail("a track animates exactly one of position, rotation, scale, active");
                clip.tracks.push_back(std::move(t));
            }
        } else {
            p.fail("unknown key (expected length, loop, tracks)");
        }
    }
    // Without an authored length the clip ends at its latest key: tracks ending at 0.5 and 1.2
    // give 1.2. An authored length is kept even when it is shorter than the keys, or 0.
    if (!j.contains("length"))
        for (auto& t : clip.tracks)
            if (!t.times.empty()) clip.length = std::max(clip.length, static_cast<double>(t.times.back()));
    return clip;
}

// The order of the sections matters: parameters are read before layers, because conditions look up
// their type, and within a layer the states come before the entry and the transitions, which turn
// state names into indices. Clips named by path go through `clipAt`, so the caller decides how
// they are loaded and shared; inline clips are built here and belong to this controller.
AnimatorController parseAnimatorController(
    const Json& j, const std::string& path, const std::string& file,
    const std::function<AnimationClipRef(const std::string&)>& clipAt) {
    Parse p{file, ""};
    if (!j.is_object()) p.fail("a state machine is an object with \"parameters\" and \"layers\"");
    AnimatorController c;
    c.path = path;
    for (auto& [key, value] : j.items())
        if (key != "parameters" && key != "layers") {
            p.field = key;
            p.fail("unknown key (expected parameters, layers)");
        }
    if (j.contains("parameters")) {
        p.field = "parameters";
        const Json& ps = j["parameters"];
        if (!ps.is_object()) p.fail("expected {\"Name\": \"bool\" | \"trigger\" | \"int\"}");
        for (auto& [name, type] : ps.items()) {
            p.field = "parameters." + name;
            std::string t = type.is_string() ? type.get<std::string>() : "";
            if (t == "bool")
                c.parameters[name] = ParamType::Bool;
            else if (t == "trigger")
                c.parameters[name] = ParamType::Trigger;
            else if (t == "int")
                c.parameters[name] = ParamType::Int;
            else
                p.fail("expected \"bool\", \"trigger\" or \"int\", got " + type.dump());
        }
    }
    p.field = "layers";
    const Json layers = j.value("layers", Json::array());
    if (!layers.is_array() || layers.empty()) p.fail("expected an array of at least one layer");
    for (size_t li = 0; li < layers.size(); ++li) {
        const Json& lj = layers[li];
        std::string lf = cat("layers[", li, "]");
        p.field = lf;
        if (!lj.is_object()) p.fail("a layer is an object with \"states\"");
        AnimLayer layer;
        layer.name = lj.value("name", cat("Layer", li));
        // The weight is taken as authored, without the clamping that setLayerWeight() applies. On
        // layer 0 it has no effect, as the base layer plays at 1.
        layer.weight = lj.contains("weight") ? p.number(lj["weight"], "a weight") : 1.0f;
        p.field = lf + ".states";
        if (!lj.contains("states") || !lj["states"].is_object() || lj["states"].empty())
            p.fail("expected {\"State\": {\"clip\": ...}, ...}");
        for (auto& [sname, sj] : lj["states"].items()) {
            p.field = lf + ".states." + sname;
            if (!sj.is_object()) p.fail("a state is {\"clip\": path or clip, \"speed\": number}");
            AnimState st;
            st.name = sname;
            for (auto& [k, v] : sj.items()) {
                if (k == "speed") {
                    st.speed = p.number(v, "a speed");
                } else if (k == "loop") {
                    if (!v.is_boolean()) p.fail("expected \"loop\": true or false");
                    st.loop = v.get<bool>();
                } else if (k == "clip") {
                    if (v.is_string()) {
                        st.clip = clipAt(v.get<std::string>());
                    } else if (v.is_object()) {
                        // An inline clip gets a path of its own, such as "Animations/Driver#Idle"
                        // for the state Idle. It does not enter the clip cache of Animations.
                        st.clip =
                            std::make_shared<AnimationClip>(parseAnimationClip(v, path + "#" + sname, file));
                    } else if (!v.is_null()) {
                        // A null or absent clip is a valid state: the animator stays in it and
                        // counts its time, but it poses nothing.
                        p.fail("expected a clip path, an inline clip or null");
                    }
                } else {
                    p.fail("unknown key \"" + k + "\" (expected clip, speed, loop)");
                }
            }
            layer.states.push_back(std::move(st));
        }
        p.field = lf + ".entry";
        // Without "entry" the layer starts in the first state in the order in which the JSON
        // object was iterated.
        std::string entry = lj.value("entry", layer.states.front().name);
        layer.entry = layer.stateIndex(entry);
        if (layer.entry < 0) p.fail("no state \"" + entry + "\"");
        const Json trs = lj.value("transitions", Json::array());
        for (size_t ti = 0; ti < trs.size(); ++ti) {
            const Json& tj = trs[ti];
            std::string tf = cat(lf, ".transitions[", ti, "]");
            p.field = tf;
            if (!tj.is_object() || !tj.contains("from") || !tj.contains("to") || !tj["from"].is_string() ||
                !tj["to"].is_string())
                p.fail("expected {\"from\": state or \"Any\", \"to\": state, \"conditions\": [...]}");
            AnimTransition t;
            std::string from = tj["from"].get<std::string>();
            // -1 marks a transition that may start from any state. "Any" is tested before the
            // lookup, so as a source it always has this meaning, even if a state bears that name.
            t.from = from == "Any" ? -1 : layer.stateIndex(from);
            if (from != "Any" && t.from < 0) p.fail("no state \"" + from + "\"");
            t.to = layer.stateIndex(tj["to"].get<std::string>());
            if (t.to < 0) p.fail("no state \"" + tj["to"].get<std::string>() + "\"");
            if (tj.contains("exitTime"))
                t.exitTime = p.number(tj["exitTime"], "an exit time (a fraction of the clip)");
            const Json conds = tj.value("conditions", Json::array());
            for (size_t ci = 0; ci < conds.size(); ++ci) {
                const Json& cj = conds[ci];
                p.field = cat(tf, ".conditions[", ci, "]");
                if (!cj.is_object() || !cj.contains("param") || !cj["param"].is_string())
                    p.fail("expected {\"param\": name, ...}");
                AnimCondition cond;
                cond.param = cj["param"].get<std::string>();
                auto pt = c.parameters.find(cond.param);
                if (pt == c.parameters.end()) p.fail("no parameter \"" + cond.param + "\"");
                // The parameter's type picks the operator: a trigger needs nothing but its name, a
                // bool needs "is", and an int needs one of the four comparisons.
                if (pt->second == ParamType::Trigger) {
                    cond.op = AnimCondition::Trigger;
                } else if (pt->second == ParamType::Bool) {
                    if (!cj.contains("is") || !cj["is"].is_boolean())
                        p.fail("a bool condition needs \"is\": true|false");
                    cond.op = cj["is"].get<bool>() ? AnimCondition::IsTrue : AnimCondition::IsFalse;
                } else {
                    static const std::pair<const char*, AnimCondition::Op> ops[] = {
                        {"equals", AnimCondition::Equals},
                        {"notEquals", AnimCondition::NotEquals},
                        {"greater", AnimCondition::Greater},
                        {"less", AnimCondition::Less}};
                    bool found = false;
                    for (auto& [name, op] : ops)
                        if (cj.contains(name)) {
                            // The range is checked before get<int>, which would otherwise cut the
                            // number silently: 2147483648 is refused rather than turned negative.
                            // Unsigned values are read as unsigned, since a huge one would not fit
                            // a long long.
                            if (!cj[name].is_number_integer() ||
                                !(cj[name].is_number_unsigned()
                                      ? std::in_range<int>(cj[name].get<unsigned long long>())
                                      : std::in_range<int>(cj[name].get<long long>())))
                                p.fail(std::string("\"") + name + "\" takes a 32-bit integer");
                            cond.op = op;
                            cond.value = cj[name].get<int>();
                            found = true;
                        }
                    if (!found) p.fail("an int condition needs one of equals, notEquals, greater, less");
                }
                t.conditions.push_back(std::move(cond));
            }
            p.field = tf;
            // It would fire on every frame.
            if (t.conditions.empty() && !t.exitTime) p.fail("a transition needs conditions or an exit time");
            layer.transitions.push_back(std::move(t));
        }
        c.layers.push_back(std::move(layer));
    }
    return c;
}

// Gives -1 for an unknown name. The parser refuses such names in entries and transitions, so the
// indices stored in a parsed controller can be used without a check.
int AnimLayer::stateIndex(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// ---- clips of models

AnimationClip clipFromModel(const ModelData& m, const ModelClipData& c) {
    AnimationClip clip;
    clip.name = c.name;
    clip.length = c.length;
    // Clips of models are made to loop; a state that should play once overrides this with its own
    // "loop". The path stays empty here and is filled in by loadClip().
    clip.loop = true;
    for (const ModelChannel& ch : c.channels) {
        AnimationTrack t;
        t.path = m.nodePath(ch.node);
        t.step = ch.step;
        t.times = ch.times;
        // Any channel target other than rotation and scale is taken as a position. Both value
        // lists are copied, but sampling reads only the one that fits the property.
        t.property = ch.target == ModelChannelTarget::Rotation ? TrackProperty::Rotation
                     : ch.target == ModelChannelTarget::Scale  ? TrackProperty::Scale
                                                               : TrackProperty::Position;
        t.vectors = ch.vectors;
        t.rotations = ch.rotations;
        clip.tracks.push_back(std::move(t));
    }
    return clip;
}

// ---- the service

Json Animations::readFile(std::string_view path, const std::string& shown) {
    // The path is checked before it is joined to the content folder, so a malformed one is refused
    // without touching the disk. `shown` is the name used in the error messages.
    if (!isSafeResourcePath(path)) throw ContentError(shown, "", "", "not a valid resource path");
    std::filesystem::path f = resourceFile(world_.content(), path, ".json");
    if (!std::filesystem::is_regular_file(f))
        throw ContentError(shown, "", "", "no such file under the content folder");
    return readContentFile(f, shown);
}

// Each path is loaded once and its clip shared by all who ask for it. A '#' splits a model from a
// clip inside it: "Models/Car#Drive" is the clip "Drive" of the model "Models/Car". The cache
// entry is made last, so a load that throws leaves nothing behind and the next call tries again.
AnimationClipRef Animations::loadClip(std::string_view path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    if (size_t hash = path.find('#'); hash != std::string_view::npos) {
        std::string model(path.substr(0, hash)), name(path.substr(hash + 1));
        ModelRef m = world_.service<Models>().load(model);
        const ModelClipData* c = m->findClip(name);
        if (!c) throw ContentError(model + ".glb", "", "", "the model has no clip \"" + name + "\"");
        auto clip = std::make_shared<AnimationClip>(clipFromModel(*m, *c));
        clip->path = std::string(path);
        return clips_.emplace(std::string(path), clip).first->second;
    }
    std::string shown = std::string(path) + ".json";
    auto clip = std::make_shared<AnimationClip>(asContentError(
        shown, [&] { return parseAnimationClip(readFile(path, shown), std::string(path), shown); }));
    return clips_.emplace(std::string(path), clip).first->second;
}

AnimatorControllerRef Animations::loadController(std::string_view path) {
    if (auto it = controllers_.find(path); it != controllers_.end()) return it->second;
    std::string shown = std::string(path) + ".json";
    auto c = std::make_shared<AnimatorController>(asContentError(shown, [&] {
        // Clips named in the states come from loadClip(), so controllers that name the same path
        // share one clip object.
        return parseAnimatorController(readFile(path, shown), std::string(path), shown,
                                       [this](const std::string& p) { return loadClip(p); });
    }));
    return controllers_.emplace(std::string(path), c).first->second;
}

// Keeps both lists large enough for the components counted through AnimationRoom, so that enabling
// them and copying the list in play need not allocate. A change of -1 becomes the largest size_t
// and the sum wraps: 3 turns into 2. At 0 a further decrease is ignored.
void Animations::expect(int change) {
    expected_ = change < 0 && expected_ == 0 ? 0 : expected_ + static_cast<size_t>(change);
    if (running_.capacity() >= expected_) return;
    // Growing at least twofold keeps one-by-one arrivals from reallocating each time: with a
    // capacity of 4 and a fifth component expected, room is 8. The lists do not shrink again.
    const size_t room = std::max(expected_, running_.capacity() * 2);
    running_.reserve(room);
    runningCopy_.reserve(room);
}

void AnimationRoom::take(Component& c) {
    // The exchange makes repeated calls harmless: a component is counted once until give() takes
    // it back, and give() without an earlier take() changes nothing.
    if (std::exchange(counted_, true)) return;
    c.world().service<Animations>().expect(1);
}

void AnimationRoom::give(Component& c) {
    if (!std::exchange(counted_, false)) return;
    c.world().service<Animations>().expect(-1);
}

void Animations::track(Component* c) {
    // There is no check for duplicates, so each track() needs its untrack(); a component listed
    // twice would be updated twice a frame.
    running_.emplace_back(c);
}

void Animations::untrack(Component* c) {
    // Sweeps out handles of destroyed components along with the one asked for.
    std::erase_if(running_, [c](const Handle<Component>& h) { return !h || h.get() == c; });
}

void Animations::onStage(Stage s) {
    if (s != Stage::AfterFrame) return;
    const Clock& clock = world_.clock();
    // Copied: posing may switch objects and so enable or disable animators.
    std::vector<Handle<Component>>& now = runningCopy_;
    // assign reuses the capacity that expect() reserved. Components that register during the loop
    // are not in the copy and get their first update on the next frame.
    now.assign(running_.begin(), running_.end());
    for (auto& h : now) {
        Component* c = h.get();
        // Checked for each entry just before its turn, because an earlier update in this same loop
        // may have destroyed or disabled it.
        if (!c || !c->activeAndEnabled()) continue;
        if (auto* a = dynamic_cast<Animator*>(c))
            a->update(a->realTime ? clock.unscaledDt() : clock.dt());
        else if (auto* p = dynamic_cast<ClipPlayer*>(c))
            p->update(p->realTime ? clock.unscaledDt() : clock.dt());
    }
    now.clear();
    std::erase_if(running_, [](const Handle<Component>& h) { return !h; });
}

void FieldCodec<AnimationClipRef>::read(const Json& j, AnimationClipRef& v, LoadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) c.fail("expected a clip path such as \"Animations/Wreck\", got " + jsonTypeName(j));
    // Clips live in the world's Animations service, so without a world there is no cache to load
    // them through.
    if (!c.world) c.fail("clips can only be read into a world");
    try {
        v = c.world->service<Animations>().loadClip(j.get<std::string>());
    } catch (const ContentError& e) {
        c.fail(e.what());
    }
}

void FieldCodec<AnimatorControllerRef>::read(const Json& j, AnimatorControllerRef& v, LoadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string())
        c.fail("expected a state machine path such as \"Animations/Driver\", got " + jsonTypeName(j));
    if (!c.world) c.fail("state machines can only be read into a world");
    try {
        v = c.world->service<Animations>().loadController(j.get<std::string>());
    } catch (const ContentError& e) {
        c.fail(e.what());
    }
}

// ---- posing

namespace {
// Only the member that fits the track's property is applied; the others just carry along what the
// object had.
struct PoseValue {
    Vec3 v;
    Quat q;
    bool flag = true;
};
using PoseKey = std::pair<Entity*, TrackProperty>;
using Pose = std::pmr::map<PoseKey, PoseValue>;

// A pose is built in a buffer kept per thread, so posing a crowd of figures
// allocates nothing frame after frame. A pose built while another is being
// applied (an activation hook that poses) takes the heap instead.
class PoseScratch {
  public:
    // Only the outermost scratch of a thread may use the buffer: a nested one starting at the same
    // first byte would overwrite the pose still being applied. A pose that outgrows the 64 KiB
    // goes on in heap blocks.
    PoseScratch() {
        if (depth_++ == 0) {
            if (!buffer_) buffer_ = std::make_unique<std::byte[]>(kBytes);
            res_.emplace(buffer_.get(), kBytes, std::pmr::new_delete_resource());
        } else {
            res_.emplace(std::pmr::new_delete_resource());
        }
    }
    // Counts the depth back down but keeps the buffer for the next pose. Copying is deleted
    // because a copy would lower the count without having raised it.
    ~PoseScratch() { --depth_; }
    PoseScratch(const PoseScratch&) = delete;
    PoseScratch& operator=(const PoseScratch&) = delete;
    std::pmr::memory_resource* resource() { return &*res_; }

  private:
    static constexpr size_t kBytes = 64 * 1024;
    static thread_local std::unique_ptr<std::byte[]> buffer_;
    static thread_local int depth_;
    std::optional<std::pmr::monotonic_buffer_resource> res_;
};
thread_local std::unique_ptr<std::byte[]> PoseScratch::buffer_;
thread_local int PoseScratch::depth_ = 0;

// Adds one track to the pose. The base is what an earlier track has written for this target and
// property, or else the object's present value, so at a weight of 1 the last track wins.
void blendInto(Pose& pose, Entity* target, const AnimationTrack& t, double time, float w) {
    PoseKey key{target, t.property};
    auto it = pose.find(key);
    const Transform& tr = target->transform();
    PoseValue base;
    if (it != pose.end()) {
        base = it->second;
    } else {
        base.v = t.property == TrackProperty::Scale ? tr.localScale() : tr.localPosition();
        base.q = tr.localRotation();
        base.flag = target->activeSelf();
    }
    PoseValue out = base;
    switch (t.property) {
        case TrackProperty::Position:
        case TrackProperty::Scale:
            out.v = blend(base.v, t.vectorAt(time), w);
            break;
        case TrackProperty::Rotation:
            out.q = blend(base.q, t.rotationAt(time), w);
            break;
        case TrackProperty::Active:
            out.flag = w >= 0.5f ? t.flagAt(time) : base.flag;
            break;
    }
    pose[key] = out;
}

void applyPose(const Pose& pose) {
    // Flags last: switching an object off may run hooks that read transforms.
    for (auto& [key, value] : pose) {
        Transform& tr = key.first->transform();
        if (key.second == TrackProperty::Position) tr.setLocalPosition(value.v);
        if (key.second == TrackProperty::Scale) tr.setLocalScale(value.v);
        if (key.second == TrackProperty::Rotation) tr.setLocalRotation(value.q);
    }
    for (auto& [key, value] : pose)
        if (key.second == TrackProperty::Active && key.first->activeSelf() != value.flag)
            key.first->setActive(value.flag);
}

// Root motion: how far the clip's own root moved between two times, across a loop's wrap.
void rootDelta(const AnimationClip& clip, const AnimationTrack& t, double from, double to, Vec3& move,
               Quat& turn) {
    auto seg = [&](double a, double b) {
        if (t.property == TrackProperty::Position) move += t.vectorAt(b) - t.vectorAt(a);
        if (t.property == TrackProperty::Rotation)
            turn = turn * (t.rotationAt(a).conjugate() * t.rotationAt(b));
    };
    double a = clip.wrap(from), b = clip.wrap(to);
    // A forward step over the loop point is split in two. In a clip of length 1, from 0.9 to 1.1
    // wraps to a = 0.9 and b = 0.1: it counts 0.9 to 1 and then 0 to 0.1. Subtracting directly
    // would throw the figure back by almost a whole loop.
    if (clip.loop && to - from >= 0 && b < a) {
        seg(a, clip.length);
        seg(0, b);
    } else {
        seg(a, b);
    }
}
}  // namespace

// ---- animators

void Animator::reset() {
    // Remembered first, even when it is null, so that the checks elsewhere see the animator as
    // built and do not reset it again.
    builtFor_ = controller.get();
    params_.clear();
    layers_.clear();
    clipTargets_.clear();
    pose_.clear();
    touched_.clear();
    if (!controller) return;
    for (auto& [name, type] : controller->parameters)
        params_[name] = Param{type, false, 0};
    for (auto& l : controller->layers)
        layers_.push_back({l.entry, 0, l.weight});
    // Every clip's targets now, with room for a slot per track: a state first entered
    // in play allocates nothing.
    size_t clips = 0, tracks = 0;
    // Counted per state, so a clip used by two states counts twice. That makes the reservations
    // upper bounds for the lists filled below.
    for (auto& l : controller->layers)
        for (auto& st : l.states)
            if (st.clip) ++clips, tracks += st.clip->tracks.size();
    clipTargets_.reserve(clips);
    pose_.reserve(tracks);
    touched_.reserve(tracks);
    for (auto& l : controller->layers)
        for (auto& st : l.states)
            if (st.clip) targetsFor(*st.clip);
    conditionParams_.clear();
    size_t conditions = 0;
    for (auto& l : controller->layers)
        for (auto& t : l.transitions)
            conditions += t.conditions.size();
    // A flat list of parameter pointers in the order layer, transition, condition, which update()
    // walks with a running index. If layer 0 has transitions with 2 and 1 conditions, layer 1
    // starts at index 3. The pointers lead into params_, so its entries must stay in place until
    // the next reset().
    conditionParams_.reserve(conditions);
    for (auto& l : controller->layers)
        for (auto& t : l.transitions)
            for (auto& c : t.conditions) {
                auto it = params_.find(c.param);
                conditionParams_.push_back(it == params_.end() ? nullptr : &it->second);
            }
}

void Animator::onEnable() {
    // States, times and parameters survive a disable and enable; only a changed controller starts
    // the animator afresh.
    if (builtFor_ != controller.get()) reset();
    world().service<Animations>().track(this);
}

void Animator::onDisable() {
    world().service<Animations>().untrack(this);
}

Animator::Param* Animator::param(std::string_view name, ParamType type, const char* what) {
    // Rebuilt here rather than left to update(), where the reset would wipe out the value that is
    // about to be set.
    if (builtFor_ != controller.get()) reset();
    auto it = params_.find(name);
    if (it == params_.end() || it->second.type != type) {
        // Once per name: game code sets parameters every frame.
        if (warned_.insert(std::string(name)).second)
            logWarning("the animator of \"", entity().path(), "\" has no ", what, " parameter \"", name,
                       "\"");
        return nullptr;
    }
    return &it->second;
}

const Animator::Param* Animator::param(std::string_view name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

void Animator::setBool(std::string_view name, bool v) {
    // A missing parameter, or one of another type, is warned about in param() and the call changes
    // nothing. The getters take the const lookup instead and return false or 0 without a warning.
    if (Param* p = param(name, ParamType::Bool, "bool")) p->flag = v;
}
bool Animator::getBool(std::string_view name) const {
    const Param* p = param(name);
    return p && p->type == ParamType::Bool && p->flag;
}
void Animator::setTrigger(std::string_view name) {
    // A trigger stays set until a transition that tests it fires or resetTrigger() clears it; it
    // does not lapse at the end of the frame.
    if (Param* p = param(name, ParamType::Trigger, "trigger")) p->flag = true;
}
void Animator::resetTrigger(std::string_view name) {
    if (Param* p = param(name, ParamType::Trigger, "trigger")) p->flag = false;
}
bool Animator::getTrigger(std::string_view name) const {
    const Param* p = param(name);
    return p && p->type == ParamType::Trigger && p->flag;
}
void Animator::setInteger(std::string_view name, int v) {
    if (Param* p = param(name, ParamType::Int, "int")) p->number = v;
}
int Animator::getInteger(std::string_view name) const {
    const Param* p = param(name);
    return p && p->type == ParamType::Int ? p->number : 0;
}
bool Animator::hasParameter(std::string_view name) const {
    // Asks the controller rather than params_, so the answer is right even before the animator has
    // been rebuilt for it.
    return controller && controller->parameters.count(std::string(name)) != 0;
}

int Animator::layerIndex(std::string_view name) const {
    if (!controller) return -1;
    for (size_t i = 0; i < controller->layers.size(); ++i)
        if (controller->layers[i].name == name) return static_cast<int>(i);
    return -1;
}

float Animator::layerWeight(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return layer == 0 ? 1.0f : layers_[static_cast<size_t>(layer)].weight;
}

void Animator::setLayerWeight(int layer, float weight) {
    if (builtFor_ != controller.get()) reset();
    // The base layer's weight is fixed at 1, so a call for layer 0 is ignored. On other layers 1.5
    // becomes 1, and a weight that is not finite becomes 0, which mutes the layer.
    if (layer <= 0 || layer >= layerCount()) return;
    layers_[static_cast<size_t>(layer)].weight = std::isfinite(weight) ? clampf(weight, 0, 1) : 0;
}

std::string Animator::currentState(int layer) const {
    if (!controller || layer < 0 || layer >= layerCount()) return {};
    return controller->layers[static_cast<size_t>(layer)]
        .states[static_cast<size_t>(layers_[static_cast<size_t>(layer)].state)]
        .name;
}

double Animator::stateTime(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[static_cast<size_t>(layer)].time : 0;
}

bool Animator::play(std::string_view state, int layer) {
    // Reset first for a new controller; done later, it would put the layer back to its entry state
    // and lose this request.
    if (builtFor_ != controller.get()) reset();
    if (!controller || layer < 0 || layer >= layerCount()) return false;
    int s = controller->layers[static_cast<size_t>(layer)].stateIndex(state);
    if (s < 0) return false;
    // Nothing is posed yet: the next update() does that, and a transition whose conditions hold
    // may leave the state again in that same update. Triggers already set are kept.
    layers_[static_cast<size_t>(layer)].state = s;
    layers_[static_cast<size_t>(layer)].time = 0;
    return true;
}

bool Animator::holds(const AnimCondition& c, const Param* p) const {
    // A condition without its parameter fails, so its transition does not fire. This includes the
    // negative tests, IsFalse and NotEquals.
    if (!p) return false;
    switch (c.op) {
        case AnimCondition::IsTrue:
        case AnimCondition::Trigger:
            return p->flag;
        case AnimCondition::IsFalse:
            return !p->flag;
        case AnimCondition::Equals:
            return p->number == c.value;
        case AnimCondition::NotEquals:
            return p->number != c.value;
        case AnimCondition::Greater:
            return p->number > c.value;
        case AnimCondition::Less:
            return p->number < c.value;
    }
    return false;
}

// Looks from this entity first. Failing that, it walks the children depth first and tries the path
// below each one that carries a ModelRenderer: with the model on the child "Body", the track path
// "Hips/Spine" is found as Body/Hips/Spine. The first hit ends the search; null means no such
// object for now.
Entity* Animator::resolve(const std::string& path) {
    if (path.empty()) return &entity();
    if (Entity* e = entity().find(path)) return e;
    // A model's nodes may sit below a child that carries the model.
    Entity* found = nullptr;
    auto search = [&](auto& self, Entity& e) -> void {
        for (auto& child : e.children()) {
            if (found) return;
            if (child->get<ModelRenderer>()) found = child->find(path);
            if (!found) self(self, *child);
        }
    };
    search(search, entity());
    return found;
}

Animator::ClipTargets& Animator::targetsFor(const AnimationClip& clip) {
    for (auto& ct : clipTargets_)
        if (ct.clip == &clip) return ct;
    // References from here point into clipTargets_. The room reserved in reset() keeps them valid
    // while further clips of the same controller are added.
    ClipTargets& ct = clipTargets_.emplace_back();
    ct.clip = &clip;
    ct.targets.resize(clip.tracks.size());
    ct.tracks.assign(clip.tracks.size(), {});
    for (size_t i = 0; i < clip.tracks.size(); ++i) {
        target(ct, i);
        // Comparing the key times once here lets update() reuse the key index of the track before
        // instead of searching for every bone. The first track has none before it and stays false.
        ct.tracks[i].timesOfPrevious = i > 0 && clip.tracks[i].times == clip.tracks[i - 1].times;
    }
    return ct;
}

// A target gone, or not there when the clip was first played (a model still to be
// built), is looked for again; the rest are read straight from the list.
Entity* Animator::target(ClipTargets& ct, size_t track) {
    if (Entity* e = ct.targets[track].get()) return e;
    const AnimationTrack& t = ct.clip->tracks[track];
    Entity* e = resolve(t.path);
    if (!e) return nullptr;
    ct.targets[track] = Handle<Entity>(e);
    // The slot goes with the entity, so a target found anew gets its slot together with its
    // handle.
    ct.tracks[track].slot = slotFor(e, t.property);
    return e;
}

// One slot per entity and property, whichever clip or layer asks. This sharing is what lets an
// upper layer blend over the value that the layer below wrote in the same frame.
uint32_t Animator::slotFor(Entity* e, TrackProperty p) {
    for (size_t i = 0; i < pose_.size(); ++i)
        if (pose_[i].target == e && pose_[i].property == p) return static_cast<uint32_t>(i);
    PoseSlot& s = pose_.emplace_back();
    s.target = e;
    s.property = p;
    return static_cast<uint32_t>(pose_.size() - 1);
}

void Animator::update(double dt) {
    if (builtFor_ != controller.get()) reset();
    if (!controller) return;
    dt *= speed;
    // The new frame number makes all slots stale at once without clearing them; `touched_` then
    // collects those that are written this frame, each one time.
    ++poseFrame_;
    touched_.clear();
    Vec3 move{};
    Quat turn{};
    size_t nextCondition = 0;
    for (size_t li = 0; li < layers_.size(); ++li) {
        const AnimLayer& layer = controller->layers[li];
        LayerState& ls = layers_[li];
        const AnimState* st = &layer.states[static_cast<size_t>(ls.state)];
        // Any-state transitions first; one transition a frame per layer.
        const AnimTransition* fired = nullptr;
        // The layer's share of the flat condition list is taken before anything can skip the rest
        // of this layer, so the next layer starts at the right index.
        const size_t firstCondition = nextCondition;
        for (auto& t : layer.transitions)
            nextCondition += t.conditions.size();
        // A controller changed since the animator was built is read by name.
        const bool found = nextCondition <= conditionParams_.size();
        for (int pass = 0; pass < 2 && !fired; ++pass)
            for (size_t ti = 0, at = firstCondition; ti < layer.transitions.size(); ++ti) {
                const AnimTransition& t = layer.transitions[ti];
                // The index moves on before the filters below, so a skipped transition still uses
                // up its conditions. After a transition with 2 conditions the next one reads from
                // firstCondition + 2, whether or not the first was tested.
                const size_t conditions = at;
                at += t.conditions.size();
                // Pass 0 looks only at any-state transitions, pass 1 only at those leaving the
                // current state. Within a pass the authored order decides.
                if ((pass == 0) != (t.from < 0) || (t.from >= 0 && t.from != ls.state)) continue;
                // Without this an any-state transition on a bool would restart its own target on
                // every frame for as long as the bool holds.
                if (t.from < 0 && t.to == ls.state) continue;
                if (t.exitTime) {
                    double len = st->clip ? st->clip->length : 0;
                    // ls.time is not wrapped, so an exit time may exceed one loop: 2 on a clip of
                    // 1.5 seconds waits until 3. The test uses the time before this frame's step.
                    // A state without a clip, or with one of length 0, passes at once.
                    if (len > 0 && ls.time < *t.exitTime * len) continue;
                }
                bool ok = true;
                for (size_t ci = 0; ci < t.conditions.size() && ok; ++ci)
                    ok = holds(t.conditions[ci],
                               found ? conditionParams_[conditions + ci] : param(t.conditions[ci].param));
                if (ok) {
                    fired = &t;
                    break;
                }
            }
        double before = ls.time;
        if (fired) {
            // Only the triggers of the transition that fired are used up. Layers run in order, so
            // a trigger that two layers test is already cleared when the later one looks.
            for (auto& c : fired->conditions)
                if (c.op == AnimCondition::Trigger) params_[c.param].flag = false;
            ls.state = fired->to;
            ls.time = 0;
            // Root motion then measures from the start of the new clip and not from where the old
            // one was. The switch is immediate, without a cross-fade, and the new state takes this
            // frame's step.
            before = 0;
            st = &layer.states[static_cast<size_t>(ls.state)];
        }
        ls.time += dt * st->speed;
        if (!st->clip) continue;
        const AnimationClip& clip = *st->clip;
        float w = li == 0 ? 1.0f : ls.weight;
        // A muted layer has by now done its transitions and advanced its time, so when its weight
        // rises again it is where it would have been.
        if (w <= 0) continue;
        double at = clip.wrap(ls.time, st->loop.value_or(clip.loop));
        ClipTargets& ct = targetsFor(clip);
        // Exported bones mostly share their key times: the key found for one serves the next.
        size_t keyedTrack = SIZE_MAX, keyIndex = 0;
        float keyBlend = 0;
        for (size_t ti = 0; ti < clip.tracks.size(); ++ti) {
            const AnimationTrack& t = clip.tracks[ti];
            bool root = t.path.empty() &&
                        (t.property == TrackProperty::Position || t.property == TrackProperty::Rotation);
            // Only position and rotation of the empty path are root tracks; scale and active on
            // the animator's own entity are posed like any other. Without rootMotion these tracks
            // are ignored.
            if (root) {
                // The root is moved by deltas (base layer only), never set.
                if (li == 0 && rootMotion) rootDelta(clip, t, before, ls.time, move, turn);
                continue;
            }
            Entity* e = ct.targets[ti].get();
            // A target that is missing is searched for again on each frame, and its track is
            // skipped until it appears.
            if (!e) e = target(ct, ti);
            if (!e) continue;
            // Taken only after target(), which may add a slot and so change both the index and the
            // storage of pose_.
            PoseSlot& slot = pose_[ct.tracks[ti].slot];
            if (slot.frame != poseFrame_) {
                // First written this frame: blended over the object as it stands (a full-weight
                // pose replaces it whole).
                slot.frame = poseFrame_;
                touched_.push_back(ct.tracks[ti].slot);
                // A full-weight blend returns the sample alone, so the object's own values are
                // read only when they can count. Active tracks read them too.
                if (w != 1 || t.property == TrackProperty::Active) {
                    const Transform& tr = e->transform();
                    slot.v = t.property == TrackProperty::Scale ? tr.localScale() : tr.localPosition();
                    slot.q = tr.localRotation();
                    slot.flag = e->activeSelf();
                }
            }
            auto keyed = [&](const auto& values) {
                using T = typename std::decay_t<decltype(values)>::value_type;
                if (values.empty()) return T{};
                uint32_t& key = ct.tracks[ti].key;
                // Valid only if the track just before was sampled in this loop; a root, active or
                // missing one in between breaks the chain and forces a search. For the first track
                // SIZE_MAX + 1 wraps to 0 and matches, but its timesOfPrevious is false.
                if (keyedTrack + 1 == ti && ct.tracks[ti].timesOfPrevious) {
                    // Stored in this track's own hint as well, so that it is up to date if the
                    // chain breaks on a later frame.
                    key = static_cast<uint32_t>(keyIndex);
                } else {
                    std::tie(keyIndex, keyBlend) = keyAt(t.times, at, &key);
                }
                keyedTrack = ti;
                return sampleKeyed(t, values, keyIndex, keyBlend);
            };
            switch (t.property) {
                case TrackProperty::Position:
                case TrackProperty::Scale:
                    // slot.v holds the result of the layers below, or the object's own value. If
                    // the base layer wrote 4 and this layer samples 10 at a weight of 0.3, the
                    // slot becomes 4 + 6 * 0.3 = 5.8.
                    slot.v = blend(slot.v, keyed(t.vectors), w);
                    break;
                case TrackProperty::Rotation:
                    slot.q = blend(slot.q, keyed(t.rotations), w);
                    break;
                case TrackProperty::Active:
                    // A flag cannot be mixed: from half weight up this layer decides, below that
                    // the earlier value stays.
                    slot.flag = w >= 0.5f ? t.flagAt(at) : slot.flag;
                    break;
            }
        }
    }
    // Flags last: switching an object off may run hooks that read transforms.
    for (uint32_t i : touched_) {
        const PoseSlot& slot = pose_[i];
        Transform& tr = slot.target->transform();
        if (slot.property == TrackProperty::Position) tr.setLocalPosition(slot.v);
        if (slot.property == TrackProperty::Scale) tr.setLocalScale(slot.v);
        if (slot.property == TrackProperty::Rotation) tr.setLocalRotation(slot.q);
    }
    for (uint32_t i : touched_) {
        const PoseSlot& slot = pose_[i];
        // setActive is called only on a real change, so the activation hooks do not run frame
        // after frame.
        if (slot.property == TrackProperty::Active && slot.target->activeSelf() != slot.flag)
            slot.target->setActive(slot.flag);
    }
    if (rootMotion && (move != Vec3{} || !(turn == Quat{}))) {
        Transform& tr = transform();
        // The movement is in the clip's own space, so it is scaled and turned into the parent's:
        // at scale 2 and without rotation, a move of 1 along z shifts the entity by 2. The
        // position uses the rotation from before this frame's turn, which is why the turn is
        // applied after it.
        tr.setLocalPosition(tr.localPosition() + tr.localRotation() * scale(tr.localScale(), move));
        tr.setLocalRotation(tr.localRotation() * turn);
    }
}

void Animator::describe(Describe<Animator>& d) {
    d.field("controller", &Animator::controller);
    d.field("rootMotion", &Animator::rootMotion);
    d.field("realTime", &Animator::realTime);
    d.field("speed", &Animator::speed);
    d.property("state", &Animator::baseState);
    d.op("SetBool", &Animator::SetBool);
    d.op("SetTrigger", &Animator::SetTrigger);
    d.op("ResetTrigger", &Animator::ResetTrigger);
    d.op("SetInteger", &Animator::SetInteger);
}

// ---- clip players

// Posed from the next animation stage on, not here: play() may run inside an
// enable hook, where switching objects on and off would re-enter the hierarchy.
void ClipPlayer::play() {
    // With no clip set this leaves nothing playing, just as stop() does.
    playing_ = clip;
    time_ = 0;
}

bool ClipPlayer::play(std::string_view name) {
    // The main clip comes before the list when both hold the name. An unknown name only logs a
    // warning, and whatever is playing goes on.
    if (clip && clip->name == name) {
        play();
        return true;
    }
    for (auto& c : clips)
        if (c && c->name == name) {
            playing_ = c;
            time_ = 0;
            return true;
        }
    logWarning("\"", entity().path(), "\" has no clip \"", name, "\" to play");
    return false;
}

void ClipPlayer::stop() {
    playing_.reset();
    time_ = 0;
}

void ClipPlayer::update(double dt) {
    if (!playing_) return;
    // The copy also keeps the clip alive while its tracks are walked and for the end test below.
    AnimationClipRef c = playing_;  // posing may stop or replace it
    time_ += dt * speed;
    double at = c->wrap(time_);
    // Must be declared before the pose: locals are destroyed in reverse order, and the map gives
    // its nodes back to this resource.
    PoseScratch scratch;
    Pose pose(scratch.resource());
    // Targets are looked up by path on every update, and tracks without one are skipped. Unlike in
    // an Animator, position and rotation tracks of the root are set directly.
    for (auto& t : c->tracks)
        if (Entity* target = t.path.empty() ? &entity() : entity().find(t.path))
            blendInto(pose, target, t, at, 1);
    applyPose(pose);
    // Tested after posing, so a clip that does not loop shows its end pose before it stops; the
    // objects then keep it. If a hook started another clip meanwhile, playing_ differs from c and
    // is left alone.
    if (!c->loop && time_ >= c->length && playing_ == c) playing_.reset();
}

void ClipPlayer::onEnable() {
    world().service<Animations>().track(this);
    // Runs on every enable, not just the first. Without playOnStart, a clip that was playing when
    // the component was disabled goes on from the same time.
    if (playOnStart && clip) play();
}

void ClipPlayer::onDisable() {
    world().service<Animations>().untrack(this);
}

void ClipPlayer::describe(Describe<ClipPlayer>& d) {
    d.field("clip", &ClipPlayer::clip);
    d.field("clips", &ClipPlayer::clips);
    d.field("playOnStart", &ClipPlayer::playOnStart);
    d.field("realTime", &ClipPlayer::realTime);
    d.field("speed", &ClipPlayer::speed);
    d.op("Play", &ClipPlayer::Play);
    d.op("Stop", &ClipPlayer::Stop);
}

ENG_COMPONENT(Animator)
ENG_COMPONENT(ClipPlayer)

}  // namespace eng
