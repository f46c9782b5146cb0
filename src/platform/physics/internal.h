#pragma once
// Shared by the physics implementation files only. Bullet types are declared,
// not included: only .cpp files include Bullet.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/handle.h"
#include "platform/physics/physics.h"

class btVector3;
class btQuaternion;
class btTransform;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;
class btRaycastVehicle;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
struct btOverlapFilterCallback;
struct btVehicleRaycaster;
class btActionInterface;

namespace eng {

btVector3 toBt(Vec3 v);
Vec3 toVec(const btVector3& v);
btQuaternion toBt(Quat q);
Quat toQuat(const btQuaternion& q);
btTransform toBt(Vec3 p, Quat q);

enum class ObjectKind : uint8_t { Static, Kinematic, Dynamic };

// The user pointer of every Bullet object made here.
struct ObjectInfo {
    Collider* collider = nullptr;  // set for a standalone object (a static collider or a trigger)
    BodyCore* body = nullptr;      // the body it is or follows
    ObjectKind kind = ObjectKind::Static;
    bool trigger = false;
    int layer = 0;              // the layer its contacts use
    LayerMask queryLayers = 0;  // the layers of the shapes within, for queries
    uint32_t id = 0;            // a standalone collider's id
};

// Flags kept in Bullet's second user index and the proxy's filter mask, so that
// the pair filter, the contact scan and the queries never leave Bullet's data:
// bit 0 trigger, bits 1-2 the kind, bits 3-7 the contact layer, bits 8-31 the
// low bits of the body's id (0: none; equal tags are confirmed through the records).
constexpr int kTriggerFlag = 1;
constexpr int kKindShift = 1, kKindMask = 3;
constexpr int kLayerShift = 3;
constexpr unsigned kBodyTagShift = 8;
inline int kindOf(int flags) {
    return (flags >> kKindShift) & kKindMask;
}
inline int layerOf(int flags) {
    return (flags >> kLayerShift) & 31;
}
inline unsigned bodyTagOf(int flags) {
    return static_cast<unsigned>(flags) >> kBodyTagShift;
}
int flagsOf(const ObjectInfo& i);
const ObjectInfo* infoOf(const btCollisionObject* o);

struct Pose {
    Vec3 position;
    Quat rotation;
    bool operator==(const Pose&) const = default;
};

// The fields each step reads come first, so that a step touches few cache lines.
struct ColliderCore {
    explicit ColliderCore(Collider& c);
    ~ColliderCore();
    // What a step reads of a collider at rest, in the first three cache lines:
    // the step before it has usually pushed all of it out of the cache.
    Physics* physics = nullptr;  // set while registered
    Body* owner = nullptr;       // the body it belongs to (solid part or a trigger that follows it)
    int part = -1;               // index among the owner's solid parts
    // What the simulation was last given, to find changes.
    int layer = 0;
    bool trigger = false;
    bool badPoseTold = false;
    uint64_t seenVersion = ~0ull;  // chainVersion() when its pose was last compared
    // Its root and the root's tree revision when last synced: while neither changed,
    // nothing on its chain moved and the step passes it by.
    const Entity* seenRoot = nullptr;
    uint64_t seenRevision = 0;
    // Its object and parents when the owner was found; most chains are short.
    static constexpr size_t kShortChain = 4;
    size_t chainLength = 0;
    const Entity* chain[kShortChain] = {};
    Vec3 center;
    float friction = -1, bounciness = -1;
    ShapeSpec form;
    Pose pose;  // world pose (standalone) or pose in the owner's frame (part)
    Vec3 scale{1, 1, 1};
    std::vector<const Entity*> longChain;
    std::unique_ptr<btCollisionObject> object;  // a static collider's or a trigger's own object
    std::unique_ptr<btCollisionShape> shape;    // in world units
    Collider& self;
    uint32_t id = 0;  // registration order: makes event order repeatable
    size_t slot = 0;
    ObjectInfo info;
    Pose sweptFrom;  // world pose before the step (continuous bodies)
};

struct WheelState;

struct BodyCore {
    explicit BodyCore(Body& b);
    ~BodyCore();
    std::unique_ptr<btRigidBody> rb;
    Physics* physics = nullptr;
    bool shapeDirty = true;
    bool vehicleDirty = false;
    bool inWorld = false;
    bool badPoseTold = false;
    // Settings the simulation was last given.
    bool useGravity = true, kinematic = false, continuous = false;
    AxisLock freezeRotation, freezePosition;
    int layer = -1;
    float mass = -1, drag = -1, angularDrag = -1;
    Vec3 gravity;
    uint64_t seenVersion = ~0ull;  // chainVersion() when `synced` was last compared
    Vec3 velocityBefore;           // before the step, for collision reports
    // Read at every step, so kept with the settings above (two cache lines).
    std::vector<WheelCollider*> wheels;
    std::vector<Collider*> triggers;  // trigger colliders that follow it
    Vec3 com;                         // centre of mass in the object's frame (world units, unrotated)
    // The object's pose when last synced; a different pose means it was moved.
    Pose synced;
    std::vector<Collider*> parts;   // solid colliders, in child order
    std::vector<uint32_t> partIds;  // their ids, read while contacts are scanned
    Body& self;
    uint32_t id = 0;
    size_t slot = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> empty;  // stands in while it has no solid collider
    ObjectInfo info;
    std::unique_ptr<btRaycastVehicle> vehicle;
    std::unique_ptr<btVehicleRaycaster> raycaster;
    std::unique_ptr<btActionInterface> vehicleAction;
    uint64_t wheelRays = 0;  // cast by its vehicle, ever
};

// A wheel's settings as the vehicle was last given them.
struct WheelInputs {
    float spring = -1, damper = 0, grip = 0, roll = 0, motor = 0, brake = 0, steer = 0, mass = 0, step = 0;
    bool operator==(const WheelInputs&) const = default;
};

// Wheel read-outs the simulation writes after each step.
struct WheelState {
    Physics* physics = nullptr;  // set while registered
    size_t slot = 0;
    bool grounded = false;
    Vec3 contactPoint, contactNormal;
    float suspensionLength = 0;
    float rpm = 0;
    Pose pose;
    int index = -1;  // in the vehicle
    Body* owner = nullptr;
    // What the vehicle was built with.
    float radius = -1, suspensionDistance = -1;
    Vec3 mount;
    uint64_t seenVersion = ~0ull;  // chainVersion() when the mount was last compared
    WheelInputs given;
};

struct PairState {
    uint64_t key = 0;
    uint64_t seen = 0;      // step in which it last touched
    Handle<Collider> a, b;  // a has the lower id
    bool trigger = false;
};

// The touching pairs by key. Looked up once per contact manifold every step,
// so it is a flat open-addressed table over a dense list rather than nodes.
class PairTable {
  public:
    PairState* find(uint64_t key);
    void insert(PairState s);  // the key must be absent
    // Removes the entry at a list index; the last entry takes its place.
    void eraseAt(size_t index);
    // Room for `pairs` entries, so that a step that meets new ones allocates nothing.
    void reserve(size_t pairs);
    std::vector<PairState>& list() { return list_; }
    size_t size() const { return list_.size(); }

