/*
 * Drives simulated cars through button and axis input and checks how they move, steer, brake, rest
 * and wake, and how a camera follows them. A test builds a car from a body, four wheel children
 * and a controller, runs the world for some simulated seconds, and then reads the controller,
 * wheels or transform. Input is shared by the world, so one press reaches each car whose control
 * is on. The parked-car tests also read a count of wheel rays to tell whether a sleeping car still
 * costs work. The repeat test builds worlds of its own, so that nothing carries over from one
 * drive to the next.
 */
#include <cstring>
#include <functional>
#include <vector>

#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics_fixture.h"

using namespace eng;
using physics_test::PhysicsTest;

namespace {
// Heading in degrees from +z towards +x, between -180 and 180. A forward vector of (0.5, 0, 0.866)
// gives atan2(0.5, 0.866), which is 30; a car facing +z reads 0.
float headingOf(const Entity& e) {
    Vec3 f = e.transform().forward();
    return std::atan2(f.x, f.z) * kRadToDeg;
}
}  // namespace

class VehicleTest : public PhysicsTest {
  protected:
    Input& input = world.service<Input>();

    // A 1200 kg car: a box body on four wheels, origin at the suspension mounts.
    Entity* car(const std::string& name, Vec3 pos, Vec3 euler = {}) {
        Entity* c = world.create(name);
        c->transform().setPosition(pos);
        c->transform().setEulerAngles(euler);
        auto* shell = c->add<BoxCollider>();
        shell->size = {1.8f, 0.8f, 4};
        // Half of the 0.8 height, so the underside of the box lies level with the origin and the
        // wheels hang below the body.
        shell->center = {0, 0.4f, 0};
        c->add<Body>()->mass = 1200;
        const char* names[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
        // Same order as the names above, since one index picks both. Left is -x and front is +z.
        Vec3 mounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            Entity* w = world.create(names[i], c);
            w->transform().setLocalPosition(mounts[i]);
            w->add<WheelCollider>()->radius = 0.35f;
        }
        c->add<CarController>();
        return c;
    }
    // Presses and releases are queued for the next frame's input stage. The release made here is
    // therefore not felt until the caller runs the world again, and values read straight after
    // hold() are those of a car with the button still down.
    void hold(const char* button, double seconds) {
        input.pressButton(button);
        run(seconds);
        input.releaseButton(button);
    }
};

TEST_F(VehicleTest, CarDrivesTurnsAndStopsWhenControlIsOff) {
    ground();
    Entity* c = car("Car", {0, 0.8f, 0});
    auto* ctl = c->get<CarController>();
    run(1);
    for (auto* w : ctl->wheelList())
        EXPECT_TRUE(w->grounded()) << w->entity().name();
    EXPECT_LT(ctl->speed(), 1);
    float restY = c->transform().position().y;
    // The expected height is the wheel radius plus 0.3, less the sag under a quarter of the
    // weight: 1200 * 9.81 / 4 is 2943 N, and over 35000 that gives 0.084, so the origin rests at
    // about 0.566.
    EXPECT_NEAR(restY, 0.35f + 0.3f - 1200 * 9.81f / 4 / 35000, 0.05f) << "sits on its springs";

    hold("Throttle", 3);
    // Speeds are in km/h (the coasting test divides them by 3.6 to get m/s), so 25 is about 7 m/s.
    EXPECT_GT(ctl->speed(), 25);
    EXPECT_GT(ctl->forwardSpeed(), 25) << "forward is +z";
    EXPECT_GT(c->transform().position().z, 10);
    EXPECT_NEAR(headingOf(*c), 0, 2);

    // Pressed without hold() because the throttle has to stay down through both turns.
    input.pressButton("Throttle");
    hold("SteerRight", 1.5);
    EXPECT_GT(headingOf(*c), 20) << "right turns the heading towards +x";
    input.pressButton("SteerLeft");
    run(0.5);
    float during = ctl->steering();
    input.releaseButton("SteerLeft");
    input.releaseButton("Throttle");
    // The match is practically exact, so the easing has to arrive at the full angle within the
    // half second and not merely approach it.
    EXPECT_FLOAT_EQ(during, -30) << "left steers the other way, eased to the full angle";

    ctl->canControl = false;
    input.pressButton("Throttle");  // ignored while control is off
    run(4);
    EXPECT_LT(ctl->speed(), 1);
    float z = c->transform().position().z;
    run(1);
    EXPECT_NEAR(c->transform().position().z, z, 0.05f) << "held by the brakes";
    input.releaseButton("Throttle");

    ctl->canControl = true;
    // From a standstill this button drives the car backwards at once; while the car still rolls
    // forward, the same demand brakes first, as the next test shows.
    hold("Reverse", 2);
    EXPECT_LT(ctl->forwardSpeed(), -5) << "reverse drives backwards";
}

