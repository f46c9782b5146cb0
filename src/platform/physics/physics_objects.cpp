// Colliders and bodies in the simulation: registration, shapes, ownership,
// settings, and copying poses in before a step and out after it.
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/base/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheels.h"

namespace eng {
namespace {
// Lower limit for box half sizes and for radii in makeShape, so a zero size or a zero scale still
// gives a shape with some thickness: a box of size 0 on one axis comes out 0.002 thick there.
constexpr float kMinExtent = 1e-3f;

// What the contact scan and the query filters read, kept on Bullet's own object
// and broadphase proxy (both hot at that moment) rather than behind the user
// pointer: the user index holds the collider id when the object has a single
// collider, the second index the flags; the proxy's filter group holds the
// query layers. Pairs are filtered by the layer filter, so the proxy fields are free.
void tag(btCollisionObject& o, const ObjectInfo& i, uint32_t singleId) {
    o.setUserIndex(static_cast<int>(singleId));
    o.setUserIndex2(flagsOf(i));
    if (btBroadphaseProxy* p = o.getBroadphaseHandle()) {
        p->m_collisionFilterGroup = static_cast<int>(i.queryLayers);
        p->m_collisionFilterMask = flagsOf(i);
    }
}

// Gives rebuildBodyShape the weight of each part for the centre of mass. The result is at least
// 1e-9, so the sum over one or more parts is above zero and can be divided by, even when a part is
// flat.
float volumeOf(const ShapeSpec& s, Vec3 scale) {
    Vec3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    switch (s.kind) {
        case ShapeSpec::Kind::Box:
            return std::max(1e-9f, std::fabs(s.size.x * a.x * s.size.y * a.y * s.size.z * a.z));
        case ShapeSpec::Kind::Sphere: {
            float r = s.radius * std::max({a.x, a.y, a.z});
            return std::max(1e-9f, 4.0f / 3.0f * kPi * r * r * r);
        }
        case ShapeSpec::Kind::Capsule: {
            float r = s.radius, h = s.height;
            return std::max(1e-9f, kPi * r * r * std::max(0.0f, h - 2 * r) + 4.0f / 3.0f * kPi * r * r * r);
        }
        case ShapeSpec::Kind::Mesh:
            break;  // never part of a body
    }
    return 1e-9f;
}

// Returns null only for the mesh kind. Signs of sizes and scales are dropped, so a mirrored entity
// gets the same shape as an unmirrored one.
std::unique_ptr<btCollisionShape> makeShape(const ShapeSpec& s, Vec3 scale) {
    Vec3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    switch (s.kind) {
        case ShapeSpec::Kind::Box: {
            btVector3 half(std::max(kMinExtent, std::fabs(s.size.x) * a.x * 0.5f),
                           std::max(kMinExtent, std::fabs(s.size.y) * a.y * 0.5f),
                           std::max(kMinExtent, std::fabs(s.size.z) * a.z * 0.5f));
            // Worked margins: a box 1 thick has a half size of 0.5, a fifth of that is 0.1, so the
            // margin is 0.04; a box 0.1 thick has a half size of 0.05 and gets 0.01.
            auto box = std::make_unique<btBoxShape>(half);
            // Bullet keeps the outer size; a margin larger than a thin box would turn it inside out.
            box->setMargin(std::min(btScalar(0.04), half.minAxis() * btScalar(0.2)));
            return box;
        }
        case ShapeSpec::Kind::Sphere:
            return std::make_unique<btSphereShape>(
                std::max(kMinExtent, std::fabs(s.radius) * std::max({a.x, a.y, a.z})));
        case ShapeSpec::Kind::Capsule: {
            // The radius takes the larger of the two cross axes, the length the third.
            float across = s.axis == 0   ? std::max(a.y, a.z)
                           : s.axis == 1 ? std::max(a.x, a.z)
                                         : std::max(a.x, a.y);
            float along = s.axis == 0 ? a.x : s.axis == 1 ? a.y : a.z;
            float r = std::max(kMinExtent, std::fabs(s.radius) * across);
            // Bullet's capsule height is the stretch between the two cap centres, without the
            // caps. Radius 0.5 and height 2 give 1; radius 0.5 and height 0.8 give 0, which is a
            // plain sphere.
            float mid = std::max(0.0f, std::fabs(s.height) * along - 2 * r);
            if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, mid);
            if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, mid);
            return std::make_unique<btCapsuleShape>(r, mid);
        }
        case ShapeSpec::Kind::Mesh:
            break;  // built by makeMeshShape, from the collider's data
    }
    return nullptr;
}

// A triangle mesh shape that owns its triangles (Bullet's shape only points at them).
struct MeshData {
    std::unique_ptr<btTriangleMesh> triangles;
};
// The order of the bases matters: MeshData is built first, so triangles already points at the mesh
// when Bullet's constructor builds its tree from it, and it is destroyed last, after the shape
// that reads it.
struct OwnedMeshShape : MeshData, btBvhTriangleMeshShape {
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> t)
        : MeshData{std::move(t)}, btBvhTriangleMeshShape(triangles.get(), true) {}
};

