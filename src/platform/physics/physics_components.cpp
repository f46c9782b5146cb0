/*
 * Connects the collider and body components to the Bullet simulation. Enabling a component
 * registers it with the physics service, and disabling, reusing or destroying it takes it out
 * again; the core's physics pointer is set only in between and guards each removal. Collider kinds
 * describe their form as a ShapeSpec, which the simulation compares with the built one to notice
 * edits. Body calls first pass through ready(), which applies pending setting and shape changes,
 * so they work on current mass and centre of mass. With no simulated body, reads give defaults and
 * forces do nothing.
 */
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <initializer_list>
#include <new>

#include "platform/base/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"

namespace eng {

// A single boolean sets all three axes alike, so true reads as {true, true, true}; [true, false,
// true] leaves y free.
void FieldCodec<AxisLock>::read(const Json& j, AxisLock& v, LoadContext& c) {
    if (j.is_boolean()) {
        bool on = j.get<bool>();
        v = {on, on, on};
        return;
    }
    // The size test comes before the element tests, so indices 0 to 2 are read only from an array
    // of exactly three.
    if (!j.is_array() || j.size() != 3 || !j[0].is_boolean() || !j[1].is_boolean() || !j[2].is_boolean())
        c.fail("expected true, false or [x, y, z] of true and false, got " + j.dump());
    v = {j[0].get<bool>(), j[1].get<bool>(), j[2].get<bool>()};
}

Entity& RayHit::entity() const {
    return collider->entity();
}
// For a child collider this is the object carrying the body, where entity() gives the child
// itself.
Entity& RayHit::root() const {
    return body ? body->entity() : collider->entity();
}
Entity& Collision::root() const {
    return body ? body->entity() : *entity;
}

// ------------------------------------------------------------ colliders

Collider::Collider() : core_(std::make_unique<ColliderCore>(*this)) {}

// removeCollider clears the physics pointer, so a collider that was disabled first is not removed
// twice.
Collider::~Collider() {
    if (core_->physics) core_->physics->impl().removeCollider(*this);
}

// The core is destroyed and rebuilt in the storage it already has. Removal must come first,
// because the Bullet object's user pointer leads to the info inside that core.
void Collider::resetForReuse() {
    if (core_->physics) core_->physics->impl().removeCollider(*this);
    std::vector<const Entity*> chain = std::move(core_->longChain);
    core_->~ColliderCore();
    new (core_.get()) ColliderCore(*this);
    // Only the capacity is carried over; the old entity pointers must not survive into the next
    // use.
    chain.clear();
    core_->longChain = std::move(chain);
}

void Collider::onEnable() {
    world().service<Physics>().impl().addCollider(*this);
}

void Collider::onDisable() {
    if (core_->physics) core_->physics->impl().removeCollider(*this);
}

// Null for a collider that stands alone and for mesh colliders, which findOwner never gives a
// body. A trigger under a body does have an owner, though it is not part of the body's shape.
Body* Collider::body() const {
    return core_->owner;
}

Entity& Collider::root() const {
    Body* b = body();
    return b ? b->entity() : entity();
}

// These are plain fields with no setter: syncCollider finds a change by comparing them with the
// copies in the core.
void Collider::describe(Describe<Collider>& d) {
    d.field("center", &Collider::center);
    d.field("trigger", &Collider::trigger);
    d.field("friction", &Collider::friction);
    d.field("bounciness", &Collider::bounciness);
}
ENG_COMPONENT(Collider)

ShapeSpec BoxCollider::shape() const {
    // Sizes here are unscaled. buildColliderShape applies the entity's world scale when it makes
    // the Bullet shape.
    ShapeSpec s;
    s.kind = ShapeSpec::Kind::Box;
    s.size = size;
    return s;
}
void BoxCollider::describe(Describe<BoxCollider>& d) {
    d.base<Collider>();
    d.field("size", &BoxCollider::size);
}
ENG_COMPONENT(BoxCollider)

ShapeSpec SphereCollider::shape() const {
    ShapeSpec s;
    s.kind = ShapeSpec::Kind::Sphere;
    s.radius = radius;
    return s;
}
void SphereCollider::describe(Describe<SphereCollider>& d) {
    d.base<Collider>();
    d.field("radius", &SphereCollider::radius);
}
ENG_COMPONENT(SphereCollider)

ShapeSpec CapsuleCollider::shape() const {
    ShapeSpec s;
    s.kind = ShapeSpec::Kind::Capsule;
    s.radius = radius;
    s.height = height;
    // makeShape reads 0 as x, 1 as y and anything else as z, so the enumerators of direction must
    // keep that numbering. Height includes both caps: radius 0.5 and height 2 leave a middle
    // section of 1.
    s.axis = static_cast<int>(direction);
    return s;
}
void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
    d.base<Collider>();
    d.field("radius", &CapsuleCollider::radius);
    d.field("height", &CapsuleCollider::height);
    d.field("direction", &CapsuleCollider::direction);
}
ENG_COMPONENT(CapsuleCollider)

