// Dust the vehicles raise: by speed over the ground, and a rotor's wash below it.
#include <gtest/gtest.h>

#include "combat/effects.h"
#include "platform/physics/particles.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"

namespace {

// A mover with a dust emitter as its child, above a flat ground. Each case builds its own Rig, so
// neither particles nor a rate carry over from one case to the next.
struct Rig {
    eng::World world;
    eng::Entity* mover = nullptr;
    eng::ParticleEmitter* emitter = nullptr;
    GroundDust* dust = nullptr;

    explicit Rig(float washRate) {
        eng::Entity* ground = world.create("Ground");
        // The box is 1 thick and centred at -0.5, so its top face lies at y = 0 and the heights
        // given to drive() are heights above the ground.
        ground->transform().setPosition({0, -0.5f, 0});
        ground->add<eng::BoxCollider>()->size = {200, 1, 200};
        mover = world.create("Mover");
        eng::Entity* e = world.create("Dust", mover);
        emitter = e->add<eng::ParticleEmitter>();
        emitter->playOnEnable = false;
        // Emission starts off, so particles found later mean that it was switched on while the
        // frames ran.
        emitter->emission = false;
        emitter->lifetime = 2;
        dust = e->add<GroundDust>();
        dust->perSpeed = 2;
        dust->minSpeed = 3;
        dust->maxRate = 30;
        dust->washRate = washRate;
        dust->washHeight = 12;
    }
    // Moves the mover at `speed` along x for a second at `height`.
    void drive(float speed, float height) {
        for (int i = 0; i < 60; ++i) {
            // The mover is placed by hand before each frame. At speed 8 it advances 8/60, about
            // 0.13, per frame, which is the only motion a speed can be measured from.
            mover->transform().setPosition({speed * static_cast<float>(i) / 60, height, 0});
            world.runFrame(eng::World::kHeadlessStep);
        }
    }
};

TEST(GroundDust, FollowsTheSpeedOverTheGroundWithinItsBounds) {
    struct Case {
        float speed, rate;
    };
    // With perSpeed 2 and minSpeed 3, a speed of 2.5 stays below the threshold and gives 0. Speed
    // 8 gives (8 - 3) * 2 = 10, and 40 would give 74 but is held at maxRate 30.
    for (const Case c : {Case{0, 0}, Case{2.5f, 0}, Case{8, 10}, Case{40, 30}}) {
        Rig r(0);
        r.drive(c.speed, 0.5f);
        EXPECT_NEAR(r.dust->rate(), c.rate, 0.2f) << "at " << c.speed << " m/s";
        EXPECT_EQ(r.emitter->particleCount() > 0, c.rate > 0) << "at " << c.speed << " m/s";
    }
}

TEST(GroundDust, ARotorBlowsDustOntoTheGroundOnlyWhenLowAndAirborne) {
    struct Case {
        float height;
        bool wash;
    };
    for (const Case c : {Case{0.6f, false}, Case{5, true}, Case{20, false}}) {
        Rig r(50);
        // Speed 0 rules out dust from driving, so a rate above 0 can come only from the wash.
        // Height 0.6 counts as standing on the ground, 5 is within washHeight 12, and 20 is beyond
        // it.
        r.drive(0, c.height);
        EXPECT_EQ(r.dust->rate() > 0, c.wash) << "at " << c.height << " m";
        if (c.wash) {
            // The dust entity is a child of a mover 5 up, so a height near 0.2 shows it was moved
            // down to the ground and does not hang at the rotor.
            EXPECT_NEAR(r.dust->transform().position().y, 0.2f, 0.05f) << "the wash stands on the ground";
            EXPECT_GT(r.emitter->particleCount(), 10);
        }
    }
}

}  // namespace