// Bakes the world scale into the vertices, so a change of scale needs a new shape. Returns null
// when no usable triangle is left; callers must then do without a collision object.
std::unique_ptr<btCollisionShape> makeMeshShape(const MeshCollider& m, Vec3 s) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    auto data = std::make_unique<btTriangleMesh>();
    size_t bad = t.size() % 3;
    // Stops before an incomplete last triangle: with 7 indices it reads those at 0 to 2 and 3 to
    // 5, and the leftover one has already been counted in bad.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        int idx[3] = {t[i], t[i + 1], t[i + 2]};
        bool ok = true;
        for (int k : idx)
            ok = ok && k >= 0 && static_cast<size_t>(k) < v.size();
        if (!ok) {
            ++bad;
            continue;
        }
        btVector3 a = toBt(scale(s, v[idx[0]])), b = toBt(scale(s, v[idx[1]])), c = toBt(scale(s, v[idx[2]]));
        // The cross product's length is twice the triangle's area, so this drops triangles with an
        // area below about 5e-7. They are not counted as bad and give no message.
        if ((b - a).cross(c - a).length2() < 1e-12f) continue;  // a sliver has no face to meet
        data->addTriangle(a, b, c);
    }
    if (bad)
        logError("the mesh collider on \"", m.entity().path(), "\" has ", bad,
                 " triangle(s) whose vertex indices are out of range or incomplete; they are left out");
    if (data->getNumTriangles() == 0) return nullptr;
    return std::make_unique<OwnedMeshShape>(std::move(data));
}

// A sphere turned in place, or a capsule turned about its own axis, fills the
// same space: the broadphase and what rests on it need not hear of it (a
// gunman turning to his target every frame).
bool sameSolid(const ShapeSpec& s, const Pose& a, const Pose& b) {
    if (!(a.position == b.position)) return false;
    if (s.kind == ShapeSpec::Kind::Sphere) return true;
    if (s.kind != ShapeSpec::Kind::Capsule) return false;
    const Vec3 axis = s.axis == 0 ? Vec3::right() : s.axis == 1 ? Vec3::up() : Vec3::forward();
    return a.rotation * axis == b.rotation * axis;
}

}  // namespace

// ----------------------------------------------------------- registration

ColliderCore::ColliderCore(Collider& c) : self(c) {}
ColliderCore::~ColliderCore() = default;
BodyCore::BodyCore(Body& b) : self(b) {}
BodyCore::~BodyCore() = default;

// Reads the kind from core().form, which buildColliderShape fills in, so that has to run first for
// a new collider. A mesh has no owner whatever it sits under.
Body* PhysicsImpl::findOwner(const Collider& c) const {
    if (c.core().form.kind == ShapeSpec::Kind::Mesh) return nullptr;
    return findBody(c.entity());
}

// Walks from the entity itself up to the root and returns the nearest registered body. A body
// whose physics pointer is null is passed over, which lets removeBody look for the next one up
// while its own component is still there.
Body* PhysicsImpl::findBody(const Entity& from) const {
    for (const Entity* e = &from; e; e = e->parent())
        for (auto& comp : e->components())
            if (auto* b = dynamic_cast<Body*>(comp.get()); b && b->core().physics) return b;
    return nullptr;
}

// The shape is built before the owner is looked up, because findOwner needs the form and attach
// needs the shape for a standalone object. The slot remembers the place in the list, so removal
// needs no search.
void PhysicsImpl::addCollider(Collider& c) {
    ColliderCore& cc = c.core();
    ++edits;
    cc.physics = owner;
    cc.id = nextId++;
    cc.slot = colliders.size();
    colliders.push_back(&c);
    buildColliderShape(c);
    if (cc.form.kind == ShapeSpec::Kind::Mesh && findBody(c.entity()))
        logWarning("the mesh collider on \"", c.entity().path(),
                   "\" sits under a body; meshes stay static, give the body boxes, spheres or capsules");
    attach(c, shuttingDown ? nullptr : findOwner(c));
    freshColliders.emplace_back(&c);
}

// Safe to call twice, since the second call finds no physics pointer. The collider is detached
// before its shape is freed, as Bullet's objects hold only a raw pointer to it. The slot is set to
// null and not erased, so the other slots stay right until compact().
void PhysicsImpl::removeCollider(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.physics) return;
    ++edits;
    detach(c);
    if (cc.slot < colliders.size() && colliders[cc.slot] == &c) colliders[cc.slot] = nullptr;
    collidersGap = true;
    cc.physics = nullptr;
    cc.shape.reset();
}

// Takes the form, scale and centre together with the shape, so that syncCollider can later compare
// them with the live values. The shape may come out null for a mesh without usable triangles.
void PhysicsImpl::buildColliderShape(Collider& c) {
    ColliderCore& cc = c.core();
    cc.form = c.shape();
    cc.scale = worldScale(c.entity());
    cc.center = c.center;
    cc.shape = cc.form.mesh ? makeMeshShape(*cc.form.mesh, cc.scale) : makeShape(cc.form, cc.scale);
}

void PhysicsImpl::attach(Collider& c, Body* body) {
    ColliderCore& cc = c.core();
    cc.owner = body;
    cc.trigger = c.trigger;
    cc.layer = c.entity().layer();
    cc.chainLength = 0;
    cc.longChain.clear();
    // The long list only for a chain that outgrows the short one: most never allocate it.
    for (const Entity* e = &c.entity(); e; e = e->parent()) {
        if (cc.chainLength < ColliderCore::kShortChain) {
            cc.chain[cc.chainLength] = e;
        } else {
            if (cc.chainLength == ColliderCore::kShortChain)
                cc.longChain.assign(cc.chain, cc.chain + ColliderCore::kShortChain);
            cc.longChain.push_back(e);
        }
        ++cc.chainLength;
    }
    if (body && !c.trigger) {
        BodyCore& bc = body->core();
        cc.part = static_cast<int>(bc.parts.size());
        bc.parts.push_back(&c);
        syncPartIds(bc);
        markDirty(*body);
        return;
    }
    if (body) body->core().triggers.push_back(&c);
    makeStandalone(c);
}

