/*
 * Drives the physics service through small worlds and checks what bodies, contacts, queries,
 * content loading and the console report. The usual path is to build objects with the fixture's
 * helpers, run frames or single steps, then compare transforms, velocities, Recorder logs or ray
 * hits with numbers worked out by hand. GoogleTest makes a new fixture per test, so gravity, the
 * layer matrix and the objects of one test do not reach the next. A moved transform is handed on
 * by a frame or by syncTransforms(), so tests that query right after a move sync first. Many tests
 * turn gravity off so that the one effect under test is the only one acting.
 */
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/physics/physics_fixture.h"
#include "platform/scene/content.h"
#include "platform/scene/types.h"
#include "shell/console/physics_console.h"

using namespace eng;
using physics_test::PhysicsTest;
using physics_test::Recorder;

// ------------------------------------------------------------------ bodies

TEST_F(PhysicsTest, ImpulseAlongForwardGivesSpeedOverMass) {
    // Without gravity the impulse is the only source of velocity, so the speed can be compared to
    // a thousandth.
    physics.setGravity({});
    for (float mass : {0.5f, 1.0f, 4.0f}) {
        Entity* e = box("Rocket", {0, 0, 0}, {0.2f, 0.2f, 1}, mass);
        // A quarter turn about y takes the forward axis from +z to +x, which is why the speed is
        // expected on x and nothing on z.
        e->transform().setEulerAngles({0, 90, 0});
        physics.syncTransforms();
        // The expected speed is 80 over the mass: 160 for 0.5, 80 for 1 and 20 for 4.
        const float speed = 80;
        e->get<Body>()->addForce(e->transform().forward() * speed, ForceKind::Impulse);
        Vec3 v = e->get<Body>()->velocity();
        EXPECT_NEAR(v.x, speed / mass, 1e-3f) << "mass " << mass;
        EXPECT_NEAR(v.z, 0, 1e-3f);
        run(0.2);
        EXPECT_NEAR(e->get<Body>()->velocity().length(), speed / mass, 1e-3f) << "one push, no later force";
        world.remove(e);
        // Runs the world on after the removal, before the next box is made in the very same place;
        // one left over would collide with it.
        run(0.02);
    }
}

// One push of 8 on a mass of 4 with a step of 0.02 separates the four kinds: Force gives 8 / 4 *
// 0.02 = 0.04, Acceleration 8 * 0.02 = 0.16, Impulse 8 / 4 = 2 and VelocityChange 8. Two kinds
// mixed up cannot pass, since no two results are alike.
TEST_F(PhysicsTest, EachForceKindChangesVelocityByItsRule) {
    physics.setGravity({});
    const float mass = 4, dt = 0.02f;
    const Vec3 f{8, 0, 0};
    struct Case {
        ForceKind kind;
        float expected;
    } cases[] = {{ForceKind::Force, 8 / mass * dt},
                 {ForceKind::Acceleration, 8 * dt},
                 {ForceKind::Impulse, 8 / mass},
                 {ForceKind::VelocityChange, 8}};
    for (auto& c : cases) {
        Entity* e = box("B", {0, 10, 0}, {1, 1, 1}, mass);
        e->get<Body>()->addForce(f, c.kind);
        // Steps the simulation directly, so exactly one step of dt passes; with more, the Force
        // and Acceleration results would depend on how long a push lasts.
        physics.step(dt);
        EXPECT_NEAR(e->get<Body>()->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.kind);
        world.remove(e);
        run(0.02);
    }
    // Off the centre, the same push also spins the body; through the centre it does not.
    Entity* e = box("Spun", {0, 10, 0}, {1, 1, 1}, mass);
    Body* b = e->get<Body>();
    b->angularDrag = 0;
    // The lever arm from the centre is (0.5, 0, 0) and the push (0, 0, 2), so their cross product,
    // the torque, is (0, -1, 0): the spin must be negative about y. The linear part is still 2 /
    // mass = 0.5, as if pushed through the centre.
    b->addForceAt({0, 0, 2}, {0.5f, 10, 0}, ForceKind::Impulse);
    EXPECT_NEAR(b->velocity().z, 2 / mass, 1e-4f);
    EXPECT_LT(b->angularVelocity().y, -0.1f) << "a push on +z at +x turns it about -y";
    // Clears the spin of the first push, so that the exact comparison with zero below speaks for
    // the second push alone.
    b->setAngularVelocity({});
    b->addForceAt({0, 0, 2}, b->worldCenterOfMass(), ForceKind::Impulse);
    EXPECT_EQ(b->angularVelocity(), Vec3{});
}

// With drag 10 and a step of 0.02 each step divides the velocity by 1.2: 10 becomes 8.33 after one
// step and about 1.61 after ten. Angular drag follows the same rule, so 2 becomes 1.67 after the
// first step.
TEST_F(PhysicsTest, DragShrinksVelocityByOneOverOnePlusDragTimesStep) {
    physics.setGravity({});
    Entity* e = box("Car", {0, 0, 0});
    Body* b = e->get<Body>();
    b->drag = 10;
    b->angularDrag = 10;
    b->setVelocity({10, 0, 0});
    b->setAngularVelocity({0, 2, 0});
    const float dt = 0.02f;
    for (int n = 1; n <= 10; ++n) {
        physics.step(dt);
        // Worked out from the starting speed each time rather than from the last measured one, so
        // a small error in each step would add up and show.
        float factor = std::pow(1.0f / (1.0f + 10 * dt), static_cast<float>(n));
        EXPECT_NEAR(b->velocity().x, 10 * factor, 1e-4f) << "after " << n << " steps";
        EXPECT_NEAR(b->angularVelocity().y, 2 * factor, 1e-4f);
    }
    // Drag back to 0.5: the car rolls on.
    b->drag = 0.5f;
    // Taken after the ten strong steps, since the speed left over is what the weaker drag now
    // works on: one step divides it by 1.01.
    float before = b->velocity().x;
    physics.step(dt);
    EXPECT_NEAR(b->velocity().x, before / (1 + 0.5f * dt), 1e-5f);
}

