// Vehicle health, engine sounds, the follow camera and waypoint cars.
#include "platform/audio/audio.h"
#include "tests/platform/physics/physics_fixture.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vehicles/AICarWaypoints.h"
#include "vehicles/CarDamage.h"
#include "vehicles/CarSound.h"
#include "vehicles/VehicleMissileMover.h"

using test::VehicleScene;

namespace {
// Counts only top-level entities, so a child with the same name is not included. A root already
// marked for removal is skipped even if the world still lists it. Each match adds 1 because the
// bool result converts to an int.
int rootsNamed(eng::World& w, const std::string& name) {
    int n = 0;
    for (eng::Entity* r : w.roots())
        n += r->name() == name && !r->removalPending();
    return n;
}
}  // namespace

// Health runs 40, 15, 0, -10 through the three hits. The blast and the detaching belong to the hit
// that reaches 0; the last hit still subtracts but must not spawn a second blast.
TEST_F(VehicleScene, ACarBlowsUpOnceAndItsHealthKeepsFalling) {
    accept("Spot0");
    eng::Entity* car = at("VehiclePlay/TargetCar");
    auto* damage = car->get<CarDamage>();
    damage->health = 40;
    damage->ReduceCarHealth(25);
    EXPECT_FALSE(damage->dead);
    EXPECT_EQ(rootsNamed(*world, "Blast"), 0);
    damage->ReduceCarHealth(15);
    EXPECT_TRUE(damage->dead) << "exactly 0 is destroyed";
    EXPECT_EQ(rootsNamed(*world, "Blast"), 1);
    EXPECT_EQ(car->parent(), nullptr) << "detached from its group";
    EXPECT_FALSE(car->get<eng::BoxCollider>()->enabled()) << "later shots pass through";
    EXPECT_TRUE(gm->isInvoking("checkAfterWait")) << "the director re-checks the objective";
    damage->ReduceCarHealth(10);
    EXPECT_FLOAT_EQ(damage->health, -10);
    EXPECT_EQ(rootsNamed(*world, "Blast"), 1) << "no second explosion";
    // The waits add up: 2.1 s passes the 2 s limit of the blast while the wreck remains, and one
    // more second makes 3.1 s, just past the wreck's 3 s.
    run(2.1);
    EXPECT_EQ(rootsNamed(*world, "Blast"), 0) << "the explosion goes after 2 s";
    EXPECT_NE(world->findByName("TargetCar"), nullptr);
    run(1);
    EXPECT_EQ(world->findByName("TargetCar"), nullptr) << "the wreck goes after 3 s";
}

TEST_F(VehicleScene, TheEngineTakesOverFromTheIdleAboveTwo) {
    eng::Entity* car = at("VehiclePlay/NormalCar");
    auto* sound = car->get<CarSound>();
    auto* engine = car->get<eng::AudioSource>();
    eng::Entity* idle = at("VehiclePlay/NormalCar/IdleSound");
    // The rows run in order on one CarSound, and the muted rows depend on the pitch left by the
    // row before. The unmuted pitches fit 1 + 0.03 * speed: 2.1 gives 1.063, 20 gives 1.6, 40
    // gives 2.2. At exactly 2.0 the formula would give 1.06, so 1.063 shows that the pitch was
    // left alone.
    struct Case {
        float speed;
        bool idleOn, engineMuted;
        float pitch;
    } cases[] = {{2.1f, false, false, 1.063f},
                 {2.0f, true, true, 1.063f},
                 {20, false, false, 1.6f},
                 {40, false, false, 2.2f},
                 {0, true, true, 2.2f}};
    for (const Case& c : cases) {
        sound->update(c.speed);
        EXPECT_EQ(idle->activeSelf(), c.idleOn) << c.speed;
        EXPECT_EQ(engine->mute(), c.engineMuted) << c.speed;
        EXPECT_NEAR(engine->pitch(), c.pitch, 1e-4) << c.speed << ": a muted engine keeps its last pitch";
    }
}

TEST_F(VehicleScene, ADrivenCarSoundsItsEngineInThePhysicsWorld) {
    enterCar("NormalCar");
    input().pressButton("Throttle");
    run(2);
    auto* engine = at("VehiclePlay/NormalCar")->get<eng::AudioSource>();
    EXPECT_FALSE(engine->mute());
    // By the pitches in the test above, 1.1 corresponds to a speed of about 3.3, well clear of the
    // idle threshold.
    EXPECT_GT(engine->pitch(), 1.1f);
    EXPECT_FALSE(at("VehiclePlay/NormalCar/IdleSound")->activeSelf());
}

namespace {
using namespace physics_test;

class FollowTest : public PhysicsTest {
  protected:
    // Both pointers stay null until a test calls make().
    Entity* target = nullptr;
    CameraSmoothFollow* cam = nullptr;
    void make() {
        target = world.create("Target");
        auto* stats = target->add<CamStats>();
        stats->distance = 6;
        stats->height = 2;
        stats->heightDamping = 50;
        Entity* c = world.create("Camera");
        // With the target at the origin, this is already the wanted position for distance 6 and
        // height 2, so smoothing has nothing to catch up on at the start.
        c->transform().setPosition({0, 2, -6});
        cam = c->add<CameraSmoothFollow>();
        // The stats are read from the target on enabling, so the component is switched off until
        // the target is set and then on again.
        cam->setEnabled(false);
        cam->target = target;
        cam->setEnabled(true);
    }
};
}  // namespace