// Undoes attach for all three placements, and does no harm to a collider that has neither object
// nor owner. The shape itself stays with the collider, ready for the next attach.
void PhysicsImpl::detach(Collider& c) {
    ColliderCore& cc = c.core();
    dropStandalone(c);
    if (Body* body = cc.owner) {
        BodyCore& bc = body->core();
        if (cc.part >= 0) {
            std::erase(bc.parts, &c);
            // Closes the gap in the numbering: with parts A, B and C, removing B takes C from 2 to
            // 1. The rebuild below then adds the children in this new order.
            for (size_t i = 0; i < bc.parts.size(); ++i)
                bc.parts[i]->core().part = static_cast<int>(i);
            syncPartIds(bc);
            // At once: the body's shape must not keep a shape that is about to go.
            cc.part = -1;
            cc.owner = nullptr;
            if (bc.rb) rebuildBodyShape(*body);
        } else {
            std::erase(bc.triggers, &c);
        }
    }
    cc.part = -1;
    cc.owner = nullptr;
}

// Keeps partIds in step with parts, index for index. It has to run after a part is added or
// removed, since addObject takes the first id for a body that has a single shape.
void PhysicsImpl::syncPartIds(BodyCore& b) {
    ++edits;  // the ids a contact reports
    b.partIds.clear();
    for (Collider* c : b.parts)
        b.partIds.push_back(c->core().id);
}

// Gives a static collider or a trigger its own collision object. Needs the owner, layer and id in
// the core to be set, as they are copied into info. Without a shape nothing is made, and
// syncCollider tries again once the form or scale changes.
void PhysicsImpl::makeStandalone(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.shape) return;
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(cc.shape.get());
    Pose pose = shapePoseWorld(c);
    o->setWorldTransform(toBt(pose.position, pose.rotation));
    // Both transforms start out equal, so Bullet sees no movement from the origin to the first
    // place.
    o->setInterpolationWorldTransform(o->getWorldTransform());
    cc.pose = pose;
    cc.info = {};
    cc.info.collider = &c;
    cc.info.id = cc.id;
    cc.info.trigger = c.trigger;
    cc.info.layer = cc.layer;
    cc.info.queryLayers = layerBit(cc.layer);
    int flags = c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (Body* body = cc.owner) {
        // A trigger that rides on a body: placed by hand before every step.
        cc.info.body = &body->core();
        cc.info.kind = body->core().kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
        o->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        o->setActivationState(DISABLE_DEACTIVATION);
    } else {
        cc.info.kind = ObjectKind::Static;
        o->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        o->setActivationState(ISLAND_SLEEPING);
    }
    o->setFriction(c.friction);
    o->setRestitution(c.bounciness);
    cc.friction = c.friction;
    cc.bounciness = c.bounciness;
    // The object points at the info inside the collider's core, so the info must be complete
    // before addObject reads it and must live as long as the object does.
    o->setUserPointer(&cc.info);
    cc.object = std::move(o);
    addObject(*cc.object);
}

// Works from the bounds on the broadphase proxy, so it has to be called while the object is still
// in the world; after a removal there is no proxy and nothing is woken.
void PhysicsImpl::wakeAround(const btCollisionObject& o) {
    // Bullet leaves a body asleep when what it rests on goes away or moves; wake
    // every body whose bounds meet this object's.
    const btBroadphaseProxy* p = o.getBroadphaseHandle();
    if (!p || shuttingDown) return;
    struct Wake : btBroadphaseAabbCallback {
        const btCollisionObject* self;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (other != self && other->getActivationState() == ISLAND_SLEEPING)
                if (auto* rb = btRigidBody::upcast(other); rb && !rb->isStaticOrKinematicObject())
                    rb->activate(true);
            return true;
        }
    } wake;
    wake.self = &o;
    broadphase->aabbTest(p->m_aabbMin, p->m_aabbMax, wake);
}

// The order is fixed: wake the neighbours while the bounds are still known, take the object out of
// the world, and only then free it, because the world keeps a raw pointer.
void PhysicsImpl::dropStandalone(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.object) return;
    wakeAround(*cc.object);
    ++edits;
    dynamics->removeCollisionObject(cc.object.get());
    cc.object.reset();
}

// The one way into the world for bodies and lone objects alike. The info behind the user pointer
// must name a collider or a body, and its layers and flags must be current, since the filter
// values are taken from it here.
void PhysicsImpl::addObject(btCollisionObject& o) {
    const ObjectInfo& i = *infoOf(&o);
    ++edits;
    // A lone object reports its own collider. A body reports its first part if it uses that part's
    // shape directly, and 0 if it has a compound or no parts, where one id could not tell which
    // part was hit.
    uint32_t single =
        i.collider ? i.id : (!i.body->compound && !i.body->partIds.empty() ? i.body->partIds[0] : 0);
    tag(o, i, single);
    // Rigid bodies must go in through addRigidBody, which also puts them in the list of bodies to
    // be moved; the plain call is for static colliders and riding triggers.
    if (auto* rb = btRigidBody::upcast(&o))
        dynamics->addRigidBody(rb, static_cast<int>(i.queryLayers), flagsOf(i));
    else
        dynamics->addCollisionObject(&o, static_cast<int>(i.queryLayers), flagsOf(i));
}