void MeshCollider::setVertices(std::vector<Vec3> v) {
    vertices_ = std::move(v);
    // The revision travels in shape(), so new data shows up as a changed form without comparing
    // the vertex lists.
    ++revision_;
}
void MeshCollider::setTriangles(std::vector<int> t) {
    triangles_ = std::move(t);
    ++revision_;
}
ShapeSpec MeshCollider::shape() const {
    ShapeSpec s;
    s.kind = ShapeSpec::Kind::Mesh;
    // A borrowed pointer. Its being set is what makes buildColliderShape take the triangle mesh
    // path.
    s.mesh = this;
    s.revision = revision_;
    return s;
}
void MeshCollider::describe(Describe<MeshCollider>& d) {
    d.base<Collider>();
    // Bound through the setters so that a loaded or edited list also raises the revision.
    d.property("vertices", &MeshCollider::vertices, &MeshCollider::setVertices);
    d.property("triangles", &MeshCollider::triangles, &MeshCollider::setTriangles);
}
ENG_COMPONENT(MeshCollider)

// ----------------------------------------------------------------- bodies

Body::Body() : core_(std::make_unique<BodyCore>(*this)) {}

// removeBody also hands over the colliders and wheels still switched on: they join a body further
// up or stand without one.
Body::~Body() {
    if (core_->physics) core_->physics->impl().removeBody(*this);
}

void Body::resetForReuse() {
    if (core_->physics) core_->physics->impl().removeBody(*this);
    BodyCore& c = *core_;
    // The lists are moved out before the core is destroyed and put back empty, so a reused body
    // keeps their capacity.
    std::vector<WheelCollider*> wheels = std::move(c.wheels);
    std::vector<Collider*> triggers = std::move(c.triggers), parts = std::move(c.parts);
    std::vector<uint32_t> partIds = std::move(c.partIds);
    c.~BodyCore();
    new (&c) BodyCore(*this);
    wheels.clear();
    triggers.clear();
    parts.clear();
    partIds.clear();
    c.wheels = std::move(wheels);
    c.triggers = std::move(triggers);
    c.parts = std::move(parts);
    c.partIds = std::move(partIds);
}

void Body::onLoad() {
    // Room for its parts from load: a body first switched on in play allocates nothing for them.
    constexpr size_t kParts = 4;
    core_->parts.reserve(kParts);
    core_->partIds.reserve(kParts);
    core_->triggers.reserve(kParts);
}

// addBody builds the rigid body and then takes over the enabled colliders and wheels beneath it,
// up to any nested body.
void Body::onEnable() {
    world().service<Physics>().impl().addBody(*this);
}

void Body::onDisable() {
    if (core_->physics) core_->physics->impl().removeBody(*this);
}

namespace {
bool finiteArgs(const Body& b, const char* what, std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) {
            // Infinities are refused as well as NaN. One bad value rejects the whole call, so no
            // vector is half applied.
            logError(what, " on the body of \"", b.entity().path(),
                     "\" was given a value that is not a number; ignored");
            return false;
        }
    return true;
}

// The simulated body with every pending change applied, or null while switched off.
btRigidBody* ready(const Body& b) {
    BodyCore& c = b.core();
    if (!c.physics || !c.rb) return nullptr;
    // Changes are noticed only when compared, so a mass set just before addForce counts already in
    // that call. The cast lets const getters trigger the same update.
    c.physics->impl().prepareBody(const_cast<Body&>(b));
    return c.rb.get();
}
}  // namespace

