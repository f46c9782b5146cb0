/*
 * Answers ray, sweep and overlap queries against the Bullet world, and finds the triggers that
 * fast bodies passed through in a step. A query runs syncFresh, turns away unusable input, adds a
 * record to the trace if there is one, and hands Bullet a callback. The query callbacks screen
 * whole objects first, then map each hit to a Collider and apply the exact filter. Rays and sweeps
 * keep the nearest accepted hit; overlaps gather contacts in a scratch list on PhysicsImpl. The
 * step's own sweep uses no filter but the layer matrix, and feeds pairs and events.
 */
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/physics/internal.h"
#include "platform/physics/physics.h"

namespace eng {
namespace {
// The cheap test on a whole object before its shapes are looked at one by one:
// the proxy carries the object's query layers and flags (see tag() in physics.cpp).
// An object under the ignored one is dropped here too, so that a caller's own
// capsule never reaches the narrow phase of its own sweeps.
bool objectMayPass(const btBroadphaseProxy* p, const QueryFilter& f) {
    // One shared layer bit is enough: object bits 0110 pass a filter of 0100 and fail one of 1000.
    if ((static_cast<LayerMask>(p->m_collisionFilterGroup) & f.layers) == 0) return false;
    // Bit 0 of the mask is read as a trigger flag, not as a collision mask, so the callbacks must
    // replace needsCollision: Bullet's own version would compare these bits as group and mask.
    if (f.triggers == TriggerHits::Ignore && (p->m_collisionFilterMask & 1) != 0) return false;
    if (!f.ignore) return true;
    // An object without info is let through; colliderOf and passes() have the last word on it.
    const ObjectInfo* i = infoOf(static_cast<const btCollisionObject*>(p->m_clientObject));
    if (!i) return true;
    // A body's parts all sit on its object or below it, so a body under the
    // ignored object is skipped whole; one above it is left to the per-part test.
    const Entity* e = i->collider ? &i->collider->entity() : i->body ? &i->body->self.entity() : nullptr;
    return !e || (e != f.ignore && !e->isDescendantOf(*f.ignore));
}

// Stamps the filter onto a copy of the record, so callers fill in only shape and path. An ignore
// they set themselves is overwritten.
QueryRecord record(QueryRecord r, const QueryFilter& f) {
    r.ignore = f.ignore;
    r.layers = f.layers;
    r.triggers = f.triggers != TriggerHits::Ignore;
    return r;
}

// Gives -1 when there is no child. A triangle mesh reports a part of 0 or more, so its triangle
// index is not mistaken for a child; plain shapes may come with no shape info at all.
int childOf(const btCollisionWorld::LocalShapeInfo* s) {
    // Bullet names a compound's child by the triangle index with part -1.
    return s && s->m_shapePart == -1 ? s->m_triangleIndex : -1;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const PhysicsImpl& p, const QueryFilter& f) : physics(p), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return objectMayPass(proxy, filter); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // The fraction starts at 1, so a hit exactly at the ray's end does not count, and of two
        // equal hits the first one stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        Collider* c = physics.colliderOf(r.m_collisionObject, childOf(r.m_localShapeInfo));
        // Handing back the old fraction leaves the ray its remaining length. Returning the hit's
        // fraction here would let a filtered-out collider hide what lies behind it.
        if (!c || !physics.passes(*c, filter)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        // Bullet's hasHit() looks at this field, so it is kept in step with collider.
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    const PhysicsImpl& physics;
    const QueryFilter& filter;
    Collider* collider = nullptr;
    // Not initialised: it has a meaning only once collider is set, which castRay tests first.
    btVector3 normal;
};

// Keeps the nearest hit that blocks a moving shape. dir must be the unit direction of travel in
// world space, since the normals are measured against it.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const PhysicsImpl& p, const QueryFilter& f, btVector3 d) : physics(p), filter(f), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return objectMayPass(proxy, filter); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // The normal is turned to world space before the test against dir. Moving along (0,-1,0),
        // a floor normal (0,1,0) gives -1 and blocks, while a wall normal (1,0,0) gives 0 and lets
        // the shape slide past.
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A sweep that starts touching a surface and moves off it or along it is not stopped by it.
        if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;
        Collider* c = physics.colliderOf(r.m_hitCollisionObject, childOf(r.m_localShapeInfo));
        if (!c || !physics.passes(*c, filter)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        normal = n;
        // Despite its name, Bullet gives this point in world space for sweeps, so sweep() passes
        // it on untransformed.
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
    const PhysicsImpl& physics;
    const QueryFilter& filter;
    btVector3 dir;
    Collider* collider = nullptr;
    btVector3 normal, point;
};

// Every collider a test shape meets, with the contact points.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const PhysicsImpl& p, const QueryFilter& f, const btCollisionObject& self,
                    std::vector<std::pair<Collider*, ContactPoint>>& out)
        : physics(p), filter(f), probe(self), hits(out) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return objectMayPass(proxy, filter); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // A positive distance is a gap between the surfaces; zero still counts as touching.
        if (cp.getDistance() > 0) return 0;
        // The probe can be on either side of the contact, so the other object, its child index,
        // the point and the normal's sign all have to be picked by this flag.
        bool probeFirst = w0->getCollisionObject() == &probe;
        const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        Collider* c = physics.colliderOf(other, probeFirst ? index1 : index0);
        if (!c || !physics.passes(*c, filter)) return 0;
        // Bullet's normal points from the second object to the first; here it pushes the probe out.
        btVector3 n = probeFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        // The point lies on the other object's surface, and the distance is zero or negative, its
        // size being the depth. One collider can add several entries.
        hits.push_back({c,
                        {toVec(probeFirst ? cp.m_positionWorldOnB : cp.m_positionWorldOnA), toVec(n),
                         cp.getDistance()}});
        return 0;
    }
    const PhysicsImpl& physics;
    const QueryFilter& filter;
    const btCollisionObject& probe;
    std::vector<std::pair<Collider*, ContactPoint>>& hits;
};