// The object must be in the world already. Its info has to be updated before the call, because
// addObject reads the new layers and flags from there.
void PhysicsImpl::refilter(btCollisionObject* o) {
    // Removing and adding again drops the pairs found and lets the broadphase look afresh.
    ++edits;
    if (auto* rb = btRigidBody::upcast(o))
        dynamics->removeRigidBody(rb);
    else
        dynamics->removeCollisionObject(o);
    addObject(*o);
}

void PhysicsImpl::addBody(Body& b) {
    BodyCore& bc = b.core();
    ++edits;
    bc.physics = owner;
    bc.id = nextId++;
    bc.slot = bodies.size();
    bodies.push_back(&b);
    buildBody(b);
    if (shuttingDown) return;
    // Colliders and wheels below now belong to this body, up to a nested body.
    // Into kept lists: a body switched on in play allocates nothing for them.
    b.entity().getAllInChildrenInto(scratchColliders);
    for (Collider* c : scratchColliders) {
        if (!c->core().physics || c->core().owner == &b) continue;
        if (findOwner(*c) != &b) continue;
        detach(*c);
        attach(*c, &b);
    }
    b.entity().getAllInChildrenInto(scratchWheels);
    for (WheelCollider* w : scratchWheels) {
        if (!w->state().physics || w->state().owner == &b) continue;
        if (findBody(w->entity()) == &b) setWheelOwner(*w, &b);
    }
    freshBodies.emplace_back(&b);
}

void PhysicsImpl::removeBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.physics) return;
    ++edits;
    bc.physics = nullptr;
    removeBodyFromWorld(b);
    // Copied out rather than moved, so that the body keeps the room of its lists.
    std::vector<Collider*>& parts = removedParts;
    std::vector<Collider*>& triggers = removedTriggers;
    std::vector<WheelCollider*>& wheels = removedWheels;
    parts.assign(bc.parts.begin(), bc.parts.end());
    triggers.assign(bc.triggers.begin(), bc.triggers.end());
    wheels.assign(bc.wheels.begin(), bc.wheels.end());
    bc.parts.clear();
    bc.partIds.clear();
    bc.triggers.clear();
    bc.wheels.clear();
    for (Collider* c : parts) {
        c->core().owner = nullptr;
        c->core().part = -1;
    }
    for (Collider* c : triggers) {
        dropStandalone(*c);
        c->core().owner = nullptr;
    }
    bc.vehicleAction.reset();
    bc.vehicle.reset();
    bc.raycaster.reset();
    bc.rb.reset();
    bc.compound.reset();
    bc.empty.reset();
    if (bc.slot < bodies.size() && bodies[bc.slot] == &b) bodies[bc.slot] = nullptr;
    bodiesGap = true;
    // What stays switched on becomes static, or joins a body further up. Colliders
    // going off in the same pass are left bare: their own disable hook follows.
    for (Collider* c : parts)
        if (!shuttingDown && c->activeAndEnabled()) attach(*c, findOwner(*c));
    for (Collider* c : triggers)
        if (!shuttingDown && c->activeAndEnabled()) attach(*c, findOwner(*c));
    for (WheelCollider* w : wheels) {
        w->state().owner = nullptr;
        w->state().index = -1;
        if (!shuttingDown && w->activeAndEnabled()) setWheelOwner(*w, findBody(w->entity()));
    }
}

// Starts the body with an empty shape and adds it to the world at once, so it exists before its
// colliders are known. shapeDirty makes the next syncBody or prepareBody build the real one.
void PhysicsImpl::buildBody(Body& b) {
    BodyCore& bc = b.core();
    bc.empty = std::make_unique<btEmptyShape>();
    Pose pose = worldPose(b.entity());
    bc.com = {};
    // There is no motion state (the null argument): poses are written by syncBody and fetched by
    // readBack, both straight on the rigid body's transform.
    btRigidBody::btRigidBodyConstructionInfo ci(std::max(b.mass, 1e-4f), nullptr, bc.empty.get(),
                                                btVector3(0.1f, 0.1f, 0.1f));
    ci.m_startWorldTransform = toBt(pose.position, pose.rotation);
    bc.rb = std::make_unique<btRigidBody>(ci);
    // Without this flag Bullet would overwrite the gravity set in applyBodySettings with the
    // world's own when the body is added, and refilter and rebuildBodyShape add it again.
    bc.rb->setFlags(bc.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Bullet's own damping stays off: drag is applied by the rule in step().
    bc.rb->setDamping(0, 0);
    bc.rb->setSleepingThresholds(0.2f, 0.2f);
    bc.info = {};
    bc.info.body = &bc;
    bc.rb->setUserPointer(&bc.info);
    bc.synced = pose;
    bc.shapeDirty = true;
    bc.mass = -1;  // every setting is applied afresh
    bc.layer = -1;
    applyBodySettings(b, true);
    addBodyToWorld(b);
}

// The inWorld flag makes repeated calls harmless, and the same goes for removeBodyFromWorld.
// Callers can rely on the pair without checking the state first.
void PhysicsImpl::addBodyToWorld(Body& b) {
    BodyCore& bc = b.core();
    if (bc.inWorld || !bc.rb) return;
    addObject(*bc.rb);
    if (bc.vehicleAction) dynamics->addAction(bc.vehicleAction.get());
    bc.inWorld = true;
}

void PhysicsImpl::removeBodyFromWorld(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.inWorld || !bc.rb) return;
    ++edits;
    // Has to come before the removal, which takes away the proxy with the bounds that wakeAround
    // reads.
    wakeAround(*bc.rb);
    if (bc.vehicleAction) dynamics->removeAction(bc.vehicleAction.get());
    dynamics->removeRigidBody(bc.rb.get());
    bc.inWorld = false;
}

