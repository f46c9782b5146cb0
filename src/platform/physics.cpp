/*
 * Keeps a Bullet simulation in step with the engine's collider and body components. A solid
 * collider joins the nearest body at or above it, and that body merges its parts into one Bullet
 * shape; other colliders get a collision object of their own. Each step pushes settings and
 * transforms into Bullet, advances it once, reads moved bodies back, compares the contacts with
 * the table of touching pairs and delivers the resulting events last. The cores cache what was
 * last pushed, so the sync passes act on differences. Removal leaves null gaps in the lists, which
 * are closed when the next full sync begins.
 */
#include "platform/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/content.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/physics_internal.h"
#include "platform/wheels.h"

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
// Bullet's constructor takes the rotation first and the origin second, the reverse of this
// signature.
btTransform toBt(Vec3 p, Quat q) {
    return btTransform(toBt(q), toBt(p));
}

// Without a parent the local values are the world values, so they are returned as stored. That
// matters because the sync code compares poses exactly to find out whether something moved.
Pose worldPose(const Entity& e) {
    const Transform& t = e.transform();
    if (!e.parent()) return {t.localPosition(), t.localRotation()};
    return {t.position(), t.rotation()};
}

// Linear probing over slots that hold a list index plus one, with 0 for an empty slot. The search
// ends at the first empty slot, which exists because insert() keeps the table at most half full.
// The pointer goes into the list, so the next insert() or eraseAt() can invalidate it.
PairState* PairTable::find(uint64_t key) {
    // The slot array does not exist before the first insert, so there would be nothing to probe.
    if (list_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
        uint32_t s = slots_[i];
        if (s == 0) return nullptr;
        if (list_[s - 1].key == key) return &list_[s - 1];
    }
}

// The key must be in the table: finding it is the one way out of this loop.
size_t PairTable::slotOf(uint64_t key) const {
    for (size_t i = home(key);; i = (i + 1) & mask_)
        if (slots_[i] != 0 && list_[slots_[i] - 1].key == key) return i;
}

// Places every list entry afresh. The capacity must be a power of two, since the mask replaces a
// modulo; starting at 64 and doubling keeps it so.
void PairTable::rebuild(size_t capacity) {
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (size_t n = 0; n < list_.size(); ++n) {
        size_t i = home(list_[n].key);
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = static_cast<uint32_t>(n + 1);
    }
}

// The key must not be in the table yet, because duplicates are not looked for here;
// collectContacts() calls find() first.
void PairTable::insert(PairState s) {
    list_.push_back(std::move(s));
    // Grows beyond half full: 64 slots take 32 pairs, and the 33rd gives 66 > 64 and doubles the
    // table to 128. The new entry is already in the list, so the rebuild places it too and nothing
    // is left to do.
    if (slots_.empty() || list_.size() * 2 > slots_.size()) {
        rebuild(std::max<size_t>(64, slots_.size() * 2));
        return;
    }
    size_t i = home(list_.back().key);
    while (slots_[i] != 0)
        i = (i + 1) & mask_;
    slots_[i] = static_cast<uint32_t>(list_.size());
}

// Frees the slot, then fills the gap in the list with its last entry. The list order therefore
// changes, and a caller walking it must look at the same index again.
void PairTable::eraseAt(size_t index) {
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    size_t hole = slotOf(list_[index].key);
    for (size_t j = (hole + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
        size_t h = home(list_[slots_[j] - 1].key);
        // An entry may stay if its home lies after the hole and not after its own slot, counted
        // round the end of the table. With the hole at 5 and the entry at 7, home 6 stays and home
        // 4 moves into the hole. With the hole at 62 and the entry at 1, home 63 stays and home 60
        // moves.
        bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = 0;
    size_t last = list_.size() - 1;
    // The last entry is about to change its index, so its slot is pointed at the new one.
    if (index != last) {
        slots_[slotOf(list_[last].key)] = static_cast<uint32_t>(index + 1);
        list_[index] = std::move(list_[last]);
    }
    list_.pop_back();
}

Vec3 shapeCenterWorld(const Collider& c) {
    return shapePoseWorld(c).position;
}

namespace {
// Recurses up to the body first and applies the local transforms on the way back down, so on
// return the pose is that of e in the body's frame and s the scale gathered so far. The scale
// starts with the body's own, because Bullet's body frame carries none: under a body scaled by 2,
// a child at local x = 1 sits at x = 2.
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
    // The centre is given in the collider's own space, so it takes the full scale and rotation
    // gathered on the way down.
    pose.position = pose.position + pose.rotation * scale(s, c.center);
    return pose;
}

// Where the collider's shape stands in the world, centre offset included. A root entity is worked
// out from its local values directly, as in worldPose().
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
// A new pair counts as touching from this separation down; once touching it
// stays so while Bullet keeps any contact point (about 2 cm of hysteresis).
constexpr float kTouchSlop = 0.005f;
// The least half extent or radius a shape is built with, so that a collider flattened to zero
// still has some thickness.
constexpr float kMinExtent = 1e-3f;

// The same key for both orders of a pair: ids 7 and 3 give 3 in the high half and 7 in the low
// half either way. Sorting by key therefore orders events by the lower id, then by the higher.
uint64_t pairKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

// Relies on each object's user pointer being an ObjectInfo, as makeStandalone() and buildBody()
// set it; no other type may be stored there.
const ObjectInfo* infoOf(const btCollisionObject* o) {
    return o ? static_cast<const ObjectInfo*>(o->getUserPointer()) : nullptr;
}

// What the contact scan and the query filters read, kept on Bullet's own object
// and broadphase proxy (both hot at that moment) rather than behind the user
// pointer: the user index holds the collider id when the object has a single
// collider, the second index the flags; the proxy's filter group holds the
// query layers. Pairs are filtered by LayerFilter, so the proxy fields are free.
constexpr int kTriggerFlag = 1;
// Bit 0 is the trigger flag and the kind starts at bit 1. collectContacts() unpacks the kind with
// the mask 6, so the two places must change together.
int flagsOf(const ObjectInfo& i) {
    return (i.trigger ? kTriggerFlag : 0) | (static_cast<int>(i.kind) << 1);
}
// An id of 0 says that the object has no single collider and the contact's child index has to
// decide.
void tag(btCollisionObject& o, const ObjectInfo& i, uint32_t singleId) {
    o.setUserIndex(static_cast<int>(singleId));
    o.setUserIndex2(flagsOf(i));
    // An object outside the world has no proxy yet; addObject() hands the same two values to
    // Bullet when it adds it.
    if (btBroadphaseProxy* p = o.getBroadphaseHandle()) {
        p->m_collisionFilterGroup = static_cast<int>(i.queryLayers);
        p->m_collisionFilterMask = flagsOf(i);
    }
}

// Which pairs the broadphase lets through: the layer matrix, never two static
// objects, never two parts of one body, and solid pairs only with a dynamic body.
struct LayerFilter : btOverlapFilterCallback {
    explicit LayerFilter(const PhysicsImpl& p) : physics(p) {}
    // Asked when bounds begin to overlap, and the answer stays with the pair. Whatever changes a
    // layer, a kind or the matrix must therefore call refilter(), or old pairs keep the old
    // answer.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ObjectInfo* a = infoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const ObjectInfo* b = infoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        if (a->kind == ObjectKind::Static && b->kind == ObjectKind::Static) return false;
        // Triggers riding on a body carry the same body pointer, so a body does not set off its
        // own triggers.
        if (a->body && a->body == b->body) return false;
        // Pairs with a trigger skip this rule, so a kinematic body can still enter a static
        // trigger.
        if (!a->trigger && !b->trigger && a->kind != ObjectKind::Dynamic && b->kind != ObjectKind::Dynamic)
            return false;
        // One row is enough because both setters write the matrix symmetrically. The mask keeps
        // the index inside the 32 rows whatever layer number an entity holds.
        return (physics.matrix[a->layer & 31] & layerBit(b->layer & 31)) != 0;
    }
    const PhysicsImpl& physics;
};

// Serves as the weight of a part in the body's centre of mass. The floor of 1e-9 keeps the sum
// above zero, so a body made of flattened parts still gets a centre.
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

// Bakes the scale into the dimensions, since Bullet's objects are placed by rotation and position
// alone. A mirrored scale counts by its absolute value.
std::unique_ptr<btCollisionShape> makeShape(const ShapeSpec& s, Vec3 scale) {
    Vec3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    switch (s.kind) {
        case ShapeSpec::Kind::Box: {
            btVector3 half(std::max(kMinExtent, std::fabs(s.size.x) * a.x * 0.5f),
                           std::max(kMinExtent, std::fabs(s.size.y) * a.y * 0.5f),
                           std::max(kMinExtent, std::fabs(s.size.z) * a.z * 0.5f));
            // For half extents of 1, 1 and 0.05 the margin comes to 0.01 instead of 0.04.
            auto box = std::make_unique<btBoxShape>(half);
            // Bullet keeps the outer size; a margin larger than a thin box would turn it inside out.
            box->setMargin(std::min(btScalar(0.04), half.minAxis() * btScalar(0.2)));
            return box;
        }
        // A sphere stays round under an uneven scale and takes the largest axis: radius 0.5 scaled
        // by (1, 2, 1) becomes 1.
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
            // Our height includes both round caps, while Bullet wants the straight middle part:
            // height 2 with radius 0.5 leaves 1. A height below the diameter leaves 0, which is a
            // sphere.
            float mid = std::max(0.0f, std::fabs(s.height) * along - 2 * r);
            if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, mid);
            if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, mid);
            // Bullet's plain capsule stands along y.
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
// MeshData has to stay the first base: it is built before Bullet's part, whose constructor already
// reads the triangles, and destroyed after it.
struct OwnedMeshShape : MeshData, btBvhTriangleMeshShape {
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> t)
        : MeshData{std::move(t)}, btBvhTriangleMeshShape(triangles.get(), true) {}
};

