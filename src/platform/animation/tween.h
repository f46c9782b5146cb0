#pragma once
// Tweens: a value moved from where it is to a target over a time, on game time
// (stands still at time scale 0) or real time, along one of the standard Penner
// easing curves. Sequences place tweens one after another (append) or side by
// side (join). A tween ends with its target object; tweens on one property all
// run, in the order they were made, so the later one is applied last.
//
//   auto& tw = world.service<eng::Tweens>();
//   tw.scale(form, 1.5f, 0.2).realTime();
//   tw.sequence().append(tw.alpha(group, 0, 0.5)).join(tw.alpha(panel, 0, 0.5)).onComplete(done);
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/entity.h"
#include "platform/scene/serialize.h"
#include "platform/scene/world.h"

namespace eng {

class GroupAlpha;
class Graphic;
class Picture;
class Slider;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
// Used where no curve is named.
constexpr Ease kDefaultEase = Ease::OutQuad;
// The curve at t in 0..1: 0 at the start, 1 at the end (back and elastic overshoot).
float easeValue(Ease e, float t);

template <>
struct EnumNames<Ease> {
    static constexpr std::pair<const char*, Ease> table[] = {
        {"Linear", Ease::Linear},          {"InQuad", Ease::InQuad},
        {"OutQuad", Ease::OutQuad},        {"InOutQuad", Ease::InOutQuad},
        {"InCubic", Ease::InCubic},        {"OutCubic", Ease::OutCubic},
        {"InOutCubic", Ease::InOutCubic},  {"InQuart", Ease::InQuart},
        {"OutQuart", Ease::OutQuart},      {"InOutQuart", Ease::InOutQuart},
        {"InQuint", Ease::InQuint},        {"OutQuint", Ease::OutQuint},
        {"InOutQuint", Ease::InOutQuint},  {"InSine", Ease::InSine},
        {"OutSine", Ease::OutSine},        {"InOutSine", Ease::InOutSine},
        {"InExpo", Ease::InExpo},          {"OutExpo", Ease::OutExpo},
        {"InOutExpo", Ease::InOutExpo},    {"InCirc", Ease::InCirc},
        {"OutCirc", Ease::OutCirc},        {"InOutCirc", Ease::InOutCirc},
        {"InBack", Ease::InBack},          {"OutBack", Ease::OutBack},
        {"InOutBack", Ease::InOutBack},    {"InElastic", Ease::InElastic},
        {"OutElastic", Ease::OutElastic},  {"InOutElastic", Ease::InOutElastic},
        {"InBounce", Ease::InBounce},      {"OutBounce", Ease::OutBounce},
        {"InOutBounce", Ease::InOutBounce}};
};

enum class LoopMode { Restart, Yoyo };  // Yoyo: every second pass runs backwards
constexpr int kLoopForever = -1;

namespace detail {
struct TweenNode;
}

// Settings shared by single tweens and sequences; chained after making one.
// Settings take effect at the next tween stage, so set them in the same frame.
template <class Self>
class TweenControls {
  public:
    Self& ease(Ease e);
    Self& realTime(bool on = true);
    // `count` passes in all (kLoopForever: without end).
    Self& loops(int count, LoopMode mode = LoopMode::Restart);
    Self& delay(double seconds);
    Self& onComplete(std::function<void()> fn);
    // Ends the tween with the object (or component) so it stops when that goes.
    Self& linkTo(Entity& e);
    Self& linkTo(Component& c);

    // Neither finished nor killed (nor gone with its target).
    bool active() const;
    // Stops where it stands; no completion.
    void kill();
    // Jumps to the end and runs the completion.
    void complete();
    // One pass, without delay.
    double duration() const;

  protected:
    TweenControls() = default;
    explicit TweenControls(std::shared_ptr<detail::TweenNode> n) : node_(n) {}
    std::weak_ptr<detail::TweenNode> node_;
    friend class Tweens;
    template <class>
    friend class TweenControls;
    Self& self() { return static_cast<Self&>(*this); }
};

class Tween : public TweenControls<Tween> {
  public:
    Tween() = default;

  private:
    friend class Tweens;
    friend class Sequence;
    using TweenControls<Tween>::TweenControls;
};

class Sequence : public TweenControls<Sequence> {
  public:
    Sequence() = default;
    // After everything placed so far.
    Sequence& append(const Tween& t);
    Sequence& append(const Sequence& s);
    // At the same moment as the last one placed.
    Sequence& join(const Tween& t);
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> fn);

  private:
    friend class Tweens;
    using TweenControls<Sequence>::TweenControls;
    Sequence& place(const std::shared_ptr<detail::TweenNode>& child, bool joined);
};

class Tweens : public Service {
  public:
    explicit Tweens(World& world) : world_(world) {}