// The collider must not be null. Its body may be: explode() checks for that.
std::optional<RayHit> hitFrom(Collider* c, Vec3 point, Vec3 normal, float distance) {
    RayHit h;
    h.point = point;
    h.normal = normal.normalized();
    h.distance = distance;
    h.collider = c;
    h.body = c->body();
    return h;
}

// The hits go to the world's scratch list, good until the next overlap.
const std::vector<std::pair<Collider*, ContactPoint>>& overlap(PhysicsImpl& p, btCollisionShape& shape,
                                                               Vec3 centre, const QueryFilter& filter) {
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(toBt(centre, Quat{}));
    // Clearing keeps the list's capacity, so repeated overlaps need not allocate again.
    p.overlapHits.clear();
    OverlapCallback cb(p, filter, probe, p.overlapHits);
    p.dynamics->contactTest(&probe, cb);
    return p.overlapHits;
}
}  // namespace

// The exact test for one collider, by its own entity's layer and trigger flag. objectMayPass sees
// only the whole object, whose parts can sit on different entities.
bool PhysicsImpl::passes(const Collider& c, const QueryFilter& f) const {
    if ((f.layers & layerBit(c.entity().layer())) == 0) return false;
    if (c.core().trigger && f.triggers == TriggerHits::Ignore) return false;
    // Drops the ignored entity and all below it, but not its parents or siblings.
    if (f.ignore && (&c.entity() == f.ignore || c.entity().isDescendantOf(*f.ignore))) return false;
    return true;
}

namespace {
// Rays without a limit end beyond everything in the world, not at a huge
// length that would cost precision in the hit fraction.
float reach(const PhysicsImpl& p, Vec3 origin, Vec3 dir, float maxDistance) {
    // Callers have already refused NaN, zero and negative limits, so only infinity goes on to be
    // measured.
    if (std::isfinite(maxDistance)) return maxDistance;
    btVector3 mn, mx;
    p.broadphase->getBroadphaseAabb(mn, mx);
    Vec3 lo = toVec(mn), hi = toVec(mx);
    float far = 0;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 (binary 101) takes hi.x, lo.y and hi.z.
        Vec3 corner{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        // Keeps the farthest corner measured along dir; starting from 0 leaves out corners behind
        // the origin. From x = 0 looking along +x, a box from -10 to 50 gives 50.
        far = std::max(far, dot(corner - origin, dir));
    }
    // The extra unit keeps a hit at the farthest corner below fraction 1, which the callbacks
    // would refuse: 50 becomes 51.
    return std::clamp(far + 1.0f, 1.0f, 1e6f);
}
}  // namespace

