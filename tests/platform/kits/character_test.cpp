/*
 * Puts character motors and follow cameras into a headless physics world and checks where they end
 * up. Tests build a scene from the fixture's helpers, set move input or camera fields, advance
 * time with run() and then compare transforms with distances worked out from speed and geometry.
 * Move input stays in force across run() calls until it is replaced, so a test that goes on after
 * a walk has to set it again. Expected positions rest on a run speed of 5 m/s and on the 0.3 m
 * that a character's centre keeps from a wall.
 */
#include "platform/kits/character.h"
#include "platform/input/input.h"
#include "platform/physics/physics_fixture.h"

using namespace eng;
using physics_test::PhysicsTest;
using physics_test::Recorder;

namespace {
// Sits on the same entity as the motor and receives its reports. The counter tells "never called"
// apart from a report that happens to equal the defaults.
struct MotionLog : Component, MotionReceiver {
    CharacterMotion last;
    int told = 0;
    void onCharacterMotion(const CharacterMotion& m) override {
        last = m;
        ++told;
    }
};
}  // namespace

class CharacterTest : public PhysicsTest {
  protected:
    Input& input = world.service<Input>();

    Entity* character(Vec3 feet) {
        Entity* e = world.create("Player");
        e->setTag("Player");
        e->transform().setPosition(feet);
        auto* m = e->add<CharacterMotor>();
        // With axis reading off, tests steer through setMoveInput() or move() and not through the
        // input service.
        m->readAxes = false;
        return e;
    }
    // A ramp rising towards +z from z = 2 at the given slope.
    Entity* ramp(float degrees, float length = 12) {
        Entity* e = world.create("Ramp");
        float a = degrees * kDegToRad;
        e->transform().setEulerAngles({-degrees, 0, 0});
        // The centre lies half the length up the slope, then half the 0.2 m thickness below the
        // surface, so the top face starts exactly at y = 0, z = 2. At 25 degrees and length 12
        // that puts it at about y = 2.45, z = 7.48.
        e->transform().setPosition({0, length / 2 * std::sin(a) - 0.1f * std::cos(a),
                                    2 + length / 2 * std::cos(a) + 0.1f * std::sin(a)});
        e->add<BoxCollider>()->size = {6, 0.2f, length};
        return e;
    }
};

TEST_F(CharacterTest, WalksUpASlopeAndDownAgain) {
    ground();
    ramp(25);
    Entity* p = character({0, 0, 0});
    auto* m = p->get<CharacterMotor>();
    run(0.2);
    EXPECT_TRUE(m->grounded());
    m->setMoveInput({0, 1});
    run(1.4);  // 7 m at run speed: on the ramp, 5 m up it
    Vec3 at = p->transform().position();
    // Height of the ramp's top face under the character: 0 at z = 2, rising 0.466 m per metre, so
    // about 2.1 m at z = 6.5.
    float surface = (at.z - 2) * std::tan(25 * kDegToRad);
    EXPECT_GT(at.z, 6);
    EXPECT_NEAR(at.y, surface, 0.1f) << "on the surface, not floating or sunk";
    EXPECT_TRUE(m->grounded());
    EXPECT_NEAR(p->transform().forward().z, 1, 1e-3f) << "faces where it walks";
    m->setMoveInput({0, -1});
    // 1.6 s at 5 m/s is 8 m, more than the 7 m walked up, so it ends on the flat before the ramp.
    run(1.6);
    EXPECT_LT(p->transform().position().z, 2);
    EXPECT_NEAR(p->transform().position().y, 0, 0.05f);
    EXPECT_TRUE(m->grounded()) << "kept to the ground on the way down";
}