Vec3 Body::velocity() const {
    btRigidBody* rb = ready(*this);
    return rb ? toVec(rb->getLinearVelocity()) : Vec3{};
}

void Body::setVelocity(Vec3 v) {
    if (!finiteArgs(*this, "setVelocity", {v.x, v.y, v.z})) return;
    if (btRigidBody* rb = ready(*this); rb && !kinematic) {
        // The factor is 0 on frozen axes: with y frozen, (3, 5, 0) becomes (3, 0, 0).
        rb->setLinearVelocity(toBt(v) * rb->getLinearFactor());
        // Bullet does not move a sleeping body, so a new velocity needs the wake-up to have
        // effect.
        rb->activate(true);
    }
}

Vec3 Body::angularVelocity() const {
    btRigidBody* rb = ready(*this);
    return rb ? toVec(rb->getAngularVelocity()) : Vec3{};
}

void Body::setAngularVelocity(Vec3 w) {
    if (!finiteArgs(*this, "setAngularVelocity", {w.x, w.y, w.z})) return;
    if (btRigidBody* rb = ready(*this); rb && !kinematic) {
        rb->setAngularVelocity(toBt(w) * rb->getAngularFactor());
        rb->activate(true);
    }
}

Vec3 Body::pointVelocity(Vec3 worldPoint) const {
    btRigidBody* rb = ready(*this);
    if (!rb) return {};
    // Bullet wants the offset from the centre of mass, in world axes, and returns v + w × offset.
    // At rest with spin (0, 2, 0), the offset (1, 0, 0) gives (0, 0, -2).
    return toVec(rb->getVelocityInLocalPoint(toBt(worldPoint) - rb->getCenterOfMassPosition()));
}

Vec3 Body::worldCenterOfMass() const {
    btRigidBody* rb = ready(*this);
    if (!rb) return transform().position();
    // com is held in the body's frame and may have just been refreshed by ready(). Using the
    // transform rather than Bullet's position includes a move not yet synced.
    return transform().position() + transform().rotation() * core_->com;
}

void Body::addForce(Vec3 force, ForceKind kind) {
    if (!finiteArgs(*this, "addForce", {force.x, force.y, force.z})) return;
    btRigidBody* rb = ready(*this);
    if (!rb || kinematic) return;
    btVector3 f = toBt(force);
    switch (kind) {
        case ForceKind::Force:
            rb->applyCentralForce(f);
            break;
        case ForceKind::Acceleration:
            // Dividing by the inverse mass multiplies by the mass: 3 on a body of mass 2 applies a
            // force of 6. The inverse is 0 only for kinematic bodies, which have returned above.
            rb->applyCentralForce(f / rb->getInvMass());
            break;
        case ForceKind::Impulse:
            rb->applyCentralImpulse(f);
            break;
        case ForceKind::VelocityChange:
            // Set directly, so mass plays no part, but the frozen axes must be masked here because
            // setLinearVelocity does not do it.
            rb->setLinearVelocity(rb->getLinearVelocity() + f * rb->getLinearFactor());
            break;
    }
    rb->activate(true);
}

void Body::addForceAt(Vec3 force, Vec3 worldPoint, ForceKind kind) {
    if (!finiteArgs(*this, "addForceAt",
                    {force.x, force.y, force.z, worldPoint.x, worldPoint.y, worldPoint.z}))
        return;
    btRigidBody* rb = ready(*this);
    if (!rb || kinematic) return;
    btVector3 f = toBt(force);
    // The lever arm runs from the centre of mass; a push through that centre gives no spin.
    btVector3 rel = toBt(worldPoint) - rb->getCenterOfMassPosition();
    switch (kind) {
        case ForceKind::Force:
            rb->applyForce(f, rel);
            break;
        case ForceKind::Acceleration:
            rb->applyForce(f / rb->getInvMass(), rel);
            break;
        case ForceKind::Impulse:
            rb->applyImpulse(f, rel);
            break;
        case ForceKind::VelocityChange:
            // As a mass-scaled impulse the centre gains exactly this velocity on free axes, while
            // the spin still depends on the lever arm and the inertia.
            rb->applyImpulse(f / rb->getInvMass(), rel);
            break;
    }
    rb->activate(true);
}

