/*
 * Steers a car around a list of waypoints, one step of drive() a frame. num is the waypoint being
 * approached and the only progress kept; each step measures the way to it, then either moves num
 * on or turns the car and pushes its body.
 */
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
    // An empty reference stops the car's steering here; num is not moved past it.
    if (!goal) return;
    eng::Transform& t = transform();
    eng::Vec3 to = goal->transform().position() - t.position();
    // Measured before the canMove test, so dist stays current while the car is held.
    dist = to.length();
    if (!canMove) return;
    if (dist <= minDistance) {
        // Wraps at the end: with 3 waypoints, 2 becomes (2 + 1) % 3 = 0. Steering toward the new
        // goal begins on the next step.
        num = (num + 1) % static_cast<int>(waypoints.size());
        return;
    }
    // With a minDistance of 0 or more, the return above guarantees that this direction is not
    // zero.
    targetRotation = eng::Quat::lookRotation(to, eng::Vec3::up());
    // Turns by a share of the remaining angle: rotationSpeed 2 at dt 0.02 gives 0.04. The clamp
    // stops a long frame from turning past the goal.
    t.setRotation(eng::Quat::slerp(t.rotation(), targetRotation, vehicles::clamp01(rotationSpeed * dt)));
    // Pushes along the heading just set, so the turn has to come first.
    if (eng::Body* b = rb.get()) b->addForce(t.forward() * speed * dt, eng::ForceKind::Acceleration);
}

void AICarWaypoints::describe(eng::Describe<AICarWaypoints>& d) {
    using C = AICarWaypoints;
    d.field("waypoints", &C::waypoints);
    d.field("num", &C::num);
    d.field("minDistance", &C::minDistance);
    d.field("speed", &C::speed);
    d.field("rotationSpeed", &C::rotationSpeed);
    d.field("canMove", &C::canMove);
    d.field("dist", &C::dist);
}

ENG_COMPONENT(AICarWaypoints)
