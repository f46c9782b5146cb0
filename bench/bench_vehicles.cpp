// Driven cars: a frame of the game with N cars on the throttle (the car
// controller over raycast wheels) against raw Bullet driving the same
// vehicles, in the same run. Each round alternates the two sides in slices
// of frames, so a busy machine slows both alike.
//
//   Cars_Paired/N   counters: engine and raw microseconds per frame, the
//                   overhead, and the engine's cost per car
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "paired.h"
#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::seconds;

// Builds the same cars twice, once as engine entities and once as Bullet objects, from shared
// mounts, start places and step length. Each round times a slice of engine frames, then a slice of
// raw ones, and keeps both times and their ratio. Medians over the rounds become the counters. The
// sizes, mass and wheel figures are written out separately on each side, so a change to one must
// be made to the other or the comparison no longer holds.
constexpr float kStep = 0.02f;
constexpr int kSlice = 50;        // frames per side per round
constexpr float kGround = 20000;  // long enough that a car on full throttle stays on it
// The first two mounts are the front pair; the raw side relies on that order when it marks front
// wheels.
const Vec3 kMounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};

// Rows of ten, 5 apart across and 10 apart along, starting 20 in from the ground's edge. Car 13
// stands at x = 3 * 5 - 25 = -10 and z = 10 - 10000 + 20 = -9970.
Vec3 startOf(int i) {
    return {(i % 10) * 5.0f - 25, 0.8f, (i / 10) * 10.0f - kGround / 2 + 20};
}

// ---------------------------------------------------------------- engine
struct EngineCars {
    World world;
    explicit EngineCars(int n) {
        world.clock().setFixedDt(kStep);
        Entity* g = world.create("Ground");
        // Half the box's height down, which puts its top at y = 0.
        g->transform().setPosition({0, -0.5f, 0});
        g->add<BoxCollider>()->size = {kGround, 1, kGround};
        for (int i = 0; i < n; ++i) {
            Entity* c = world.create("Car");
            c->transform().setPosition(startOf(i));
            auto* shell = c->add<BoxCollider>();
            shell->size = {1.8f, 0.8f, 4};
            shell->center = {0, 0.4f, 0};
            c->add<Body>()->mass = 1200;
            for (Vec3 m : kMounts) {
                Entity* w = world.create("Wheel", c);
                w->transform().setLocalPosition(m);
                w->add<WheelCollider>()->radius = 0.35f;
            }
            c->add<CarController>();
        }
        world.service<Input>().pressButton("Throttle");
        // Runs one frame here, so first-frame work stays out of the timed slices.
        frame();
    }
    void frame() { world.runFrame(kStep); }
};

// ------------------------------------------------------------ raw Bullet
struct RawCars : paired::BulletWorld {
    // Bullet boxes take half extents, so these are half the engine side's sizes.
    btBoxShape groundShape{btVector3(kGround / 2, 0.5f, kGround / 2)};
    btCollisionObject ground;
    btBoxShape shell{btVector3(0.9f, 0.4f, 2)};
    // A body's origin is its centre of mass in Bullet; the compound lets the shell sit 0.4 above
    // it, as the engine's collider does.
    btCompoundShape chassis;
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btDefaultVehicleRaycaster>> casters;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

    explicit RawCars(int n) {
        world.setGravity(btVector3(0, -9.81f, 0));
        ground.setCollisionShape(&groundShape);
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world.addCollisionObject(&ground);
        chassis.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.4f, 0)), &shell);
        for (int i = 0; i < n; ++i) {
            btVector3 inertia;
            chassis.calculateLocalInertia(1200, inertia);
            btRigidBody::btRigidBodyConstructionInfo ci(1200, nullptr, &chassis, inertia);
            Vec3 p = startOf(i);
            ci.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            auto rb = std::make_unique<btRigidBody>(ci);
            // A car that fell asleep would drop out of the simulation and make the raw side look
            // cheaper.
            rb->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(rb.get());
            auto caster = std::make_unique<btDefaultVehicleRaycaster>(&world);
            auto v = std::make_unique<btRaycastVehicle>(tuning, rb.get(), caster.get());
            // Right, up and forward are x, y and z; the speed read in frame() is measured along
            // this forward axis.
            v->setCoordinateSystem(0, 1, 2);
            for (int k = 0; k < 4; ++k) {
                Vec3 m = kMounts[k];
                btWheelInfo& w = v->addWheel(btVector3(m.x, m.y, m.z), btVector3(0, -1, 0),
                                             btVector3(-1, 0, 0), 0.3f, 0.35f, tuning, k < 2);
                // Bullet multiplies suspension forces by the chassis mass, so stiffness and
                // damping are given per kilogram: 35000 / 1200 is about 29.2, and 4500 / 1200 is
                // 3.75.
                w.m_suspensionStiffness = 35000 / 1200.0f;
                w.m_wheelsDampingCompression = w.m_wheelsDampingRelaxation = 4500 / 1200.0f;
                w.m_frictionSlip = 1.5f;
                w.m_rollInfluence = 0.1f;
            }
            // As an action, the vehicle is updated inside each world step, so frame() doesn't
            // update it itself.
            world.addAction(v.get());
            bodies.push_back(std::move(rb));
            casters.push_back(std::move(caster));
            vehicles.push_back(std::move(v));
        }
    }
    // The world holds plain pointers, so everything is taken out while the members that own it are
    // still alive.
    ~RawCars() {
        for (auto& v : vehicles)
            world.removeAction(v.get());
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(&ground);
    }
    // What the car controller does: torque over the driven wheels up to its top speed.
    void frame() {
        for (auto& v : vehicles) {
            float kmh = v->getCurrentSpeedKmHour();
            // Torque shared by four wheels, divided by the radius: 1600 / 4 / 0.35 is about 1143
            // per wheel, and none from 120 km/h up.
            float force = kmh < 120 ? 1600.0f / 4 / 0.35f : 0;
            for (int k = 0; k < 4; ++k) {
                v->applyEngineForce(force, k);
                v->setBrake(0, k);
                v->setSteeringValue(0, k);
            }
        }
        // Zero substeps makes Bullet take the whole kStep as one step, with no leftover time
        // carried over.
        world.stepSimulation(kStep, 0, kStep);
    }
};

void Cars_Paired(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    EngineCars engine(n);
    RawCars raw(n);
    std::vector<double> engineFrame, rawFrame, ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kSlice; ++i)
            engine.frame();
        auto t1 = Clock::now();
        for (int i = 0; i < kSlice; ++i)
            raw.frame();
        auto t2 = Clock::now();
        engineFrame.push_back(seconds(t1 - t0) / kSlice);
        rawFrame.push_back(seconds(t2 - t1) / kSlice);
        // Compares slices that ran back to back, so load lasting the whole round largely cancels
        // out.
        ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
        state.SetIterationTime(seconds(t2 - t0));
    }
    double e = median(engineFrame), r = median(rawFrame);
    state.counters["engine us/frame"] = e * 1e6;
    state.counters["raw us/frame"] = r * 1e6;
    // The whole frame is divided, so with one car this also carries the world's fixed cost.
    state.counters["engine us/car"] = e * 1e6 / n;
    // A median ratio of 1.25 reads as 25; it needn't match the two medians above divided.
    state.counters["overhead %"] = (median(ratios) - 1) * 100;
}
BENCHMARK(Cars_Paired)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->MinTime(1.0);
}  // namespace
