// The helicopter's flight rules, one physics step at a time, and its weapons.
#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "tests/platform/physics/physics_fixture.h"
#include "vehicles/HeliController.h"
#include "vehicles/HeliParts.h"

using namespace physics_test;

namespace {
// Rates in the expected values are per second, so one step of 0.02 s turns a gain of 1800 into 36.
constexpr float kDt = 0.02f;

class HeliTest : public PhysicsTest {
  protected:
    Input& input = world.service<Input>();
    Entity* heli = nullptr;
    HeliController* hc = nullptr;

    // A 100 kg helicopter with its controller switched off, so that the test steps it.
    void make(Vec3 at, bool onGround) {
        if (onGround) ground();
        heli = world.create("Heli");
        heli->transform().setPosition(at);
        heli->add<BoxCollider>()->size = {2, 1.5f, 5};
        heli->add<Body>()->mass = 100;
        hc = heli->add<HeliController>();
        // Switched off before any frame runs: axis() runs a whole frame, and an active controller
        // would change the engine force there before the test's own fly() call.
        hc->setEnabled(false);
        hc->MaxEngineForce = 2000;
        hc->MaxHeight = 100;
        hc->RotationSpeed = 1.5f;
        hc->rayDistanceDown = 1.5f;
        // Makes the new colliders and positions known to the physics world before fly() looks for
        // the ground.
        physics.syncTransforms();
    }
    void axis(const char* name, float v) {
        input.setAxis(name, v);
        world.runFrame(World::kHeadlessStep);  // the input stage takes it
    }
};
}  // namespace

TEST_F(HeliTest, InTheAirTheEngineSettlesTowardNinetyPercent) {
    make({0, 50, 0}, false);
    axis("Up/Down", 0);
    // Checked first because the expected value below starts from it: 1300 - 0.012 + 36 = 1335.988,
    // on the way to 1800, which is 90% of 2000.
    ASSERT_FLOAT_EQ(hc->CurEngineForce, 1300);
    hc->fly(kDt);
    EXPECT_TRUE(hc->_takeOff);
    EXPECT_FALSE(hc->touchDown);
    EXPECT_FLOAT_EQ(hc->CurEngineForce, 1300 - 0.6f * kDt + 1800 * kDt);
}

TEST_F(HeliTest, OnTheGroundTheEngineMustPassThirtyPercentToTakeOff) {
    make({0, 0.3f, 0}, true);
    run(0.2);
    hc->CurEngineForce = 500;
    axis("Up/Down", 0);
    hc->fly(kDt);
    EXPECT_TRUE(hc->touchDown);
    EXPECT_FALSE(hc->_takeOff);
    EXPECT_FLOAT_EQ(hc->CurEngineForce, 500 - 0.6f * kDt) << "idle on the ground: only the decay";

    axis("Up/Down", 1);
    std::vector<bool> takeOff;
    for (int i = 0; i < 5; ++i) {
        float before = hc->CurEngineForce;
        hc->fly(kDt);
        takeOff.push_back(hc->_takeOff);
        // Each step adds 32 and loses 0.012. From 499.988 the force goes to 531.976, 563.964,
        // 595.952 and 627.94, so it passes 600, 30% of 2000, in the fourth step. The flag follows
        // in the fifth, as it goes by the force the step began with.
        EXPECT_FLOAT_EQ(hc->CurEngineForce, before - 0.6f * kDt + 1600 * kDt);
    }
    EXPECT_EQ(takeOff, (std::vector<bool>{false, false, false, false, true}))
        << "600 is passed in the fourth step";
}

TEST_F(HeliTest, DroppingWhileClimbingPushesHarder) {
    make({0, 50, 0}, false);
    physics.setGravity({});
    // With no gravity and a mass of 1, the speed after one step is simply the force times kDt, so
    // forces can be read off the velocity.
    heli->get<Body>()->mass = 1;
    axis("Up/Down", 1);
    auto climb = [&](float drop) {
        Body* b = heli->get<Body>();
        b->setVelocity({});
        hc->CurEngineForce = 1000;
        // A last position above the present one makes the controller believe it has sunk by that
        // much. Speed and engine force are reset too, so the two calls differ in the drop alone.
        hc->_lastPos = heli->transform().position() + Vec3{0, drop, 0};
        hc->fly(kDt);
        physics.step(kDt);
        return b->velocity().y;
    };
    float plain = climb(0);
    float dropped = climb(0.01f);
    EXPECT_NEAR(plain, 0.8f * (1000 - 0.6f * kDt + 1600 * kDt) * kDt, 1e-2);
    // The extra 50 N act for 0.02 s on 1 kg, which makes the second climb 1 m/s faster.
    EXPECT_NEAR(dropped - plain, 50 * kDt, 1e-3) << "an extra 50 N for a 0.01 drop";
}

TEST_F(HeliTest, AboveTheCeilingItIsPulledDownAHundredthAStep) {
    make({0, 110, 0}, false);
    hc->fly(kDt);
    // The excess over MaxHeight is 10, and a hundredth of it is 0.1. No physics step runs here, so
    // the change comes from fly() moving the transform itself.
    EXPECT_NEAR(heli->transform().position().y, 109.9f, 1e-4);
}

