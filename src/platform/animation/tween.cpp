/*
 * Runs timed changes of values: a tween captures its starting value when first applied, then
 * writes a blend of start and target along an easing curve. Tweens makes a node for each and holds
 * it in nodes_; once a frame onStage() advances the elapsed time and calls seek(), or finish() at
 * the end. A sequence is a node too, whose seek() turns its own time into times for its children.
 * Placing a child hands it from the service's list to the sequence, so it is driven from one place
 * only. Nodes are marked killed or finished first and removed after the stage's loop.
 */
#include "platform/animation/tween.h"

#include <tweeny/easing.h>

#include <cmath>
#include <limits>

#include "platform/base/log.h"
#include "platform/ui/ui.h"

namespace eng {

// A t that is not a number fails the first test and counts as 0. The library curve is run between
// 0 and 1, so the result is a blend factor rather than a value.
float easeValue(Ease e, float t) {
    // Every curve starts at 0 and ends at 1; the library's exponential curves
    // miss both ends by 2^-10, so the ends are exact here.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    using E = tweeny::easing;
    switch (e) {
        case Ease::Linear:
            return E::linear.run(t, 0.0f, 1.0f);
        case Ease::InQuad:
            return E::quadraticIn.run(t, 0.0f, 1.0f);
        case Ease::OutQuad:
            return E::quadraticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutQuad:
            return E::quadraticInOut.run(t, 0.0f, 1.0f);
        case Ease::InCubic:
            return E::cubicIn.run(t, 0.0f, 1.0f);
        case Ease::OutCubic:
            return E::cubicOut.run(t, 0.0f, 1.0f);
        case Ease::InOutCubic:
            return E::cubicInOut.run(t, 0.0f, 1.0f);
        case Ease::InQuart:
            return E::quarticIn.run(t, 0.0f, 1.0f);
        case Ease::OutQuart:
            return E::quarticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutQuart:
            return E::quarticInOut.run(t, 0.0f, 1.0f);
        case Ease::InQuint:
            return E::quinticIn.run(t, 0.0f, 1.0f);
        case Ease::OutQuint:
            return E::quinticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutQuint:
            return E::quinticInOut.run(t, 0.0f, 1.0f);
        case Ease::InSine:
            return E::sinusoidalIn.run(t, 0.0f, 1.0f);
        case Ease::OutSine:
            return E::sinusoidalOut.run(t, 0.0f, 1.0f);
        case Ease::InOutSine:
            return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
        case Ease::InExpo:
            return E::exponentialIn.run(t, 0.0f, 1.0f);
        case Ease::OutExpo:
            return E::exponentialOut.run(t, 0.0f, 1.0f);
        case Ease::InOutExpo:
            return E::exponentialInOut.run(t, 0.0f, 1.0f);
        case Ease::InCirc:
            return E::circularIn.run(t, 0.0f, 1.0f);
        case Ease::OutCirc:
            return E::circularOut.run(t, 0.0f, 1.0f);
        case Ease::InOutCirc:
            return E::circularInOut.run(t, 0.0f, 1.0f);
        case Ease::InBack:
            return E::backIn.run(t, 0.0f, 1.0f);
        case Ease::OutBack:
            return E::backOut.run(t, 0.0f, 1.0f);
        case Ease::InOutBack:
            return E::backInOut.run(t, 0.0f, 1.0f);
        case Ease::InElastic:
            return E::elasticIn.run(t, 0.0f, 1.0f);
        case Ease::OutElastic:
            return E::elasticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutElastic:
            return E::elasticInOut.run(t, 0.0f, 1.0f);
        case Ease::InBounce:
            return E::bounceIn.run(t, 0.0f, 1.0f);
        case Ease::OutBounce:
            return E::bounceOut.run(t, 0.0f, 1.0f);
        case Ease::InOutBounce:
            return E::bounceInOut.run(t, 0.0f, 1.0f);
    }
    return t;
}

namespace detail {
namespace {
constexpr double kEps = 1e-9;
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

// A matching generation is needed besides the alive flag, because a pooled object can be alive
// again as something else. The links are checked for sequences as well as single tweens, and an
// empty sequence counts as alive.
bool TweenNode::targetAlive() const {
    if (target && (!target->alive || target->generation != targetGeneration)) return false;
    for (auto& [l, generation] : extraLinks)
        if (!l->alive || l->generation != generation) return false;
    if (!isSequence || children.empty()) return true;
    // A sequence goes when everything it moves is gone.
    for (auto& c : children)
        if (c.node->targetAlive()) return true;
    return false;
}

// With a delay of 0.5, a duration of 2 and 3 loops this is 6.5. The delay is counted once, not per
// pass.
double TweenNode::total() const {
    return loops < 0 ? kForever : delay + duration * loops;
}

// Puts the tween in the state it has at time t, which may also lie before the last one: a sequence
// uses that to rewind its children. Nothing is written once the target is gone.
void TweenNode::seek(double t) {
    if (killed || !targetAlive()) return;
    auto applyAt = [this](double local) {
        float k = duration > 0 ? static_cast<float>(local / duration) : 1.0f;
        // For a sequence the curve bends time itself: with a duration of 2 and an eased 0.25 the
        // children are shown at 0.5 s. The clamp keeps overshooting curves inside the children's
        // timeline.
        if (isSequence) {
            started = true;
            double u = duration > 0 ? clampf(easeValue(ease, k), 0, 1) * duration : 0;
            // Children not reached yet go back to where they began, latest first.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (it->at > u + kEps && it->node->started) it->node->seek(0);
            // Children already past their end are sought too, and hold their final value. A child
            // placed at 1 gets 0.5 when the sequence stands at 1.5.
            for (auto& c : children)
                if (c.at <= u + kEps) c.node->seek(u - c.at);
            return;
        }
        // The starting value is read at the first application, not when the tween is made, so
        // changes during the delay are taken into account.
        if (!started) {
            started = true;
            if (start) apply = start();
        }
        if (apply) apply(easeValue(ease, k));
    };
    // A tween that never began must not touch its target during the delay; one rewound into it
    // shows its starting value again.
    if (t < delay) {
        if (started) applyAt(0);
        reachedEnd = false;
        return;
    }
    double u = t - delay;
    double local = 0;
    long pass = 0;
    bool atEnd = loops >= 0 && u >= duration * loops - kEps;
    // Handled apart because the pass is found by dividing by the duration.
    if (duration <= 0) {
        local = 0;
        pass = 0;
    } else if (atEnd) {
        // The end belongs to the last pass. With a duration of 2 and 3 loops, dividing u = 6 would
        // give pass 3 at local 0, a jump back to the start; this gives pass 2 at local 2.
        pass = loops - 1;
        local = duration;
    } else {
        // With a duration of 2, u = 5 is pass 2 at local 1.
        pass = static_cast<long>(std::floor(u / duration));
        local = u - pass * duration;
    }
    // Passes count from 0, so the odd ones run backwards. With two loops the end is pass 1 turned
    // round to local 0, and the tween finishes at its starting value.
    if (loopMode == LoopMode::Yoyo && pass % 2 == 1) local = duration - local;
    // For a zero duration the 0 is not the starting value: applyAt() then takes k as 1 and sets
    // the target value at once.
    applyAt(duration <= 0 ? 0 : local);
    // Later seeks past the end, which a sequence makes while its other children run, do not run
    // the completion again.
    if (atEnd && !reachedEnd) {
        reachedEnd = true;
        // Top-level completion is run by the service; inside a sequence it is run here.
        if (inSequence && onComplete) onComplete();
    } else if (!atEnd) {
        // Standing short of the end again arms the completion for the next arrival, as in another
        // pass of the sequence.
        reachedEnd = false;
    }
}

// Needs a finite total(); both callers check that there is an end before calling.
void TweenNode::finish() {
    if (finished || killed) return;
    seek(total());
    // Set before the completion runs, so a completion that calls complete() on its own tween stops
    // at the guard above.
    finished = true;
    if (!inSequence && onComplete) {
        // Called through a copy, since the completion may replace onComplete on this very node
        // while it runs.
        auto fn = onComplete;
        fn();
    }
}
}  // namespace detail

using detail::TweenNode;

// ---- sequences

Sequence& Sequence::place(const std::shared_ptr<TweenNode>& child, bool joined) {
    auto n = node_.lock();
    if (!n || !child) return *this;
    if (child->started || child->inSequence || child.get() == n.get()) {
        logWarning("a tween that has started or belongs to a sequence cannot be placed in another");
        return *this;
    }
    // From here on the service skips the node and drops it from its list; the sequence's children
    // hold it instead.
    child->inSequence = true;
    // After a 0.5 s tween, an appended 1 s tween begins at 0.5, and a 2 s tween joined to it also
    // begins at 0.5; the sequence then lasts 2.5 s.
    double at = joined ? n->lastPlaced : n->duration;
    n->children.push_back({child, at});
    n->lastPlaced = at;
    // The length is measured now, so a child's delay and loops must be set before it is placed;
    // later changes do not move what follows.
    double end = child->total();
    if (end >= 1e300) {
        logWarning("a tween without end placed in a sequence runs only its first pass there");
        // An infinite child would make the sequence's own duration infinite, and nothing could be
        // appended after it.
        child->loops = 1;
        end = child->total();
    }
    // The larger of the two, because a joined child may end before the ones already there.
    n->duration = std::max(n->duration, at + end);
    return *this;
}

Sequence& Sequence::append(const Tween& t) {
    return place(t.node_.lock(), false);
}
Sequence& Sequence::append(const Sequence& s) {
    return place(s.node_.lock(), false);
}
Sequence& Sequence::join(const Tween& t) {
    return place(t.node_.lock(), true);
}
Sequence& Sequence::appendInterval(double seconds) {
    // A node without a start function writes nothing; it only lengthens the sequence.
    auto gap = std::make_shared<TweenNode>();
    gap->duration = seconds > 0 ? seconds : 0;
    return place(gap, false);
}
Sequence& Sequence::appendCallback(std::function<void()> fn) {
    // A zero-length node is at its end as soon as the sequence reaches it, so seek() runs the
    // function there. It takes no time: the next child appended begins at the same moment.
    auto cb = std::make_shared<TweenNode>();
    cb->onComplete = std::move(fn);
    return place(cb, false);
}

// ---- the service

std::shared_ptr<TweenNode> Tweens::add(std::shared_ptr<TweenNode> n) {
    // This is the owning reference. Tween and Sequence hold weak ones, so dropping a handle does
    // not stop the tween, and a handle kept after the node is removed does nothing.
    nodes_.push_back(n);
    return n;
}

Tween Tweens::make(const std::shared_ptr<Lifeline>& target, double seconds, std::function<Applier()> start) {
    auto n = std::make_shared<TweenNode>();
    n->target = target;
    n->targetGeneration = target ? target->generation : 0;
    // Negative, infinite and not-a-number times all become 0, which makes the tween reach its
    // target at its first seek.
    n->duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    n->start = std::move(start);
    return Tween(add(n));
}

Sequence Tweens::sequence() {
    auto n = std::make_shared<TweenNode>();
    n->isSequence = true;
    // The default curve would warp the children's timing: under OutQuad, half the time already
    // stands at 0.75 of the timeline.
    n->ease = Ease::Linear;
    return Sequence(add(n));
}

namespace {
Vec3 lerp3(Vec3 a, Vec3 b, float k) {
    return a + (b - a) * k;
}
// k is not clamped, so overshooting curves go past the target: from 0 to 10, a k of 1.1 gives 11.
float lerpf(float a, float b, float k) {
    return a + (b - a) * k;
}
// Returns an angle equal to `to` up to full turns, at most 180 degrees from `from`. From 350 to 10
// the difference of -340 becomes 20 and the result is 370, so the blend goes forward through 360
// instead of back through 180.
float shortest(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return from + d;
}
}  // namespace

Tween Tweens::scale(Entity& e, float uniform, double seconds) {
    return scale(e, Vec3{uniform, uniform, uniform}, seconds);
}

Tween Tweens::scale(Entity& e, Vec3 to, double seconds) {
    Handle<Entity> h(&e);
    // The pattern of the tweens below: the outer function captures the start, the inner one
    // writes. The outer may use the handle unchecked because seek() has just tested the target;
    // the inner one looks it up anew each time.
    return make(e.lifeline(), seconds, [h, to]() -> Applier {
        Vec3 from = h->transform().localScale();
        return [h, from, to](float k) {
            if (Entity* x = h.get()) x->transform().setLocalScale(lerp3(from, to, k));
        };
    });
}

Tween Tweens::move(Entity& e, Vec3 to, double seconds) {
    Handle<Entity> h(&e);
    return make(e.lifeline(), seconds, [h, to]() -> Applier {
        Vec3 from = h->transform().localPosition();
        return [h, from, to](float k) {
            if (Entity* x = h.get()) x->transform().setLocalPosition(lerp3(from, to, k));
        };
    });
}

namespace {
// One axis of the local position; the other two stay free for other tweens.
std::function<std::function<void(float)>()> axisMover(Handle<Entity> h, int axis, float to) {
    return [h, axis, to]() -> std::function<void(float)> {
        Vec3 p = h->transform().localPosition();
        float from = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        return [h, axis, from, to](float k) {
            Entity* x = h.get();
            if (!x) return;
            // Read afresh at each step, so that tweens on X and Y running together keep what the
            // other wrote; a position remembered from the start would undo it.
            Vec3 q = x->transform().localPosition();
            float v = lerpf(from, to, k);
            (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = v;
            x->transform().setLocalPosition(q);
        };
    };
}
}  // namespace

Tween Tweens::moveX(Entity& e, float to, double seconds) {
    return make(e.lifeline(), seconds, axisMover(Handle<Entity>(&e), 0, to));
}
Tween Tweens::moveY(Entity& e, float to, double seconds) {
    return make(e.lifeline(), seconds, axisMover(Handle<Entity>(&e), 1, to));
}
Tween Tweens::moveZ(Entity& e, float to, double seconds) {
    return make(e.lifeline(), seconds, axisMover(Handle<Entity>(&e), 2, to));
}

Tween Tweens::rotate(Entity& e, Vec3 eulerTo, double seconds) {
    Handle<Entity> h(&e);
    return make(e.lifeline(), seconds, [h, eulerTo]() -> Applier {
        Vec3 from = h->transform().localEulerAngles();
        Vec3 to{shortest(from.x, eulerTo.x), shortest(from.y, eulerTo.y), shortest(from.z, eulerTo.z)};
        return [h, from, to](float k) {
            if (Entity* x = h.get()) x->transform().setLocalEulerAngles(lerp3(from, to, k));
        };
    });
}

Tween Tweens::rotateBy(Entity& e, Vec3 eulerBy, double seconds) {
    Handle<Entity> h(&e);
    return make(e.lifeline(), seconds, [h, eulerBy]() -> Applier {
        Vec3 from = h->transform().localEulerAngles();
        // Not passed through shortest(), so 720 stays two full turns.
        Vec3 to = from + eulerBy;
        return [h, from, to](float k) {
            if (Entity* x = h.get()) x->transform().setLocalEulerAngles(lerp3(from, to, k));
        };
    });
}

Tween Tweens::alpha(GroupAlpha& g, float to, double seconds) {
    Handle<GroupAlpha> h(&g);
    return make(g.lifeline(), seconds, [h, to]() -> Applier {
        float from = h->alpha;
        return [h, from, to](float k) {
            if (GroupAlpha* x = h.get()) x->alpha = lerpf(from, to, k);
        };
    });
}

// Touches only the alpha part of the colour, whereas color() writes all four; with both on one
// graphic, the one applied later decides the alpha.
Tween Tweens::alpha(Graphic& g, float to, double seconds) {
    Handle<Graphic> h(&g);
    return make(g.lifeline(), seconds, [h, to]() -> Applier {
        float from = h->color.a;
        return [h, from, to](float k) {
            if (Graphic* x = h.get()) x->color.a = lerpf(from, to, k);
        };
    });
}

Tween Tweens::color(Graphic& g, Color to, double seconds) {
    Handle<Graphic> h(&g);
    return make(g.lifeline(), seconds, [h, to]() -> Applier {
        Color from = h->color;
        return [h, from, to](float k) {
            if (Graphic* x = h.get())
                x->color = {lerpf(from.r, to.r, k), lerpf(from.g, to.g, k), lerpf(from.b, to.b, k),
                            lerpf(from.a, to.a, k)};
        };
    });
}

Tween Tweens::fill(Picture& p, float to, double seconds) {
    Handle<Picture> h(&p);
    return make(p.lifeline(), seconds, [h, to]() -> Applier {
        float from = h->fillAmount();
        return [h, from, to](float k) {
            if (Picture* x = h.get()) x->setFillAmount(lerpf(from, to, k));
        };
    });
}

Tween Tweens::value(Slider& s, float to, double seconds) {
    Handle<Slider> h(&s);
    return make(s.lifeline(), seconds, [h, to]() -> Applier {
        float from = h->value();
        return [h, from, to](float k) {
            if (Slider* x = h.get()) x->setValue(lerpf(from, to, k));
        };
    });
}

Tween Tweens::counter(float from, float to, double seconds, std::function<void(float)> set) {
    // Without a target nothing ends the counter early except kill() or an object given to
    // linkTo().
    return make(nullptr, seconds, [from, to, set]() -> Applier {
        return [from, to, set](float k) {
            if (set) set(lerpf(from, to, k));
        };
    });
}

int Tweens::killTweensOf(Entity& e) {
    int n = 0;
    for (auto& node : nodes_) {
        // Tweens inside a sequence are left alone, as is the sequence, so its timeline keeps its
        // parts.
        if (node->isSequence || node->inSequence || node->killed || node->finished || !node->target) continue;
        bool mine = node->target == e.lifeline();
        for (auto& c : e.components())
            mine = mine || node->target == c->lifeline();
        // Only marks the node and leaves nodes_ as it is, so a completion may call this while
        // onStage() is going through the list.
        if (mine) node->killed = true, ++n;
    }
    return n;
}

size_t Tweens::activeCount() const {
    size_t n = 0;
    // A sequence counts once, whatever it holds.
    for (auto& node : nodes_)
        if (!node->inSequence && !node->killed && !node->finished && node->targetAlive()) ++n;
    return n;
}

void Tweens::onStage(Stage s) {
    if (s != Stage::Tweens) return;
    const Clock& clock = world_.clock();
    // Tweens made by completions run from the next frame on.
    size_t count = nodes_.size();
    for (size_t i = 0; i < count; ++i) {
        // An index and an owning copy, because a completion can add tweens and make nodes_ move
        // its storage during the loop.
        std::shared_ptr<TweenNode> n = nodes_[i];
        if (n->inSequence || n->killed || n->finished) continue;
        if (!n->targetAlive()) {
            n->killed = true;
            continue;
        }
        // The first stage a tween sees is its start: it captures its values there.
        if (n->firstTick)
            n->firstTick = false;
        else
            n->elapsed += n->realTime ? clock.unscaledDt() : clock.dt();
        // Start functions, setters and completions run in here; an exception from one stops that
        // tween alone and the rest still get their step.
        try {
            if (n->loops >= 0 && n->elapsed >= n->total() - 1e-9)
                n->finish();
            else
                n->seek(n->elapsed);
        } catch (const std::exception& e) {
            logError("a tween failed and was stopped: ", e.what());
            n->killed = true;
        }
    }
    // Removed only after the loop, which relies on stable indices. Children taken over by a
    // sequence leave the list here too.
    std::erase_if(nodes_, [](const std::shared_ptr<TweenNode>& n) {
        return n->inSequence || n->killed || n->finished;
    });
}

}  // namespace eng
