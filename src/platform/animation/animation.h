#pragma once
// Keyframed animation of an object's descendants ("bones" are child
// transforms): their local position, rotation and scale and their active flags.
//
// Clips are content files (content/Animations/...json):
//   {"length": 1.0, "loop": true, "tracks": [
//     {"path": "",     "position": [[0, 0, 0, 0], [1, 0, 0, 2]]},    // time, x, y, z
//     {"path": "Door", "rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]},   // time, Euler degrees
//     {"path": "Door/Handle", "scale": [[0, 1, 1, 1]]},
//     {"path": "Flash", "active": [[0, true], [0.5, false]]}]}
// The path "" is the animated object itself: its position and rotation are the
// root motion, applied as movement only while root motion is on.
//
// A state machine is a content file too:
//   {"parameters": {"Walk": "bool", "Turn": "trigger", "Weapon": "int"},
//    "layers": [{"name": "Base", "weight": 1, "entry": "Idle",
//      "states": {"Idle": {"clip": "Animations/Idle"}, "Walk": {"clip": "Animations/Walk", "speed": 1}},
//      "transitions": [
//        {"from": "Idle", "to": "Walk", "conditions": [{"param": "Walk", "is": true}]},
//        {"from": "Any", "to": "Dead", "conditions": [{"param": "Dead"}]},
//        {"from": "Walk", "to": "Idle", "conditions": [{"param": "Weapon", "greater": 0}], "exitTime": 1}]}]}
// A state's clip may be a model's: "Models/Player#Walk" (model clips loop
// unless the state says "loop": false); their tracks pose the model's node
// objects, found below the animator's object or below a model renderer under it.
// A condition tests a bool ("is"), a trigger (the name alone) or an int
// ("equals", "notEquals", "greater", "less"). A transition fires when all its
// conditions hold (and its exit time, a fraction of the state's clip, has
// passed); the triggers it tested are then reset. Switches are immediate.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/serialize.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {

enum class TrackProperty { Position, Rotation, Scale, Active };

struct AnimationTrack {
    std::string path;
    TrackProperty property = TrackProperty::Position;
    std::vector<float> times;
    std::vector<Vec3> vectors;  // position, scale
    std::vector<Quat> rotations;
    std::vector<bool> flags;
    bool step = false;  // hold each key until the next (else blend linearly)
    Vec3 vectorAt(double t) const;
    Quat rotationAt(double t) const;
    // The same, starting the key search at `key` (the key found last time, kept by the caller).
    Vec3 vectorAt(double t, uint32_t& key) const;
    Quat rotationAt(double t, uint32_t& key) const;
    bool flagAt(double t) const;
};

struct AnimationClip {
    std::string path;
    std::string name;  // the last part of the path: what ClipPlayer::play(name) takes
    double length = 0;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    // The time inside the clip after `t` seconds of playing.
    double wrap(double t) const;
    double wrap(double t, bool looping) const;
};
using AnimationClipRef = std::shared_ptr<const AnimationClip>;

enum class ParamType { Bool, Trigger, Int };

struct AnimCondition {
    enum Op { IsTrue, IsFalse, Trigger, Equals, NotEquals, Greater, Less };
    std::string param;
    Op op = IsTrue;
    int value = 0;
};
struct AnimTransition {
    int from = -1;  // -1: from any state
    int to = 0;
    std::vector<AnimCondition> conditions;
    std::optional<float> exitTime;
};
struct AnimState {
    std::string name;
    AnimationClipRef clip;
    float speed = 1;
    std::optional<bool> loop;  // overrides the clip's own (a model's "Die" held on its last pose)
};
struct AnimLayer {
    std::string name;
    float weight = 1;
    int entry = 0;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    int stateIndex(std::string_view n) const;
};
struct AnimatorController {
    std::string path;
    std::map<std::string, ParamType, std::less<>> parameters;
    std::vector<AnimLayer> layers;
};
using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

struct ModelData;
struct ModelClipData;
// A model's clip as tracks on its node objects' paths.
AnimationClip clipFromModel(const ModelData& m, const ModelClipData& c);

// Content parsers; they throw ContentError naming the file and the field.
AnimationClip parseAnimationClip(const Json& j, const std::string& path, const std::string& file);
// A state's "clip" is a clip path or an inline clip; `clipAt` loads a path.
AnimatorController parseAnimatorController(
    const Json& j, const std::string& path, const std::string& file,
    const std::function<AnimationClipRef(const std::string& clipPath)>& clipAt);

// An animated component's place in the service's lists, counted once from load to removal.
class AnimationRoom {
  public:
    void take(Component& c);
    void give(Component& c);

  private:
    bool counted_ = false;
};

class Animator : public Component {
  public:
    AnimatorControllerRef controller;
    bool rootMotion = true;
    bool realTime = false;  // keeps playing while game time stands
    float speed = 1;

    void setBool(std::string_view name, bool v);
    bool getBool(std::string_view name) const;
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool getTrigger(std::string_view name) const;
    void setInteger(std::string_view name, int v);
    int getInteger(std::string_view name) const;
    bool hasParameter(std::string_view name) const;

    int layerCount() const { return static_cast<int>(layers_.size()); }
    int layerIndex(std::string_view name) const;
    float layerWeight(int layer) const;
    // The base layer always counts fully.
    void setLayerWeight(int layer, float weight);