std::optional<RayHit> Physics::castRay(Vec3 origin, Vec3 direction, float maxDistance,
                                       const QueryFilter& filter) {
    PhysicsImpl& p = *impl_;
    // Has to come before reach() and the ray test, as both read the Bullet world.
    p.syncFresh();
    Vec3 dir = direction.normalized();
    // Written as a negated comparison so that a NaN limit is refused too; infinity passes and is
    // resolved by reach().
    if (dir == Vec3{} || !(maxDistance > 0) || !finite(origin) || !finite(dir)) return std::nullopt;
    float len = reach(p, origin, dir, maxDistance);
    btVector3 from = toBt(origin), to = toBt(origin + dir * len);
    if (p.trace)
        p.trace->push_back(record({QueryRecord::Kind::Ray, origin, origin + dir * len, 0, 0, {}}, filter));
    RayCallback cb(p, filter);
    p.dynamics->rayTest(from, to, cb);
    if (!cb.collider) return std::nullopt;
    // The fraction is of len, not of maxDistance, which may be infinite: 0.25 of 51 is 12.75.
    float d = cb.m_closestHitFraction * len;
    return hitFrom(cb.collider, origin + dir * d, toVec(cb.normal), d);
}

std::optional<RayHit> Physics::castRay(Vec3 origin, Vec3 direction, float maxDistance, LayerMask layers,
                                       TriggerHits triggers) {
    QueryFilter f;
    f.layers = layers;
    f.triggers = triggers;
    return castRay(origin, direction, maxDistance, f);
}

std::optional<RayHit> Physics::castLine(Vec3 from, Vec3 to, const QueryFilter& filter) {
    float len = distance(from, to);
    // Two equal points give no direction. A NaN length gets past this line but is refused by
    // castRay.
    if (len <= 0) return std::nullopt;
    return castRay(from, to - from, len, filter);
}

std::optional<RayHit> Physics::castLine(Vec3 from, Vec3 to, LayerMask layers, TriggerHits triggers) {
    QueryFilter f;
    f.layers = layers;
    f.triggers = triggers;
    return castLine(from, to, f);
}

namespace {
// The common part of the sphere and capsule casts. The record arrives with kind and size; the path
// and the filter are filled in here.
std::optional<RayHit> sweep(PhysicsImpl& p, const btConvexShape& shape, QueryRecord r, Vec3 origin,
                            Vec3 direction, float maxDistance, const QueryFilter& filter) {
    p.syncFresh();
    Vec3 dir = direction.normalized();
    if (dir == Vec3{} || !(maxDistance > 0) || !finite(origin) || !finite(dir)) return std::nullopt;
    float len = reach(p, origin, dir, maxDistance);
    btTransform from = toBt(origin, Quat{}), to = toBt(origin + dir * len, Quat{});
    if (p.trace) {
        r.from = origin;
        r.to = origin + dir * len;
        p.trace->push_back(record(r, filter));
    }
    SweepCallback cb(p, filter, toBt(dir));
    // The last argument is Bullet's allowed penetration: none.
    p.dynamics->convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.collider) return std::nullopt;
    float d = cb.m_closestHitFraction * len;
    // The distance is how far the shape's origin travelled, not how far the contact point is. A
    // sphere of radius 0.5 dropped from height 3 onto a floor at 0 reports 2.5, with its point at
    // height 0.
    return hitFrom(cb.collider, toVec(cb.point), toVec(cb.normal), d);
}
}  // namespace