// Builds a static triangle shape with the scale baked into the vertices. Returns null when no
// usable triangle is left, and the collider then goes without a collision object.
std::unique_ptr<btCollisionShape> makeMeshShape(const MeshCollider& m, Vec3 s) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    auto data = std::make_unique<btTriangleMesh>();
    // Indices after the last full triangle count as bad from the start: 7 indices are two
    // triangles and 1 left over.
    size_t bad = t.size() % 3;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        int idx[3] = {t[i], t[i + 1], t[i + 2]};
        bool ok = true;
        // All three indices are checked before any vertex is read, negative ones included.
        for (int k : idx)
            ok = ok && k >= 0 && static_cast<size_t>(k) < v.size();
        if (!ok) {
            ++bad;
            continue;
        }
        btVector3 a = toBt(scale(s, v[idx[0]])), b = toBt(scale(s, v[idx[1]])), c = toBt(scale(s, v[idx[2]]));
        // The cross product is twice the triangle's area, so this drops areas below 5e-7. Such
        // slivers are left out without being counted as bad.
        if ((b - a).cross(c - a).length2() < 1e-12f) continue;  // a sliver has no face to meet
        data->addTriangle(a, b, c);
    }
    if (bad)
        logError("the mesh collider on \"", m.entity().path(), "\" has ", bad,
                 " triangle(s) whose vertex indices are out of range or incomplete; they are left out");
    if (data->getNumTriangles() == 0) return nullptr;
    return std::make_unique<OwnedMeshShape>(std::move(data));
}

// A standard exception from one component is logged here, so the components after it are still
// told.
template <class F>
void safeCall(const char* what, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        logError(what, " failed: ", e.what());
    }
}

// Tells the components on a collider's object and, for a child collider, those
// on its body's object. Removal waits for the end of the frame, so walking the
// lists by index is safe while a call adds components or switches them off.
template <class F>
void tell(Collider& side, const char* what, F&& fn) {
    auto each = [&](Entity& e) {
        // The list size is read again each round and the enabled state right before the call, so a
        // component switched off by an earlier one is passed over.
        for (size_t i = 0; i < e.components().size(); ++i)
            if (Component* comp = e.components()[i].get(); comp->activeAndEnabled())
                safeCall(what, [&] { fn(*comp); });
    };
    Entity& own = side.entity();
    each(own);
    // When the body sits on the collider's own object, the first pass has told it already.
    if (Body* b = side.body(); b && &b->entity() != &own) each(b->entity());
}
}  // namespace

// ---------------------------------------------------------------- the service

PhysicsImpl::PhysicsImpl(World& w) : world(w) {
    // Bullet's world keeps plain pointers to these four parts, so they are made before it and must
    // outlive it.
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                         config.get());
    dynamics->setGravity(toBt(gravity));
    // Static objects are refreshed by hand when they move.
    dynamics->setForceUpdateAllAabbs(false);
    // The pair cache stores a plain pointer to the filter, and the filter refers to this object's
    // matrix rather than a copy, so later changes to the matrix count at once for new pairs.
    filter = std::make_unique<LayerFilter>(*this);
    dynamics->getPairCache()->setOverlapFilterCallback(filter.get());
    for (auto& row : matrix)
        row = kAllLayers;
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
    // The cores receive this pointer as their mark of being registered, so it must be set before
    // the first component is added.
    impl_->owner = this;
    auto file = world.contentDir() / "physics" / "layers.json";
    // The file is optional; without it every layer collides with every other.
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