// Builds the collision shape anew from the parts and moves the simulated body so that the entity
// keeps its pose. The body is out of the world meanwhile, since its bounds, contacts and mass
// properties all depend on the shape.
void PhysicsImpl::rebuildBodyShape(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    bool wasIn = bc.inWorld;
    removeBodyFromWorld(b);
    Pose bodyPose = worldPose(b.entity());
    // Parts in the body's frame, and the centre of mass they make by volume.
    Vec3 weighted;
    float volume = 0;
    LayerMask layers = 0;
    for (Collider* c : bc.parts) {
        ColliderCore& cc = c->core();
        if (!cc.shape) buildColliderShape(*c);
        cc.pose = poseInBody(*c, b.entity());
        cc.center = c->center;
        float v = volumeOf(cc.form, cc.scale);
        // Centre of mass by volume: a part of volume 1 at x = 0 and one of volume 3 at x = 4 give
        // 12 / 4 = 3. The offset set by the user is added after that.
        weighted += cc.pose.position * v;
        volume += v;
        layers |= layerBit(c->entity().layer());
    }
    Vec3 com = volume > 0 ? weighted / volume : Vec3{};
    com += b.centerOfMassOffset;
    // Holds the former compound until the function ends, because the rigid body still points at it
    // up to setCollisionShape below.
    std::unique_ptr<btCompoundShape> old = std::move(bc.compound);
    btCollisionShape* shape = bc.empty.get();
    // A single part that is not rotated in the body can be used without a compound. Its position
    // becomes the centre of mass, so the shape sits right at the simulated origin.
    bool direct = bc.parts.size() == 1 && b.centerOfMassOffset == Vec3{} &&
                  angleBetween(bc.parts[0]->core().pose.rotation, Quat{}) < 1e-4f;
    if (direct) {
        shape = bc.parts[0]->core().shape.get();
        com = bc.parts[0]->core().pose.position;
    } else if (!bc.parts.empty()) {
        bc.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(bc.parts.size()));
        for (Collider* c : bc.parts) {
            ColliderCore& cc = c->core();
            // Bullet takes the origin of a body's shape as its centre of mass, so children are
            // shifted by it: with the centre at x = 3, parts at 0 and 4 go in at -3 and 1. The
            // compound does not own them; the shapes belong to the colliders.
            bc.compound->addChildShape(toBt(cc.pose.position - com, cc.pose.rotation), cc.shape.get());
        }
        shape = bc.compound.get();
    }
    bc.com = com;
    bc.rb->setCollisionShape(shape);
    bc.info.queryLayers = layers;
    // A Bullet body has one friction and one bounciness, so the first part decides for all of
    // them.
    if (!bc.parts.empty()) {
        bc.rb->setFriction(bc.parts[0]->friction);
        bc.rb->setRestitution(bc.parts[0]->bounciness);
    }
    // The simulated origin is the centre of mass and not the entity's position. readBack takes
    // this same offset off again.
    btTransform t = toBt(bodyPose.position + bodyPose.rotation * com, bodyPose.rotation);
    bc.rb->setWorldTransform(t);
    bc.rb->setInterpolationWorldTransform(t);
    // Marks the pose as already handed over, so syncBody does not take it for a move made by code.
    bc.synced = bodyPose;
    bc.shapeDirty = false;
    bc.mass = -1;  // the inertia follows the new shape
    applyBodySettings(b, true);
    if (!bc.wheels.empty()) bc.vehicleDirty = true;
    // A body that is being removed has no physics pointer any more and is not put back by this,
    // unless it was in the world on entry.
    if (wasIn || bc.physics) addBodyToWorld(b);
    if (!bc.kinematic) bc.rb->activate(true);
}