TEST_F(PhysicsTest, GravityKinematicAndFrozenRotation) {
    Entity* falling = box("Falling", {0, 10, 0});
    Entity* floating = box("Floating", {5, 10, 0});
    floating->get<Body>()->useGravity = false;
    Entity* lift = box("Lift", {10, 10, 0});
    lift->get<Body>()->kinematic = true;
    Entity* upright = box("Upright", {15, 10, 0});
    upright->get<Body>()->useGravity = false;
    upright->get<Body>()->freezeRotation = {true, false, true};
    // With no angular drag the spin about y must still be 5 after half a second, to within 1e-4.
    upright->get<Body>()->angularDrag = 0;
    run(1);
    // The closed formula gives 5.095 after one second. A simulation that advances in steps does
    // not land exactly on it, hence the wide tolerance.
    EXPECT_NEAR(falling->transform().position().y, 10 - 0.5f * 9.81f * 1.0f, 0.3f);
    EXPECT_FLOAT_EQ(floating->transform().position().y, 10);
    EXPECT_FLOAT_EQ(lift->transform().position().y, 10) << "a kinematic body ignores gravity";
    // At mass 1 this impulse would give 1000 m/s and lift the object some 500 m in the next half
    // second, so even a small leak of it would show.
    lift->get<Body>()->addForce({0, 1000, 0}, ForceKind::Impulse);
    // Asks for 5 on all three axes at once; the lock must let y through whole and leave x and z at
    // exactly zero.
    upright->get<Body>()->addTorque({5, 5, 5}, ForceKind::VelocityChange);
    run(0.5);
    EXPECT_FLOAT_EQ(lift->transform().position().y, 10) << "and forces";
    Vec3 w = upright->get<Body>()->angularVelocity();
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.z, 0);
    EXPECT_NEAR(w.y, 5, 1e-4f);
    Vec3 up = upright->transform().up();
    EXPECT_NEAR(up.y, 1, 1e-5f) << "frozen on x and z, it only turns about y";
    // Moving the kinematic body's object moves it in the simulation.
    lift->transform().setPosition({10, 3, 0});
    // No frame runs between the move and the ray, so the new place has to be handed to the
    // simulation here.
    physics.syncTransforms();
    auto hit = physics.castRay({10, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    // The box is 1 m high and centred at 3, so its top face is at 3.5.
    EXPECT_NEAR(hit->point.y, 3.5f, 1e-3f);
}

TEST_F(PhysicsTest, BoxFallsLandsAndSleeps) {
    ground();
    Entity* e = box("Crate", {0, 3, 0});
    // A turn about y alone leaves the bottom face level, so the crate still lands flat with its
    // centre at 0.5.
    e->transform().setEulerAngles({0, 30, 0});
    Recorder* r = e->add<Recorder>();
    // In 0.3 s it falls about 0.44 m of its 2.5 m: it is in mid air and must not count as resting.
    run(0.3);
    EXPECT_FALSE(e->get<Body>()->sleeping());
    run(5);
    EXPECT_NEAR(e->transform().position().y, 0.5f, 0.02f);
    EXPECT_TRUE(e->get<Body>()->sleeping());
    EXPECT_LT(e->get<Body>()->velocity().length(), 1e-3f);
    EXPECT_EQ(r->count("hit Ground"), 1) << "one landing, however long it rests";
    // Woken by a push, it moves again and settles again.
    e->get<Body>()->addForce({0, 0, 3}, ForceKind::VelocityChange);
    // Asked before any frame runs: the push itself has to wake the body, not the next step.
    EXPECT_FALSE(e->get<Body>()->sleeping());
    run(0.2);
    EXPECT_GT(e->transform().position().z, 0.1f);
    // Puts the body to sleep by hand instead of waiting for it to settle. From here z must hold
    // for half a second, so sleep() also has to end whatever motion is left.
    e->get<Body>()->sleep();
    EXPECT_TRUE(e->get<Body>()->sleeping());
    float z = e->transform().position().z;
    run(0.5);
    EXPECT_FLOAT_EQ(e->transform().position().z, z);
}

// Steps in which nothing is awake skip the contact scan; what they keep must be
// what a scan would have found, and any change must bring the scan back.
TEST_F(PhysicsTest, RestingPileKeepsItsTouchesAndHearsChanges) {
    ground();
    // The zone covers heights 0 to 2. The third crate starts with its bottom at 2.3, above it, and
    // comes to rest with its bottom at about 2, so it only just touches the zone yet must be
    // counted as inside.
    Entity* zone = box("Zone", {0, 1, 0}, {6, 2, 6}, 0);
    zone->get<BoxCollider>()->trigger = true;
    Recorder* zoneLog = zone->add<Recorder>();
    std::vector<Entity*> crates;
    std::vector<Recorder*> logs;
    // The centres start at 0.6, 1.7 and 2.8, leaving a gap of 0.1 under each 1 m crate, so the
    // pile lands softly and settles at about 0.5, 1.5 and 2.5.
    for (int i = 0; i < 3; ++i) {
        crates.push_back(box("Crate" + std::to_string(i), {0, 0.6f + 1.1f * i, 0}));
        logs.push_back(crates.back()->add<Recorder>());
    }
    // Long enough for the whole pile to fall asleep; the checks that follow are about steps in
    // which nothing is awake.
    run(5);
    for (Entity* c : crates)
        ASSERT_TRUE(c->get<Body>()->sleeping()) << c->name();
    // A copy, not a reference: the log goes on growing, and the later comparison needs it as it
    // was at this moment.
    const std::vector<std::string> atRest = zoneLog->log;
    EXPECT_EQ(atRest.size(), 3u);
    run(3);
    EXPECT_EQ(zoneLog->log, atRest) << "resting in the zone is no new entry and no exit";
    EXPECT_EQ(logs[0]->count("hit Ground"), 1);

    // A sleeper taken away: the one above wakes, falls onto the bottom crate and is told so.
    crates[1]->get<BoxCollider>()->setEnabled(false);
    // Gives the top crate time to fall the height of one crate and go back to sleep, which the
    // last part of the test relies on.
    run(5);
    EXPECT_EQ(zoneLog->count("exit Crate1"), 1) << "its touch of the zone ends";
    EXPECT_EQ(logs[2]->count("hit Crate0"), 1);
    // Now standing on the bottom crate, whose top is at 1, the upper one has its centre at 1.5,
    // well inside the zone.
    EXPECT_NEAR(crates[2]->transform().position().y, 1.5f, 0.05f);

    // Asleep again; the zone switched off tells the sleepers they left.
    ASSERT_TRUE(crates[2]->get<Body>()->sleeping());
    zone->get<BoxCollider>()->setEnabled(false);
    // Both sleepers must hear of the exit although neither is touched or moved itself.
    run(0.1);
    EXPECT_EQ(logs[0]->count("exit Zone"), 1);
    EXPECT_EQ(logs[2]->count("exit Zone"), 1);
}

// Support can go in two ways, its collider switched off or its object moved. Neither call touches
// the sleeping bodies, so the simulation has to find and wake whatever rested there, including a
// crate that only stood on another crate.
TEST_F(PhysicsTest, SleepersWakeWhenTheirSupportGoesOrMoves) {
    Entity* floor = ground(10);
    // The shelf is 0.2 thick and centred at 1, so its top is at 1.1 and the box at 1.6 starts
    // right on it. At x 20 it lies well outside the floor, which reaches only to x 5.
    Entity* shelf = box("Shelf", {20, 1, 0}, {4, 0.2f, 4}, 0);
    Entity* a = box("OnFloor", {0, 0.5f, 0});
    Entity* b = box("OnShelf", {20, 1.6f, 0});
    Entity* c = box("OnCrate", {0, 1.5f, 0});
    run(3);
    ASSERT_TRUE(a->get<Body>()->sleeping());
    ASSERT_TRUE(b->get<Body>()->sleeping());
    ASSERT_TRUE(c->get<Body>()->sleeping());
    floor->get<BoxCollider>()->setEnabled(false);
    shelf->transform().setPosition({20, -3, 0});
    // Half a second of free fall is about 1.23 m: the boxes at 0.5, 1.5 and 1.6 come to about
    // -0.73, 0.27 and 0.37. The limits below leave room for only a few steps of delay before they
    // wake.
    run(0.5);
    EXPECT_LT(a->transform().position().y, -0.5f) << "the floor went: it falls";
    EXPECT_LT(c->transform().position().y, 0.5f) << "and what stood on it";
    EXPECT_LT(b->transform().position().y, 1) << "the shelf moved away under it";

    // A body switched off leaves its collider behind as a static one.
    Entity* d = box("Frozen", {40, 3, 0});
    d->get<Body>()->setEnabled(false);
    run(0.5);
    EXPECT_FLOAT_EQ(d->transform().position().y, 3);
    auto hit = physics.castRay({40, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    // The body is switched off, so the hit carries none and root() falls back to the collider's
    // own object.
    EXPECT_EQ(hit->body, nullptr);
    EXPECT_EQ(&hit->root(), d);
    d->get<Body>()->setEnabled(true);
    run(0.5);
    // Switched on again it falls freely from 3 to about 1.8 in half a second.
    EXPECT_LT(d->transform().position().y, 2.5f);
}

// --------------------------------------------------------------- contacts

TEST_F(PhysicsTest, CollisionReportsContactsAndOtherSide) {
    ground();
    Entity* e = box("Crate", {0, 2.5f, 0});
    Recorder* mine = e->add<Recorder>();
    // The ground records too, so that the same landing can be compared from both sides.
    Recorder* groundSide = world.findByName("Ground")->add<Recorder>();
    run(1.5);
    ASSERT_EQ(mine->collisions.size(), 1u);
    // Adding to the vector could move its elements, so this reference is good only because the
    // world does not run again in this test.
    const Collision& c = mine->collisions[0];
    EXPECT_EQ(c.entity->name(), "Ground");
    // The ground has a collider but no body, so root() has to name the ground object itself.
    EXPECT_EQ(c.body, nullptr);
    EXPECT_EQ(&c.root(), world.findByName("Ground"));
    EXPECT_EQ(c.ownCollider, e->get<BoxCollider>());
    ASSERT_FALSE(c.contacts.empty());
    for (auto& p : c.contacts) {
        EXPECT_NEAR(p.point.y, 0, 0.05f);
        EXPECT_NEAR(p.normal.y, 1, 1e-3f) << "from the ground towards the crate";
    }
    // Dropped 2 m: about sqrt(2 g h) on impact, downward relative to the ground.
    EXPECT_NEAR(c.relativeSpeed(), std::sqrt(2 * 9.81f * 2.0f), 0.4f);
    // Each side sees the other in its own terms; for the crate the relative velocity points down,
    // the way it was falling.
    EXPECT_LT(c.relativeVelocity.y, 0);
    ASSERT_EQ(groundSide->collisions.size(), 1u);
    EXPECT_EQ(groundSide->collisions[0].body, e->get<Body>());
    // The same contact seen from the ground: the normal is turned round, here from the crate down
    // to the ground.
    EXPECT_NEAR(groundSide->collisions[0].contacts[0].normal.y, -1, 1e-3f);
}

// The zone reaches 1 m each way and the ball's radius is 0.25, so they touch while the ball's
// centre goes from -1.25 to 1.25, that is from 0.75 s to 1.25 s at 5 m/s. Comparing whole logs
// also proves that no repeated entry and no "hit" was reported.
TEST_F(PhysicsTest, TriggerReportsOneEntryAndOneExitToBothSides) {
    physics.setGravity({});
    Entity* zone = box("Zone", {0, 0, 0}, {2, 2, 2}, 0);
    zone->get<BoxCollider>()->trigger = true;
    Recorder* zoneLog = zone->add<Recorder>();
    Entity* ball = sphere("Ball", {-5, 0, 0}, 0.25f, 1);
    Recorder* ballLog = ball->add<Recorder>();
    ball->get<Body>()->setVelocity({5, 0, 0});
    run(3);
    EXPECT_GT(ball->transform().position().x, 5) << "a trigger does not stop anything";
    EXPECT_EQ(zoneLog->log, (std::vector<std::string>{"enter Ball", "exit Ball"}));
    EXPECT_EQ(ballLog->log, (std::vector<std::string>{"enter Zone", "exit Zone"}));
}

TEST_F(PhysicsTest, TriggerSeesKinematicAndRidingColliders) {
    Entity* zone = box("Zone", {0, 1, 0}, {2, 2, 2}, 0);
    zone->get<BoxCollider>()->trigger = true;
    Recorder* log = zone->add<Recorder>();
    // A kinematic mover moved by its transform, like the character.
    Entity* walker = box("Walker", {-4, 1, 0}, {0.5f, 1.8f, 0.5f});
    walker->get<Body>()->kinematic = true;
    // A trigger on a child of a falling body rides along with it.
    Entity* crate = box("Crate", {0, 1, 5}, {1, 1, 1});
    // Without gravity the crate waits at height 1, level with the zone, until it is sent through
    // along -z.
    crate->get<Body>()->useGravity = false;
    Entity* sensor = world.create("Sensor", crate);
    sensor->add<SphereCollider>()->trigger = true;
    // Carries the walker from x -4 to 3.9 in steps of 0.1. It overlaps the zone between -1.25 and
    // 1.25, so it starts and ends outside and both callbacks are due.
    for (int i = 0; i < 80; ++i) {
        walker->transform().setPosition({-4 + i * 0.1f, 1, 0});
        world.runFrame(World::kHeadlessStep);
    }
    EXPECT_EQ(log->count("enter Walker"), 1);
    EXPECT_EQ(log->count("exit Walker"), 1);
    crate->get<Body>()->setVelocity({0, 0, -5});
    // At 5 m/s the crate goes from z 5 to about -5 in these 2 s, right through the zone and out on
    // the far side.
    run(2);
    EXPECT_EQ(log->count("enter Sensor"), 1) << "the child trigger follows its body";
    EXPECT_EQ(log->count("exit Sensor"), 1);
    // The crate's own solid collider is reported separately from the sensor that rides on it.
    EXPECT_EQ(log->count("enter Crate"), 1);
}

// Switching a collider off has two effects with different timing: rays pass it at once, while
// trigger exits and falling bodies show when frames run.
TEST_F(PhysicsTest, DisabledColliderIsPassedByRaysAndContactsAtOnce) {
    Entity* floor = ground();
    Entity* crate = box("Crate", {0, 0.5f, 0});
    Entity* zone = box("Zone", {20, 0, 0}, {4, 4, 4}, 0);
    zone->get<BoxCollider>()->trigger = true;
    Recorder* zoneLog = zone->add<Recorder>();
    Entity* guest = box("Guest", {20, 0, 0});
    guest->get<Body>()->useGravity = false;
    run(1);
    // A check of the starting state: the same ray meets something now, so the miss after the
    // switch can only come from the switch.
    ASSERT_TRUE(physics.castRay({0, 5, 0}, {0, -1, 0}, 20));
    EXPECT_EQ(zoneLog->count("enter Guest"), 1);

    floor->get<BoxCollider>()->setEnabled(false);
    crate->get<BoxCollider>()->setEnabled(false);
    EXPECT_FALSE(physics.castRay({0, 5, 0}, {0, -1, 0}, 20)) << "no step needed";
    guest->get<BoxCollider>()->setEnabled(false);
    run(1);
    // The crate's own collider is off as well; its body goes on falling without one, about 4.9 m
    // in this second.
    EXPECT_LT(crate->transform().position().y, -2) << "the crate fell through the floor";
    EXPECT_EQ(zoneLog->count("exit Guest"), 1) << "the zone hears that it left";

    floor->get<BoxCollider>()->setEnabled(true);
    // No frame has run since the floor came back, so switching on works at once for rays too. The
    // crate's collider is still off and cannot be hit in its stead.
    auto hit = physics.castRay({0, 5, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 0, 1e-3f);
}

// A collider below a body belongs to that body, even with a plain object in between as here: hits
// name the collider's own object, but root and body are the car's.
TEST_F(PhysicsTest, ChildCollidersBelongToTheirBody) {
    Entity* car = box("Car", {0, 1, 0}, {2, 1, 4});
    car->get<Body>()->useGravity = false;
    Entity* doorHinge = world.create("Door", car);
    doorHinge->transform().setLocalPosition({1.1f, 0, 0});
    Entity* doorCollider = world.create("DoorColliderCar", doorHinge);
    // A layer of its own lets the rays below pick out the door without the car's box in the way.
    doorCollider->setLayer(12);
    doorCollider->add<BoxCollider>()->size = {0.2f, 1, 1.5f};
    Recorder* onCar = car->add<Recorder>();
    Recorder* onDoor = doorCollider->add<Recorder>();

    auto hit = physics.castRay({5, 1, 0}, {-1, 0, 0}, 10, layerBit(12));
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->entity(), doorCollider);
    EXPECT_EQ(&hit->root(), car) << "the root is the body's object";
    EXPECT_EQ(hit->body, car->get<Body>());
    EXPECT_EQ(doorCollider->get<BoxCollider>()->body(), car->get<Body>());
    // The hinge is at x 1.1 and the door 0.2 thick, so its outer face is at 1.2.
    EXPECT_NEAR(hit->point.x, 1.2f, 1e-3f);

    // The door swings open with its hinge; the body follows the child's new place.
    doorHinge->transform().setLocalEulerAngles({0, -90, 0});
    // The hinge turned, not the door's collider object, and no frame has run, so the sync must
    // pick up a change made further up the chain.
    physics.syncTransforms();
    hit = physics.castRay({1.1f, 1, 5}, {0, 0, -1}, 10, layerBit(12));
    ASSERT_TRUE(hit);
    // After the quarter turn the 0.2 thickness lies along z, so the face towards the ray is at
    // 0.1.
    EXPECT_NEAR(hit->point.z, 0.1f, 1e-3f);

    // A box thrown at the door is told to the door's object and the car's.
    Entity* stone = box("Stone", {1.6f, 1, 4}, {0.3f, 0.3f, 0.3f});
    stone->get<Body>()->useGravity = false;
    // The open door reaches from x 0.35 to 1.85, and the stone, 0.3 wide at x 1.6, passes clear of
    // the car's side at x 1. It can therefore meet only the door, after 3.75 m or about 0.63 s.
    stone->get<Body>()->setVelocity({0, 0, -6});
    run(1);
    EXPECT_EQ(onDoor->count("hit Stone"), 1);
    EXPECT_EQ(onCar->count("hit Stone"), 1);
    // The car's report names the door's collider as its own side, so the receiver can tell which
    // part was struck.
    EXPECT_EQ(onCar->collisions[0].ownCollider, doorCollider->get<BoxCollider>());
}

// ----------------------------------------------------------------- queries

TEST_F(PhysicsTest, RayMaskPassesOtherLayersAndTriggersByChoice) {
    // Makes a static wall across the x axis. It is 0.5 thick, so a ray going +x meets it 0.25
    // before the given x.
    auto wall = [&](const char* name, float x, int layer) {
        Entity* e = box(name, {x, 0, 0}, {0.5f, 4, 4}, 0);
        e->setLayer(layer);
        return e;
    };
    // The names carry the layer. Along the ray the order is Ignored2 at 1, Zone0 at 2, Door12 at
    // 3, Shootable9 at 8 and Plain0 at 14, which differs from the order of creation, so the
    // nearest hit has to be found by distance.
    wall("Door12", 3, 12);
    wall("Shootable9", 8, 9);
    wall("Plain0", 14, 0);
    wall("Ignored2", 1, 2);
    Entity* zone = wall("Zone0", 2, 0);
    zone->get<BoxCollider>()->trigger = true;

    const LayerMask shots = layerBit(0) | layerBit(9);
    ASSERT_EQ(shots, 513u);
    // Three objects in front are passed: two for their layer, and Zone0, whose layer is in the
    // mask, because it is a trigger and triggers are left out unless asked for.
    auto hit = physics.castRay({0, 0, 0}, {1, 0, 0}, 1000, shots);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity().name(), "Shootable9");
    EXPECT_NEAR(hit->distance, 7.75f, 1e-3f);
    EXPECT_NEAR(hit->normal.x, -1, 1e-4f);

    // Every row uses the same ray and changes only mask, trigger choice or length. The default
    // layers leave out layer 2, so Door12 is first there and Ignored2 with all layers. A length of
    // 13 ends short of Plain0, whose face is at 13.75, and nothing is on layer 5.
    struct Case {
        LayerMask mask;
        TriggerHits triggers;
        float length;
        const char* expected;  // null: no hit
    } cases[] = {
        {kQueryDefaultLayers, TriggerHits::Ignore, kNoLimit, "Door12"},
        {kAllLayers, TriggerHits::Ignore, kNoLimit, "Ignored2"},
        {kQueryDefaultLayers, TriggerHits::Include, kNoLimit, "Zone0"},
        {layerBit(0), TriggerHits::Ignore, kNoLimit, "Plain0"},
        {layerBit(0), TriggerHits::Ignore, 13, nullptr},
        {layerBit(5), TriggerHits::Include, kNoLimit, nullptr},
    };
    for (auto& c : cases) {
        auto h = physics.castRay({0, 0, 0}, {1, 0, 0}, c.length, c.mask, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(h) << c.mask;
            continue;
        }
        ASSERT_TRUE(h) << c.expected;
        EXPECT_EQ(h->entity().name(), c.expected);
    }
    // Runs backwards along x, from 20 to 10, and meets Plain0 on its far face at 14.25. The second
    // line ends at 15 and so stops before it.
    auto line = physics.castLine({20, 0, 0}, {10, 0, 0}, kAllLayers);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->entity().name(), "Plain0");
    EXPECT_FALSE(physics.castLine({20, 0, 0}, {15, 0, 0}, kAllLayers));
}

TEST_F(PhysicsTest, SphereQueriesListAndSweepColliders) {
    box("A", {0, 0, 0}, {1, 1, 1}, 0);
    box("B", {2, 0, 0}, {1, 1, 1}, 1)->get<Body>()->useGravity = false;
    box("Far", {6, 0, 0}, {1, 1, 1}, 0);
    Entity* zone = box("Zone", {1, 0, 0}, {0.2f, 0.2f, 0.2f}, 0);
    zone->get<BoxCollider>()->trigger = true;
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs)
            out.push_back(c->entity().name());
        return out;
    };
    // The sphere covers x 0 to 2; A ends at 0.5 and B starts at 1.5, so both overlap it while Far,
    // from 5.5 on, does not. The comparison also fixes the order of the answer.
    EXPECT_EQ(names(physics.collidersInSphere({1, 0, 0}, 1)), (std::vector<std::string>{"A", "B"}));
    QueryFilter all;
    all.triggers = TriggerHits::Include;
    EXPECT_EQ(names(physics.collidersInSphere({1, 0, 0}, 1, all)),
              (std::vector<std::string>{"A", "B", "Zone"}));
    // Ignoring an object works together with the trigger choice: A drops out and the zone stays
    // in.
    all.ignore = world.findByName("A");
    EXPECT_EQ(names(physics.collidersInSphere({1, 0, 0}, 1, all)), (std::vector<std::string>{"B", "Zone"}));

    // The top of Far is at 0.5, so the sphere of radius 0.5 stops with its centre at 1, 4 m below
    // the start.
    auto sweep = physics.castSphere({6, 5, 0}, 0.5f, {0, -1, 0}, 10);
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->entity().name(), "Far");
    EXPECT_NEAR(sweep->distance, 4, 1e-2f) << "the centre stops a radius above the top";
}