// Bodies opt out of Bullet's world gravity, so the value reaches them through applyBodySettings(),
// which compares it with the one last applied at the next sync.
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
    // No change means no refilter, which would drop every pair the broadphase has found.
    if (layersCollide(a, b) == collide) return;
    // Edited as a copy, because setMatrix() needs the old matrix to tell whether anything changed.
    LayerMask next[kLayerCount];
    std::copy(std::begin(impl_->matrix), std::end(impl_->matrix), next);
    if (collide) {
        // Both rows are written, since LayerFilter reads the row of just one side.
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

// The file lists exceptions to a matrix in which everything collides, and replaces the current
// matrix instead of adding to it. {"ignore": [[3, 8]]} clears bit 8 in row 3 and bit 3 in row 8.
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
            // Set before the checks, so an error names the entry at fault, such as ignore[2].
            c.field = cat("ignore[", i, "]");
            const Json& p = value[i];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer())
                c.fail("expected a pair of layers [a, b], got " + p.dump());
            int a = p[0].get<int>(), b = p[1].get<int>();
            if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
                c.fail("a layer is 0 to 31, got " + p.dump());
            next[a] &= ~layerBit(b);
            next[b] &= ~layerBit(a);
        }
    }
    // Applied once the whole file has been read, so an error halfway leaves the old matrix as it
    // was.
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

// From here on step() returns at once, and events still waiting are dropped rather than told to
// components that are going away.
void Physics::onShutdown() {
    impl_->shuttingDown = true;
    impl_->events.clear();
}

// The order matters: transforms go in before the simulation and come out after it, contacts are
// read from the finished step, and callbacks run last, when they can change the scene without
// disturbing a pass in progress.
void Physics::step(float seconds) {
    PhysicsImpl& p = *impl_;
    if (p.shuttingDown || seconds <= 0) return;
    p.stepDt = seconds;
    p.syncAll(seconds);
    // With 0 substeps Bullet takes the given time as one step instead of filling its own
    // accumulator, so each call is exactly one simulation step.
    p.dynamics->stepSimulation(seconds, 0, seconds);
    // Counted before collectContacts(), which uses the number to mark the pairs seen in this step.
    ++p.steps;
    p.readBack();
    p.sweepContinuous();
    p.collectContacts();
    for (ParticleEmitter* e : p.emitters)
        if (e) e->simulate(*this, seconds);
    p.deliver();
}

// ----------------------------------------------------------- registration

ColliderCore::ColliderCore(Collider& c) : self(c) {}
ColliderCore::~ColliderCore() = default;
BodyCore::BodyCore(Body& b) : self(b) {}
BodyCore::~BodyCore() = default;

// Meshes have no owner, even below a body, and so stay static. The answer comes from the cached
// spec, so buildColliderShape() must have run first.
Body* PhysicsImpl::findOwner(const Collider& c) const {
    if (c.core().spec.kind == ShapeSpec::Kind::Mesh) return nullptr;
    return findBody(c.entity());
}

// The nearest registered body, starting at the entity itself. A body that is not registered is
// passed over and the search goes on upwards, which is how colliders find their next owner when a
// body is removed.
Body* PhysicsImpl::findBody(const Entity& from) const {
    for (const Entity* e = &from; e; e = e->parent())
        for (auto& comp : e->components())
            if (auto* b = dynamic_cast<Body*>(comp.get()); b && b->core().physics) return b;
    return nullptr;
}

void PhysicsImpl::addCollider(Collider& c) {
    ColliderCore& cc = c.core();
    cc.physics = owner;
    // Colliders and bodies draw their ids from one counter. The contact scan reads 0 as no
    // collider.
    cc.id = nextId++;
    cc.slot = colliders.size();
    colliders.push_back(&c);
    // Must come before findOwner(), which reads the spec this fills in.
    buildColliderShape(c);
    if (cc.spec.kind == ShapeSpec::Kind::Mesh && findBody(c.entity()))
        logWarning("the mesh collider on \"", c.entity().path(),
                   "\" sits under a body; meshes stay static, give the body boxes, spheres or capsules");
    attach(c, shuttingDown ? nullptr : findOwner(c));
    // Lets syncFresh() pick up values set after registration without a full pass.
    freshColliders.emplace_back(&c);
}

void PhysicsImpl::removeCollider(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.physics) return;
    // Done while the shape is still alive: the collision object or the body's compound points at
    // it until detach() returns.
    detach(c);
    // The slot is nulled rather than erased, so the other colliders' slot numbers and any loop by
    // index stay valid until compact().
    if (cc.slot < colliders.size() && colliders[cc.slot] == &c) colliders[cc.slot] = nullptr;
    collidersGap = true;
    cc.physics = nullptr;
    cc.shape.reset();
}

// Also stores the spec, scale and centre the shape was made from; syncCollider() compares against
// them to notice a change.
void PhysicsImpl::buildColliderShape(Collider& c) {
    ColliderCore& cc = c.core();
    cc.spec = c.shape();
    cc.scale = worldScale(c.entity());
    cc.center = c.center;
    cc.shape = cc.spec.mesh ? makeMeshShape(*cc.spec.mesh, cc.scale) : makeShape(cc.spec, cc.scale);
}

void PhysicsImpl::attach(Collider& c, Body* body) {
    ColliderCore& cc = c.core();
    cc.owner = body;
    cc.trigger = c.trigger;
    cc.layer = c.entity().layer();
    // Remembers every entity from here up to the root, so syncCollider() can spot a new parent at
    // any level.
    cc.chain.clear();
    for (const Entity* e = &c.entity(); e; e = e->parent())
        cc.chain.push_back(e);
    // A solid collider becomes a part, and its index in the list is also its child index in the
    // body's compound. The rebuild is put off by markDirty(), so adding ten colliders costs one
    // rebuild.
    if (body && !c.trigger) {
        BodyCore& bc = body->core();
        cc.part = static_cast<int>(bc.parts.size());
        bc.parts.push_back(&c);
        syncPartIds(bc);
        markDirty(*body);
        return;
    }
    // A trigger on a body is listed there but keeps an object of its own, because it must report
    // contacts without adding to the body's solid shape.
    if (body) body->core().triggers.push_back(&c);
    makeStandalone(c);
}