TEST_F(VehicleTest, AxesDriveTooAndPressingAgainstMotionBrakes) {
    ground();
    Entity* c = car("Car", {0, 0.8f, 0});
    auto* ctl = c->get<CarController>();
    run(0.5);
    input.setAxis("Vertical", 1);
    run(2);
    float fast = ctl->forwardSpeed();
    EXPECT_GT(fast, 15);
    input.setAxis("Vertical", -1);
    run(0.5);
    EXPECT_LT(ctl->forwardSpeed(), fast - 10) << "reverse while rolling forward brakes first";
    // With no motor torque on any wheel, the loss of speed above comes from braking and not from
    // an engine already pulling backwards.
    for (auto* w : ctl->wheelList())
        EXPECT_EQ(w->motorTorque, 0);
    input.setAxis("Vertical", 0);
}

// Let go of at town speed, a car rolls on and slows as a car does (neither sliding on as on
// ice nor stopping as if braked); the brake stops it within a few car lengths.
TEST_F(VehicleTest, ACarLetGoOfCoastsToAStopAndTheBrakeStopsItShort) {
    ground(400);
    Entity* c = car("Car", {0, 0.8f, 0});
    auto* ctl = c->get<CarController>();
    run(0.5);
    hold("Throttle", 3.5);
    const float from = ctl->forwardSpeed();
    ASSERT_GT(from, 40);
    run(2);
    // The drop in km/h over two seconds, turned into m/s². Falling from 50 to 43 gives 7 / 3.6 /
    // 2, about 0.97, which lies inside the band checked below.
    const float slowing = (from - ctl->forwardSpeed()) / 3.6f / 2;  // m/s²
    EXPECT_GT(slowing, 0.4f) << "rolling resistance and engine braking";
    EXPECT_LT(slowing, 1.5f) << "a coast, not a brake";
    run(30);
    EXPECT_LT(ctl->speed(), 1) << "it comes to rest by itself";

    hold("Throttle", 3.5);
    const float z = c->transform().position().z;
    input.pressButton("Reverse");
    int frames = 0;
    // Stops at 1 km/h because the button would start driving the car backwards after that. The cap
    // of 300 frames ends the loop if the brakes never bring it that low.
    for (; frames < 300 && ctl->forwardSpeed() > 1; ++frames)
        run(World::kHeadlessStep);
    input.releaseButton("Reverse");
    EXPECT_LT(frames, 120) << "stopped within 2 s";
    // 50 km/h is 13.9 m/s, so stopping within 15 m takes a mean deceleration of at least 13.9² /
    // 30, about 6.4 m/s².
    EXPECT_LT(c->transform().position().z - z, 15) << "from about 50 km/h";
}

TEST_F(VehicleTest, CarOnItsSideReadsATippedRotation) {
    ground();
    Entity* upright = car("Upright", {0, 0.8f, 0});
    // Both tipped cars start a little above where they will lie. On its side the 1.8 m wide body
    // holds the origin 0.9 m up, and on its roof the 0.8 m high body holds it 0.8 m up.
    Entity* side = car("OnSide", {10, 1.2f, 0}, {0, 0, 90});
    Entity* roof = car("OnRoof", {-10, 1.6f, 0}, {180, 0, 0});
    run(3);
    // For a pure roll or pitch the component is the sine of half the angle: 0.707 at 90 degrees
    // and 1 at 180, while 0.6 is reached at about 74. Turning on the spot goes into y, so heading
    // alone never counts as tipped.
    auto tipped = [](const Entity* e) {
        Quat q = e->transform().rotation();
        return q.x >= 0.6f || q.x <= -0.6f || q.z >= 0.6f || q.z <= -0.6f;
    };
    EXPECT_FALSE(tipped(upright));
    EXPECT_TRUE(tipped(side)) << side->transform().rotation().z;
    EXPECT_TRUE(tipped(roof));
    for (auto* w : side->get<CarController>()->wheelList())
        EXPECT_FALSE(w->grounded());
    EXPECT_LT(side->transform().up().y, 0.2f);
}