TEST_F(CharacterTest, StopsAtWallsAndSteepSlopes) {
    ground();
    box("Wall", {0, 1.5f, 3}, {10, 3, 0.5f}, 0);
    Entity* p = character({0, 0, 0});
    auto* m = p->get<CharacterMotor>();
    m->setMoveInput({0, 1});
    run(2);
    float z = p->transform().position().z;
    // The wall's near face is at 3 - 0.25 = 2.75, and the character's centre stops 0.3 short of
    // that, at 2.45.
    EXPECT_LT(z, 3 - 0.25f - 0.3f + 0.01f) << "not through the wall";
    EXPECT_GT(z, 3 - 0.25f - 0.3f - 0.1f) << "but right up to it";
    EXPECT_NEAR(p->transform().position().y, 0, 0.02f);
    // Pushing into the wall at an angle slides along it.
    m->setMoveInput({1, 1});
    run(0.5);
    // Even with the diagonal scaled to unit length, 0.5 s gives about 1.77 m along x.
    EXPECT_GT(p->transform().position().x, 1);
    EXPECT_LT(p->transform().position().z, 2.46f);

    Entity* q = character({20, 0, 0});
    Entity* steep = ramp(60, 6);
    // ramp() builds at x = 0, so the ramp is shifted to stand before the second character, well
    // clear of the wall, which ends at x = 5.
    steep->transform().setPosition(steep->transform().position() + Vec3{20, 0, 0});
    q->get<CharacterMotor>()->setMoveInput({0, 1});
    run(2);
    // A step up onto the foot of the ramp is allowed, so the limit is the step height plus 5 cm.
    EXPECT_LT(q->transform().position().y, q->get<CharacterMotor>()->stepOffset + 0.05f)
        << "too steep to climb";
    EXPECT_LT(q->transform().position().z, 2.3f);
}

TEST_F(CharacterTest, FallsToTheGroundAndIsMovedByCalls) {
    ground();
    box("Pillar", {0, 1, 4}, {1, 2, 1}, 0);
    Entity* p = character({0, 3, 0});
    auto* m = p->get<CharacterMotor>();
    // After 0.1 s it has fallen only about 5 cm of the 3 m; the whole fall takes about 0.8 s,
    // which the next run covers.
    run(0.1);
    EXPECT_FALSE(m->grounded());
    run(1.5);
    EXPECT_TRUE(m->grounded());
    EXPECT_NEAR(p->transform().position().y, 0, 0.03f);
    // No frame runs between these calls: move() acts at once and returns the distance really
    // covered, not the one asked for.
    Vec3 moved = m->move({0, 0, 1});
    EXPECT_NEAR(moved.z, 1, 1e-3f);
    moved = m->move({0, 0, 5});
    EXPECT_NEAR(p->transform().position().z, 4 - 0.5f - 0.3f, 0.05f)
        << "a moving call stops at the pillar too";
    // From z = 1 to the stop at 3.2 leaves about 2.2 m of the 5 m asked for.
    EXPECT_LT(moved.z, 2.3f);
}

TEST_F(CharacterTest, MovesRelativeToItsCameraAndTellsItsAnimator) {
    ground();
    Entity* p = character({0, 0, 0});
    auto* m = p->get<CharacterMotor>();
    auto* anim = p->add<MotionLog>();
    Entity* camObj = world.create("MainCamera");
    auto* cam = camObj->add<FollowCamera>();
    cam->target = p;
    cam->readLookAxes = false;
    run(0.1);
    cam->yaw = 90;  // looking along +x
    // Lets the camera take up the new yaw before any input is read relative to it.
    run(0.1);
    m->setMoveInput({0, 0.3f});
    run(1);
    Vec3 at = p->transform().position();
    EXPECT_NEAR(at.x, 0.3f * 2 * 1, 0.1f) << "forward is the camera's forward, at walk speed";
    EXPECT_NEAR(at.z, 0, 0.02f);
    EXPECT_GT(anim->told, 0);
    EXPECT_FALSE(anim->last.running);
    // The animator gets speed as a share of run speed: 0.3 input at 2 m/s is 0.6 m/s, and 0.6 / 5
    // = 0.12.
    EXPECT_NEAR(anim->last.forward, 0.6f / 5, 0.02f);
    EXPECT_TRUE(anim->last.grounded);
    m->setMoveInput({0, 1});
    run(0.3);
    EXPECT_TRUE(anim->last.running);
    EXPECT_NEAR(anim->last.forward, 1, 0.02f);
}