void PhysicsImpl::detach(Collider& c) {
    ColliderCore& cc = c.core();
    // Does nothing for a part, which has no object of its own.
    dropStandalone(c);
    if (Body* body = cc.owner) {
        BodyCore& bc = body->core();
        if (cc.part >= 0) {
            std::erase(bc.parts, &c);
            // Erasing moves the later parts down, and their numbers must match the child order of
            // the rebuilt compound.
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

// Keeps the ids in the order of the parts, so a contact's child index yields an id without reading
// the collider.
void PhysicsImpl::syncPartIds(BodyCore& b) {
    b.partIds.clear();
    for (Collider* c : b.parts)
        b.partIds.push_back(c->core().id);
}

void PhysicsImpl::makeStandalone(Collider& c) {
    ColliderCore& cc = c.core();
    // An empty mesh has no shape and takes no part in the simulation; syncCollider() comes back
    // here once it gets one.
    if (!cc.shape) return;
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(cc.shape.get());
    Pose pose = shapePoseWorld(c);
    o->setWorldTransform(toBt(pose.position, pose.rotation));
    o->setInterpolationWorldTransform(o->getWorldTransform());
    cc.pose = pose;
    cc.info = {};
    cc.info.collider = &c;
    cc.info.id = cc.id;
    cc.info.trigger = c.trigger;
    cc.info.layer = cc.layer;
    cc.info.queryLayers = layerBit(cc.layer);
    // A trigger finds contacts like any other object, but the solver does not push anything apart
    // for it.
    int flags = c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (Body* body = cc.owner) {
        // A trigger that rides on a body: placed by hand before every step.
        cc.info.body = &body->core();
        cc.info.kind = body->core().kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
        o->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet skips pairs in which both sides are asleep, so a riding trigger stays awake to
        // notice what enters it.
        o->setActivationState(DISABLE_DEACTIVATION);
    } else {
        cc.info.kind = ObjectKind::Static;
        o->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        // A static object counts as asleep, so it costs nothing next to sleeping bodies; an awake
        // body is enough to have the pair tested.
        o->setActivationState(ISLAND_SLEEPING);
    }
    o->setFriction(c.friction);
    o->setRestitution(c.bounciness);
    cc.friction = c.friction;
    cc.bounciness = c.bounciness;
    // Must be set before addObject(), which reads the info, as does the layer filter that runs
    // while the object is added.
    o->setUserPointer(&cc.info);
    cc.object = std::move(o);
    addObject(*cc.object);
}

void PhysicsImpl::wakeAround(const btCollisionObject& o) {
    // Bullet leaves a body asleep when what it rests on goes away or moves; wake
    // every body whose bounds meet this object's.
    const btBroadphaseProxy* p = o.getBroadphaseHandle();
    // The bounds come from the proxy, so this must be called while the object is still in the
    // world.
    if (!p || shuttingDown) return;
    struct Wake : btBroadphaseAabbCallback {
        const btCollisionObject* self;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (other != self && other->getActivationState() == ISLAND_SLEEPING)
                if (auto* rb = btRigidBody::upcast(other); rb && !rb->isStaticOrKinematicObject())
                    rb->activate(true);
            // True keeps the search going over the remaining objects.
            return true;
        }
    } wake;
    wake.self = &o;
    broadphase->aabbTest(p->m_aabbMin, p->m_aabbMax, wake);
}

void PhysicsImpl::dropStandalone(Collider& c) {
    ColliderCore& cc = c.core();
    if (!cc.object) return;
    // Before the removal, since the bounds are gone afterwards.
    wakeAround(*cc.object);
    dynamics->removeCollisionObject(cc.object.get());
    cc.object.reset();
}

// The object's info must be filled in and its user pointer set before it comes here.
void PhysicsImpl::addObject(btCollisionObject& o) {
    const ObjectInfo& i = *infoOf(&o);
    // The id is known up front when the object stands for one collider: a standalone one, or the
    // sole part of a body without a compound. A compound or a body without parts gets 0.
    uint32_t single =
        i.collider ? i.id : (!i.body->compound && !i.body->partIds.empty() ? i.body->partIds[0] : 0);
    tag(o, i, single);
    if (auto* rb = btRigidBody::upcast(&o))
        dynamics->addRigidBody(rb, static_cast<int>(i.queryLayers), flagsOf(i));
    else
        dynamics->addCollisionObject(&o, static_cast<int>(i.queryLayers), flagsOf(i));
}

// The object must be in the world already; callers test inWorld or the collider's object first.
void PhysicsImpl::refilter(btCollisionObject* o) {
    // Removing and adding again drops the pairs found and lets the broadphase look afresh.
    if (auto* rb = btRigidBody::upcast(o))
        dynamics->removeRigidBody(rb);
    else
        dynamics->removeCollisionObject(o);
    addObject(*o);
}

void PhysicsImpl::addBody(Body& b) {
    BodyCore& bc = b.core();
    bc.physics = owner;
    bc.id = nextId++;
    bc.slot = bodies.size();
    bodies.push_back(&b);
    // The rigid body has to exist before colliders are moved over, as attaching them marks it for
    // a rebuild.
    buildBody(b);
    if (shuttingDown) return;
    // Colliders and wheels below now belong to this body, up to a nested body.
    for (Collider* c : b.entity().getAllInChildren<Collider>()) {
        if (!c->core().physics || c->core().owner == &b) continue;
        // Colliders under a nested body have a nearer owner and stay with it.
        if (findOwner(*c) != &b) continue;
        // What was a static object, or part of a body further up, is taken out there before it
        // joins this one.
        detach(*c);
        attach(*c, &b);
    }
    for (WheelCollider* w : b.entity().getAllInChildren<WheelCollider>()) {
        if (!w->state().physics || w->state().owner == &b) continue;
        if (findBody(w->entity()) == &b) setWheelOwner(*w, &b);
    }
    freshBodies.emplace_back(&b);
}

void PhysicsImpl::removeBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.physics) return;
    // Cleared first, so that findBody() passes over this body when the colliders below look for a
    // new owner.
    bc.physics = nullptr;
    removeBodyFromWorld(b);
    // The lists are moved out because attach() fills the lists of other bodies while these are
    // walked.
    std::vector<Collider*> parts = std::move(bc.parts);
    std::vector<Collider*> triggers = std::move(bc.triggers);
    std::vector<WheelCollider*> wheels = std::move(bc.wheels);
    bc.parts.clear();
    bc.partIds.clear();
    bc.triggers.clear();
    bc.wheels.clear();
    // Done by hand instead of through detach(), which would rebuild this body's shape once for
    // each part.
    for (Collider* c : parts) {
        c->core().owner = nullptr;
        c->core().part = -1;
    }
    for (Collider* c : triggers) {
        dropStandalone(*c);
        c->core().owner = nullptr;
    }
    // Users go before what they point at: the vehicle refers to the raycaster and the rigid body,
    // the rigid body to its shape.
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

void PhysicsImpl::buildBody(Body& b) {
    BodyCore& bc = b.core();
    // Stands in as the shape until a part arrives, because a rigid body needs one to be added to
    // the world.
    bc.empty = std::make_unique<btEmptyShape>();
    Pose pose = worldPose(b.entity());
    bc.com = {};
    // No motion state is passed: readBack() takes the transform from the rigid body itself.
    btRigidBody::btRigidBodyConstructionInfo ci(std::max(b.mass, 1e-4f), nullptr, bc.empty.get(),
                                                btVector3(0.1f, 0.1f, 0.1f));
    ci.m_startWorldTransform = toBt(pose.position, pose.rotation);
    bc.rb = std::make_unique<btRigidBody>(ci);
    // Gravity is set for each body in applyBodySettings(), which is what makes useGravity work.
    bc.rb->setFlags(bc.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Bullet's own damping stays off: drag is applied by the rule in step().
    bc.rb->setDamping(0, 0);
    // Lower than Bullet's defaults of 0.8 and 1, so slowly moving bodies are simulated longer
    // before they may sleep.
    bc.rb->setSleepingThresholds(0.2f, 0.2f);
    bc.info = {};
    bc.info.body = &bc;
    bc.rb->setUserPointer(&bc.info);
    bc.synced = pose;
    bc.shapeDirty = true;
    bc.mass = -1;  // every setting is applied afresh
    bc.layer = -1;
    // Forced, so that settings equal to the cached defaults are applied as well.
    applyBodySettings(b, true);
    addBodyToWorld(b);
}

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
    // Whatever rested on this body has to fall, and its bounds can be read only until the removal.
    wakeAround(*bc.rb);
    if (bc.vehicleAction) dynamics->removeAction(bc.vehicleAction.get());
    dynamics->removeRigidBody(bc.rb.get());
    bc.inWorld = false;
}

// Bullet puts the centre of mass at the object's origin, so parts are shifted by -com and the
// rigid body is placed at the entity's position plus com; readBack() undoes this. Two equal boxes
// at x = 0 and x = 2 give com = 1, children at -1 and 1, and a rigid body 1 further along x than
// the entity.
void PhysicsImpl::rebuildBodyShape(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    bool wasIn = bc.inWorld;
    // The shape is changed outside the world, so that no pair or contact goes on using the old
    // one.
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
        float v = volumeOf(cc.spec, cc.scale);
        weighted += cc.pose.position * v;
        volume += v;
        // The body answers queries on the layers of all its parts, while its contacts go by the
        // layer of its own entity.
        layers |= layerBit(c->entity().layer());
    }
    Vec3 com = volume > 0 ? weighted / volume : Vec3{};
    com += b.centerOfMassOffset;
    // Kept until the function ends, because the rigid body points at it until the new shape is
    // set.
    std::unique_ptr<btCompoundShape> old = std::move(bc.compound);
    btCollisionShape* shape = bc.empty.get();
    // A single unrotated part without an extra offset can be used directly: its centre becomes the
    // centre of mass and no compound is needed.
    bool direct = bc.parts.size() == 1 && b.centerOfMassOffset == Vec3{} &&
                  angleBetween(bc.parts[0]->core().pose.rotation, Quat{}) < 1e-4f;
    if (direct) {
        shape = bc.parts[0]->core().shape.get();
        com = bc.parts[0]->core().pose.position;
    } else if (!bc.parts.empty()) {
        // Children are added in the order of the parts. Contact lookup and updateChildTransform()
        // rely on that order.
        bc.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(bc.parts.size()));
        for (Collider* c : bc.parts) {
            ColliderCore& cc = c->core();
            bc.compound->addChildShape(toBt(cc.pose.position - com, cc.pose.rotation), cc.shape.get());
        }
        shape = bc.compound.get();
    }
    bc.com = com;
    bc.rb->setCollisionShape(shape);
    bc.info.queryLayers = layers;
    // A rigid body has one friction and one bounciness, so the first part speaks for all.
    if (!bc.parts.empty()) {
        bc.rb->setFriction(bc.parts[0]->friction);
        bc.rb->setRestitution(bc.parts[0]->bounciness);
    }
    btTransform t = toBt(bodyPose.position + bodyPose.rotation * com, bodyPose.rotation);
    bc.rb->setWorldTransform(t);
    // Set as well, so that the shift of the centre of mass is not taken for a movement.
    bc.rb->setInterpolationWorldTransform(t);
    bc.synced = bodyPose;
    bc.shapeDirty = false;
    bc.mass = -1;  // the inertia follows the new shape
    applyBodySettings(b, true);
    if (!bc.wheels.empty()) bc.vehicleDirty = true;
    if (wasIn || bc.physics) addBodyToWorld(b);
    if (!bc.kinematic) bc.rb->activate(true);
}

