#include "platform/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <thread>

#include "platform/base/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/particles.h"
#include "platform/scene/content.h"

// The game's values are 32-bit floats; a Bullet built for doubles would link and then corrupt memory.
static_assert(sizeof(btScalar) == sizeof(float), "the single-precision Bullet is required");

namespace eng {

btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 toVec(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
Quat toQuat(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
btTransform toBt(Vec3 p, Quat q) {
    return btTransform(toBt(q), toBt(p));
}

Pose worldPose(const Entity& e) {
    const Transform& t = e.transform();
    if (!e.parent()) return {t.localPosition(), t.localRotation()};
    return {t.position(), t.rotation()};
}

int flagsOf(const ObjectInfo& i) {
    unsigned tag = i.body ? (i.body->id & 0xffffffu) : 0u;
    unsigned f = (i.trigger ? kTriggerFlag : 0) | (static_cast<unsigned>(i.kind) << kKindShift) |
                 (static_cast<unsigned>(i.layer & 31) << kLayerShift) | (tag << kBodyTagShift);
    return static_cast<int>(f);
}

const ObjectInfo* infoOf(const btCollisionObject* o) {
    return o ? static_cast<const ObjectInfo*>(o->getUserPointer()) : nullptr;
}

Vec3 shapeCenterWorld(const Collider& c) {
    return shapePoseWorld(c).position;
}

namespace {
void composeDown(const Entity* e, const Entity& body, Pose& pose, Vec3& s) {
    if (e == &body || !e) {
        s = body.transform().lossyScale();
        return;
    }
    composeDown(e->parent(), body, pose, s);
    const Transform& t = e->transform();
    pose.position = pose.position + pose.rotation * scale(s, t.localPosition());
    pose.rotation = (pose.rotation * t.localRotation()).normalized();
    s = scale(s, t.localScale());
}
}  // namespace

Pose poseInBody(const Collider& c, const Entity& body) {
    // Built from local transforms alone, so that it does not wobble with the
    // last bits of the body's world pose and stays equal while nothing moves.
    if (&c.entity() == &body) return {scale(body.transform().lossyScale(), c.center), Quat{}};
    Pose pose;
    Vec3 s;
    composeDown(&c.entity(), body, pose, s);
    pose.position = pose.position + pose.rotation * scale(s, c.center);
    return pose;
}

Pose shapePoseWorld(const Collider& c) {
    const Entity& e = c.entity();
    const Transform& t = e.transform();
    if (!e.parent())
        return {t.localPosition() + t.localRotation() * scale(t.localScale(), c.center), t.localRotation()};
    return {t.transformPoint(c.center), t.rotation()};
}

Vec3 worldScale(const Entity& e) {
    return e.parent() ? e.transform().lossyScale() : e.transform().localScale();
}

namespace {
// Which pairs the broadphase lets through: the layer matrix, never two static
// objects, never two parts of one body, and solid pairs only with a dynamic body.
struct LayerFilter : btOverlapFilterCallback {
    explicit LayerFilter(const PhysicsImpl& p) : physics(p) {}
    // Called for every overlapping pair on every step: it reads the proxies only.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        int fa = p0->m_collisionFilterMask, fb = p1->m_collisionFilterMask;
        constexpr int kStatic = static_cast<int>(ObjectKind::Static),
                      kDynamic = static_cast<int>(ObjectKind::Dynamic);
        int ka = kindOf(fa), kb = kindOf(fb);
        if (ka == kStatic && kb == kStatic) return false;
        if (unsigned ta = bodyTagOf(fa); ta && ta == bodyTagOf(fb)) {
            const ObjectInfo* a = infoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
            const ObjectInfo* b = infoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
            if (a && b && a->body == b->body) return false;
        }
        if (((fa | fb) & kTriggerFlag) == 0 && ka != kDynamic && kb != kDynamic) return false;
        return (physics.matrix[layerOf(fa)] & layerBit(layerOf(fb))) != 0;
    }
    const PhysicsImpl& physics;
};

// Building the configuration (its algorithm table and the pools of contact
// manifolds and algorithms) is the dearest part of a new world, and a scene load
// makes one. The pools are plain allocators without locks, so only the thread
// that made the first world shares it; worlds alive at once on that thread draw
// on the same pools, and any pool that runs dry falls back to the heap.
btDefaultCollisionConfiguration* sharedCollisionConfiguration() {
    static const std::thread::id owner = std::this_thread::get_id();
    if (std::this_thread::get_id() != owner) return nullptr;
    static btDefaultCollisionConfiguration* shared = new btDefaultCollisionConfiguration();
    return shared;
}

}  // namespace

// ---------------------------------------------------------------- the service

PhysicsImpl::PhysicsImpl(World& w) : world(w) {
    config = sharedCollisionConfiguration();
    if (!config) {
        ownConfig = std::make_unique<btDefaultCollisionConfiguration>();
        config = ownConfig.get();
    }
    dispatcher = std::make_unique<btCollisionDispatcher>(config);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics =
        std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config);
    dynamics->setGravity(toBt(gravity));
    // Static objects are refreshed by hand when they move.
    dynamics->setForceUpdateAllAabbs(false);
    filter = std::make_unique<LayerFilter>(*this);
    dynamics->getPairCache()->setOverlapFilterCallback(filter.get());
    for (auto& row : matrix)
        row = kAllLayers;
    // Touching pairs and the events of a step come and go through play: room for a
    // busy city up front keeps the steps from allocating as they first grow.
    constexpr size_t kPairRoom = 2048, kEventRoom = 256;
    pairs.reserve(kPairRoom);
    entered.reserve(kEventRoom);
    left.reserve(kEventRoom);
    events.reserve(kEventRoom);
    delivering.reserve(kEventRoom);
    overlapHits.reserve(kEventRoom);
    for (auto* list : {&scratchColliders, &removedParts, &removedTriggers})
        list->reserve(kEventRoom);
    scratchWheels.reserve(kEventRoom);
    removedWheels.reserve(kEventRoom);
    // The registered lists keep gaps until the next sync: room for a city and what comes and goes in it.
    colliders.reserve(8 * kPairRoom);
    bodies.reserve(kPairRoom);
    // These trade places with the lists they are swapped with: all of them get the room.
    for (auto* list : {&freshColliders, &syncingColliders})
        list->reserve(kEventRoom);
    for (auto* list : {&freshBodies, &syncingBodies, &changedBodies})
        list->reserve(kEventRoom);
    emitters.reserve(kEventRoom);
    sweptCrossed.reserve(kEventRoom);
}

PhysicsImpl::~PhysicsImpl() {
    // Components are gone before the service; anything left is dropped from the world first.
    shuttingDown = true;
    for (Collider* c : colliders)
        if (c) removeCollider(*c);
    for (Body* b : bodies)
        if (b) removeBody(*b);
}

Physics::Physics(World& world) : impl_(std::make_unique<PhysicsImpl>(world)) {
    impl_->owner = this;
    auto file = world.content().find("physics/layers.json");
    if (std::filesystem::is_regular_file(file)) {
        try {
            loadLayerMatrix(file);
        } catch (const ContentError& e) {
            logError(e.what(), " (every layer collides until it is fixed)");
        }
    }
}

Physics::~Physics() = default;

Vec3 Physics::gravity() const {
    return impl_->gravity;
}

void Physics::setGravity(Vec3 g) {
    impl_->gravity = g;
    impl_->dynamics->setGravity(toBt(g));
}

bool Physics::layersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (impl_->matrix[a] & layerBit(b)) != 0;
}

