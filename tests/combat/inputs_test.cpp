// The look and key surfaces: what each writes into the virtual inputs.
#include <gtest/gtest.h>

#include "combat/input_components.h"
#include "combat/look_inputs.h"
#include "platform/ui/input_touch.h"
#include "tests/combat/combat_fixture.h"

namespace {

using test::Range;

// The delta defaults to zero, and the swipe test leaves it so: the pad has only the positions, 100
// then 180, to measure a drag from.
eng::PointerEvent at(float x, float y, eng::Vec2 delta = {}) {
    eng::PointerEvent e;
    e.position = {x, y};
    e.delta = delta;
    return e;
}

TEST_F(Range, ASwipeLooksFourTimesSlowerWithAWeaponDrawn) {
    auto* pad = world->create("LookPad")->add<LookTouchPad>();
    pad->horizontalAxisName = "Look H";
    pad->verticalAxisName = "Look V";
    frames(1);
    // One pad serves both passes, so the second also checks that a changed preference is picked up
    // by a pad already in use. The same 80 pixels read 0.1 drawn and 0.4 holstered.
    for (auto [drawn, expected] : {std::pair{true, 0.1f}, std::pair{false, 0.4f}}) {
        SCOPED_TRACE(drawn);
        prefs().setInt("Real_GunBool", drawn ? 1 : 0);
        pad->onPointerDown(at(100, 100));
        pad->onDrag(at(180, 100));
        frames(2);
        EXPECT_FLOAT_EQ(input().axis("Look H"), expected);
        EXPECT_FLOAT_EQ(input().axis("Look V"), 0);
        pad->onPointerUp(at(180, 100));
        frames(1);
        EXPECT_FLOAT_EQ(input().axis("Look H"), 0) << "a lifted finger writes nothing";
    }
}

TEST_F(Range, TouchAimStopsAtItsPitchLimits) {
    struct Case {
        float startPitch, dragY, expected;
    };
    // A pitch of -10 reads 350 and meets the upper limit at the first drag.
    for (Case c : {Case{30, -3000, 80}, Case{30, 3000, -20}, Case{-10, 0, 80}}) {
        SCOPED_TRACE(c.startPitch);
        eng::Entity* h = world->create("Yaw");
        eng::Entity* v = world->create("Pitch", h);
        // Set before the first frame, because the aim takes its starting pitch from this
        // transform: the third case has no vertical drag and still ends at a limit.
        v->transform().setLocalEulerAngles({c.startPitch, 0, 0});
        auto* aim = world->create("Aim")->add<TouchAim>();
        aim->objectToRotateH = h;
        aim->objectToRotateV = v;
        frames(1);
        aim->OnDrag(100, c.dragY);
        EXPECT_NEAR(aim->orbitY, c.expected, 1e-3f);
        EXPECT_NEAR(aim->orbitX, 2, 1e-4f) << "100 pixels at 0.02 degrees each";
        EXPECT_NEAR(h->transform().eulerAngles().y, 2, 1e-3f);
    }
}

TEST_F(Range, SmoothLookHoldsThePitchLimitAndWaitsASecondAfterEnabling) {
    eng::Entity* cam = world->create("LookCam");
    auto* look = cam->add<InputControl>();
    auto* smooth = cam->add<SmoothMouseLook>();
    frames(1);
    input().setAxis("Mouse Y", 10);
    // Half a second lies inside the wait. The next run ends at 1.5 seconds, which leaves about
    // half a second for the steady axis to drive the rotation into its limit of 85.
    run(0.5);
    EXPECT_EQ(smooth->rotationY, 0) << "look input is ignored for a second";
    run(1);
    EXPECT_GT(look->lookY, 0);
    EXPECT_FLOAT_EQ(smooth->rotationY, 85);
    input().setAxis("Mouse Y", 0);
}

TEST_F(Range, TheDrivingKeysPressOneButtonAtATime) {
    auto* keys = world->create("Keys")->add<inputKey>();
    auto held = [&](const char* b) { return input().button(b); };
    input().pressKey("W");
    input().pressKey("A");
    frames(2);
    // Steering wins over the throttle while both keys are down. W stays held throughout, so
    // releasing A must bring the throttle back without a new key press.
    EXPECT_TRUE(held("SteerLeft"));
    EXPECT_FALSE(held("Throttle") || held("SteerRight") || held("Reverse"));
    input().releaseKey("A");
    frames(2);
    EXPECT_TRUE(held("Throttle"));
    EXPECT_FALSE(held("SteerLeft")) << "a key let go no longer steers";
    input().releaseKey("W");
    frames(2);
    EXPECT_EQ(keys->pressed(), "");
    EXPECT_FALSE(held("SteerLeft") || held("SteerRight") || held("Throttle") || held("Reverse"));
}

TEST_F(Range, ShiftRunsForOneFrameOnly) {
    eng::Entity* walker = world->create("Walker");
    auto* pc = walker->add<PlayerControl>();
    frames(1);
    input().pressKey("LeftShift");
    frames(1);
    EXPECT_FLOAT_EQ(pc->speed, 15);
    // Shift is still down here, so the return to 10 comes from the run ending by itself and not
    // from the release.
    run(2);
    EXPECT_FLOAT_EQ(pc->speed, 10);
    input().releaseKey("LeftShift");
}

TEST_F(Range, ThePlainWalkerKeepsToTheGroundAhead) {
    eng::Entity* ground = world->create("Ramp");
    // The box reaches from z 1 to 3 with its top at 1, so it is not under the walker at z 0. A
    // height of 1 can only come from looking ahead.
    ground->transform().setPosition({0, 0.5f, 2});
    ground->add<eng::BoxCollider>()->size = {10, 1, 2};
    // Hands the ramp's placement to physics before the walker's first frame looks for the ground.
    world->service<eng::Physics>().syncTransforms();
    eng::Entity* walker = world->create("Walker");
    walker->transform().setPosition({0, 3, 0});
    walker->add<PlayerControl>();
    frames(1);
    EXPECT_NEAR(walker->transform().position().y, 1, 1e-3f) << "the height two units ahead";
}

}  // namespace