  private:
    size_t home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    }
    size_t slotOf(uint64_t key) const;
    void rebuild(size_t capacity);
    std::vector<uint32_t> slots_;  // list index + 1; 0 is empty
    std::vector<PairState> list_;
    size_t mask_ = 0;
};

struct PendingEvent {
    enum class Kind { TriggerEnter, TriggerExit, Collision } kind;
    Handle<Collider> a, b;
    ContactList contacts;  // normals from b towards a
    Vec3 velocityA, velocityB;
};

// One query as it reached Bullet, for benchmarks that replay a frame's queries.
struct QueryRecord {
    enum class Kind : uint8_t { Ray, Sphere, Capsule, SphereOverlap, CapsuleOverlap } kind;
    Vec3 from, to;  // an overlap's centre is `from`
    float radius = 0, height = 0;
    const Entity* ignore = nullptr;
    // What the query filtered on, so that a replay asks Bullet for the same objects.
    LayerMask layers = kAllLayers;
    bool triggers = true;
};

struct PhysicsImpl {
    explicit PhysicsImpl(World& w);
    ~PhysicsImpl();
    World& world;
    Physics* owner = nullptr;
    // Declared so that the world goes first and the filter after the broadphase that calls it.
    // The process's shared configuration on the thread that made the first world;
    // a world made on another thread owns one (Bullet's pools take no locks).
    btDefaultCollisionConfiguration* config = nullptr;
    std::unique_ptr<btDefaultCollisionConfiguration> ownConfig;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btOverlapFilterCallback> filter;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