TEST_F(VehicleTest, WheelPoseFollowsSteeringAndSpin) {
    ground();
    Entity* c = car("Car", {0, 0.8f, 0});
    run(0.5);
    auto* front = c->find("FrontRight")->get<WheelCollider>();
    auto* rear = c->find("RearRight")->get<WheelCollider>();
    Vec3 hub = front->worldPosition();
    EXPECT_NEAR(hub.y, 0.35f, 0.02f) << "the wheel centre stands a radius above the road";
    EXPECT_NEAR(hub.x, 0.8f, 0.01f);
    input.pressButton("SteerRight");
    input.pressButton("Throttle");
    run(0.5);
    // The axle turns with the steering and not with the spin.
    Vec3 frontAxle = front->worldRotation() * Vec3::right();
    Vec3 rearAxle = rear->worldRotation() * Vec3::right();
    // The car itself has begun to turn by now, so the axles are measured against its own forward
    // direction and not against the world's.
    Vec3 carForward = c->transform().forward();
    // Steered right by 30 degrees, the axle's right-hand end swings backwards, which gives a dot
    // product of -sin(30), or -0.5.
    EXPECT_NEAR(dot(frontAxle, carForward), -std::sin(30 * kDegToRad), 0.05f) << "steered 30 degrees right";
    EXPECT_NEAR(dot(rearAxle, carForward), 0, 1e-3f);
    EXPECT_GT(front->rpm(), 10);
    EXPECT_GT(rear->rpm(), 10);
}

TEST_F(VehicleTest, CameraChasesThePlayerCarAndRefreshPicksANewOne) {
    ground();
    Entity* a = car("CarA", {0, 0.8f, 0});
    Entity* b = car("CarB", {30, 0.8f, 0}, {0, 90, 0});
    Entity* camObj = world.create("MainCamera");
    auto* cam = camObj->add<VehicleCamera>();
    cam->playerCar = a;
    run(0.5);
    // CarA faces +z, so behind it is -z.
    Vec3 behind = a->transform().position() + Vec3{0, cam->height, -cam->distance};
    EXPECT_LT(distance(camObj->transform().position(), behind), 0.2f);
    EXPECT_GT(dot(camObj->transform().forward(), Vec3::forward()), 0.9f) << "looks along the car";

    hold("Throttle", 2);
    Vec3 toCar = a->transform().position() - camObj->transform().position();
    EXPECT_GT(toCar.z, 3) << "it follows, from behind";
    // The extra 6 m allows for the camera lagging while the car accelerates.
    EXPECT_LT(toCar.z, cam->distance + 6);

    cam->playerCar = b;
    // No frame runs between this call and the check, so the camera has to jump to its place inside
    // refresh() instead of easing there.
    cam->refresh();
    // CarB was turned by 90 degrees and faces +x, so behind it is -x. Its position is read here
    // because the throttle above reached this car too.
    Vec3 behindB = b->transform().position() + Vec3{-cam->distance, cam->height, 0};
    EXPECT_LT(distance(camObj->transform().position(), behindB), 0.2f) << "placed at once";
}

namespace {
// Builds a fresh world, drives a fixed script of 300 frames in it and folds the car's final place
// into one number. The input changes are tied to frame numbers and not to elapsed time, so each
// call feeds the simulation the same sequence.
uint64_t driveAndHash() {
    World w;
    Input& in = w.service<Input>();
    Entity* g = w.create("Ground");
    g->transform().setPosition({0, -0.5f, 0});
    g->add<BoxCollider>()->size = {200, 1, 200};
    Entity* c = w.create("Car");
    c->transform().setPosition({0, 0.8f, 0});
    auto* shell = c->add<BoxCollider>();
    shell->size = {1.8f, 0.8f, 4};
    shell->center = {0, 0.4f, 0};
    c->add<Body>()->mass = 1200;
    Vec3 mounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
    for (Vec3 m : mounts) {
        Entity* wh = w.create("Wheel", c);
        wh->transform().setLocalPosition(m);
        wh->add<WheelCollider>()->radius = 0.35f;
    }
    c->add<CarController>();
    for (int f = 0; f < 300; ++f) {
        if (f == 30) in.pressButton("Throttle");
        if (f == 120) in.pressButton("SteerLeft");
        if (f == 200) in.releaseButton("SteerLeft");
        w.runFrame(World::kHeadlessStep);
    }
    uint64_t h = 1469598103934665603ull;
    Vec3 p = c->transform().position();
    Quat q = c->transform().rotation();
    for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
        uint32_t bits;
        // Takes the raw bits, so even a difference in the last place, or between 0 and -0, changes
        // the result.
        std::memcpy(&bits, &v, 4);
        // The multiplication after each xor makes the order matter, so two swapped components do
        // not cancel out.
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}
}  // namespace

