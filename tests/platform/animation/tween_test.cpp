#include <cmath>

#include "platform/animation/tween.h"
#include "platform/ui/ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {
struct TweenWorld : UiWorld {
    Tweens& tw = w.service<Tweens>();
    Entity* obj = w.create("Form");
};
}  // namespace

TEST_F(TweenWorld, RealTimeTweenRunsWhileGameTimeStandsAndGameTimeTweenWaits) {
    Entity* other = w.create("Other");
    tw.scale(*obj, 1.5f, 0.2).realTime();
    tw.scale(*other, 1.5f, 0.2);
    w.clock().setTimeScale(0);
    runSeconds(w, 0.25);
    EXPECT_FLOAT_EQ(obj->transform().localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(other->transform().localScale().x, 1.0f);
    EXPECT_EQ(tw.activeCount(), 1u);
    w.clock().setTimeScale(1);
    runSeconds(w, 0.25);
    EXPECT_FLOAT_EQ(other->transform().localScale().x, 1.5f);
    EXPECT_EQ(tw.activeCount(), 0u);
}

TEST(TweenCurves, MatchThePublishedPennerCurves) {
    // easeOutBounce and easeOutQuint as published, worked by hand.
    struct Point {
        Ease e;
        float t, want;
    } points[] = {
        {Ease::OutBounce, 0.2f, 0.3025f}, {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.8f, 0.94f},   {Ease::OutBounce, 0.95f, 0.98453125f},
        {Ease::OutQuint, 0.3f, 0.83193f}, {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::OutQuint, 0.8f, 0.99968f}, {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutQuad, 0.25f, 0.125f},
    };
    for (auto& p : points)
        EXPECT_NEAR(easeValue(p.e, p.t), p.want, 1e-5f) << FieldCodec<Ease>::write(p.e) << " at " << p.t;
    // Every curve starts at 0 and ends at 1, also past the ends.
    for (auto& [name, e] : EnumNames<Ease>::table) {
        EXPECT_FLOAT_EQ(easeValue(e, 0), 0) << name;
        EXPECT_FLOAT_EQ(easeValue(e, 1), 1) << name;
        EXPECT_FLOAT_EQ(easeValue(e, -0.5f), 0) << name;
        EXPECT_FLOAT_EQ(easeValue(e, 7), 1) << name;
    }
}

TEST_F(TweenWorld, ASequenceRunsInOrderJoinsRunTogetherAndCompletesOnce) {
    Entity* other = w.create("Other");
    int done = 0, joinedDone = 0;
    Sequence s = tw.sequence();
    s.append(tw.moveX(*obj, 10, 0.5).ease(Ease::Linear))
        .append(tw.moveY(*obj, 10, 0.5).ease(Ease::Linear))
        .join(tw.moveX(*other, 4, 0.5).ease(Ease::Linear).onComplete([&] { ++joinedDone; }))
        .onComplete([&] { ++done; });
    runSeconds(w, 0.25 + World::kHeadlessStep);
    EXPECT_NEAR(obj->transform().localPosition().x, 5, 0.2f);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 0);
    EXPECT_FLOAT_EQ(other->transform().localPosition().x, 0);  // joined to the second step
    runSeconds(w, 0.5);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 10);
    EXPECT_NEAR(obj->transform().localPosition().y, 5, 0.2f);
    EXPECT_NEAR(other->transform().localPosition().x, 2, 0.1f);
    runSeconds(w, 2);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 10);
    EXPECT_FLOAT_EQ(other->transform().localPosition().x, 4);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(joinedDone, 1);
    EXPECT_FALSE(s.active());
}