void Body::addTorque(Vec3 torque, ForceKind kind) {
    if (!finiteArgs(*this, "addTorque", {torque.x, torque.y, torque.z})) return;
    btRigidBody* rb = ready(*this);
    if (!rb || kinematic) return;
    btVector3 t = toBt(torque);
    switch (kind) {
        case ForceKind::Force:
            rb->applyTorque(t);
            break;
        case ForceKind::Acceleration:
            // Torque is inertia times angular acceleration, and Bullet keeps only the inverse
            // tensor, so it is inverted back.
            rb->applyTorque(rb->getInvInertiaTensorWorld().inverse() * t);
            break;
        case ForceKind::Impulse:
            rb->applyTorqueImpulse(t);
            break;
        case ForceKind::VelocityChange:
            rb->setAngularVelocity(rb->getAngularVelocity() + t * rb->getAngularFactor());
            break;
    }
    rb->activate(true);
}

void Body::addExplosionForce(float strength, Vec3 centre, float radius, float upwardModifier,
                             ForceKind kind) {
    btRigidBody* rb = ready(*this);
    if (!rb || kinematic) return;
    btVector3 mn, mx;
    rb->getAabb(mn, mx);
    Vec3 lo = toVec(mn), hi = toVec(mx);
    // Distance is measured to the nearest point of the bounding box, so a blast inside the box
    // counts as distance 0 and gets full strength.
    Vec3 nearest{clampf(centre.x, lo.x, hi.x), clampf(centre.y, lo.y, hi.y), clampf(centre.z, lo.z, hi.z)};
    float dist = distance(nearest, centre);
    if (radius > 0 && dist > radius) return;
    // Linear falloff: radius 10 and distance 2.5 give 0.75, so strength 400 pushes with 300. A
    // radius of 0 or less means no limit and no falloff.
    float falloff = radius > 0 ? 1 - dist / radius : 1;
    // Lowering the origin tilts the push upwards; the falloff above still uses the real centre.
    Vec3 from = centre - Vec3::up() * upwardModifier;
    Vec3 dir = (worldCenterOfMass() - from).normalized();
    // With the centre of mass exactly on the lowered origin there is no direction to take, so the
    // push goes straight up.
    if (dir == Vec3{}) dir = Vec3::up();
    addForce(dir * (strength * falloff), kind);
}

bool Body::sleeping() const {
    btRigidBody* rb = ready(*this);
    // Kinematic bodies are held in DISABLE_DEACTIVATION and therefore never report sleeping.
    return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void Body::sleep() {
    btRigidBody* rb = ready(*this);
    if (!rb || kinematic) return;
    // Velocities are cleared first, or the body would resume its old motion when woken.
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
}

void Body::wakeUp() {
    if (btRigidBody* rb = ready(*this)) rb->activate(true);
}

void Body::describe(Describe<Body>& d) {
    d.field("mass", &Body::mass);
    d.field("drag", &Body::drag);
    d.field("angularDrag", &Body::angularDrag);
    d.field("useGravity", &Body::useGravity);
    d.field("kinematic", &Body::kinematic);
    d.field("freezeRotation", &Body::freezeRotation);
    d.field("freezePosition", &Body::freezePosition);
    d.field("centerOfMassOffset", &Body::centerOfMassOffset);
    d.field("continuous", &Body::continuous);
    // Velocities live in the Bullet body, so they go through accessors, unlike the settings above,
    // which applyBodySettings compares with its own copies.
    d.property("velocity", &Body::velocity, &Body::setVelocity);
    d.property("angularVelocity", &Body::angularVelocity, &Body::setAngularVelocity);
    d.property("sleeping", &Body::sleeping);
    d.op("AddForce", &Body::addForce);
    d.op("AddTorque", &Body::addTorque);
    d.op("AddExplosionForce", &Body::addExplosionForce);
    d.op("Sleep", &Body::sleep);
    d.op("WakeUp", &Body::wakeUp);
}
ENG_COMPONENT(Body)

}  // namespace eng