TEST(VehicleRepeat, SameDriveGivesTheSamePlaceBitForBit) {
    uint64_t first = driveAndHash();
    // The two runs are compared with each other and not with a stored number, so retuning the car
    // does not break this test.
    EXPECT_EQ(driveAndHash(), first);
}

// ---------------------------------------------------------------- parked cars

class ParkedCarTest : public VehicleTest {
  protected:
    // A running count, so two equal readings mean that no wheel ray was cast between them.
    static uint64_t rays(Entity* c) { return c->get<Body>()->core().wheelRays; }
    static bool asleep(Entity* c) { return c->get<Body>()->sleeping(); }
    // A car left where it stands: brakes on, or in gear with the pedals up.
    Entity* parked(const std::string& name, Vec3 at, bool inGear = false) {
        Entity* c = car(name, at);
        // Control off puts the brakes on. Control on with no input leaves the car in gear, where a
        // pedal can wake it.
        c->get<CarController>()->canControl = inGear;
        return c;
    }
    // Seconds until it sleeps, up to `limit`.
    double untilAsleep(Entity* c, double limit) {
        // Steps one frame at a time. A car that never sleeps gives back about `limit`, so callers
        // check against a smaller figure: 6 against 4 on flat ground, 6 against 5 on the slope.
        double t = 0;
        for (; t < limit && !asleep(c); t += World::kHeadlessStep)
            run(World::kHeadlessStep);
        return t;
    }
};

TEST_F(ParkedCarTest, AParkedCarSleepsWithinAFewSecondsAndThenCastsNoWheelRays) {
    ground();
    Entity* c = parked("Car", {0, 0.8f, 0});
    EXPECT_LT(untilAsleep(c, 6), 4) << "dropped onto its springs, it settles and sleeps";
    ASSERT_TRUE(asleep(c));
    const uint64_t before = rays(c);
    const Vec3 at = c->transform().position();
    const Quat turn = c->transform().rotation();
    run(3);
    EXPECT_TRUE(asleep(c));
    EXPECT_EQ(rays(c), before) << "no wheel work while it sleeps";
    // Exact equality is meant: a sleeping body is not to be moved at all, not even by rounding.
    EXPECT_EQ(c->transform().position(), at);
    EXPECT_EQ(c->transform().rotation(), turn);
    for (auto* w : c->get<CarController>()->wheelList()) {
        EXPECT_TRUE(w->grounded()) << "the wheels keep what they last read";
        EXPECT_GT(w->compression(), 0.1f) << w->entity().name();
    }
}

TEST_F(ParkedCarTest, EachWayOfReachingASleepingCarWakesIt) {
    ground(400);
    // Set only by the case that drives a box into its car, and null in the others; the frame loop
    // below uses it to know whether there is a box to move.
    Entity* kinematicBox = nullptr;
    // `act` is what should wake the car. `undo` takes back input that would otherwise last into
    // the later cases, and is null where there is nothing to take back.
    struct Case {
        const char* what;
        bool inGear;
        std::function<void(Entity&)> act;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"entered: the parking brake lets go", false,
         [](Entity& c) { c.get<CarController>()->canControl = true; }, nullptr},
        {"the throttle of a car left in gear", true, [&](Entity&) { input.pressButton("Throttle"); },
         [&] { input.releaseButton("Throttle"); }},
        {"a box dropped on its roof", false,
         [&](Entity& c) {
             box("Dropped", c.transform().position() + Vec3{0, 2.5f, 0}, {0.5f, 0.5f, 0.5f}, 50);
         },
         nullptr},
        {"a kinematic body driven into it", false,
         [&](Entity& c) {
             kinematicBox = box("Pusher", c.transform().position() + Vec3{-3, 0.6f, 0}, {1, 1, 1}, 500);
             kinematicBox->get<Body>()->kinematic = true;
         },
         nullptr},
        {"an explosion beside it", false,
         [&](Entity& c) {
             physics.explode(20000, c.transform().position() + Vec3{3, 0, 0}, 8);
         },
         nullptr},
        {"the push of a shot", false,
         [](Entity& c) {
             c.get<Body>()->addForceAt({300, 0, 0}, c.transform().position() + Vec3{0, 0.5f, 1.5f},
                                       ForceKind::Impulse);
         },
         nullptr},
        {"moved by a script", false,
         [](Entity& c) {
             c.transform().setPosition(c.transform().position() + Vec3{0, 0, 2});
         },
         nullptr},
    };
    std::vector<Entity*> cars;
    // The cars stand 25 m apart, from x = -75 to x = 75 for the seven cases, which keeps what
    // happens to one away from its neighbours.
    for (size_t i = 0; i < cases.size(); ++i)
        cars.push_back(
            parked("Car" + std::to_string(i), {static_cast<float>(i) * 25 - 75, 0.8f, 0}, cases[i].inGear));
    Entity* untouched = parked("Untouched", {0, 0.8f, 60});
    run(4);
    for (Entity* c : cars)
        ASSERT_TRUE(asleep(c)) << c->name();
    ASSERT_TRUE(asleep(untouched));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Entity* c = cars[i];
        const uint64_t before = rays(c);
        const Vec3 from = c->transform().position();
        cases[i].act(*c);
        bool woke = false;
        for (int f = 0; f < 60; ++f) {
            // 0.05 m a frame makes 3 m in 60 frames, ending where the car's middle stood. The box
            // is 1 m wide and the car 1.8 m, so they touch after (3 - 0.5 - 0.9) / 0.05 = 32
            // frames.
            if (kinematicBox)
                kinematicBox->transform().setPosition(kinematicBox->transform().position() +
                                                      Vec3{0.05f, 0, 0});
            run(World::kHeadlessStep);
            // Remembered once seen, because a car that is only nudged may be asleep again before
            // the 60 frames are over.
            woke = woke || !asleep(c);
        }
        EXPECT_TRUE(woke);
        run(0.5);
        EXPECT_GT(rays(c), before) << "its wheels work again";
        if (cases[i].undo) cases[i].undo();
        // The pointer is cleared together with the removal, or the next case would go on moving an
        // entity that is gone.
        if (kinematicBox) {
            EXPECT_GT(distance(c->transform().position(), from), 0.05f) << "pushed aside";
            world.remove(kinematicBox);
            kinematicBox = nullptr;
        }
    }
    EXPECT_TRUE(asleep(untouched)) << "what happens elsewhere leaves it asleep";
}