std::optional<RayHit> Physics::castSphere(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                          const QueryFilter& filter) {
    // Zero and negative radii become 1e-3. So does NaN, because the constant is the first argument
    // of std::max.
    btSphereShape s(std::max(1e-3f, radius));
    QueryRecord r{QueryRecord::Kind::Sphere, {}, {}, std::max(1e-3f, radius), 0, nullptr};
    return sweep(*impl_, s, r, origin, direction, maxDistance, filter);
}

std::optional<RayHit> Physics::castCapsule(Vec3 origin, float radius, float height, Vec3 direction,
                                           float maxDistance, const QueryFilter& filter) {
    float r = std::max(1e-3f, radius);
    // Bullet wants the length between the cap centres, not the full height: radius 0.5 and height
    // 2 give 1. A height below the diameter gives 0, which leaves a ball.
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    // Records the height actually swept: radius 0.5 with height 0.8 is noted as 1.
    QueryRecord rec{QueryRecord::Kind::Capsule, {}, {}, r, std::max(0.0f, height - 2 * r) + 2 * r, nullptr};
    return sweep(*impl_, s, rec, origin, direction, maxDistance, filter);
}

std::vector<Collider*> Physics::collidersInSphere(Vec3 centre, float radius, const QueryFilter& filter) {
    PhysicsImpl& p = *impl_;
    p.syncFresh();
    std::vector<Collider*> out;
    // Unlike castSphere, a radius of zero or less finds nothing instead of being raised to a
    // minimum.
    if (!(radius > 0) || !std::isfinite(radius) || !finite(centre)) return out;
    btSphereShape s(radius);
    if (p.trace)
        p.trace->push_back(record({QueryRecord::Kind::SphereOverlap, centre, centre, radius, 0, {}}, filter));
    for (auto& [c, contact] : overlap(p, s, centre, filter))
        out.push_back(c);
    // A collider appears once per contact point. Sorting by id brings its copies together for
    // unique, and makes the result independent of the order in which Bullet reports contacts.
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->core().id < b->core().id; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<ContactPoint> Physics::capsuleOverlaps(Vec3 centre, float radius, float height,
                                                   const QueryFilter& filter) {
    std::vector<ContactPoint> out;
    capsuleOverlaps(centre, radius, height, filter, out);
    return out;
}

void Physics::capsuleOverlaps(Vec3 centre, float radius, float height, const QueryFilter& filter,
                              std::vector<ContactPoint>& out) {
    PhysicsImpl& p = *impl_;
    p.syncFresh();
    // Emptied before the input check, so bad input leaves no contacts from an earlier call.
    out.clear();
    if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(height)) return;
    float r = std::max(1e-3f, radius);
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    if (p.trace)
        p.trace->push_back(record({QueryRecord::Kind::CapsuleOverlap,
                                   centre,
                                   centre,
                                   r,
                                   std::max(0.0f, height - 2 * r) + 2 * r,
                                   {}},
                                  filter));
    // One entry per contact point, unsorted, so a single collider may give several.
    for (auto& [c, contact] : overlap(p, s, centre, filter))
        out.push_back(contact);
}

// Returns the number of bodies pushed, not of colliders found.
int Physics::explode(float strength, Vec3 centre, float radius, float upwardModifier,
                     const QueryFilter& filter, ForceKind kind) {
    std::vector<Body*> pushed;
    for (Collider* c : collidersInSphere(centre, radius, filter)) {
        Body* b = c->body();
        // A body with several colliders in range is pushed once. Colliders without a body and
        // kinematic bodies are passed over.
        if (!b || b->kinematic || std::find(pushed.begin(), pushed.end(), b) != pushed.end()) continue;
        pushed.push_back(b);
        b->addExplosionForce(strength, centre, radius, upwardModifier, kind);
    }
    return static_cast<int>(pushed.size());
}

// ------------------------------------------ what fast bodies crossed in a step