TEST(Tweens, BackAndForthRotationKeepsLooping) {
    // As a single tween and as a sequence holding one tween (the advert button's wobble).
    for (bool asSequence : {false, true}) {
        World w(UI_TEST_CONTENT);
        auto& tw = w.service<Tweens>();
        Entity* obj = w.create("Badge");
        Tween t = tw.rotate(*obj, {0, 0, 20}, 0.3).ease(Ease::Linear);
        Sequence s;
        if (asSequence)
            s = tw.sequence().append(t).realTime().loops(kLoopForever, LoopMode::Yoyo);
        else
            t.realTime().loops(kLoopForever, LoopMode::Yoyo);
        auto z = [&] {
            float a = obj->transform().localEulerAngles().z;
            return a > 180 ? a - 360 : a;
        };
        float lo = 1e9f, hi = -1e9f;
        w.clock().setTimeScale(0);
        for (int i = 0; i < 600; ++i) {  // ten seconds: more than thirty passes
            w.runFrame(World::kHeadlessStep);
            lo = std::min(lo, z());
            hi = std::max(hi, z());
        }
        EXPECT_TRUE(asSequence ? s.active() : t.active()) << asSequence;
        EXPECT_NEAR(lo, 0, 0.5f) << asSequence;
        EXPECT_NEAR(hi, 20, 0.5f) << asSequence;
        // 599 frames in: pass 33 (odd: going back), a third of the way from 20.
        float into = static_cast<float>(std::fmod(599 * World::kHeadlessStep, 0.3)) / 0.3f;
        EXPECT_NEAR(z(), 20 - 20 * into, 0.5f) << asSequence;
    }
}

TEST_F(TweenWorld, ATweenEndsWithItsTargetWithoutItsCompletion) {
    int done = 0;
    Tween t = tw.scale(*obj, 2, 1).onComplete([&] { ++done; });
    runSeconds(w, 0.5);
    w.remove(obj);
    runSeconds(w, 1);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tw.activeCount(), 0u);
}

TEST_F(TweenWorld, TweensOnOnePropertyAllRunAndTheLaterIsAppliedLast) {
    // The pop-in of a panel: three scale tweens at once; the shortest one made last wins while it runs.
    obj->transform().setLocalScale({0, 0, 0});
    tw.scale(*obj, 1.5f, 0.2).realTime();
    tw.scale(*obj, 0.8f, 0.15).realTime();
    Tween last = tw.scale(*obj, 1.0f, 0.1).realTime();
    runSeconds(w, 0.1 + World::kHeadlessStep);
    EXPECT_FALSE(last.active());
    EXPECT_FLOAT_EQ(obj->transform().localScale().x, 1.0f);  // applied after the other two
    runSeconds(w, 2 * World::kHeadlessStep);
    // Now the 0.8 one, made after the 1.5 one, sets the scale on its way to 0.8.
    EXPECT_LT(obj->transform().localScale().x, 0.8f);
    runSeconds(w, 0.2);
    EXPECT_FLOAT_EQ(obj->transform().localScale().x, 1.5f);  // the longest ends last
}

TEST_F(TweenWorld, FadeSequenceOnGameTimeWaitsForThePause) {
    // The hide of a panel: alphas joined on game time, then the object is switched off.
    Entity* c = canvas("UI");
    Entity* panel = w.create("Panel", c);
    auto* outer = panel->add<GroupAlpha>();
    auto* inner = w.create("Form", panel)->add<GroupAlpha>();
    tw.sequence().append(tw.alpha(*inner, 0, 0.5)).join(tw.alpha(*outer, 0, 0.5)).onComplete([panel] {
        panel->setActive(false);
    });
    w.clock().setTimeScale(0);
    runSeconds(w, 1);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FLOAT_EQ(outer->alpha, 1);
    w.clock().setTimeScale(1);
    runSeconds(w, 0.6);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FLOAT_EQ(outer->alpha, 0);
    EXPECT_FLOAT_EQ(inner->alpha, 0);
}

TEST_F(TweenWorld, CountersAndRotationsBeyondATurn) {
    std::vector<float> seen;
    tw.counter(0, 0.6f, 0.5, [&](float v) { seen.push_back(v); }).ease(Ease::Linear);
    tw.rotateBy(*obj, {0, 0, -765}, 1).ease(Ease::Linear);
    runSeconds(w, 0.25 + World::kHeadlessStep);
    EXPECT_NEAR(seen.back(), 0.3f, 0.02f);
    // A quarter of -765 degrees: about -191, past a half turn.
    float z = obj->transform().localEulerAngles().z;
    EXPECT_NEAR(z, 360 - 191.25f, 4);
    runSeconds(w, 1);
    EXPECT_FLOAT_EQ(seen.back(), 0.6f);
    EXPECT_NEAR(obj->transform().localEulerAngles().z, 315, 0.1f);
}