LayerMask Physics::collidesWith(int layer) const {
    return layer >= 0 && layer < kLayerCount ? impl_->matrix[layer] : 0;
}

void Physics::setLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        logError("no layer pair (", a, ", ", b, "): layers are 0 to 31");
        return;
    }
    if (layersCollide(a, b) == collide) return;
    LayerMask next[kLayerCount];
    std::copy(std::begin(impl_->matrix), std::end(impl_->matrix), next);
    if (collide) {
        next[a] |= layerBit(b);
        next[b] |= layerBit(a);
    } else {
        next[a] &= ~layerBit(b);
        next[b] &= ~layerBit(a);
    }
    impl_->setMatrix(next);
}

void PhysicsImpl::setMatrix(const LayerMask (&next)[kLayerCount]) {
    if (std::equal(std::begin(next), std::end(next), std::begin(matrix))) return;
    std::copy(std::begin(next), std::end(next), std::begin(matrix));
    // Pairs already found were let through by the old matrix.
    for (Body* body : bodies)
        if (body && body->core().inWorld) refilter(body->core().rb.get());
    for (Collider* c : colliders)
        if (c && c->core().object) refilter(c->core().object.get());
}

void Physics::loadLayerMatrix(const std::filesystem::path& file) {
    const std::string shown = "physics/layers.json";
    Json j = readContentFile(file, shown);
    LoadContext c;
    c.file = shown;
    if (!j.is_object()) c.fail("expected an object {\"ignore\": [[a, b], ...]}, got " + jsonTypeName(j));
    LayerMask next[kLayerCount];
    for (auto& row : next)
        row = kAllLayers;
    for (auto& [key, value] : j.items()) {
        c.field = key;
        if (key != "ignore") c.fail("unknown key (expected \"ignore\")");
        if (!value.is_array()) c.fail("expected an array of layer pairs [a, b], got " + jsonTypeName(value));
        for (size_t i = 0; i < value.size(); ++i) {
            c.field = cat("ignore[", i, "]");
            const Json& p = value[i];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer())
                c.fail("expected a pair of layers [a, b], got " + p.dump());
            const bool inRange = p[0].is_number_unsigned() && p[1].is_number_unsigned() &&
                                 p[0].get<uint64_t>() < uint64_t{kLayerCount} &&
                                 p[1].get<uint64_t>() < uint64_t{kLayerCount};
            if (!inRange) c.fail("a layer is 0 to 31, got " + p.dump());
            const int a = p[0].get<int>(), b = p[1].get<int>();
            next[a] &= ~layerBit(b);
            next[b] &= ~layerBit(a);
        }
    }
    impl_->setMatrix(next);
}