    std::vector<Collider*> colliders;  // null where one left; compacted at each step
    std::vector<Body*> bodies;
    std::vector<WheelCollider*> wheels;
    std::vector<ParticleEmitter*> emitters;
    std::vector<Handle<Collider>> freshColliders;  // registered since the last sync
    std::vector<Handle<Body>> freshBodies;
    // What a sync takes from the two lists above, kept with their room for the next.
    std::vector<Handle<Collider>> syncingColliders;
    std::vector<Handle<Body>> syncingBodies, changedBodies;
    bool collidersGap = false, bodiesGap = false, wheelsGap = false, emittersGap = false;
    uint32_t nextId = 1;
    LayerMask matrix[kLayerCount];
    Vec3 gravity{0, -9.81f, 0};
    uint64_t steps = 0;
    bool shuttingDown = false;
    // Kept lists of a body's registration: reused, so that switching one on or off allocates nothing.
    std::vector<Collider*> scratchColliders, removedParts, removedTriggers;
    std::vector<WheelCollider*> scratchWheels, removedWheels;
    std::vector<Collider*> sweptCrossed;  // what one continuous sweep crossed
    PairTable pairs;
    std::vector<PendingEvent> events;
    std::vector<PendingEvent> delivering;  // the events being told; kept for its capacity
    std::vector<std::pair<uint64_t, PendingEvent>> entered, left;  // scratch of collectContacts
    // Counts every change that can add, drop or move a pair in Bullet: objects in
    // and out of the world, bounds updated by hand, a body's parts renumbered.
    uint64_t edits = 0;
    // What the last scan of the contacts saw; a step that starts with nothing
    // awake and finds both unchanged leaves every pair and pose as it was.
    uint64_t scannedEdits = ~0ull;
    int scannedManifolds = -1;
    bool anyAwake = true;  // set by the sync before a step

    // Registration (from the components' enable and disable hooks).
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Body& b);
    void removeBody(Body& b);
    void addWheel(WheelCollider& w);
    void removeWheel(WheelCollider& w);
    void setWheelOwner(WheelCollider& w, Body* owner);

    // Ownership and building.
    Body* findOwner(const Collider& c) const;
    Body* findBody(const Entity& from) const;  // the nearest registered body on it or above
    void attach(Collider& c, Body* owner);
    void detach(Collider& c);
    void syncPartIds(BodyCore& b);
    void buildColliderShape(Collider& c);
    void makeStandalone(Collider& c);
    void dropStandalone(Collider& c);
    void wakeAround(const btCollisionObject& o);
    void buildBody(Body& b);
    void rebuildBodyShape(Body& b);
    void applyBodySettings(Body& b, bool force = false);
    void addBodyToWorld(Body& b);
    void removeBodyFromWorld(Body& b);
    void rebuildVehicle(Body& b);
    void refilter(btCollisionObject* o);
    void setMatrix(const LayerMask (&next)[kLayerCount]);
    void addObject(btCollisionObject& o);  // into the world, with the tags the scans read
    void prepareBody(Body& b);             // settings and pending shape changes, before a direct call

    // Stepping.
    void syncCollider(Collider& c);
    bool unchangedSettings(const Collider& c) const;
    void syncBody(Body& b);
    void syncWheels(Body& b);
    void readWheels(Body& b);
    void syncAll(float stepping = 0);  // stepping: the step about to be taken, else 0
    void beforeStep(Body& b, float dt);
    void restTriggers(BodyCore& b);
    void markDirty(Body& b);
    void syncFresh();
    void compact();
    void readBack();
    void collectContacts();
    void sweepContinuous();
    void deliver();

    Collider* colliderOf(const btCollisionObject* o, int childIndex) const;
    uint32_t colliderIdOf(const ObjectInfo& info, int childIndex) const;
    bool passes(const Collider& c, const QueryFilter& f) const;
    std::vector<QueryRecord>* trace = nullptr;
    std::vector<std::pair<Collider*, ContactPoint>>
        overlapHits;  // scratch of the overlap queries  // when set, every query is written down
    float stepDt = 0.02f;
};

// Pose helpers on the engine's transforms.
Pose worldPose(const Entity& e);
inline bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(const Pose& p) {
    const Quat& q = p.rotation;
    return finite(p.position) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
           std::isfinite(q.w);
}
Vec3 shapeCenterWorld(const Collider& c);
Pose shapePoseWorld(const Collider& c);
Vec3 worldScale(const Entity& e);
// A collider's shape centre and turn in its body's frame (world units, unrotated).
Pose poseInBody(const Collider& c, const Entity& body);

}  // namespace eng