TEST_F(PhysicsTest, IgnoredObjectsPassEveryQueryKind) {
    // A kinematic body with two parts: the cab is its own object, the crane arm a child.
    Entity* truck = box("Truck", {0, 0, 0}, {1, 1, 1}, 1);
    truck->get<Body>()->kinematic = true;
    // Mass 0 gives the arm a collider but no body, so it belongs to the truck's body. The rider
    // further down has a body of its own, yet must still count as part of what it hangs under.
    Entity* arm = box("Arm", {3, 0, 0}, {1, 1, 1}, 0, truck);
    Entity* rider = box("Rider", {6, 0, 0}, {1, 1, 1}, 1, arm);  // a body of its own under the arm
    rider->get<Body>()->kinematic = true;
    box("Wall", {9, 0, 0}, {1, 1, 1}, 0);
    physics.syncTransforms();
    // The filter works down the object tree, not by body. Ignoring the truck skips cab, arm and
    // rider and leaves the wall; ignoring the arm or the rider leaves the cab, which is met first.
    struct Case {
        Entity* ignore;
        const char* first;  // the first hit going +x from inside the cab
    } cases[] = {{nullptr, "Truck"}, {truck, "Wall"}, {arm, "Truck"}, {rider, "Truck"}};
    for (const Case& c : cases) {
        QueryFilter f;
        f.ignore = c.ignore;
        const char* who = c.ignore ? c.ignore->name().c_str() : "none";
        auto ray = physics.castRay({-2, 0, 0}, {1, 0, 0}, 20, f);
        ASSERT_TRUE(ray) << who;
        EXPECT_EQ(ray->entity().name(), c.first) << who;
        auto swept = physics.castSphere({-2, 0, 0}, 0.2f, {1, 0, 0}, 20, f);
        ASSERT_TRUE(swept) << who;
        EXPECT_EQ(swept->entity().name(), c.first) << who;
    }
    // Ignoring the arm skips the arm and the rider below it, not the cab above it.
    QueryFilter f;
    f.ignore = arm;
    // Holds the filter by reference, so it asks with the arm ignored. Spheres of radius 0.8 round
    // the three centres, which are 3 m apart, reach one box each.
    auto touching = [&](Vec3 at) {
        std::vector<std::string> out;
        for (Collider* c : physics.collidersInSphere(at, 0.8f, f))
            out.push_back(c->entity().name());
        return out;
    };
    EXPECT_EQ(touching({0, 0, 0}), std::vector<std::string>{"Truck"});
    EXPECT_TRUE(touching({3, 0, 0}).empty());
    EXPECT_TRUE(touching({6, 0, 0}).empty());
    // Starts behind the cab, so the arm at 3 and the rider at 6 are in the way and have to be
    // passed to reach the wall.
    auto past = physics.castRay({2, 0, 0}, {1, 0, 0}, 20, f);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->entity().name(), "Wall");
}