    // The state playing in a layer, and how long it has played.
    std::string currentState(int layer = 0) const;
    std::string baseState() const { return currentState(0); }
    double stateTime(int layer = 0) const;
    // Jumps to a state by name.
    bool play(std::string_view state, int layer = 0);

    // Advances by `dt` seconds and poses the descendants; the service calls it once a frame.
    void update(double dt);

    // Set up at load; again at its first switch-on only if its controller changed since.
    void onLoad() override {
        reset();
        room_.take(*this);
    }
    void onRemove() override { room_.give(*this); }
    void onCreate() override {
        if (builtFor_ != controller.get() || layers_.empty()) reset();
    }
    void onEnable() override;
    void onDisable() override;

    void SetBool(std::string name, bool v) { setBool(name, v); }
    void SetTrigger(std::string name) { setTrigger(name); }
    void ResetTrigger(std::string name) { resetTrigger(name); }
    void SetInteger(std::string name, int v) { setInteger(name, v); }
    static void describe(Describe<Animator>& d);

  private:
    AnimationRoom room_;
    struct Param {
        ParamType type = ParamType::Bool;
        bool flag = false;
        int number = 0;
    };
    struct LayerState {
        int state = 0;
        double time = 0;
        float weight = 1;
    };
    void reset();
    Param* param(std::string_view name, ParamType type, const char* what);
    const Param* param(std::string_view name) const;
    bool holds(const AnimCondition& c, const Param* p) const;
    Entity* resolve(const std::string& path);
    // What a clip's tracks move, found once per clip: the object and its slot in the pose.
    struct ClipTargets {
        const AnimationClip* clip = nullptr;
        std::vector<Handle<Entity>> targets;  // by track; empty where the path names nothing yet
        struct Track {
            uint32_t slot = 0;
            uint32_t key = 0;              // the key it was last sampled at
            bool timesOfPrevious = false;  // keyed at the same times as the track before it
        };
        std::vector<Track> tracks;
    };
    ClipTargets& targetsFor(const AnimationClip& clip);
    Entity* target(ClipTargets& ct, size_t track);
    uint32_t slotFor(Entity* e, TrackProperty p);
    // The pose a frame blends into: one slot per object and property, touched by this frame's tracks.
    struct PoseSlot {
        Entity* target = nullptr;
        TrackProperty property = TrackProperty::Position;
        uint64_t frame = 0;  // the frame that last wrote it
        Vec3 v;
        Quat q;
        bool flag = true;
    };

    std::map<std::string, Param, std::less<>> params_;
    // Every condition's parameter, layer by layer and transition by transition, found once rather than by
    // name each frame.
    std::vector<Param*> conditionParams_;
    std::vector<LayerState> layers_;
    const AnimatorController* builtFor_ = nullptr;
    std::vector<ClipTargets> clipTargets_;
    std::vector<PoseSlot> pose_;
    std::vector<uint32_t> touched_;  // this frame's slots, in the order first written
    uint64_t poseFrame_ = 0;
    mutable std::set<std::string, std::less<>> warned_;
};

// Plays clips straight, without a state machine.
class ClipPlayer : public Component {
  public:
    AnimationClipRef clip;  // the default clip
    std::vector<AnimationClipRef> clips;
    bool playOnStart = true;
    bool realTime = false;
    float speed = 1;

    // The default clip from its start.
    void play();
    // A clip of `clips` (or the default one) by name; false when there is none.
    bool play(std::string_view name);
    void stop();
    bool isPlaying() const { return playing_ != nullptr; }
    const AnimationClip* playing() const { return playing_.get(); }
    void update(double dt);

    void onLoad() override { room_.take(*this); }
    void onRemove() override { room_.give(*this); }
    void onEnable() override;
    void onDisable() override;
    void Play() { play(); }
    void Stop() { stop(); }
    static void describe(Describe<ClipPlayer>& d);

  private:
    AnimationRoom room_;
    AnimationClipRef playing_;
    double time_ = 0;
};

// Loads clips and state machines (cached) and runs every animator and clip
// player after the frame hooks, before the late hooks.
class Animations : public Service {
  public:
    explicit Animations(World& world) : world_(world) {}
    AnimationClipRef loadClip(std::string_view path);
    AnimatorControllerRef loadController(std::string_view path);
    void track(Component* c);
    void untrack(Component* c);
    // Built animated components, so that switching one on in play finds room in the lists.
    void expect(int change);
    void onStage(Stage s) override;

  private:
    Json readFile(std::string_view path, const std::string& shown);
    World& world_;
    std::map<std::string, AnimationClipRef, std::less<>> clips_;
    std::map<std::string, AnimatorControllerRef, std::less<>> controllers_;
    std::vector<Handle<Component>> running_;
    std::vector<Handle<Component>> runningCopy_;
    size_t expected_ = 0;
};

template <>
struct FieldCodec<AnimationClipRef> {
    static void read(const Json& j, AnimationClipRef& v, LoadContext& c);
    static Json write(const AnimationClipRef& v) { return v ? Json(v->path) : Json(); }
};
template <>
struct FieldCodec<AnimatorControllerRef> {
    static void read(const Json& j, AnimatorControllerRef& v, LoadContext& c);
    static Json write(const AnimatorControllerRef& v) { return v ? Json(v->path) : Json(); }
};

}  // namespace eng