namespace {
// Gathers everything met along the path instead of the nearest hit. The swept collider must belong
// to a body, as needsCollision reads it without a null test.
struct CrossingCallback : btCollisionWorld::ConvexResultCallback {
    CrossingCallback(const PhysicsImpl& p, const Collider& s, std::vector<Collider*>& out)
        : physics(p), self(s), crossed(out) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectInfo* i = infoOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!i) return false;
        if (i->body && i->body == &self.body()->core()) return false;
        // Only crossings that a trigger reports: solid-on-solid is the solver's work.
        if (!i->trigger && !self.core().trigger) return false;
        // The mask keeps the row index within 0 to 31.
        return (physics.matrix[self.core().layer & 31] & layerBit(i->layer)) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        // The trigger test is repeated for the collider itself, since the object's info speaks for
        // the object as a whole.
        if (Collider* c = physics.colliderOf(r.m_hitCollisionObject, childOf(r.m_localShapeInfo)))
            if (c != &self && (c->core().trigger || self.core().trigger)) crossed.push_back(c);
        return m_closestHitFraction;  // keep going: every crossing counts
    }
    const PhysicsImpl& physics;
    const Collider& self;
    std::vector<Collider*>& crossed;
};
}  // namespace

// Sweeps the shapes of continuous, non-kinematic bodies from sweptFrom to their present pose, so
// that a trigger passed between two steps still gets its enter event. sweptFrom is only read here.
void PhysicsImpl::sweepContinuous() {
    for (Body* b : bodies) {
        BodyCore& bc = b->core();
        if (!bc.rb || !bc.continuous || bc.kinematic) continue;
        auto sweepOne = [&](Collider& c) {
            ColliderCore& cc = c.core();
            // Bullet can sweep convex shapes only; the cast gives null for others, and for a
            // collider with no shape.
            auto* convex = dynamic_cast<btConvexShape*>(cc.shape.get());
            if (!convex) return;
            Pose to = shapePoseWorld(c);
            // Only movement counts: a shape that turned in place is not swept.
            if (distance(to.position, cc.sweptFrom.position) < 1e-4f) return;
            if (trace && cc.form.kind == ShapeSpec::Kind::Sphere) {
                // Does not go through record(), as there is no filter: the layers come from the
                // collision matrix. A part is recorded as ignoring its body's entity, a collider
                // outside the parts as ignoring its own.
                QueryRecord r{QueryRecord::Kind::Sphere,
                              cc.sweptFrom.position,
                              to.position,
                              static_cast<btSphereShape*>(convex)->getRadius(),
                              0,
                              cc.part >= 0 ? &b->entity() : &c.entity()};
                r.layers = matrix[cc.layer & 31];
                trace->push_back(r);
            }
            // The callback only appends, so crossings of the previous collider must go first.
            sweptCrossed.clear();
            CrossingCallback cb(*this, c, sweptCrossed);
            dynamics->convexSweepTest(convex, toBt(cc.sweptFrom.position, cc.sweptFrom.rotation),
                                      toBt(to.position, to.rotation), cb, 0);
            for (Collider* other : cb.crossed) {
                // The smaller id takes the high half, so a pair has one key whichever side is
                // swept: ids 7 and 3 both ways give (3 << 32) | 7.
                uint64_t key = cc.id < other->core().id ? (uint64_t(cc.id) << 32) | other->core().id
                                                        : (uint64_t(other->core().id) << 32) | cc.id;
                // Skips pairs already known, including one inserted a moment ago when the same
                // collider was reported twice, so enter is queued once.
                if (pairs.find(key)) continue;
                Collider* a = cc.id < other->core().id ? &c : other;
                Collider* bb = a == &c ? other : &c;
                // Counted as touching in this step; the next step's contacts tell
                // whether it stayed inside or went straight through.
                pairs.insert(PairState{key, steps, a, bb, true});
                // Queued, not delivered here. The order of the two follows their ids, so either
                // may be the trigger.
                events.push_back({PendingEvent::Kind::TriggerEnter, a, bb, {}, {}, {}});
            }
        };
        for (Collider* c : bc.parts)
            sweepOne(*c);
        // The body's own triggers are swept as well, and so report solid colliders they flew
        // through.
        for (Collider* c : bc.triggers)
            sweepOne(*c);
    }
}

}  // namespace eng