// Compares the public settings with the copies kept in the core and passes on only what differs.
// With force, the settings that depend on the shape or on a fresh rigid body are applied even if
// they look unchanged; mass is forced by the caller through bc.mass = -1.
void PhysicsImpl::applyBodySettings(Body& b, bool force) {
    BodyCore& bc = b.core();
    btRigidBody& rb = *bc.rb;
    bool kinematicChanged = bc.kinematic != b.kinematic;
    if (kinematicChanged || force) {
        bc.kinematic = b.kinematic;
        int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setCollisionFlags(flags);
        // A kinematic body must not fall asleep, as code may move it at any time; a dynamic one
        // goes back to normal sleeping, starting awake.
        rb.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        bc.info.kind = b.kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
        for (Collider* t : bc.triggers)
            t->core().info.kind = bc.info.kind;
        // Kinematic bodies run with mass 0, so a switch either way needs the mass and inertia
        // worked out again.
        bc.mass = -1;
        if (!bc.wheels.empty()) bc.vehicleDirty = true;
    }
    if (bc.drag != b.drag || bc.angularDrag != b.angularDrag) {
        bc.drag = b.drag;
        bc.angularDrag = b.angularDrag;
        if (!(b.drag >= 0) || !(b.angularDrag >= 0))
            logWarning("the body on \"", b.entity().path(), "\" has drag ", b.drag, " and angular drag ",
                       b.angularDrag, "; drag is 0 or more (a negative one counts as 0)");
    }
    if (bc.mass != b.mass) {
        bc.mass = b.mass;
        if (b.kinematic) {
            rb.setMassProps(0, btVector3(0, 0, 0));
        } else {
            float m = b.mass;
            // Written as a negation so that a mass that is not a number is caught as well as zero
            // and negative ones.
            if (!(m > 0)) {
                logWarning("the body on \"", b.entity().path(), "\" has mass ", b.mass,
                           "; a dynamic body needs a mass above 0 (using 0.0001)");
                m = 1e-4f;
            }
            btVector3 inertia(0, 0, 0);
            const btCollisionShape* s = rb.getCollisionShape();
            if (s && s->getShapeType() != EMPTY_SHAPE_PROXYTYPE)
                s->calculateLocalInertia(m, inertia);
            else
                inertia = btVector3(0.1f, 0.1f, 0.1f) * m;  // a small ball
            rb.setMassProps(m, inertia);
        }
        rb.updateInertiaTensor();
    }
    if (force || bc.useGravity != b.useGravity || bc.gravity != gravity) {
        bc.useGravity = b.useGravity;
        bc.gravity = gravity;
        rb.setGravity(b.useGravity ? toBt(gravity) : btVector3(0, 0, 0));
    }
    if (force || bc.freezeRotation != b.freezeRotation) {
        bc.freezeRotation = b.freezeRotation;
        const AxisLock& f = b.freezeRotation;
        // Bullet multiplies motion by these factors, so a locked axis gets 0 and a free one 1.
        rb.setAngularFactor(btVector3(f.x ? 0 : 1, f.y ? 0 : 1, f.z ? 0 : 1));
    }
    if (force || bc.freezePosition != b.freezePosition) {
        bc.freezePosition = b.freezePosition;
        const AxisLock& f = b.freezePosition;
        rb.setLinearFactor(btVector3(f.x ? 0 : 1, f.y ? 0 : 1, f.z ? 0 : 1));
    }
    if (force || bc.continuous != b.continuous) {
        bc.continuous = b.continuous;
        btVector3 mn, mx;
        // Uses the shape's bounds, so the shape must be set before a forced call. If the thinnest
        // side is 1, extent is 0.5: sweeping starts at movements of more than 0.25 per step, with
        // a sphere of radius 0.4 that fits inside the shape.
        rb.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
        float extent = std::max(0.01f, (mx - mn).minAxis() * 0.5f);
        rb.setCcdMotionThreshold(b.continuous ? extent * 0.5f : 0);
        rb.setCcdSweptSphereRadius(b.continuous ? extent * 0.8f : 0);
    }
    int layer = b.entity().layer();
    if (bc.layer != layer) {
        bc.layer = layer;
        bc.info.layer = layer;
        // Forced calls from buildBody and rebuildBodyShape come while the body is out of the world
        // and is added afterwards with the new info, so they need no refilter.
        if (bc.inWorld && !force) refilter(&rb);
    }
    if (kinematicChanged && !force && bc.inWorld) {
        // Bullet keeps separate lists for static, kinematic and dynamic bodies.
        refilter(&rb);
        for (Collider* t : bc.triggers)
            if (t->core().object) refilter(t->core().object.get());
    }
}

// Brings one body up to date right away, without waiting for the next sync. Settings come first,
// though a rebuild applies them again for the new shape.
void PhysicsImpl::prepareBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    applyBodySettings(b);
    if (bc.shapeDirty) rebuildBodyShape(b);
}

// ---------------------------------------------------------------- syncing

void PhysicsImpl::compact() {
    if (collidersGap) {
        std::erase(colliders, nullptr);
        for (size_t i = 0; i < colliders.size(); ++i)
            colliders[i]->core().slot = i;
        collidersGap = false;
    }
    if (bodiesGap) {
        std::erase(bodies, nullptr);
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->core().slot = i;
        bodiesGap = false;
    }
    if (wheelsGap) {
        std::erase(wheels, nullptr);
        for (size_t i = 0; i < wheels.size(); ++i)
            wheels[i]->state().slot = i;
        wheelsGap = false;
    }
    if (emittersGap) {
        std::erase(emitters, nullptr);
        emittersGap = false;
    }
}