TEST_F(PhysicsTest, CollidersFollowMovesMadeAboveThem) {
    // Each case moves the box's world place without touching the box itself.
    Entity* other = world.create("Other");
    other->transform().setPosition({0, 0, 20});
    // The box hangs 2 m along z below its parent, which gives the expected places: 5 + 2 = 7 for
    // the moved grandparent, +z turned to +x for the turned parent, 2 * 2 = 4 for the scale, and
    // 20 + 2 = 22 under Other, where the parent keeps its local place.
    struct Case {
        const char* what;
        void (*move)(Entity* grand, Entity* parent, Entity* other);
        Vec3 expected;  // where the box's centre ends up
    } cases[] = {
        {"grandparent moved",
         [](Entity* g, Entity*, Entity*) {
             g->transform().setPosition({0, 0, 5});
         },
         {0, 0, 7}},
        {"parent turned",
         [](Entity*, Entity* p, Entity*) {
             p->transform().setEulerAngles({0, 90, 0});
         },
         {2, 0, 0}},
        {"grandparent scaled",
         [](Entity* g, Entity*, Entity*) {
             g->transform().setLocalScale({2, 2, 2});
         },
         {0, 0, 4}},
        {"parent moved under another",
         [](Entity*, Entity* p, Entity* o) { p->setParent(o, false); },
         {0, 0, 22}},
    };
    for (const Case& c : cases) {
        Entity* grand = world.create("Grand");
        Entity* parent = world.create("Parent", grand);
        Entity* boxed = box("Box", {0, 0, 2}, {1, 1, 1}, 0, parent);
        boxed->transform().setLocalPosition({0, 0, 2});
        // Lets the box enter the simulation at its first place; without this run it might simply
        // be created in the right spot and prove nothing about following.
        run(0.1);
        c.move(grand, parent, other);
        run(0.1);
        Vec3 at = c.expected;
        auto hit = physics.castRay(at + Vec3{0, 5, 0}, {0, -1, 0}, 10);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->entity().name(), "Box") << c.what;
        // The doubled scale also doubles the box's height, so its top is at 1 there and at 0.5 in
        // the other cases.
        EXPECT_NEAR(hit->point.y, 0.5f * (c.expected == Vec3{0, 0, 4} ? 2 : 1), 1e-3f) << c.what;
        world.remove(grand);
        // In the last case the parent hangs under Other, so removing Grand does not take it along;
        // left there, it would stay in the world. In the other cases Other has no child.
        world.remove(other->child(0));
        run(0.05);
    }
}