// Compares each setting with the one last applied and touches Bullet where they differ. With force
// the groups that test it are applied regardless, and the caller adds the body to the world
// afterwards.
void PhysicsImpl::applyBodySettings(Body& b, bool force) {
    BodyCore& bc = b.core();
    btRigidBody& rb = *bc.rb;
    bool kinematicChanged = bc.kinematic != b.kinematic;
    if (kinematicChanged || force) {
        bc.kinematic = b.kinematic;
        int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setCollisionFlags(flags);
        // The plain setter refuses to leave DISABLE_DEACTIVATION, so a body turning dynamic again
        // could not sleep without the forced one.
        rb.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        bc.info.kind = b.kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
        // Riding triggers share the body's kind, which the layer filter reads.
        for (Collider* t : bc.triggers)
            t->core().info.kind = bc.info.kind;
        // Makes the mass block below run: a kinematic body needs mass 0, a dynamic one its real
        // mass.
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
            // Mass 0 means an infinite mass to Bullet, so nothing can push the body.
            rb.setMassProps(0, btVector3(0, 0, 0));
        } else {
            float m = b.mass;
            // Written this way round so that a mass that is not a number is caught too.
            if (!(m > 0)) {
                logWarning("the body on \"", b.entity().path(), "\" has mass ", b.mass,
                           "; a dynamic body needs a mass above 0 (using 0.0001)");
                m = 1e-4f;
            }
            btVector3 inertia(0, 0, 0);
            const btCollisionShape* s = rb.getCollisionShape();
            // Bullet's empty shape cannot work out an inertia, so a body without parts gets a
            // simple one in proportion to its mass.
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
        // A factor of 0 cancels any turning about that world axis, 1 leaves it alone.
        rb.setAngularFactor(btVector3(f.x ? 0 : 1, f.y ? 0 : 1, f.z ? 0 : 1));
    }
    if (force || bc.freezePosition != b.freezePosition) {
        bc.freezePosition = b.freezePosition;
        const AxisLock& f = b.freezePosition;
        rb.setLinearFactor(btVector3(f.x ? 0 : 1, f.y ? 0 : 1, f.z ? 0 : 1));
    }
    // Continuous collision sweeps a sphere once the body moves further than the threshold in one
    // step. For a body 0.2 thick, half is 0.1, so it starts at 0.05 with a sphere of 0.08. A
    // threshold of 0 switches it off. The values follow the shape, which is why a rebuild forces
    // this block.
    if (force || bc.continuous != b.continuous) {
        bc.continuous = b.continuous;
        btVector3 mn, mx;
        rb.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
        float extent = std::max(0.01f, (mx - mn).minAxis() * 0.5f);
        rb.setCcdMotionThreshold(b.continuous ? extent * 0.5f : 0);
        rb.setCcdSweptSphereRadius(b.continuous ? extent * 0.8f : 0);
    }
    int layer = b.entity().layer();
    if (bc.layer != layer) {
        bc.layer = layer;
        bc.info.layer = layer;
        // Existing pairs were judged by the old layer. With force the caller adds the body itself,
        // so it is not done twice.
        if (bc.inWorld && !force) refilter(&rb);
    }
    if (kinematicChanged && !force && bc.inWorld) {
        // Bullet keeps separate lists for static, kinematic and dynamic bodies.
        refilter(&rb);
        // Their flags hold the kind as well and are written again when they are added.
        for (Collider* t : bc.triggers)
            if (t->core().object) refilter(t->core().object.get());
    }
}