void PhysicsImpl::syncCollider(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.physics) return;
    const Entity& e = c.entity();
    // Moved under another parent, or its trigger flag changed: find its place again.
    bool rehome = cc.trigger != c.trigger;
    if (!rehome) {
        const Entity* const* chain =
            cc.chainLength <= ColliderCore::kShortChain ? cc.chain : cc.longChain.data();
        size_t i = 0;
        for (const Entity* p = &e; p; p = p->parent(), ++i)
            if (i >= cc.chainLength || chain[i] != p) {
                rehome = true;
                break;
            }
        rehome = rehome || cc.chainLength != i;
    }
    if (rehome) {
        detach(c);
        attach(c, findOwner(c));
    }
    // Nothing on the chain up to the root moved: its scale and pose are as last seen.
    uint64_t version = chainVersion(e);
    bool still = !rehome && version == cc.seenVersion && c.center == cc.center &&
                 !(cc.owner && cc.owner->core().shapeDirty);
    cc.seenVersion = version;
    if (c.shape() != cc.form || (!still && worldScale(e) != cc.scale)) {
        // The old shape stays alive until nothing in the simulation points at it.
        std::unique_ptr<btCollisionShape> old = std::move(cc.shape);
        buildColliderShape(c);
        if (cc.part >= 0 && cc.owner) {
            rebuildBodyShape(*cc.owner);
        } else if (cc.object) {
            ++edits;
            dynamics->removeCollisionObject(cc.object.get());
            if (cc.shape) {
                cc.object->setCollisionShape(cc.shape.get());
                addObject(*cc.object);
            } else {
                cc.object.reset();  // nothing left to collide with (an empty mesh)
            }
        } else if (cc.part < 0) {
            makeStandalone(c);
        }
    }
    int layer = e.layer();
    if (layer != cc.layer) {
        cc.layer = layer;
        if (cc.object) {
            cc.info.layer = layer;
            cc.info.queryLayers = layerBit(layer);
            refilter(cc.object.get());
        } else if (cc.owner) {
            markDirty(*cc.owner);  // the body's query layers
        }
    }
    if (cc.part >= 0 && cc.owner) {
        BodyCore& bc = cc.owner->core();
        Pose rel = still ? cc.pose : poseInBody(c, cc.owner->entity());
        if (!finite(rel)) return;  // the body's own check tells about it
        if (rel != cc.pose || c.center != cc.center) {
            cc.center = c.center;
            if (bc.compound && !bc.shapeDirty) {
                // A door swinging on its car: move the child, keep the centre of mass.
                cc.pose = rel;
                bc.compound->updateChildTransform(cc.part, toBt(rel.position - bc.com, rel.rotation), true);
                ++edits;
                if (bc.inWorld) dynamics->updateSingleAabb(bc.rb.get());
            } else {
                markDirty(*cc.owner);
            }
        }
        if (c.friction != cc.friction || c.bounciness != cc.bounciness) {
            cc.friction = c.friction;
            cc.bounciness = c.bounciness;
            if (cc.part == 0 && bc.rb) {
                bc.rb->setFriction(c.friction);
                bc.rb->setRestitution(c.bounciness);
            }
        }
        return;
    }
    if (!cc.object) return;
    if (still) {
        if (c.friction != cc.friction || c.bounciness != cc.bounciness) {
            cc.friction = c.friction;
            cc.bounciness = c.bounciness;
            cc.object->setFriction(c.friction);
            cc.object->setRestitution(c.bounciness);
        }
        return;
    }
    Pose pose = shapePoseWorld(c);
    if (!finite(pose)) {
        if (!cc.badPoseTold)
            logError("the collider on \"", e.path(),
                     "\" was moved to a position or rotation that is not a number; it keeps its last place");
        cc.badPoseTold = true;
        return;
    }
    cc.badPoseTold = false;
    if (pose != cc.pose && sameSolid(cc.form, pose, cc.pose)) {
        cc.pose = pose;
        cc.center = c.center;
        cc.object->setWorldTransform(toBt(pose.position, pose.rotation));
    } else if (pose != cc.pose) {
        cc.pose = pose;
        cc.center = c.center;
        if (cc.info.kind == ObjectKind::Static) wakeAround(*cc.object);
        cc.object->setWorldTransform(toBt(pose.position, pose.rotation));
        ++edits;
        dynamics->updateSingleAabb(cc.object.get());
        if (cc.info.kind == ObjectKind::Static) wakeAround(*cc.object);
        // A rider moved on a sleeping body (a door swung open) is tested this step.
        if (cc.owner) cc.object->forceActivationState(DISABLE_DEACTIVATION);
    }
    if (c.friction != cc.friction || c.bounciness != cc.bounciness) {
        cc.friction = c.friction;
        cc.bounciness = c.bounciness;
        cc.object->setFriction(c.friction);
        cc.object->setRestitution(c.bounciness);
    }
}

bool PhysicsImpl::unchangedSettings(const Collider& c) const {
    const ColliderCore& cc = c.core();
    return cc.physics && c.trigger == cc.trigger && c.center == cc.center && c.friction == cc.friction &&
           c.bounciness == cc.bounciness && c.entity().layer() == cc.layer &&
           !(cc.owner && cc.owner->core().shapeDirty) && c.shape() == cc.form;
}

// Hands the entity's pose to the simulation. A pending rebuild goes first, since the new centre of
// mass is needed to place the body.
void PhysicsImpl::syncBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    if (bc.shapeDirty) rebuildBodyShape(b);
    // At rest and untouched: nothing to give the simulation.
    uint64_t version = chainVersion(b.entity());
    // A bad pose is looked at again on each sync even if nothing moved, so badPoseTold stays set
    // until a finite pose is seen.
    if (version == bc.seenVersion && !bc.badPoseTold) {
        if (bc.vehicleDirty) rebuildVehicle(b);
        syncWheels(b);
        return;
    }
    bc.seenVersion = version;
    Pose now = worldPose(b.entity());
    if (!finite(now)) {
        // Not a number would poison the simulation (and the broadphase with it).
        if (!bc.badPoseTold)
            logError("the body on \"", b.entity().path(),
                     "\" was moved to a position or rotation that is not a number; it keeps its last place");
        bc.badPoseTold = true;
        return;
    }
    bc.badPoseTold = false;
    if (now != bc.synced) {
        // Moved by code (or by its kinematic animation): the simulation follows.
        btTransform t = toBt(now.position + now.rotation * bc.com, now.rotation);
        bc.rb->setWorldTransform(t);
        // For a kinematic body the interpolation transform is left at the old place: Bullet works
        // out its velocity from the distance between the two, and that is how it pushes others. A
        // dynamic body is teleported, so both are set and no such speed arises.
        if (!bc.kinematic) {
            bc.rb->setInterpolationWorldTransform(t);
            bc.rb->activate(true);
        }
        ++edits;
        if (bc.inWorld) dynamics->updateSingleAabb(bc.rb.get());
        bc.synced = now;
    }
    if (bc.vehicleDirty) rebuildVehicle(b);
    syncWheels(b);
}