TEST_F(PhysicsTest, LayerMatrixKeepsLayersApart) {
    ground();
    Entity* ghost = box("Ghost", {0, 1, 0});
    ghost->setLayer(8);
    Entity* solid = box("Solid", {3, 1, 0});
    solid->setLayer(7);
    // Set as (0, 8) and asked as (8, 0) below: a pair has no order.
    physics.setLayersCollide(0, 8, false);
    EXPECT_FALSE(physics.layersCollide(8, 0));
    EXPECT_TRUE(physics.layersCollide(7, 0));
    run(1);
    // Nothing holds the ghost, so it falls about 4.9 m in the second and goes straight through the
    // slab.
    EXPECT_LT(ghost->transform().position().y, -1);
    EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.02f);
    // Moved to an ignored layer while resting: it drops at the next step.
    solid->setLayer(8);
    // The resting contact has to be dropped and the body woken by the layer change alone, as
    // nothing moved or pushed it.
    run(1);
    EXPECT_LT(solid->transform().position().y, -1);
}

TEST(PhysicsLayers, MatrixComesFromContentAndBadFilesAreNamed) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("physics_layers_" + std::to_string(::getpid()));
    fs::create_directories(dir / "physics");
    // The stream is a temporary, closed at the end of the statement, so the text is fully on disk
    // before anything reads it.
    auto write = [&](const std::string& text) { std::ofstream(dir / "physics" / "layers.json") << text; };
    // Starts with a comment line, which the loader has to accept. The pair [9, 9] keeps a layer
    // apart from itself.
    write("// ghosts pass walls\n{\"ignore\": [[8, 0], [9, 9]]}");
    {
        // The world is made only after the file is written, because its physics service takes the
        // matrix from this directory without being asked to load it.
        World w(dir);
        Physics& p = w.service<Physics>();
        EXPECT_FALSE(p.layersCollide(0, 8));
        EXPECT_FALSE(p.layersCollide(9, 9));
        EXPECT_TRUE(p.layersCollide(8, 9));
        // Four ways to be wrong: a layer of 40, a pair with one number, a misspelt key and an
        // array at the top. The field has to point at the exact entry, so a bad second pair is
        // ignore[1] and not just ignore.
        struct Bad {
            const char* text;
            const char* field;
        } bad[] = {{"{\"ignore\": [[1, 40]]}", "ignore[0]"},
                   {"{\"ignore\": [[1, 2], [3]]}", "ignore[1]"},
                   {"{\"ingore\": []}", "ingore"},
                   {"[1, 2]", ""}};
        for (auto& b : bad) {
            write(b.text);
            try {
                p.loadLayerMatrix(dir / "physics" / "layers.json");
                // Reached only if the bad text was accepted without an exception.
                ADD_FAILURE() << b.text;
            } catch (const ContentError& e) {
                // The path is given relative to the content directory, although the call was made
                // with a full one.
                EXPECT_EQ(e.file(), "physics/layers.json");
                EXPECT_EQ(e.field(), b.field) << e.what();
            }
            EXPECT_FALSE(p.layersCollide(0, 8)) << "a bad file keeps the matrix it had";
        }
    }
    // Comes after the inner block, so the world that read from this directory is gone before its
    // files are.
    fs::remove_all(dir);
}