TEST_F(CharacterTest, TriggersSeeTheCharacter) {
    ground();
    Entity* spot = box("MissionSpot", {0, 1, 4}, {2, 2, 2}, 0);
    spot->get<BoxCollider>()->trigger = true;
    Recorder* log = spot->add<Recorder>();
    Entity* p = character({0, 0, 0});
    p->get<CharacterMotor>()->setMoveInput({0, 1});
    run(2.5);
    // The trigger spans z = 3 to 5 and the walk covers about 12.5 m, so it is crossed completely.
    // Comparing the whole log also catches repeated events.
    EXPECT_EQ(log->log, (std::vector<std::string>{"enter Player", "exit Player"}));
    EXPECT_GT(p->transform().position().z, 6) << "a trigger does not block the walk";
}

// ----------------------------------------------------------------- camera

TEST_F(CharacterTest, FollowCameraOrbitsHoldsStillAndKeepsItsDistance) {
    ground();
    Entity* p = character({0, 0, 0});
    Entity* camObj = world.create("MainCamera");
    auto* cam = camObj->add<FollowCamera>();
    cam->target = p;
    run(0.1);
    // Stays valid for the later distance check because the character stands still until then.
    Vec3 pivot = cam->pivot();
    EXPECT_NEAR(distance(camObj->transform().position(), pivot), 4, 1e-3f);
    EXPECT_LT(camObj->transform().position().z, 0) << "behind the character it faces";

    input.setAxis("Mouse X", 45);  // 90 degrees at 2 per unit
    // The axis is held for a single frame, since each further frame would turn the camera again.
    world.runFrame(World::kHeadlessStep);
    input.setAxis("Mouse X", 0);
    run(0.1);
    EXPECT_NEAR(cam->yaw, 90, 1e-3f);
    EXPECT_LT(camObj->transform().position().x, -3) << "now it looks along +x from the -x side";
    EXPECT_NEAR(distance(camObj->transform().position(), pivot), 4, 1e-3f);

    cam->rotate(0, -100);
    EXPECT_FLOAT_EQ(cam->pitch, cam->maxPitch) << "pitch stays within its limits";
    cam->rotate(0, 100);
    EXPECT_FLOAT_EQ(cam->pitch, cam->minPitch);
    cam->pitch = 10;

    cam->cameraMovement = false;
    Vec3 still = camObj->transform().position();
    p->get<CharacterMotor>()->setMoveInput({0, 1});
    run(1);
    EXPECT_EQ(camObj->transform().position(), still) << "with movement off the camera stays put";

    cam->cameraMovement = true;
    p->get<CharacterMotor>()->setMoveInput({0, 0});
    cam->distance = 1;
    // The character walked about 5 m while the camera was frozen, so this second covers both
    // catching up and closing in from 4 m to 1 m.
    run(1);
    EXPECT_NEAR(cam->currentDistance(), 1, 0.01f);
    EXPECT_NEAR(distance(camObj->transform().position(), cam->pivot()), 1, 0.01f);
}

TEST_F(CharacterTest, WallsPullTheFollowCameraIn) {
    ground();
    Entity* p = character({0, 0, 0});
    box("Wall", {0, 2, -2}, {10, 4, 0.5f}, 0);
    Entity* camObj = world.create("MainCamera");
    auto* cam = camObj->add<FollowCamera>();
    cam->target = p;
    cam->pitch = 0;
    run(0.1);
    // The wall's near face is at -2 + 0.25 = -1.75, while the usual 4 m would put the camera
    // beyond it. Level pitch makes z show the distance directly.
    EXPECT_GT(camObj->transform().position().z, -1.75f) << "in front of the wall, not behind it";
    EXPECT_LT(camObj->transform().position().z, -1.4f);
}
