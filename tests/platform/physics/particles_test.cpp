/*
 * Fires particles from an emitter in a small world and checks what they strike, how many are alive
 * and whether a seed repeats them. The tests start from gun(), which leaves emission off, so
 * particles come from emit() until a test turns emission on and calls play(). Time passes through
 * run(), after which a test reads the live particles or the hits that a HitLog on the emitter's
 * own object has gathered.
 */
#include "platform/physics/particles.h"
#include "platform/physics/physics_fixture.h"

using namespace eng;
using physics_test::PhysicsTest;

namespace {
struct HitLog : Component {
    std::vector<ParticleHit> hits;
    void onParticleCollision(const ParticleHit& h) override { hits.push_back(h); }
};
}  // namespace

class ParticlesTest : public PhysicsTest {
  protected:
    // An emitter at the origin that shoots along +x, switched off until asked.
    ParticleEmitter* gun() {
        Entity* e = world.create("Gun");
        e->transform().setEulerAngles({0, 90, 0});
        auto* pe = e->add<ParticleEmitter>();
        pe->emission = false;
        pe->speed = 20;
        pe->lifetime = 2;
        pe->collide = true;
        return pe;
    }
};

TEST_F(ParticlesTest, HitsAreToldToTheEmitterWithTheirPoints) {
    Entity* car = box("Car", {5, 0, 0}, {0.5f, 2, 2}, 0);
    car->setTag("car");
    box("Wall", {5, 0, 4}, {0.5f, 2, 2}, 0);
    ParticleEmitter* pe = gun();
    auto* log = pe->entity().add<HitLog>();
    pe->emit(3);
    EXPECT_EQ(pe->particleCount(), 3);
    // The car's near face is at 5 - 0.25 = 4.75, reached after about 0.24 s at speed 20. The three
    // particles leave together and arrive in the same step, hence one report with three contacts.
    run(0.5);
    ASSERT_EQ(log->hits.size(), 1u) << "one report per collider struck in a step";
    const ParticleHit& h = log->hits[0];
    EXPECT_EQ(h.entity, car);
    EXPECT_EQ(h.root().tag(), "car");
    EXPECT_EQ(h.emitter, pe);
    ASSERT_EQ(h.contacts.size(), 3u);
    EXPECT_NEAR(h.point().x, 4.75f, 1e-3f) << "the intersection with the car's face";
    EXPECT_NEAR(h.contacts[0].normal.x, -1, 1e-3f);
    EXPECT_NEAR(h.contacts[0].velocity.x, 20, 1e-3f);
    EXPECT_EQ(pe->particleCount(), 0) << "they die on the hit";

    // Turned towards the wall, with particles that bounce instead.
    pe->transform().setEulerAngles({0, 90 - std::atan2(4.0f, 4.75f) * kRadToDeg, 0});
    // The yaw above is about 49.9 degrees, aimed at (4.75, 4). That path is 6.2 m, about 0.31 s,
    // which leaves time within the next run for the bounce to show.
    pe->dieOnHit = false;
    pe->bounce = 0.5f;
    pe->emit(1);
    run(0.5);
    ASSERT_EQ(log->hits.size(), 2u);
    EXPECT_EQ(log->hits[1].entity->name(), "Wall");
    EXPECT_EQ(pe->particleCount(), 1);
    EXPECT_LT(pe->particles()[0].velocity.x, 0) << "bounced back";
}

TEST_F(ParticlesTest, EmitsByRateForItsDurationAndParticlesAge) {
    ParticleEmitter* pe = gun();
    pe->collide = false;
    pe->emission = true;
    pe->rate = 50;
    pe->lifetime = 0.3f;
    pe->looping = false;
    pe->duration = 1;
    pe->play();
    run(0.5);
    EXPECT_TRUE(pe->playing());
    EXPECT_NEAR(pe->particleCount(), 15, 1) << "0.3 s of particles at 50 a second";
    for (const Particle& p : pe->particles())
        EXPECT_LT(p.age, 0.3f);
    run(0.6);
    EXPECT_FALSE(pe->playing()) << "a single cycle ends";
    // Time is now 1.1 s, past the 1 s cycle. The last particles, born near 1 s, die by 1.3 s, so
    // none is left at 1.5 s.
    run(0.4);
    EXPECT_EQ(pe->particleCount(), 0);
    pe->emission = false;
    pe->play();
    run(0.2);
    EXPECT_EQ(pe->particleCount(), 0) << "with emission off only emit() makes particles";
}

TEST_F(ParticlesTest, SameSeedSameParticles) {
    auto spray = [&](int seed) {
        ParticleEmitter* pe = gun();
        pe->collide = false;
        pe->spreadAngle = 30;
        pe->seed = seed;
        pe->emit(20);
        run(0.1);
        std::vector<float> xs;
        for (auto& p : pe->particles()) {
            xs.push_back(p.position.y);
            Vec3 d = p.velocity.normalized();
            EXPECT_GE(d.x, std::cos(30 * kDegToRad) - 1e-4f) << "within the cone";
        }
        // Takes the emitter away so that the next spray starts from a new one and the seed alone
        // decides the outcome.
        world.remove(&pe->entity());
        return xs;
    };
    auto a = spray(7);
    EXPECT_EQ(spray(7), a);
    EXPECT_NE(spray(8), a);
}

TEST_F(ParticlesTest, AStoppedEmitterEmitsNothingAndEmitOneAddsOne) {
    ParticleEmitter* pe = gun();
    pe->collide = false;
    pe->emission = true;
    pe->rate = 100;
    pe->play();
    run(0.1);
    ASSERT_GT(pe->particleCount(), 0);
    pe->stop(true);
    run(0.5);
    EXPECT_EQ(pe->particleCount(), 0) << "a stopped emitter kept emitting";
    pe->emit(1);
    EXPECT_EQ(pe->particleCount(), 1);
    // Emission is still on at 100 a second, so a restart caused by emit() would show here as about
    // ten extra particles.
    run(0.1);
    EXPECT_EQ(pe->particleCount(), 1) << "emit(1) on a stopped emitter made more than one";
}