TEST_F(PhysicsTest, ExplosionPushesBodiesInsideItsRadiusOnly) {
    physics.setGravity({});
    Entity* near = box("Near", {3, 0, 0});
    Entity* edge = box("Edge", {0, 0, -5.4f});  // its face is 4.9 from the centre
    Entity* far = box("Far", {-8, 0, 0});
    Entity* wall = box("Wall", {0, 0, 3}, {1, 1, 1}, 0);
    // The returned number counts pushed bodies. Near and Edge are touched; Far has its nearest
    // face at 7.5, outside the radius of 5; the wall is inside it but has no body.
    int pushed = physics.explode(300, {0, 0, 0}, 5, 3, {}, ForceKind::Impulse);
    EXPECT_EQ(pushed, 2);
    Vec3 vn = near->get<Body>()->velocity();
    EXPECT_GT(vn.x, 0) << "away from the centre";
    EXPECT_GT(vn.y, 0) << "and lifted by the upward modifier";
    Vec3 ve = edge->get<Body>()->velocity();
    EXPECT_LT(ve.z, 0);
    // Near has its face 2.5 from the centre and Edge 4.9, almost at the radius, so the fall-off
    // leaves Edge much less of the same 300.
    EXPECT_LT(ve.length(), vn.length()) << "weaker near the edge";
    EXPECT_EQ(far->get<Body>()->velocity(), Vec3{});
    EXPECT_EQ(wall->transform().position(), (Vec3{0, 0, 3}));
    // A body's own call uses the same fall-off.
    far->get<Body>()->addExplosionForce(300, {0, 0, 0}, 5, 0, ForceKind::Impulse);
    // Far is 8 m away, so a radius of 5 must leave it exactly at rest.
    EXPECT_EQ(far->get<Body>()->velocity(), Vec3{});
    // Radius 0 stands for no limit and no fall-off: at mass 1 the impulse of 300 becomes 300 m/s,
    // along -x because the body lies on that side.
    far->get<Body>()->addExplosionForce(300, {0, 0, 0}, 0, 0, ForceKind::Impulse);
    EXPECT_NEAR(far->get<Body>()->velocity().x, -300, 1e-2f) << "radius 0: full force at any distance";
}

// Bullet and gate overlap along only 0.2 m of the path, the gate's 0.1 plus a radius of 0.05 on
// each side, against 3 m covered in one step. The entry and the exit must both be told
// nonetheless, once each and in this order.
TEST_F(PhysicsTest, FastContinuousBodyStillMeetsThinTrigger) {
    physics.setGravity({});
    Entity* gate = box("Gate", {0, 0, 0}, {0.1f, 4, 4}, 0);
    gate->get<BoxCollider>()->trigger = true;
    Recorder* log = gate->add<Recorder>();
    Entity* bullet = sphere("Bullet", {-3, 0, 0}, 0.05f, 0.1f);
    bullet->get<Body>()->continuous = true;
    bullet->get<Body>()->setVelocity({150, 0, 0});  // 3 m per step
    run(0.1);
    // In 0.1 s it covers about 15 m, from -3 to about 12, so it must be far beyond the gate and
    // not stopped by it.
    EXPECT_GT(bullet->transform().position().x, 3);
    EXPECT_EQ(log->log, (std::vector<std::string>{"enter Bullet", "exit Bullet"}));
}

TEST_F(PhysicsTest, ConsoleAnswersRayAndOverlapQueries) {
    Entity* wall = box("Wall", {0, 0, 5}, {4, 4, 1}, 0);
    wall->setLayer(9);
    wall->setTag("car");
    Entity* zone = box("Zone", {0, 0, 2}, {4, 4, 1}, 0);
    zone->get<BoxCollider>()->trigger = true;

    // Origin and direction alone: no length limit, and triggers left out, so the ray passes the
    // zone at z 2 and meets the wall's face at 4.5.
    std::string hit = consoleRay(world, "0 0 0  0 0 1");
    // Searching backwards from position 0 is a test for how the answer starts. The three
    // characters of "ok " are then cut off to leave plain JSON.
    ASSERT_EQ(hit.rfind("ok ", 0), 0u) << hit;
    Json j = Json::parse(hit.substr(3));
    EXPECT_EQ(j["collider"], "Wall");
    EXPECT_EQ(j["root"], "Wall");
    EXPECT_EQ(j["tag"], "car");
    EXPECT_EQ(j["layer"], 9);
    EXPECT_NEAR(j["distance"].get<float>(), 4.5f, 1e-3f);
    EXPECT_NEAR(j["normal"][2].get<float>(), -1, 1e-4f);

    // What each ray line hits ("" for a miss), or the start of its error.
    struct Case {
        // Origin, direction, then optionally a length, a layer mask and the word triggers. Length
        // 4 ends before the wall at 4.5; mask 1 is layer 0, where only the trigger is; 512 is bit
        // 9, the wall's layer; 4294967295 sets all 32 bits, and a larger number is refused.
        const char* args;
        const char* hits;
        const char* error;
    } rays[] = {
        {"0 0 0 0 0 1 4", "", nullptr},
        {"0 0 0 0 0 1 inf 1", "", nullptr},
        {"0 0 0 0 0 1 inf 512", "Wall", nullptr},
        {"0 0 0 0 0 1 inf 4294967295 triggers", "Zone", nullptr},
        {"0 0 0 0 0 1 triggers", "Zone", nullptr},
        {"0 0 0 0 0 0", nullptr, "err the direction is zero"},
        {"0 0 x 0 0 1", nullptr, "err \"x\" is not a number"},
        {"0 0 0 0 0 1 -3", nullptr, "err \"-3\" is not a positive"},
        {"0 0 0 0 0 1 inf 99999999999", nullptr, "err unexpected"},
        {"0 0 0 0 0 1 inf 1 2", nullptr, "err unexpected"},
        {"0 0 0", nullptr, "err usage"},
    };
    // Error rows compare only the start of the message, so the rest of its wording may change
    // without breaking them.
    for (auto& c : rays) {
        std::string a = consoleRay(world, c.args);
        if (c.error) {
            EXPECT_EQ(a.rfind(c.error, 0), 0u) << c.args << " -> " << a;
            continue;
        }
        ASSERT_EQ(a.rfind("ok ", 0), 0u) << c.args << " -> " << a;
        Json r = Json::parse(a.substr(3));
        EXPECT_EQ(r["hit"], *c.hits != 0) << c.args;
        if (*c.hits) {
            EXPECT_EQ(r["collider"], c.hits) << c.args;
        }
    }
    EXPECT_EQ(consoleOverlap(world, "0 0 5 1"), "ok {\"colliders\":[\"Wall\"]}");
    // The sphere reaches from z 1.5 to 5.5 and so touches both boxes. Comparing the whole string
    // fixes the order and the exact form of the answer.
    EXPECT_EQ(consoleOverlap(world, "0 0 3.5 2 triggers"), "ok {\"colliders\":[\"Wall\",\"Zone\"]}");
    EXPECT_EQ(consoleOverlap(world, "0 0 5 0").rfind("err the radius", 0), 0u);
}

