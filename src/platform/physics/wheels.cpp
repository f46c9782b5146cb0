#include "platform/physics/wheels.h"

#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "platform/physics/internal.h"

namespace eng {
namespace {
// Runs the vehicle while its chassis is awake, and judges when it may sleep.
// Bullet judges rest after the actions, when the suspension has just pushed the
// chassis up by the coming step's gravity: a car still on its springs reads
// g * dt (0.2 m/s at 50 steps a second) and would never sleep. The action judges
// on the speed the chassis moved with in the step, before that push.
struct VehicleAction : btActionInterface {
    explicit VehicleAction(btRaycastVehicle& v) : vehicle(v) {
        btRigidBody& rb = *v.getRigidBody();
        linear = rb.getLinearSleepingThreshold();
        angular = rb.getAngularSleepingThreshold();
        // Bullet's own test always passes; a moving chassis has its clock reset here.
        rb.setSleepingThresholds(BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    }
    ~VehicleAction() override { vehicle.getRigidBody()->setSleepingThresholds(linear, angular); }
    void updateAction(btCollisionWorld* w, btScalar step) override {
        btRigidBody& rb = *vehicle.getRigidBody();
        if (!rb.isActive()) return;
        const bool moving = rb.getLinearVelocity().length2() >= linear * linear ||
                            rb.getAngularVelocity().length2() >= angular * angular;
        vehicle.updateAction(w, step);
        if (moving) {
            rb.setDeactivationTime(0);
            if (rb.getActivationState() == WANTS_DEACTIVATION) rb.setActivationState(ACTIVE_TAG);
        }
    }
    void debugDraw(btIDebugDraw*) override {}
    btRaycastVehicle& vehicle;
    btScalar linear = 0, angular = 0;
};

// Wheel rays see what the chassis collides with, never the chassis or a trigger.
struct WheelRaycaster : btVehicleRaycaster {
    WheelRaycaster(PhysicsImpl& p, BodyCore& b) : physics(p), body(b) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& f, const btVector3& t, WheelRaycaster& o)
                : ClosestRayResultCallback(f, t), owner(o) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const ObjectInfo* i = infoOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
                if (!i || i->trigger || i->body == &owner.body) return false;
                return (owner.physics.matrix[owner.body.layer & 31] & layerBit(i->layer)) != 0;
            }
            WheelRaycaster& owner;
        } cb(from, to, *this);
        ++body.wheelRays;
        physics.dynamics->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }
    PhysicsImpl& physics;
    BodyCore& body;
};

// Takes the wheel's world point into the body's frame by subtracting the position and undoing the
// rotation; for a unit quaternion the conjugate is the inverse. For an unturned body at (10,0,0),
// a point at (11,0,2) becomes (1,0,2).
Vec3 mountInBody(const WheelCollider& w, const Body& b) {
    Pose bp = worldPose(b.entity());
    return bp.rotation.conjugate() * (w.entity().transform().transformPoint(w.center) - bp.position);
}
}  // namespace

WheelCollider::WheelCollider() : state_(std::make_unique<WheelState>()) {}
WheelCollider::~WheelCollider() {
    // The pointer is null when the wheel was never registered or onDisable() has already removed
    // it, so removal isn't run twice.
    if (state_->physics) state_->physics->impl().removeWheel(*this);
}

void WheelCollider::onEnable() {
    world().service<Physics>().impl().addWheel(*this);
}

void WheelCollider::onDisable() {
    if (state_->physics) state_->physics->impl().removeWheel(*this);
}

Body* WheelCollider::body() const {
    return state_->owner;
}
bool WheelCollider::grounded() const {
    return state_->grounded;
}
Vec3 WheelCollider::contactPoint() const {
    return state_->contactPoint;
}
Vec3 WheelCollider::contactNormal() const {
    return state_->contactNormal;
}
float WheelCollider::rpm() const {
    return state_->rpm;
}
float WheelCollider::compression() const {
    // Also avoids a division by zero when there is no travel. Otherwise a length of 0.1 out of 0.4
    // gives 0.75.
    if (!state_->grounded || suspensionDistance <= 0) return 0;
    return clampf(1 - state_->suspensionLength / suspensionDistance, 0, 1);
}
Vec3 WheelCollider::worldPosition() const {
    // Without a vehicle there is no simulated pose, so the wheel is placed at full extension below
    // its mount.
    if (state_->index < 0) return transform().transformPoint(center) - transform().up() * suspensionDistance;
    return state_->pose.position;
}
Quat WheelCollider::worldRotation() const {
    if (state_->index < 0) return transform().rotation();
    return state_->pose.rotation;
}