TEST_F(FollowTest, TheCameraWantsToBeBehindAndAbove) {
    make();
    EXPECT_FLOAT_EQ(cam->distance, 6);
    EXPECT_FLOAT_EQ(cam->damping, 50) << "taken from CamStats when enabled";
    EXPECT_EQ(cam->wantedPosition(), (Vec3{0, 2, -6}));
    cam->followBehind = false;
    EXPECT_EQ(cam->wantedPosition(), (Vec3{0, 2, 6}));
    cam->followBehind = true;
    target->transform().setEulerAngles({0, 90, 0});
    Vec3 w = cam->wantedPosition();
    EXPECT_NEAR(w.x, -6, 1e-4) << "behind a target facing +x";
    EXPECT_NEAR(w.z, 0, 1e-4);
}

TEST_F(FollowTest, AWallPullsTheCameraInFrontOfItsSurface) {
    make();
    // Centred at z = -3 and 0.5 deep, the wall has its near face at -3 + 0.25 = -2.75.
    box("Wall", {0, 1, -3}, {10, 6, 0.5f}, 0);
    // The cast needs the wall's new placement in the physics world, so transforms are synced
    // before following.
    physics.syncTransforms();
    cam->follow(0.02f);
    Vec3 p = cam->transform().position();
    Vec3 hit = physics.castLine({0, 0, 0}, {0, 2, -6}, layerBit(0))->point;
    ASSERT_NEAR(hit.z, -2.75f, 1e-3) << "the wall's near face";
    // Its margin back towards the target, on the line from it: the near clip plane stays out of the wall.
    EXPECT_NEAR(distance(p, hit), cam->wallMargin, 1e-3);
    // The distance check alone would also accept a point behind the surface.
    EXPECT_GT(p.z, hit.z);
    // The target sits at the origin, so both points are vectors from it, and their cross product
    // is zero only when they are collinear.
    EXPECT_NEAR(cross(p, hit).length(), 0, 1e-3) << "on the line from the target";
    // A wall on another layer does not pull it in.
    world.findByName("Wall")->setLayer(5);
    physics.syncTransforms();
    // Undoes the earlier pull-in, so that only the wall's new layer decides the result.
    cam->transform().setPosition({0, 2, -6});
    cam->follow(0.02f);
    EXPECT_NEAR(cam->transform().position().z, -6, 1e-3);
}

TEST_F(PhysicsTest, AWaypointCarLoopsBackToItsFirstPoint) {
    ground();
    Entity* points[3];
    Vec3 spots[] = {{0, 0, 20}, {20, 0, 20}, {20, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        points[i] = world.create("W" + std::to_string(i));
        points[i]->transform().setPosition(spots[i]);
    }
    Entity* car = box("Car", {0, 0.6f, 0}, {1.8f, 1.2f, 4}, 1000);
    car->get<Body>()->drag = 0.5f;
    // Pitch and roll are locked; yaw stays free so the car can steer.
    car->get<Body>()->freezeRotation = {true, false, true};
    auto* ai = car->add<AICarWaypoints>();
    ai->waypoints = {points[0], points[1], points[2]};
    ai->minDistance = 5;
    ai->speed = 300;
    ai->rotationSpeed = 2;

    // At the last waypoint the next goal is the first.
    ai->canMove = true;
    // The car is placed about 2.1 from the last waypoint, inside minDistance 5, so a single drive
    // step must advance the index from 2 to 0.
    ai->num = 2;
    car->transform().setPosition({20, 0.6f, 2});
    ai->drive(1.0f / 60);
    EXPECT_EQ(ai->num, 0);

    // Driven by physics, it goes round: every waypoint reached in turn.
    car->transform().setPosition({0, 0.6f, 0});
    physics.syncTransforms();
    std::vector<int> seen{ai->num};
    // Allows at most 3600 steps, 60 simulated seconds, so a stuck car fails the comparison instead
    // of hanging the test.
    for (int i = 0; i < 60 * 60 && seen.size() < 5; ++i) {
        run(1.0 / 60);
        // Records only changes of goal, so the five entries show one full lap and the start of a
        // second.
        if (ai->num != seen.back()) seen.push_back(ai->num);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));
}

// The base damage is 10 in every row, yet "heli" yields 100. "carstop" begins with "car" but must
// give no damage, so a prefix match would fail here; an unlisted tag gives an empty operation and
// 0.
TEST(VehicleMissile, TheStruckTagChoosesTheDamage) {
    struct Case {
        const char* tag;
        std::string_view op;
        float amount;
    } cases[] = {{"Enemy", "ReduceEnemyHealth", 10},
                 {"Player", "ReducePlayerHealth", 10},
                 {"car", "ReduceCarHealth", 10},
                 {"heli", "ReduceEnemyHeliHealth", 100},
                 {"Untagged", "", 0},
                 {"carstop", "", 0}};
    for (const Case& c : cases) {
        auto [op, amount] = VehicleMissileMover::damageFor(c.tag, 10);
        EXPECT_EQ(op, c.op) << c.tag;
        EXPECT_FLOAT_EQ(amount, c.amount) << c.tag;
    }
}