void PhysicsImpl::prepareBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    applyBodySettings(b);
    if (bc.shapeDirty) rebuildBodyShape(b);
}

// ---------------------------------------------------------------- syncing

void PhysicsImpl::compact() {
    // Closes the gaps left by removals and numbers the slots anew, because a removal finds its
    // entry by slot.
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
        // Compares the path to the root with the one stored by attach(). The final count catches a
        // path that became shorter: a collider three levels deep moved to the top matches on its
        // first entity but ends at 1 instead of 3.
        size_t i = 0;
        for (const Entity* p = &e; p; p = p->parent(), ++i)
            if (i >= cc.chain.size() || cc.chain[i] != p) {
                rehome = true;
                break;
            }
        rehome = rehome || cc.chain.size() != i;
    }
    if (rehome) {
        detach(c);
        attach(c, findOwner(c));
    }
    if (c.shape() != cc.spec || worldScale(e) != cc.scale) {
        // The old shape stays alive until nothing in the simulation points at it.
        std::unique_ptr<btCollisionShape> old = std::move(cc.shape);
        buildColliderShape(c);
        if (cc.part >= 0 && cc.owner) {
            rebuildBodyShape(*cc.owner);
        } else if (cc.object) {
            // Taken out before the shape is swapped and added again after, so that bounds and
            // pairs are found for the new shape.
            dynamics->removeCollisionObject(cc.object.get());
            if (cc.shape) {
                cc.object->setCollisionShape(cc.shape.get());
                addObject(*cc.object);
            } else {
                cc.object.reset();  // nothing left to collide with (an empty mesh)
            }
        } else if (cc.part < 0) {
            // A mesh that had no triangles until now gets its object here.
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
        Pose rel = poseInBody(c, cc.owner->entity());
        if (!finite(rel)) return;  // the body's own check tells about it
        if (rel != cc.pose || c.center != cc.center) {
            cc.center = c.center;
            // With a compound the child can be moved alone. A body using its part's shape directly
            // has the part's position as its centre of mass, so it needs the rebuild in the other
            // branch.
            if (bc.compound && !bc.shapeDirty) {
                // A door swinging on its car: move the child, keep the centre of mass.
                cc.pose = rel;
                bc.compound->updateChildTransform(cc.part, toBt(rel.position - bc.com, rel.rotation), true);
                // Bullet refreshes the bounds of active bodies by itself; a sleeping one would
                // keep its old bounds without this.
                if (bc.inWorld) dynamics->updateSingleAabb(bc.rb.get());
            } else {
                markDirty(*cc.owner);
            }
        }
        if (c.friction != cc.friction || c.bounciness != cc.bounciness) {
            cc.friction = c.friction;
            cc.bounciness = c.bounciness;
            // Matches rebuildBodyShape(), where the first part sets the surface of the whole body.
            if (cc.part == 0 && bc.rb) {
                bc.rb->setFriction(c.friction);
                bc.rb->setRestitution(c.bounciness);
            }
        }
        return;
    }
    if (!cc.object) return;
    Pose pose = shapePoseWorld(c);
    if (!finite(pose)) {
        // Told once, until the pose is a number again, instead of at every step.
        if (!cc.badPoseTold)
            logError("the collider on \"", e.path(),
                     "\" was moved to a position or rotation that is not a number; it keeps its last place");
        cc.badPoseTold = true;
        return;
    }
    cc.badPoseTold = false;
    if (pose != cc.pose) {
        cc.pose = pose;
        cc.center = c.center;
        // Called on both sides of the move: first for bodies resting on the old place, then for
        // those at the new one.
        if (cc.info.kind == ObjectKind::Static) wakeAround(*cc.object);
        cc.object->setWorldTransform(toBt(pose.position, pose.rotation));
        dynamics->updateSingleAabb(cc.object.get());
        if (cc.info.kind == ObjectKind::Static) wakeAround(*cc.object);
    }
    if (c.friction != cc.friction || c.bounciness != cc.bounciness) {
        cc.friction = c.friction;
        cc.bounciness = c.bounciness;
        cc.object->setFriction(c.friction);
        cc.object->setRestitution(c.bounciness);
    }
}