TEST_F(ParkedCarTest, AWokenCarDrivesAsOneThatNeverSlept) {
    ground(400);
    Entity* slept = parked("Slept", {-5, 0.8f, 0}, true);
    Entity* awake = parked("KeptAwake", {5, 0.8f, 0}, true);
    for (double t = 0; t < 4; t += World::kHeadlessStep) {
        // Woken before each frame, this car never gets to fall asleep; it is the measure for the
        // one that does.
        awake->get<Body>()->wakeUp();
        run(World::kHeadlessStep);
    }
    ASSERT_TRUE(asleep(slept));
    ASSERT_FALSE(asleep(awake));
    // Both starting points are kept so that distances driven are compared, which leaves out any
    // small difference in how the two cars settled.
    const float z0 = slept->transform().position().z, z1 = awake->transform().position().z;
    hold("Throttle", 3);
    auto* a = slept->get<CarController>();
    auto* b = awake->get<CarController>();
    EXPECT_GT(a->forwardSpeed(), 25);
    EXPECT_NEAR(a->forwardSpeed(), b->forwardSpeed(), 0.2f);
    EXPECT_NEAR(slept->transform().position().z - z0, awake->transform().position().z - z1, 0.05f);
    EXPECT_NEAR(slept->transform().position().x, -5, 0.05f) << "straight on, as the other";
}

// Bullet's brakes let a car creep down a slope at about 5 cm/s; asleep, it creeps no more.
TEST_F(ParkedCarTest, OnASlopeItsBrakesHoldItAsleepAndLettingGoRollsIt) {
    box("Slope", {0, -0.5f, 0}, {200, 1, 200}, 0)->transform().setEulerAngles({-10, 0, 0});
    Entity* c = parked("Car", {0, 0.9f, 0});
    // Tilted like the slope before the first frame runs, so the four wheels come down together.
    c->transform().setEulerAngles({-10, 0, 0});
    run(1);
    // Taken after the landing, so the drop onto the springs is not counted as creeping.
    const Vec3 landed = c->transform().position();
    EXPECT_LT(untilAsleep(c, 6), 5);
    const Vec3 asleepAt = c->transform().position();
    run(8);
    EXPECT_TRUE(asleep(c));
    EXPECT_EQ(c->transform().position(), asleepAt);
    // At 5 cm/s this allows for about three seconds of creeping before sleep ends it.
    EXPECT_LT(distance(asleepAt, landed), 0.15f) << "held by its brakes";
    c->get<CarController>()->canControl = true;  // in neutral: only rolling resistance holds it
    run(3);
    EXPECT_GT(distance(c->transform().position(), asleepAt), 1) << "let go, it rolls down";
}