    // Transforms (local values).
    Tween scale(Entity& e, float uniform, double seconds);
    Tween scale(Entity& e, Vec3 to, double seconds);
    Tween move(Entity& e, Vec3 to, double seconds);
    Tween moveX(Entity& e, float to, double seconds);
    Tween moveY(Entity& e, float to, double seconds);
    Tween moveZ(Entity& e, float to, double seconds);
    // To local Euler angles in degrees, each axis the short way round.
    Tween rotate(Entity& e, Vec3 eulerTo, double seconds);
    // By Euler degrees; any amount, more than a turn included.
    Tween rotateBy(Entity& e, Vec3 eulerBy, double seconds);

    // UI.
    Tween alpha(GroupAlpha& g, float to, double seconds);
    Tween alpha(Graphic& g, float to, double seconds);
    Tween color(Graphic& g, Color to, double seconds);
    Tween fill(Picture& p, float to, double seconds);
    Tween value(Slider& s, float to, double seconds);

    // A number from `from` to `to`, handed to `set` every frame.
    Tween counter(float from, float to, double seconds, std::function<void(float)> set);
    Sequence sequence();

    // Kills the single tweens on the object and on its components.
    int killTweensOf(Entity& e);
    size_t activeCount() const;

    void onStage(Stage s) override;

  private:
    using Applier = std::function<void(float)>;
    Tween make(const std::shared_ptr<Lifeline>& target, double seconds, std::function<Applier()> start);
    std::shared_ptr<detail::TweenNode> add(std::shared_ptr<detail::TweenNode> n);
    World& world_;
    std::vector<std::shared_ptr<detail::TweenNode>> nodes_;
};

namespace detail {
struct TweenNode {
    using Applier = std::function<void(float)>;
    // A single tween: start() captures the value where it stands and returns what applies an eased k.
    std::function<Applier()> start;
    Applier apply;
    std::shared_ptr<Lifeline> target;  // null: lives until it ends
    uint32_t targetGeneration = 0;     // a pooled target used again is gone for it
    std::vector<std::pair<std::shared_ptr<Lifeline>, uint32_t>> extraLinks;

    // A sequence: its children and where each begins.
    struct Child {
        std::shared_ptr<TweenNode> node;
        double at = 0;
    };
    std::vector<Child> children;
    bool isSequence = false;
    double lastPlaced = 0;           // where the last child placed begins (for join)
    std::function<void()> callback;  // a callback placed in a sequence

    double duration = 0;
    double delay = 0;
    Ease ease = kDefaultEase;
    bool realTime = false;
    int loops = 1;
    LoopMode loopMode = LoopMode::Restart;
    std::function<void()> onComplete;

    bool started = false, finished = false, killed = false, firstTick = true;
    bool inSequence = false, reachedEnd = false;
    double elapsed = 0;

    bool targetAlive() const;
    double total() const;  // delay + every pass; infinite without end
    void seek(double t);   // t from the start of its delay
    void finish();
};
}  // namespace detail

template <class Self>
Self& TweenControls<Self>::ease(Ease e) {
    if (auto n = node_.lock()) n->ease = e;
    return self();
}
template <class Self>
Self& TweenControls<Self>::realTime(bool on) {
    if (auto n = node_.lock()) n->realTime = on;
    return self();
}
template <class Self>
Self& TweenControls<Self>::loops(int count, LoopMode mode) {
    if (auto n = node_.lock()) {
        n->loops = count < 0 ? kLoopForever : std::max(1, count);
        n->loopMode = mode;
    }
    return self();
}
template <class Self>
Self& TweenControls<Self>::delay(double seconds) {
    if (auto n = node_.lock()) n->delay = seconds > 0 ? seconds : 0;
    return self();
}
template <class Self>
Self& TweenControls<Self>::onComplete(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onComplete = std::move(fn);
    return self();
}
template <class Self>
Self& TweenControls<Self>::linkTo(Entity& e) {
    if (auto n = node_.lock()) n->extraLinks.emplace_back(e.lifeline(), e.lifeline()->generation);
    return self();
}
template <class Self>
Self& TweenControls<Self>::linkTo(Component& c) {
    if (auto n = node_.lock()) n->extraLinks.emplace_back(c.lifeline(), c.lifeline()->generation);
    return self();
}
template <class Self>
bool TweenControls<Self>::active() const {
    auto n = node_.lock();
    return n && !n->finished && !n->killed && n->targetAlive();
}
template <class Self>
void TweenControls<Self>::kill() {
    if (auto n = node_.lock()) n->killed = true;
}
template <class Self>
void TweenControls<Self>::complete() {
    if (auto n = node_.lock(); n && !n->finished && !n->killed && n->total() < 1e300) n->finish();
}
template <class Self>
double TweenControls<Self>::duration() const {
    auto n = node_.lock();
    return n ? n->duration : 0;
}

}  // namespace eng