TEST_F(PhysicsTest, MeshGroundCarriesBodiesAndAnswersRays) {
    // A 20 m square whose far half rises to 2 m; loaded the way content gives it.
    TreeBuilder b(world, "mesh.json");
    auto tree = b.build(Json::parse(R"({
        "name": "Terrain", "position": [0, 1, 0],
        "components": [{"type": "MeshCollider",
            "vertices": [[-10, -1, -10], [10, -1, -10], [10, -1, 0], [-10, -1, 0], [10, 1, 10], [-10, 1, 10]],
            "triangles": [0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5]}]})"));
    // The content refers to no other objects, so the resolver may answer null to every name.
    b.bindAll([](std::string_view) { return nullptr; });
    // The world takes over the built tree; from here on the test holds only a plain pointer to the
    // placed object.
    Entity* terrain = world.place(std::move(tree));
    auto flat = physics.castRay({3, 5, -5}, {0, -1, 0});
    ASSERT_TRUE(flat);
    // The object stands at height 1 and the flat vertices at -1, so the surface lies at 0 in the
    // world: the mesh has to follow its transform.
    EXPECT_NEAR(flat->point.y, 0, 1e-4f);
    EXPECT_EQ(&flat->root(), terrain);
    auto slope = physics.castRay({3, 5, 5}, {0, -1, 0});
    ASSERT_TRUE(slope);
    // The far half climbs from 0 at z 0 to 2 at z 10, so it is at 1 half way up.
    EXPECT_NEAR(slope->point.y, 1, 1e-3f);
    // A rise of 2 over 10 is a slope of about 11.3 degrees, and the normal leans back towards -z
    // by its sine, about 0.196.
    EXPECT_NEAR(slope->normal.z, -std::sin(std::atan2(2.0f, 10.0f)), 1e-3f);

    Entity* crate = box("Crate", {-3, 3, -5});
    run(3);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);

    // Broken indices are left out with a message; the rest still collides.
    auto* mesh = terrain->get<MeshCollider>();
    // The first two triangles make the flat half. The third names vertex 99 of six, and the single
    // 4 at the end does not make a triangle; both have to be dropped without losing the good ones.
    mesh->setTriangles({0, 1, 2, 0, 2, 3, 0, 1, 99, 4});
    physics.syncTransforms();
    EXPECT_TRUE(physics.castRay({3, 5, -5}, {0, -1, 0}));
    EXPECT_FALSE(physics.castRay({3, 5, 5}, {0, -1, 0}, 10)) << "the sloped half is gone";
    // An empty list is a valid state: the mesh then collides with nothing.
    mesh->setTriangles({});
    physics.syncTransforms();
    EXPECT_FALSE(physics.castRay({3, 5, -5}, {0, -1, 0}, 10));
}

// Bad numbers are tried at each way in: force, velocity, drag, transform and query. Each must be
// turned away where it enters, because once inside the simulation it would spread through contacts
// to other bodies.
TEST_F(PhysicsTest, NumbersThatAreNotNumbersAreRefused) {
    ground();
    Entity* crate = box("Crate", {0, 0.5f, 0});
    Entity* other = box("Other", {3, 3, 0});
    Body* b = crate->get<Body>();
    const float nan = std::nanf("");
    b->addForce({nan, 0, 0}, ForceKind::Impulse);
    b->setVelocity({0, std::numeric_limits<float>::infinity(), 0});
    // No step has run, so the bad push and the bad velocity were refused on the spot and the body
    // is still at rest.
    EXPECT_EQ(b->velocity(), Vec3{});
    b->drag = -50;  // 1 + drag * step would be 0: counted as no drag
    b->setVelocity({1, 0, 0});
    // Without gravity the crate does not press on the ground, so no friction takes part and only
    // drag could change the 1 m/s.
    physics.setGravity({});
    physics.step(0.02f);
    EXPECT_FLOAT_EQ(b->velocity().x, 1);
    physics.setGravity({0, -9.81f, 0});
    b->setVelocity({});
    // The transform now holds a value that is no number; the simulation has to keep the last good
    // place while the other box falls and lands as usual.
    crate->transform().setPosition({nan, 0, 0});
    run(1);
    EXPECT_NEAR(other->transform().position().y, 0.5f, 0.03f) << "the rest of the world goes on";
    auto hit = physics.castRay({0, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity().name(), "Crate") << "it keeps its last place in the simulation";
    // A query with a bad number finds nothing, rather than failing or returning an arbitrary
    // collider.
    EXPECT_FALSE(physics.castRay({nan, 5, 0}, {0, -1, 0}));
    EXPECT_TRUE(physics.collidersInSphere({0, nan, 0}, 3).empty());
}

// ------------------------------------------------------------- content

TEST_F(PhysicsTest, BodiesAndCollidersLoadFromContent) {
    TreeBuilder b(world, "test.json");
    auto tree = b.build(Json::parse(R"({
        "name": "Crate", "position": [0, 4, 0], "layer": 9, "tag": "car",
        "components": [
            {"type": "Body", "mass": 2.5, "drag": 0.5, "freezeRotation": [true, false, true]},
            {"type": "BoxCollider", "size": [2, 1, 2], "center": [0, 0.5, 0]}
        ]})"));
    b.bindAll([](std::string_view) { return nullptr; });
    Entity* crate = world.place(std::move(tree));
    Body* body = crate->get<Body>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->mass, 2.5f);
    EXPECT_EQ(body->freezeRotation, (AxisLock{true, false, true}));
    // The mask lets through layer 9 only, so the hit also proves that the layer from the content
    // reached the collider.
    auto hit = physics.castRay({0, 10, 0}, {0, -1, 0}, 20, layerBit(9));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity().tag(), "car");
    // The object is at 4, the box's centre 0.5 higher and its half height 0.5, which puts the top
    // at 5.
    EXPECT_NEAR(hit->point.y, 5, 1e-3f) << "the box sits on its centre offset";

    TreeBuilder bad(world, "bad.json");
    try {
        // A 1 in place of true is refused and not converted, and the error names the component
        // type together with its field.
        bad.build(Json::parse(
            R"({"name": "X", "components": [{"type": "Body", "freezeRotation": [true, 1, false]}]})"));
        ADD_FAILURE();
    } catch (const ContentError& e) {
        EXPECT_EQ(e.field(), "Body.freezeRotation");
    }
}

TEST_F(PhysicsTest, TypeTableReachesFieldsAndOperations) {
    for (const char* name :
         {"Body", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider", "WheelCollider",
          "ParticleEmitter", "CharacterMotor", "FollowCamera", "CarController", "VehicleCamera"}) {
        const TypeInfo* t = TypeRegistry::find(name);
        ASSERT_TRUE(t) << name;
        // Being listed is not enough: content can create a component only if its type has a make
        // function, which the abstract Collider below must not have.
        EXPECT_TRUE(t->make) << name << " can be made from content";
    }
    const TypeInfo* capsule = TypeRegistry::find("CapsuleCollider");
    EXPECT_TRUE(capsule->isA("Collider"));
    EXPECT_TRUE(capsule->findField("trigger")) << "inherits the collider's fields";
    EXPECT_FALSE(TypeRegistry::find("Collider")->make) << "the base is abstract";

    // Operations called the way the console calls them, with JSON arguments.
    physics.setGravity({});
    Entity* e = box("Crate", {0, 0, 0});
    Component* body = e->getByTypeName("Body");
    const OpInfo* push = body->typeInfo()->findOp("AddForce");
    ASSERT_TRUE(push);
    // Arguments come as a list of JSON values; the vector is an array and the force kind is given
    // by name, so an unknown name has to throw and not fall back to some default.
    push->call(*body, {Json::array({0, 0, 5}), "VelocityChange"});
    EXPECT_NEAR(e->get<Body>()->velocity().z, 5, 1e-5f);
    EXPECT_THROW(push->call(*body, {Json::array({0, 0, 5}), "Shove"}), std::invalid_argument);
    // Here write() turns the live value into JSON, so the velocity set by the operation is read
    // back through the table.
    EXPECT_EQ(body->typeInfo()->findField("velocity")->write(*body), Json::array({0.0f, 0.0f, 5.0f}));

    LoadContext ctx;
    ctx.deferred = false;
    Component* cap = world.create("Pill")->addByTypeName("CapsuleCollider");
    // The axis is given as a letter and becomes an index, x 0, y 1 and z 2, so "Z" must end as 2
    // in the shape.
    cap->typeInfo()->findField("direction")->read(*cap, "Z", ctx);
    EXPECT_EQ(static_cast<CapsuleCollider*>(cap)->shape().axis, 2);
}