TEST_F(HeliTest, OnlyAFirmTurnInputSetsTheYawRate) {
    make({0, 50, 0}, false);
    Body* b = heli->get<Body>();
    struct Case {
        float h;
        float startYaw, yawAfter;
    } cases[] = {
        {0.7f, 0, 1.5f * kDt}, {-0.7f, 0, -1.5f * kDt},         {0.5f, 0.3f, 0.3f},  // exactly 0.5: nothing
        {-0.5f, 0.3f, 0.3f},   {0.2f, 0.3f, 0.3f - 0.3f * kDt},  // inside: damped toward no turn
    };
    // At 0.7 the rate is set to 1.5 * 0.02 = 0.03, whatever it was before. At 0.2 the old rate
    // decays from 0.3 to 0.294. The start yaw is set after axis(), whose frame could otherwise
    // alter it.
    for (const Case& c : cases) {
        axis("Horizontal", c.h);
        b->setAngularVelocity({0, c.startYaw, 0});
        hc->CurEngineForce = 1300;
        hc->fly(kDt);
        EXPECT_NEAR(b->angularVelocity().y, c.yawAfter, 1e-5) << c.h;
    }
}

TEST_F(HeliTest, TheGunFiresOnlyAtAFullFireInput) {
    make({0, 50, 0}, false);
    Entity* weapons = world.create("Weapons", heli);
    Entity* gun = world.create("Gun", weapons);
    gun->add<AudioSource>();
    auto* hw = weapons->add<HeliWeapons>();
    hw->WeaponsPivot = {gun, nullptr, nullptr};
    hw->Bullets = 2;
    hw->BulletReloadTime = 0.1f;
    hw->update(kDt, 0.9f, 0);
    EXPECT_EQ(hw->Bullets, 2) << "0.9 is not a shot";
    hw->update(kDt, 1, 0);
    EXPECT_EQ(hw->Bullets, 1);
    // Only 0.02 s have passed of the 0.1 s reload. The next call brings the total to 0.12 s and
    // fires the last bullet.
    hw->update(kDt, 1, 0);
    EXPECT_EQ(hw->Bullets, 1) << "reloading";
    hw->update(0.1f, 1, 0);
    EXPECT_EQ(hw->Bullets, 0);
    // The reload is long over after 0.2 s, so the empty count is the only thing left to hold fire.
    // The same step in the last check leaves only the controls switch.
    hw->update(0.2f, 1, 0);
    EXPECT_EQ(hw->Bullets, 0) << "no ammunition left";
    hc->EnableControls = false;
    hw->Bullets = 5;
    hw->update(0.2f, 1, 0);
    EXPECT_EQ(hw->Bullets, 5) << "the weapons follow the controls switch";
}

TEST_F(HeliTest, ItClimbsHoversAndLandsInThePhysicsWorld) {
    make({0, 0.3f, 0}, true);
    // From here the controller runs inside the normal frames, so the inputs are set directly and
    // run() carries them, without the axis() helper.
    hc->setEnabled(true);
    run(0.5);
    EXPECT_TRUE(hc->touchDown) << heli->transform().position().y;
    input.setAxis("Up/Down", 1);
    run(3);
    float high = heli->transform().position().y;
    EXPECT_GT(high, 5);
    EXPECT_FALSE(hc->touchDown);
    float climbing = heli->get<Body>()->velocity().y;
    input.setAxis("Up/Down", 0);
    run(1);
    EXPECT_LT(heli->get<Body>()->velocity().y, climbing * 0.9f) << "hovering slows the climb";
    input.setAxis("Up/Down", -1);
    run(6);
    input.setAxis("Up/Down", 0);
    run(1);
    EXPECT_TRUE(hc->touchDown);
    EXPECT_LT(heli->transform().position().y, 1);
}

TEST_F(HeliTest, ForwardFlightLeansTheAirframeAndKeepsToTheSpeedLimit) {
    make({0, 20, 0}, false);
    Entity* airframe = world.create("Airframe", heli);
    hc->copterBody = airframe;
    hc->moveSpeed = 600;
    hc->MaxSpeed = 12;
    hc->MaxAngle = 25;
    hc->bodyTiltSpeed = 20;
    hc->setEnabled(true);
    input.setAxis("Up/Down", 0);
    input.setAxis("Vertical", 1);
    float fastest = 0;
    // Four seconds are run one sixtieth at a time to catch the peak speed; a look at the end alone
    // would miss a brief overshoot.
    for (int i = 0; i < 60 * 4; ++i) {
        run(1.0 / 60);
        fastest = std::max(fastest, heli->get<Body>()->speed());
    }
    EXPECT_GT(heli->transform().position().z, 15) << "it flies forward";
    EXPECT_LE(fastest, 12.5f) << "the limit holds, give or take a step of gravity";
    float lean = HeliController::ClampAngle(airframe->transform().localEulerAngles().x);
    EXPECT_GT(lean, 10) << "nose down while pushing forward";
    EXPECT_LE(lean, 15.5f) << "no further than MaxAngle - 10";
    input.setAxis("Vertical", 0);
    run(3);
    EXPECT_LT(std::fabs(HeliController::ClampAngle(airframe->transform().localEulerAngles().x)), 2)
        << "upright again without input";
}