void WheelCollider::describe(Describe<WheelCollider>& d) {
    d.field("radius", &WheelCollider::radius);
    d.field("suspensionDistance", &WheelCollider::suspensionDistance);
    d.field("spring", &WheelCollider::spring);
    d.field("damper", &WheelCollider::damper);
    d.field("grip", &WheelCollider::grip);
    d.field("rollInfluence", &WheelCollider::rollInfluence);
    d.field("center", &WheelCollider::center);
    d.field("motorTorque", &WheelCollider::motorTorque);
    d.field("brakeTorque", &WheelCollider::brakeTorque);
    d.field("steerAngle", &WheelCollider::steerAngle);
    d.property("grounded", &WheelCollider::grounded);
    d.property("rpm", &WheelCollider::rpm);
}
ENG_COMPONENT(WheelCollider)

// ------------------------------------------------------------ registration

void PhysicsImpl::addWheel(WheelCollider& w) {
    WheelState& s = w.state();
    s.physics = owner;
    // The slot remembers the wheel's place in the list, so removal needs no search.
    s.slot = wheels.size();
    wheels.push_back(&w);
    setWheelOwner(w, shuttingDown ? nullptr : findBody(w.entity()));
}

void PhysicsImpl::removeWheel(WheelCollider& w) {
    WheelState& s = w.state();
    if (!s.physics) return;
    // Detaching comes first, so the old body's vehicle is rebuilt without this wheel before its
    // registration goes.
    setWheelOwner(w, nullptr);
    // The entry is nulled and not erased, because erasing would shift the slots of the wheels
    // after it. wheelsGap marks that the list now has holes.
    if (s.slot < wheels.size() && wheels[s.slot] == &w) wheels[s.slot] = nullptr;
    wheelsGap = true;
    s.physics = nullptr;
}

void PhysicsImpl::setWheelOwner(WheelCollider& w, Body* body) {
    WheelState& s = w.state();
    // Setting the same owner again costs nothing and keeps the running vehicle.
    if (s.owner == body) return;
    if (s.owner) {
        BodyCore& old = s.owner->core();
        std::erase(old.wheels, &w);
        old.vehicleDirty = true;
        // The vehicle must not outlive a wheel list it was built from.
        if (old.rb) rebuildVehicle(*s.owner);
    }
    s.owner = body;
    // The old index belonged to the previous owner's vehicle and would point at a wrong wheel in a
    // new one.
    s.index = -1;
    s.grounded = false;
    if (body) {
        body->core().wheels.push_back(&w);
        // Joining a body only marks it and queues it; leaving one rebuilds at once.
        body->core().vehicleDirty = true;
        freshBodies.emplace_back(body);
    }
}

// --------------------------------------------------------------- the vehicle

void PhysicsImpl::rebuildVehicle(Body& b) {
    BodyCore& bc = b.core();
    if (bc.vehicleAction && bc.inWorld) dynamics->removeAction(bc.vehicleAction.get());
    bc.vehicleAction.reset();
    bc.vehicle.reset();
    bc.raycaster.reset();
    bc.vehicleDirty = false;
    for (WheelCollider* w : bc.wheels)
        w->state().index = -1;
    // A kinematic chassis has no mass for the suspension to carry.
    if (bc.wheels.empty() || !bc.rb || bc.kinematic) return;
    bc.raycaster = std::make_unique<WheelRaycaster>(*this, bc);
    btRaycastVehicle::btVehicleTuning tuning;
    bc.vehicle = std::make_unique<btRaycastVehicle>(tuning, bc.rb.get(), bc.raycaster.get());
    bc.vehicle->setCoordinateSystem(0, 1, 2);
    for (size_t i = 0; i < bc.wheels.size(); ++i) {
        WheelCollider& w = *bc.wheels[i];
        WheelState& s = w.state();
        s.mount = mountInBody(w, b);
        s.radius = w.radius;
        s.suspensionDistance = w.suspensionDistance;
        s.index = static_cast<int>(i);
        s.given = {};
        float travel = std::max(0.01f, w.suspensionDistance);
        // Axle along -x makes Bullet's forward +z, the game's forward.
        btWheelInfo& info =
            bc.vehicle->addWheel(toBt(s.mount - bc.com), btVector3(0, -1, 0), btVector3(-1, 0, 0), travel,
                                 std::max(0.01f, w.radius), tuning, i < 2);
        info.m_maxSuspensionTravelCm = travel * 100;
        info.m_maxSuspensionForce = 1e9f;
    }
    bc.vehicle->resetSuspension();
    bc.vehicleAction = std::make_unique<VehicleAction>(*bc.vehicle);
    if (bc.inWorld) dynamics->addAction(bc.vehicleAction.get());
}

