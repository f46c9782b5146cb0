#include "vehicles/AICarWaypoints.h"

#include "platform/base/log.h"
#include "platform/scene/world.h"
#include "vehicles/vehicle_math.h"

void AICarWaypoints::onStart() {
    // May find no body; drive() then still turns the car but does not push it.
    rb = entity().get<eng::Body>();
}

void AICarWaypoints::onFrame() {
    drive(static_cast<float>(world().clock().dt()));
}

void AICarWaypoints::drive(float dt) {
    if (waypoints.empty()) return;
    // A bad index (authored or set from outside) restarts the loop rather than reading past it.
    if (num < 0 || static_cast<size_t>(num) >= waypoints.size()) num = 0;
    eng::Entity* goal = waypoints[static_cast<size_t>(num)].get();
    if (!goal) return;
    eng::Transform& t = transform();
    eng::Vec3 to = goal->transform().position() - t.position();
    dist = to.length();
    if (!canMove) return;
    if (dist <= minDistance) {
        num = (num + 1) % static_cast<int>(waypoints.size());
        return;
    }
    targetRotation = eng::Quat::lookRotation(to, eng::Vec3::up());
    t.setRotation(eng::Quat::slerp(t.rotation(), targetRotation, vehicles::clamp01(rotationSpeed * dt)));
    eng::Body* b = rb.get();
    if (!b) return;
    const eng::Vec3 ahead = t.forward();
    holdToHeading(*b, ahead, dt);
    if (backing(*b, dt)) {
        b->addForce(ahead * (-speed * dt), eng::ForceKind::Acceleration);
        return;
    }
    // Easing off while the waypoint is still well off the nose, as a driver takes a corner.
    eng::Vec3 flat{to.x, 0, to.z};
    float facing = flat.lengthSquared() > 0 ? eng::dot(ahead, flat.normalized()) : 1;
    float push = facing > 0.7f ? 1.0f : std::max(0.2f, facing);
    b->addForce(ahead * (speed * dt * push), eng::ForceKind::Acceleration);
}

// Tyres do not slide sideways: without this the car carries its old heading's speed past
// every corner and into the buildings beyond it.
void AICarWaypoints::holdToHeading(eng::Body& b, eng::Vec3 ahead, float dt) {
    if (grip <= 0) return;
    eng::Vec3 v = b.velocity();
    eng::Vec3 flatAhead = eng::Vec3{ahead.x, 0, ahead.z}.normalized();
    float along = eng::dot(v, flatAhead);
    eng::Vec3 side = eng::Vec3{v.x, 0, v.z} - flatAhead * along;
    b.setVelocity(v - side * vehicles::clamp01(grip * dt));
}

// A car that has not got on for a while (against a wall, another car, the player) backs up
// a little while it turns toward its waypoint, then drives on.
bool AICarWaypoints::backing(const eng::Body& b, float dt) {
    if (backingLeft_ > 0) {
        backingLeft_ -= dt;
        return true;
    }
    if (b.speed() < kStalledSpeed)
        stalled_ += dt;
    else
        stalled_ = 0;
    if (stuckTime <= 0 || stalled_ < stuckTime) return false;
    stalled_ = 0;
    backingLeft_ = backUpTime;
    return backUpTime > 0;
}

void AICarWaypoints::describe(eng::Describe<AICarWaypoints>& d) {
    using C = AICarWaypoints;
    d.field("waypoints", &C::waypoints);
    d.field("num", &C::num);
    d.field("minDistance", &C::minDistance);
    d.field("speed", &C::speed);
    d.field("rotationSpeed", &C::rotationSpeed);
    d.field("canMove", &C::canMove);
    d.field("grip", &C::grip);
    d.field("stuckTime", &C::stuckTime);
    d.field("backUpTime", &C::backUpTime);
    d.field("dist", &C::dist);
}

ENG_COMPONENT(AICarWaypoints)
