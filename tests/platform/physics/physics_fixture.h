#pragma once
// A small world for the physics tests: boxes, a ground, a recorder of
// callbacks and a "simulate N seconds" helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/scene/world.h"

namespace physics_test {

using namespace eng;

// Writes down every physics callback its object receives.
struct Recorder : Component {
    std::vector<std::string> log;
    std::vector<Collision> collisions;
    void onTriggerEnter(Collider& other) override { log.push_back("enter " + other.entity().name()); }
    void onTriggerExit(Collider& other) override { log.push_back("exit " + other.entity().name()); }
    void onCollisionEnter(const Collision& c) override {
        log.push_back("hit " + c.entity->name());
        collisions.push_back(c);
    }
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : log)
            n += l == line ? 1 : 0;
        return n;
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    World world;
    Physics& physics = world.service<Physics>();

    void run(double seconds) {
        int frames = static_cast<int>(seconds / World::kHeadlessStep + 0.5);
        for (int i = 0; i < frames; ++i)
            world.runFrame(World::kHeadlessStep);
    }

    // A box; mass 0 makes it static.
    Entity* box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}, float mass = 1,
                Entity* parent = nullptr) {
        Entity* e = world.create(name, parent);
        e->transform().setPosition(pos);
        auto* c = e->add<BoxCollider>();
        c->size = size;
        if (mass > 0) e->add<Body>()->mass = mass;
        return e;
    }

    // A wide static slab whose top is at height 0.
    Entity* ground(float size = 200) { return box("Ground", {0, -0.5f, 0}, {size, 1, size}, 0); }

    Entity* sphere(const std::string& name, Vec3 pos, float radius, float mass) {
        Entity* e = world.create(name);
        e->transform().setPosition(pos);
        e->add<SphereCollider>()->radius = radius;
        if (mass > 0) e->add<Body>()->mass = mass;
        return e;
    }
};

}  // namespace physics_test