void Physics::syncTransforms() {
    impl_->syncAll();
}

uint64_t Physics::stepCount() const {
    return impl_->steps;
}

void Physics::onStage(Stage s) {
    if (s == Stage::Physics) step(static_cast<float>(impl_->world.clock().fixedDt()));
}

void Physics::onShutdown() {
    impl_->shuttingDown = true;
    impl_->events.clear();
}

void Physics::step(float seconds) {
    PhysicsImpl& p = *impl_;
    if (p.shuttingDown || seconds <= 0) return;
    p.stepDt = seconds;
    p.syncAll(seconds);
    const bool mayRest = !p.anyAwake && p.edits == p.scannedEdits;
    p.dynamics->stepSimulation(seconds, 0, seconds);
    ++p.steps;
    // Bullet touches no pair and moves no body when nothing is awake, so a resting
    // world has nothing to read back, sweep or scan; pairs keep their touches.
    if (!mayRest || p.dispatcher->getNumManifolds() != p.scannedManifolds) {
        p.readBack();
        p.sweepContinuous();
        p.collectContacts();
        p.scannedEdits = p.edits;
        p.scannedManifolds = p.dispatcher->getNumManifolds();
    }
    for (ParticleEmitter* e : p.emitters)
        if (e) e->simulate(*this, seconds);
    p.deliver();
}

}  // namespace eng