// Safe to call several times before a sync; the body is then listed more than once, but the first
// syncBody rebuilds it and clears the flag.
void PhysicsImpl::markDirty(Body& b) {
    b.core().shapeDirty = true;
    freshBodies.emplace_back(&b);
}

// Called for each simulated body after syncBody and before the step. Needs bc.rb, which syncAll
// checks.
void PhysicsImpl::beforeStep(Body& b, float dt) {
    BodyCore& bc = b.core();
    btRigidBody& rb = *bc.rb;
    if (!bc.kinematic && rb.isActive()) {
        // The drag rule, exactly: v := v / (1 + drag × step), before the step's forces.
        if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + b.drag * dt)));
        if (b.angularDrag > 0)
            rb.setAngularVelocity(rb.getAngularVelocity() * (1.0f / (1.0f + b.angularDrag * dt)));
    }
    // Taken after the drag, so it is the velocity the body enters the step with.
    bc.velocityBefore = toVec(rb.getLinearVelocity());
    // Remembers where each collider of a continuous body starts, as its path cannot be told from
    // the pose after the step.
    if (bc.continuous) {
        for (Collider* c : bc.parts)
            c->core().sweptFrom = shapePoseWorld(*c);
        for (Collider* c : bc.triggers)
            c->core().sweptFrom = shapePoseWorld(*c);
    }
}

// A body's riding triggers sleep with it: Bullet then neither bounds them again
// nor tests them against the sleepers and statics around them every step.
void PhysicsImpl::restTriggers(BodyCore& bc) {
    const int state = bc.rb->isActive() ? DISABLE_DEACTIVATION : ISLAND_SLEEPING;
    for (Collider* t : bc.triggers)
        if (btCollisionObject* o = t->core().object.get(); o && o->getActivationState() != state)
            o->forceActivationState(state);
}

void PhysicsImpl::syncAll(float stepping) {
    compact();
    if (stepping > 0) anyAwake = false;
    // One pass over the bodies, then the colliders, then the bodies they changed.
    for (Body* b : bodies) {
        BodyCore& bc = b->core();
        if (!bc.rb) continue;
        applyBodySettings(*b);
        syncBody(*b);
        if (stepping > 0) {
            beforeStep(*b, stepping);
            if (!bc.triggers.empty()) restTriggers(bc);
            // Riding triggers and vehicles keep their body in Bullet's active lists.
            if (bc.rb->isActive() || !bc.triggers.empty() || !bc.wheels.empty()) anyAwake = true;
        }
    }
    for (Collider* c : colliders) {
        if (!c) continue;
        ColliderCore& cc = c->core();
        const Entity* root = &c->entity();
        while (const Entity* p = root->parent())
            root = p;
        // A transform change anywhere under the root counts in its revision; the
        // collider's own settings are plain fields, so they are compared here.
        if (root == cc.seenRoot && root->treeRevision() == cc.seenRevision && unchangedSettings(*c)) continue;
        syncCollider(*c);
        cc.seenRoot = root;
        cc.seenRevision = root->treeRevision();
    }
    freshColliders.clear();
    std::vector<Handle<Body>>& changed = changedBodies;
    changed.swap(freshBodies);
    freshBodies.clear();
    for (auto& h : changed)
        if (Body* b = h.get(); b && b->core().physics) syncBody(*b);
    changed.clear();
}

void PhysicsImpl::syncFresh() {
    if (freshColliders.empty() && freshBodies.empty()) return;
    std::vector<Handle<Collider>>& cs = syncingColliders;
    std::vector<Handle<Body>>& bs = syncingBodies;
    cs.swap(freshColliders);
    bs.swap(freshBodies);
    freshColliders.clear();
    freshBodies.clear();
    for (auto& h : bs)
        if (Body* b = h.get(); b && b->core().rb) applyBodySettings(*b);
    for (auto& h : cs)
        if (Collider* c = h.get()) syncCollider(*c);
    for (auto& h : bs)
        if (Body* b = h.get()) syncBody(*b);
    for (auto& h : cs)
        if (Collider* c = h.get(); c && c->core().owner) syncBody(*c->core().owner);
    cs.clear();
    bs.clear();
}

// Copies the result of the step to the entities. Kinematic bodies are led by their entity and
// sleeping ones have not moved, so both are skipped.
void PhysicsImpl::readBack() {
    for (Body* b : bodies) {
        BodyCore& bc = b->core();
        if (!bc.rb || bc.kinematic || !bc.rb->isActive()) continue;
        const btTransform& t = bc.rb->getWorldTransform();
        Quat q = toQuat(t.getRotation());  // the transform normalises it
        Vec3 p = toVec(t.getOrigin());
        // From the centre of mass back to the entity's origin: a body at height 5, unrotated, with
        // its centre of mass 1 above the origin, puts the entity at height 4.
        if (bc.com != Vec3{}) p -= q * bc.com;
        Entity& e = b->entity();
        Transform& tr = e.transform();
        // Without a parent, local and world pose are the same, so the direct write avoids a
        // conversion.
        if (!e.parent()) {
            tr.setLocalPosition(p);
            tr.setLocalRotation(q);
        } else {
            tr.setPosition(p);
            tr.setRotation(q);
        }
        // What the transform holds after the write, so that only a real move counts as one.
        bc.synced = worldPose(e);
        if (bc.vehicle) readWheels(*b);
    }
}

}  // namespace eng
