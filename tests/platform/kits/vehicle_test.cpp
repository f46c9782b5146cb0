#include <cstring>

#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics_fixture.h"

using namespace eng;
using physics_test::PhysicsTest;

namespace {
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
        shell->center = {0, 0.4f, 0};
        c->add<Body>()->mass = 1200;
        const char* names[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
        Vec3 mounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            Entity* w = world.create(names[i], c);
            w->transform().setLocalPosition(mounts[i]);
            w->add<WheelCollider>()->radius = 0.35f;
        }
        c->add<CarController>();
        return c;
    }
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
    EXPECT_NEAR(restY, 0.35f + 0.3f - 1200 * 9.81f / 4 / 35000, 0.05f) << "sits on its springs";

    hold("Throttle", 3);
    EXPECT_GT(ctl->speed(), 25);
    EXPECT_GT(ctl->forwardSpeed(), 25) << "forward is +z";
    EXPECT_GT(c->transform().position().z, 10);
    EXPECT_NEAR(headingOf(*c), 0, 2);

    input.pressButton("Throttle");
    hold("SteerRight", 1.5);
    EXPECT_GT(headingOf(*c), 20) << "right turns the heading towards +x";
    input.pressButton("SteerLeft");
    run(0.5);
    float during = ctl->steering();
    input.releaseButton("SteerLeft");
    input.releaseButton("Throttle");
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
    const float slowing = (from - ctl->forwardSpeed()) / 3.6f / 2;  // m/s²
    EXPECT_GT(slowing, 0.4f) << "rolling resistance and engine braking";
    EXPECT_LT(slowing, 1.5f) << "a coast, not a brake";
    run(30);
    EXPECT_LT(ctl->speed(), 1) << "it comes to rest by itself";

    hold("Throttle", 3.5);
    const float z = c->transform().position().z;
    input.pressButton("Reverse");
    int frames = 0;
    for (; frames < 300 && ctl->forwardSpeed() > 1; ++frames)
        run(World::kHeadlessStep);
    input.releaseButton("Reverse");
    EXPECT_LT(frames, 120) << "stopped within 2 s";
    EXPECT_LT(c->transform().position().z - z, 15) << "from about 50 km/h";
}

TEST_F(VehicleTest, CarOnItsSideReadsATippedRotation) {
    ground();
    Entity* upright = car("Upright", {0, 0.8f, 0});
    Entity* side = car("OnSide", {10, 1.2f, 0}, {0, 0, 90});
    Entity* roof = car("OnRoof", {-10, 1.6f, 0}, {180, 0, 0});
    run(3);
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
    Vec3 carForward = c->transform().forward();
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
    Vec3 behind = a->transform().position() + Vec3{0, cam->height, -cam->distance};
    EXPECT_LT(distance(camObj->transform().position(), behind), 0.2f);
    EXPECT_GT(dot(camObj->transform().forward(), Vec3::forward()), 0.9f) << "looks along the car";

    hold("Throttle", 2);
    Vec3 toCar = a->transform().position() - camObj->transform().position();
    EXPECT_GT(toCar.z, 3) << "it follows, from behind";
    EXPECT_LT(toCar.z, cam->distance + 6);

    cam->playerCar = b;
    cam->refresh();
    Vec3 behindB = b->transform().position() + Vec3{-cam->distance, cam->height, 0};
    EXPECT_LT(distance(camObj->transform().position(), behindB), 0.2f) << "placed at once";
}

namespace {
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
        std::memcpy(&bits, &v, 4);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}
}  // namespace

TEST(VehicleRepeat, SameDriveGivesTheSamePlaceBitForBit) {
    uint64_t first = driveAndHash();
    EXPECT_EQ(driveAndHash(), first);
}