void PhysicsImpl::syncWheels(Body& b) {
    BodyCore& bc = b.core();
    if (bc.wheels.empty()) return;
    bool rebuild = !bc.vehicle && !bc.kinematic;
    for (WheelCollider* w : bc.wheels) {
        WheelState& s = w->state();
        if (s.radius != w->radius || s.suspensionDistance != w->suspensionDistance) rebuild = true;
        // Only a move of the wheel or anything above it can change its mount.
        const uint64_t version = chainVersion(w->entity());
        if (version == s.seenVersion) continue;
        s.seenVersion = version;
        // The mount is recomputed from world poses, which carry rounding as the body moves:
        // only a real move of the wheel (a tenth of a millimetre) rebuilds the vehicle.
        Vec3 d = s.mount - mountInBody(*w, b);
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-8f) rebuild = true;
    }
    if (rebuild) rebuildVehicle(b);
    if (!bc.vehicle) return;
    float mass = bc.rb->getInvMass() > 0 ? 1.0f / bc.rb->getInvMass() : 1.0f;
    const bool asleep = !bc.rb->isActive();
    bool wake = false;
    for (WheelCollider* w : bc.wheels) {
        WheelState& s = w->state();
        const int i = s.index;
        if (i < 0) continue;
        const WheelInputs now{w->spring,        w->damper,      w->grip,
                              w->rollInfluence, w->motorTorque, w->brakeTorque,
                              w->steerAngle,    mass,           stepDt};
        // Asleep and given nothing new: the vehicle still holds all of it.
        if (asleep && now == s.given) continue;
        s.given = now;
        btWheelInfo& info = bc.vehicle->getWheelInfo(i);
        // Bullet scales suspension forces by the chassis mass; the wheel's values are in newtons.
        info.m_suspensionStiffness = w->spring / mass;
        info.m_wheelsDampingCompression = w->damper / mass;
        info.m_wheelsDampingRelaxation = w->damper / mass;
        info.m_frictionSlip = w->grip;
        info.m_rollInfluence = w->rollInfluence;
        float radius = std::max(0.01f, w->radius);
        auto sane = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        // Bullet brakes with an impulse per step and drives with a force at the road.
        float brake = sane(w->brakeTorque) > 0 ? sane(w->brakeTorque) / radius * stepDt : 0;
        float engine = brake > 0 ? 0 : sane(w->motorTorque) / radius;
        float steer = sane(w->steerAngle) * kDegToRad;
        // A sleeping car holds what it was last given: any new pedal or turn wakes it.
        if (engine != 0 || steer != info.m_steering || brake != info.m_brake) wake = true;
        bc.vehicle->applyEngineForce(engine, i);
        bc.vehicle->setBrake(brake, i);
        bc.vehicle->setSteeringValue(steer, i);
    }
    if (wake) bc.rb->activate(true);
}

void PhysicsImpl::readWheels(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.vehicle) return;
    Quat chassis = b.entity().transform().rotation();
    for (WheelCollider* w : bc.wheels) {
        WheelState& s = w->state();
        if (s.index < 0) continue;
        const btWheelInfo& info = bc.vehicle->getWheelInfo(s.index);
        s.grounded = info.m_raycastInfo.m_isInContact;
        s.contactPoint = toVec(info.m_raycastInfo.m_contactPointWS);
        s.contactNormal = toVec(info.m_raycastInfo.m_contactNormalWS);
        s.suspensionLength = info.m_raycastInfo.m_suspensionLength;
        // The rotation is in radians per step: 0.2 in a step of 0.02 is 10 radians per second, or
        // about 95.5 turns a minute.
        s.rpm = stepDt > 0 ? info.m_deltaRotation / stepDt * 60.0f / (2 * kPi) : 0;
        // Must come before the transform is read. Passing false takes the chassis pose of the step
        // and not the interpolated one.
        bc.vehicle->updateWheelTransform(s.index, false);
        s.pose.position = toVec(bc.vehicle->getWheelTransformWS(s.index).getOrigin());
        // Applied from right to left: the wheel spins about its axle, is steered about the up
        // axis, then follows the chassis. Another order would tilt the axle as the wheel spins.
        s.pose.rotation = (chassis * Quat::axisAngle(Vec3::up(), info.m_steering) *
                           Quat::axisAngle(Vec3::right(), info.m_rotation))
                              .normalized();
    }
}

}  // namespace eng