void PhysicsImpl::syncBody(Body& b) {
    BodyCore& bc = b.core();
    if (!bc.rb) return;
    // Comes first, because the placement below uses the centre of mass the rebuild works out.
    if (bc.shapeDirty) rebuildBodyShape(b);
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
    // synced holds the pose last exchanged with Bullet, so a difference means that something other
    // than the simulation moved the entity.
    if (now != bc.synced) {
        // Moved by code (or by its kinematic animation): the simulation follows.
        btTransform t = toBt(now.position + now.rotation * bc.com, now.rotation);
        bc.rb->setWorldTransform(t);
        // A kinematic body keeps its old interpolation transform: Bullet takes its velocity from
        // the distance between the two, so it pushes others at the speed it moves. A dynamic body
        // is set down at the new place without gaining speed from the jump.
        if (!bc.kinematic) {
            bc.rb->setInterpolationWorldTransform(t);
            bc.rb->activate(true);
        }
        if (bc.inWorld) dynamics->updateSingleAabb(bc.rb.get());
        bc.synced = now;
    }
    if (bc.vehicleDirty) rebuildVehicle(b);
    syncWheels(b);
}

// Puts the rebuild off to the next sync. Being on the fresh list also brings the body into the
// last pass of syncAll() when a collider marks it during that same sync.
void PhysicsImpl::markDirty(Body& b) {
    b.core().shapeDirty = true;
    freshBodies.emplace_back(&b);
}

void PhysicsImpl::beforeStep(Body& b, float dt) {
    BodyCore& bc = b.core();
    btRigidBody& rb = *bc.rb;
    // A drag of 0.5 with a step of 0.02 multiplies the velocity by 1 / 1.01, about 0.99. Sleeping
    // bodies are left alone.
    if (!bc.kinematic && rb.isActive()) {
        // The drag rule, exactly: v := v / (1 + drag × step), before the step's forces.
        if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + b.drag * dt)));
        if (b.angularDrag > 0)
            rb.setAngularVelocity(rb.getAngularVelocity() * (1.0f / (1.0f + b.angularDrag * dt)));
    }
    // Kept for collision events, since after the step the solver has already changed the speed of
    // the impact.
    bc.velocityBefore = toVec(rb.getLinearVelocity());
    if (bc.continuous) {
        for (Collider* c : bc.parts)
            c->core().sweptFrom = shapePoseWorld(*c);
        for (Collider* c : bc.triggers)
            c->core().sweptFrom = shapePoseWorld(*c);
    }
}

// A value of 0 or less syncs without preparing a step, so no drag is applied.
void PhysicsImpl::syncAll(float stepping) {
    // The loop over the bodies reads each entry without a null test and relies on this.
    compact();
    // One pass over the bodies, then the colliders, then the bodies they changed.
    for (Body* b : bodies) {
        if (!b->core().rb) continue;
        applyBodySettings(*b);
        syncBody(*b);
        if (stepping > 0) beforeStep(*b, stepping);
    }
    for (size_t i = 0; i < colliders.size(); ++i)
        if (Collider* c = colliders[i]) syncCollider(*c);
    freshColliders.clear();
    // Moved out, so that a body marked while these are handled lands on a new list. The handles
    // give null for a body that is gone.
    auto changed = std::move(freshBodies);
    freshBodies.clear();
    for (auto& h : changed)
        if (Body* b = h.get(); b && b->core().physics) syncBody(*b);
}

// The cheap form of syncAll(): it handles what was added or marked dirty since the last sync and
// costs next to nothing when there is nothing new.
void PhysicsImpl::syncFresh() {
    if (freshColliders.empty() && freshBodies.empty()) return;
    auto cs = std::move(freshColliders);
    auto bs = std::move(freshBodies);
    freshColliders.clear();
    freshBodies.clear();
    for (auto& h : bs)
        if (Body* b = h.get(); b && b->core().rb) applyBodySettings(*b);
    for (auto& h : cs)
        if (Collider* c = h.get()) syncCollider(*c);
    for (auto& h : bs)
        if (Body* b = h.get()) syncBody(*b);
    // Syncing a collider above may have marked its owner, which need not be on the list taken at
    // the start.
    for (auto& h : cs)
        if (Collider* c = h.get(); c && c->core().owner) syncBody(*c->core().owner);
}

void PhysicsImpl::readBack() {
    for (Body* b : bodies) {
        BodyCore& bc = b->core();
        // The simulation does not move kinematic or sleeping bodies, so their transforms stay
        // untouched.
        if (!bc.rb || bc.kinematic || !bc.rb->isActive()) continue;
        const btTransform& t = bc.rb->getWorldTransform();
        Quat q = toQuat(t.getRotation()).normalized();
        // Goes back from the centre of mass to the entity's origin: with com (0, 0.5, 0), no
        // rotation and the rigid body at y = 2, the entity is at y = 1.5.
        Vec3 p = toVec(t.getOrigin()) - q * bc.com;
        Transform& tr = b->entity().transform();
        tr.setPosition(p);
        tr.setRotation(q);
        // What the transform holds after the write, so that only a real move counts as one.
        bc.synced = worldPose(b->entity());
        readWheels(*b);
    }
}

// -------------------------------------------------------------- contacts

Collider* PhysicsImpl::colliderOf(const btCollisionObject* o, int childIndex) const {
    const ObjectInfo* info = infoOf(o);
    if (!info) return nullptr;
    if (info->collider) return info->collider;
    if (!info->body) return nullptr;
    const auto& parts = info->body->parts;
    if (parts.empty()) return nullptr;
    // Without a compound the child index means nothing, and the one part is the answer.
    if (!info->body->compound) return parts[0];
    // An index outside the list, such as -1, gives null rather than a wrong collider.
    return childIndex >= 0 && static_cast<size_t>(childIndex) < parts.size() ? parts[childIndex] : nullptr;
}

// Makes the same choices as colliderOf() but reads ids alone, which spares the busy contact scan a
// visit to each collider. The two must stay in step.
uint32_t PhysicsImpl::colliderIdOf(const ObjectInfo& info, int childIndex) const {
    if (info.collider) return info.id;
    if (!info.body) return 0;
    const auto& ids = info.body->partIds;
    if (ids.empty()) return 0;
    if (!info.body->compound) return ids[0];
    return childIndex >= 0 && static_cast<size_t>(childIndex) < ids.size() ? ids[childIndex] : 0;
}