// ------------------------------------------------------------ repeatability

namespace {
// Builds a falling heap in a world of its own, disturbs it twice and returns one number made from
// every box's final position and rotation. Everything fed in is fixed, with no clock and no random
// source, so two calls may differ only if the simulation itself is not repeatable.
uint64_t hashRun() {
    World w;
    Physics& p = w.service<Physics>();
    (void)p;
    auto make = [&](const std::string& name, Vec3 pos, Vec3 size, float mass) {
        Entity* e = w.create(name);
        e->transform().setPosition(pos);
        // The tilt follows from the position, so the boxes land on edges and corners and tumble,
        // yet start exactly the same in each run.
        e->transform().setEulerAngles({pos.x * 7, pos.z * 13, 0});
        e->add<BoxCollider>()->size = size;
        if (mass > 0) e->add<Body>()->mass = mass;
        return e;
    };
    Entity* g = make("Ground", {0, -0.5f, 0}, {50, 1, 50}, 0);
    g->transform().setRotation({});
    std::vector<Entity*> boxes;
    // Five columns along x and three rows along z, each box 0.6 higher than the one before: number
    // 7 starts at (0, 5.2, 0.7). They arrive one after another and knock into each other, which
    // gives a great many contacts.
    for (int i = 0; i < 40; ++i)
        boxes.push_back(
            make("Box", {(i % 5) * 0.7f - 1.4f, 1.0f + i * 0.6f, (i / 5 % 3) * 0.7f}, {0.5f, 0.5f, 0.5f}, 1));
    boxes[3]->get<Body>()->addForce({30, 0, 0}, ForceKind::Impulse);
    for (int f = 0; f < 240; ++f) {
        // Comes while the heap is still falling, so flying, landing and pushed bodies all take
        // part in the comparison.
        if (f == 60) p.explode(500, {0, 0, 0}, 4, 1);
        w.runFrame(World::kHeadlessStep);
    }
    uint64_t h = 1469598103934665603ull;
    // Works on the bits of the float, not its value, so a difference in the last place changes the
    // result. The multiplication makes the order count, so values swapped between two boxes show
    // as well.
    auto mix = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        h = (h ^ bits) * 1099511628211ull;
    };
    for (Entity* e : boxes) {
        Vec3 pos = e->transform().position();
        Quat q = e->transform().rotation();
        for (float v : {pos.x, pos.y, pos.z, q.x, q.y, q.z, q.w})
            mix(v);
    }
    return h;
}
}  // namespace

// A static capsule turned about its own axis fills the same space and is not
// pushed again; turned on its side or moved, it is found where it went.
TEST_F(PhysicsTest, AStaticCapsuleIsFoundWhereverItIsTurnedOrMoved) {
    Entity* man = world.create("Man");
    man->transform().setPosition({0, 2, 0});
    auto* c = man->add<CapsuleCollider>();
    c->radius = 0.35f;
    c->height = 1.8f;
    // Height counts the round ends: upright the capsule reaches 0.35 to each side, and lying along
    // x it reaches 0.9.
    struct Pose {
        Vec3 at, degrees;
        float topAt05;  // where a ray down at x 0.5 meets it, 0 for a miss
        float sideHit;  // where a ray along +x at its height meets it
    };
    // Upright at x 0 the ray down at 0.5 misses, since the radius is 0.35; turned on its side the
    // capsule is met at 2 + 0.35 = 2.35. Moved to 3 it begins at 2.65 upright or 2.1 lying, so
    // that ray misses either way. The turns about y change no expected number.
    for (const Pose& k : {Pose{{0, 2, 0}, {0, 0, 0}, 0, -0.35f}, Pose{{0, 2, 0}, {0, 90, 0}, 0, -0.35f},
                          Pose{{0, 2, 0}, {0, 0, 90}, 2.35f, -0.9f}, Pose{{0, 2, 0}, {0, 35, 0}, 0, -0.35f},
                          Pose{{3, 2, 0}, {0, 35, 0}, 0, 2.65f}, Pose{{3, 2, 0}, {0, 0, 90}, 0, 2.1f}}) {
        SCOPED_TRACE(testing::Message() << k.at.x << " " << k.degrees.y << " " << k.degrees.z);
        man->transform().setPosition(k.at);
        man->transform().setEulerAngles(k.degrees);
        // One frame only: each new pose has to be in the simulation after a single step.
        run(World::kHeadlessStep);
        auto top = physics.castRay({0.5f, 10, 0}, {0, -1, 0}, 20);
        EXPECT_EQ(top.has_value(), k.topAt05 != 0);
        if (top && k.topAt05 != 0) {
            EXPECT_NEAR(top->point.y, k.topAt05, 0.02f);
        }
        auto side = physics.castRay({-10, 2, 0}, {1, 0, 0}, 30);
        ASSERT_TRUE(side.has_value());
        EXPECT_NEAR(side->point.x, k.sideHit, 0.02f);
    }
}

// The step passes by colliders under a root where nothing changed; a change on
// the chain or in the collider's own settings, written straight into its fields,
// still reaches the simulation at the next step.
TEST_F(PhysicsTest, AChangedColliderIsPushedWhateverChanged) {
    Entity* root = world.create("Root");
    Entity* mid = world.create("Mid", root);
    Entity* crate = box("Crate", {0, 0, 0}, {1, 1, 1}, 0, mid);
    Entity* other = world.create("Other");  // a root of its own, always moving
    auto* c = crate->get<BoxCollider>();
    // The changes are not undone, so each x builds on all those before. Moving root by 2 and mid
    // by 1 puts the centre at 3 and the face at 2.5; size 3 brings it to 1.5 and the centre offset
    // to 0.5. Scaling by 2 doubles offset and half size: 3 - 2 - 3 = -2.
    struct Change {
        const char* what;
        std::function<void()> apply;
        float x;  // where a ray along +x at height 0.3 meets the crate's near face
    };
    const Change changes[] = {
        {"nothing", [] {}, -0.5f},
        {"the root moved",
         [&] {
             root->transform().setPosition({2, 0, 0});
         },
         1.5f},
        {"the parent moved",
         [&] {
             mid->transform().setLocalPosition({1, 0, 0});
         },
         2.5f},
        {"its size",
         [&] {
             // Written straight into the field with no call to announce it, so the step has to
             // notice the difference by itself.
             c->size = {3, 1, 1};
         },
         1.5f},
        {"its centre",
         [&] {
             c->center = {-1, 0, 0};
         },
         0.5f},
        {"the parent scaled",
         [&] {
             mid->transform().setLocalScale({2, 1, 1});
         },
         -2.0f},
        {"another root moved",
         [&] {
             // Moves an unrelated object, so something in the world did change while the crate
             // must stay exactly where it was.
             other->transform().setPosition({0, 9, 0});
         },
         -2.0f},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.what);
        k.apply();
        run(World::kHeadlessStep);
        auto hit = physics.castRay({-20, 0.3f, 0}, {1, 0, 0}, 40);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->point.x, k.x, 0.02f);
    }
    // Moved onto a layer the query leaves out.
    crate->setLayer(3);
    run(World::kHeadlessStep);
    // The mask holds every layer but 3, so a miss means that the layer change reached the
    // simulation; had it not, the crate would still be hit.
    EXPECT_FALSE(physics.castRay({-20, 0.3f, 0}, {1, 0, 0}, 40, ~layerBit(3)).has_value());
}

// Both runs take place in one process, so the test also fails if the first world leaves something
// behind that alters the second.
TEST(PhysicsRepeat, SameInputsGiveTheSamePositionsBitForBit) {
    uint64_t first = hashRun();
    EXPECT_EQ(hashRun(), first);
}