void PhysicsImpl::collectContacts() {
    const uint64_t now = steps;
    entered.clear();
    left.clear();
    size_t stillTouching = 0;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        // A manifold without points means that the bounds overlap while the shapes do not touch.
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btManifoldPoint& first = m->getContactPoint(0);
        uint32_t id0 = static_cast<uint32_t>(o0->getUserIndex());
        uint32_t id1 = static_cast<uint32_t>(o1->getUserIndex());
        // 0 means a compound or a body without parts; the child index of the first point then
        // stands for the whole manifold.
        if (id0 == 0) {
            const ObjectInfo* i0 = infoOf(o0);
            id0 = i0 ? colliderIdOf(*i0, first.m_index0) : 0;
        }
        if (id1 == 0) {
            const ObjectInfo* i1 = infoOf(o1);
            id1 = i1 ? colliderIdOf(*i1, first.m_index1) : 0;
        }
        if (!id0 || !id1 || id0 == id1) continue;
        int f0 = o0->getUserIndex2(), f1 = o1->getUserIndex2();
        bool trigger = ((f0 | f1) & kTriggerFlag) != 0;
        // Solid contacts are told only when a dynamic body takes part.
        constexpr int kDynamic = static_cast<int>(ObjectKind::Dynamic) << 1;
        // The mask 6 takes the kind out of the flags. For triggers this test is skipped.
        if (!trigger && (f0 & 6) != kDynamic && (f1 & 6) != kDynamic) continue;
        uint64_t key = pairKey(id0, id1);
        if (PairState* known = pairs.find(key)) {
            // One pair can have several manifolds, so it is counted at its first sighting in this
            // step and not again.
            if (known->seen != now) ++stillTouching;
            known->seen = now;
            continue;
        }
        // Bullet also keeps points that are slightly apart, so a new pair is judged by its closest
        // one: distances of 0.012 and 0.004 count as touching, 0.012 alone does not.
        float minSep = first.getDistance();
        for (int j = 1; j < np; ++j)
            minSep = std::min(minSep, m->getContactPoint(j).getDistance());
        if (minSep > kTouchSlop) continue;
        Collider* c0 = colliderOf(o0, first.m_index0);
        Collider* c1 = colliderOf(o1, first.m_index1);
        if (!c0 || !c1) continue;
        // Side a is the collider with the lower id, whichever body Bullet put first, so that the
        // event agrees with the key.
        bool swap = id1 < id0;
        Collider* a = swap ? c1 : c0;
        Collider* b = swap ? c0 : c1;
        PendingEvent ev{
            trigger ? PendingEvent::Kind::TriggerEnter : PendingEvent::Kind::Collision, a, b, {}, {}, {}};
        if (!trigger) {
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                // Bullet's normal points from body 1 towards body 0; told from b towards a.
                Vec3 normal = toVec(p.m_normalWorldOnB);
                if (swap) normal = -normal;
                ev.contacts.push_back({(toVec(p.m_positionWorldOnA) + toVec(p.m_positionWorldOnB)) * 0.5f,
                                       normal, p.getDistance()});
            }
            // The velocity of the owning body before the step; a collider without a body counts as
            // standing still.
            auto velocity = [](Collider* c) {
                return c->core().owner ? c->core().owner->core().velocityBefore : Vec3{};
            };
            ev.velocityA = velocity(a);
            ev.velocityB = velocity(b);
        }
        pairs.insert(PairState{key, now, a, b, trigger});
        ++stillTouching;
        entered.emplace_back(key, std::move(ev));
    }
    // Pairs not seen this step have parted; skipped when every one was seen.
    if (stillTouching != pairs.size()) {
        auto& list = pairs.list();
        for (size_t i = 0; i < list.size();) {
            if (list[i].seen == now) {
                ++i;
                continue;
            }
            // Solid pairs leave the table silently; an exit is told for triggers alone.
            if (list[i].trigger)
                left.emplace_back(
                    list[i].key,
                    PendingEvent{PendingEvent::Kind::TriggerExit, list[i].a, list[i].b, {}, {}, {}});
            // The index is not advanced, because the last entry has just moved into this place.
            pairs.eraseAt(i);
        }
    }
    // Manifold order is Bullet's; the order told is by collider ids, so runs repeat.
    auto byKey = [](auto& x, auto& y) { return x.first < y.first; };
    std::stable_sort(left.begin(), left.end(), byKey);
    std::stable_sort(entered.begin(), entered.end(), byKey);
    // Exits go before enters, so a component that counts what is inside it hears of the leaving
    // first.
    for (auto& [k, e] : left)
        events.push_back(std::move(e));
    for (auto& [k, e] : entered)
        events.push_back(std::move(e));
}

void PhysicsImpl::deliver() {
    // Taken out first, so that events queued by a callback do not disturb this loop.
    std::vector<PendingEvent> evs = std::move(events);
    events.clear();
    for (PendingEvent& e : evs) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        // A handle gives null when its collider is gone, and the event is then dropped for both
        // sides.
        if (!a || !b) continue;
        switch (e.kind) {
            case PendingEvent::Kind::TriggerEnter:
                if (!a->activeAndEnabled() || !b->activeAndEnabled()) break;
                tell(*a, "a trigger-enter call", [&](Component& c) { c.onTriggerEnter(*b); });
                // The first side's callbacks may have taken either collider away, so both handles
                // are asked again.
                if (e.b.get() && e.a.get())
                    tell(*b, "a trigger-enter call", [&](Component& c) { c.onTriggerEnter(*a); });
                break;
            case PendingEvent::Kind::TriggerExit:
                // A side switched off still lets the other know it left.
                if (a->activeAndEnabled())
                    tell(*a, "a trigger-exit call", [&](Component& c) { c.onTriggerExit(*b); });
                if (b->activeAndEnabled())
                    tell(*b, "a trigger-exit call", [&](Component& c) { c.onTriggerExit(*a); });
                break;
            case PendingEvent::Kind::Collision: {
                if (!a->activeAndEnabled() || !b->activeAndEnabled()) break;
                Collision toA;
                toA.collider = b;
                toA.body = b->body();
                toA.entity = &b->entity();
                toA.ownCollider = a;
                toA.contacts = e.contacts;
                // The own velocity minus the other's: if a falls at (0, -3, 0) onto a static b, a
                // is told (0, -3, 0) and b (0, 3, 0). The normals are turned round for b in the
                // same way and point towards the side being told.
                toA.relativeVelocity = e.velocityA - e.velocityB;
                tell(*a, "a collision call", [&](Component& c) { c.onCollisionEnter(toA); });
                Collision toB;
                toB.collider = a;
                toB.body = a->body();
                toB.entity = &a->entity();
                toB.ownCollider = b;
                toB.contacts = e.contacts;
                for (auto& p : toB.contacts)
                    p.normal = -p.normal;
                toB.relativeVelocity = e.velocityB - e.velocityA;
                tell(*b, "a collision call", [&](Component& c) { c.onCollisionEnter(toB); });
                break;
            }
        }
    }
    // Particle hits come after all other events. The walk goes by index because a callback may add
    // an emitter and make the list move in memory.
    for (size_t i = 0; i < emitters.size(); ++i)
        if (ParticleEmitter* pe = emitters[i]) pe->deliverHits();
}

}  // namespace eng
