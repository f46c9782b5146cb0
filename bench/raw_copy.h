/*
 * Keeps a second, bare Bullet world in step with the engine's, so that one workload can be run on
 * both. Copies are keyed by the address of the engine's object: sync compares those keys with the
 * engine's current object list, builds what is new through add and addVehicle, and drops what is
 * gone. Between syncs, follow carries over the poses of hand-moved objects, the caller steps the
 * inherited world, and replay runs a recorded query against it. After the engine's world loses an
 * object, sync has to run before follow, which reads the engine's objects through plain pointers.
 */
#pragma once
// The raw side of the paired frame benchmarks: a copy of the engine's own
// Bullet world (same shapes, poses, masses, vehicles) that takes the same
// steps and answers the same queries, replayed from what the engine asked.
// A world the game changes (bullets, spawned gunmen, removals) is followed by
// sync(), outside the measured time, as a game on Bullet alone would add and
// remove the same objects.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "paired.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheels.h"

namespace paired {

// Builds a new shape from the old one's dimensions and hands it to the caller. Bullet's compound
// does not own its children, so they go into keep, which must live as long as the result. A kind
// not listed gives null, and as a child of a compound it is left out while its siblings stay.
inline std::unique_ptr<btCollisionShape> cloneShape(const btCollisionShape* s,
                                                    std::vector<std::unique_ptr<btCollisionShape>>& keep) {
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            auto* b = static_cast<const btBoxShape*>(s);
            // Bullet's box constructor takes half extents with the margin included and subtracts
            // it itself, so passing the extents without it would shrink the copy.
            return std::make_unique<btBoxShape>(b->getHalfExtentsWithMargin());
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return std::make_unique<btSphereShape>(static_cast<const btSphereShape*>(s)->getRadius());
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(s);
            // The constructor wants the full distance between the cap centres, without the caps: a
            // half height of 0.6 gives 1.2, whatever the radius.
            return std::make_unique<btCapsuleShape>(c->getRadius(), 2 * c->getHalfHeight());
        }
        case CYLINDER_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCylinderShape*>(s);
            return std::make_unique<btCylinderShape>(c->getHalfExtentsWithMargin());
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCompoundShape*>(s);
            auto out = std::make_unique<btCompoundShape>();
            for (int i = 0; i < c->getNumChildShapes(); ++i) {
                // A nested compound puts its own children into the same keep, so one list holds
                // the whole tree below the root.
                auto child = cloneShape(c->getChildShape(i), keep);
                if (!child) continue;
                out->addChildShape(c->getChildTransform(i), child.get());
                keep.push_back(std::move(child));
            }
            return out;
        }
        case EMPTY_SHAPE_PROXYTYPE:
            return std::make_unique<btEmptyShape>();
        default:
            return nullptr;
    }
}

struct RawCopy : BulletWorld {
    struct Copy {
        std::vector<std::unique_ptr<btCollisionShape>> shapes;  // the shape, then a compound's children
        // Declared after shapes so that it is destroyed before them: the object points at its
        // shape without owning it.
        std::unique_ptr<btCollisionObject> object;
        bool follows = false;  // the game moves it by hand
    };
    // The vehicle holds a plain pointer to its caster, so the caster is declared first and
    // destroyed last.
    struct Vehicle {
        std::unique_ptr<btVehicleRaycaster> caster;
        std::unique_ptr<btRaycastVehicle> vehicle;
    };
    // Not owned. sync reads its object array and body list afresh on each call.
    eng::PhysicsImpl& engine;
    std::unordered_map<const btCollisionObject*, Copy> copies;
    std::unordered_map<const btCollisionObject*, Vehicle> vehicles;  // by the engine's chassis
    // Engine objects that the game moves by hand: their copies follow them.
    std::vector<std::pair<const btCollisionObject*, btCollisionObject*>> followers;
    std::unordered_set<const btCollisionObject*> seen;

    // The world's gravity is set before the first sync because Bullet's addRigidBody gives dynamic
    // bodies the gravity the world has at that moment. With forced AABB updates off, a step
    // refreshes the bounds of active objects and passes over sleeping ones.
    explicit RawCopy(eng::PhysicsImpl& e) : engine(e) {
        world.setGravity(engine.dynamics->getGravity());
        world.setForceUpdateAllAabbs(false);
        sync();
    }
    // The base class, and with it the world, is destroyed after the maps here. The world holds
    // plain pointers to the actions and objects, so they must be taken out before the maps free
    // them.
    ~RawCopy() {
        for (auto& [src, v] : vehicles)
            world.removeAction(v.vehicle.get());
        for (auto& [src, c] : copies)
            detach(c);
    }
    RawCopy(const RawCopy&) = delete;
    RawCopy& operator=(const RawCopy&) = delete;

    // Null both for an object sync has not met and for one whose shape could not be cloned.
    btCollisionObject* copyOf(const btCollisionObject* src) {
        auto it = copies.find(src);
        return it == copies.end() ? nullptr : it->second.object.get();
    }

    // Takes the object out of the world without freeing it; the caller erases or destroys the
    // entry afterwards. An entry with no object was never added, so there is nothing to remove.
    void detach(Copy& c) {
        if (!c.object) return;
        if (auto* rb = btRigidBody::upcast(c.object.get()))
            world.removeRigidBody(rb);
        else
            world.removeCollisionObject(c.object.get());
    }

    // The layers and the trigger flag a query filters on, as a game would keep them on its objects.
    static void filterAs(const btCollisionObject* src, btCollisionObject& copy) {
        // The group goes whole into the first user index and the lowest bit of the mask into the
        // second, where Skipping reads them. A group of 4 passes a query whose layers include bit
        // 4; a mask with its lowest bit set marks the copy as a trigger.
        if (const btBroadphaseProxy* p = src->getBroadphaseHandle()) {
            copy.setUserIndex(p->m_collisionFilterGroup);
            copy.setUserIndex2(p->m_collisionFilterMask & 1);
        }
    }

    void add(const btCollisionObject* src) {
        Copy c;
        auto shape = cloneShape(src->getCollisionShape(), c.shapes);
        if (!shape) {
            copies.emplace(src, std::move(c));  // a shape the copy cannot make: passed by, once
            return;
        }
        const eng::ObjectInfo* info = eng::infoOf(src);
        // The queries' "ignore" names an object; the copy carries it for a pointer test.
        const eng::Entity* owner = info && info->collider ? &info->collider->entity()
                                   : info && info->body   ? &info->body->self.entity()
                                                          : nullptr;
        if (const btRigidBody* rb = btRigidBody::upcast(src)) {
            // Bullet stores the inverse, and 0 there means immovable: 0.02 gives a mass of 50,
            // while 0 stays 0 and skips the inertia, which is worked out from the cloned shape.
            btScalar mass = rb->getInvMass() > 0 ? 1 / rb->getInvMass() : 0;
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
            // With no motion state given, the body takes its starting pose from here.
            ci.m_startWorldTransform = rb->getWorldTransform();
            auto copy = std::make_unique<btRigidBody>(ci);
            copy->setSleepingThresholds(rb->getLinearSleepingThreshold(), rb->getAngularSleepingThreshold());
            copy->setDamping(rb->getLinearDamping(), rb->getAngularDamping());
            // The flags must be set before addRigidBody, which reads them to choose Bullet's
            // default group and mask and to decide whether the body is listed among the moving
            // ones. The engine's own group and mask are not passed on; filterAs keeps what the
            // queries need of them.
            copy->setCollisionFlags(rb->getCollisionFlags());
            copy->setActivationState(rb->getActivationState());
            copy->setFriction(rb->getFriction());
            copy->setGravity(rb->getGravity());
            copy->setLinearFactor(rb->getLinearFactor());
            copy->setAngularFactor(rb->getAngularFactor());
            copy->setLinearVelocity(rb->getLinearVelocity());
            copy->setAngularVelocity(rb->getAngularVelocity());
            world.addRigidBody(copy.get());
            c.follows = rb->isKinematicObject();
            c.object = std::move(copy);
        } else {
            c.object = std::make_unique<btCollisionObject>();
            c.object->setCollisionShape(shape.get());
            c.object->setWorldTransform(src->getWorldTransform());
            c.object->setCollisionFlags(src->getCollisionFlags());
            c.object->setActivationState(src->getActivationState());
            world.addCollisionObject(c.object.get());
            c.follows = !src->isStaticObject();
        }
        c.object->setUserPointer(const_cast<eng::Entity*>(owner));
        filterAs(src, *c.object);
        // cloneShape has already put a compound's children in the list, so the root goes in front.
        // Moving the pointer leaves the shape at its address, and the object's pointer to it stays
        // good.
        c.shapes.insert(c.shapes.begin(), std::move(shape));
        copies.emplace(src, std::move(c));
    }

    // Rebuilds the engine's vehicle on the copied chassis, with a caster that shoots its rays into
    // this world. The chassis must have been copied already, which is why sync calls this after
    // its pass over the objects.
    void addVehicle(const eng::BodyCore& bc) {
        auto* chassis = btRigidBody::upcast(copyOf(bc.rb.get()));
        if (!chassis) return;
        // A sleeping chassis would not answer to its wheels' forces, so it is kept from falling
        // asleep.
        chassis->setActivationState(DISABLE_DEACTIVATION);
        btRaycastVehicle::btVehicleTuning tuning;
        Vehicle v;
        v.caster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        v.vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, v.caster.get());
        v.vehicle->setCoordinateSystem(bc.vehicle->getRightAxis(), bc.vehicle->getUpAxis(),
                                       bc.vehicle->getForwardAxis());
        for (int i = 0; i < bc.vehicle->getNumWheels(); ++i) {
            const btWheelInfo& w = bc.vehicle->getWheelInfo(i);
            // addWheel fills the wheel from the default tuning, and the lines below replace those
            // values with the engine's. The reference points into the vehicle's wheel array, which
            // the next addWheel may move, so it is used within this turn of the loop. Steering,
            // engine force and brake are not taken over here.
            btWheelInfo& c =
                v.vehicle->addWheel(w.m_chassisConnectionPointCS, w.m_wheelDirectionCS, w.m_wheelAxleCS,
                                    w.m_suspensionRestLength1, w.m_wheelsRadius, tuning, w.m_bIsFrontWheel);
            c.m_suspensionStiffness = w.m_suspensionStiffness;
            c.m_wheelsDampingCompression = w.m_wheelsDampingCompression;
            c.m_wheelsDampingRelaxation = w.m_wheelsDampingRelaxation;
            c.m_frictionSlip = w.m_frictionSlip;
            c.m_rollInfluence = w.m_rollInfluence;
            c.m_maxSuspensionTravelCm = w.m_maxSuspensionTravelCm;
            c.m_maxSuspensionForce = w.m_maxSuspensionForce;
        }
        world.addAction(v.vehicle.get());
        vehicles.emplace(bc.rb.get(), std::move(v));
    }

    // Adds what the engine's world gained and drops what it lost since the last call.
    void sync() {
        // The passes below rely on their order: new objects first, then lost vehicles, then lost
        // copies, then new vehicles. Lost objects are recognised by address alone, so a key whose
        // object the engine has freed is compared but not read.
        btCollisionObjectArray& all = engine.dynamics->getCollisionObjectArray();
        seen.clear();
        bool changed = false;
        for (int i = 0; i < all.size(); ++i) {
            seen.insert(all[i]);
            auto it = copies.find(all[i]);
            if (it == copies.end()) {
                add(all[i]);
                changed = true;
            } else if (it->second.object) {
                filterAs(all[i], *it->second.object);  // a layer the game changed since
            }
        }
        for (auto it = vehicles.begin(); it != vehicles.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            // The vehicle goes before its chassis copy, which it points to and which the next loop
            // may free; the world must let go of the action before erase destroys it.
            world.removeAction(it->second.vehicle.get());
            it = vehicles.erase(it);
        }
        for (auto it = copies.begin(); it != copies.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            detach(it->second);
            it = copies.erase(it);
            changed = true;
        }
        for (eng::Body* b : engine.bodies) {
            if (!b) continue;  // a removal's gap, closed later
            eng::BodyCore& bc = b->core();
            if (bc.vehicle && bc.rb && !vehicles.count(bc.rb.get())) addVehicle(bc);
        }
        // The follower list holds plain pointers into copies, so it is rebuilt when an object came
        // or went. Changed layers and new vehicles leave it valid.
        if (!changed) return;
        followers.clear();
        for (auto& [src, c] : copies)
            if (c.follows && c.object) followers.emplace_back(src, c.object.get());
    }

    // Writes the poses and nothing else; the broadphase bounds catch up in Bullet's own AABB
    // update during a step.
    void follow() {
        for (auto& [src, copy] : followers)
            copy->setWorldTransform(src->getWorldTransform());
    }

    // What a game on Bullet alone would write: stock callbacks that skip the caller's own
    // object and what the query's layers and trigger choice leave out.
    template <class Callback>
    struct Skipping : Callback {
        using Callback::Callback;
        const void* skip = nullptr;
        eng::LayerMask layers = eng::kAllLayers;
        bool triggers = true;
        void filter(const eng::QueryRecord& q) {
            skip = q.ignore;
            layers = q.layers;
            triggers = q.triggers;
        }
        // Bullet asks this before it tests the shape, so an object left out here costs no narrow
        // phase. Bullet's own group and mask test still has the last word.
        bool needsCollision(btBroadphaseProxy* p) const override {
            auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
            return o->getUserPointer() != skip && (static_cast<eng::LayerMask>(o->getUserIndex()) & layers) &&
                   (triggers || !o->getUserIndex2()) && Callback::needsCollision(p);
        }
    };
    using SkipRay = Skipping<btCollisionWorld::ClosestRayResultCallback>;
    using SkipSweep = Skipping<btCollisionWorld::ClosestConvexResultCallback>;
    // Counts touching points, not objects, so one object can add several. Contacts Bullet reports
    // across a small gap are left out: distances of -0.02, 0 and 0.01 count as 2.
    struct SkipContacts : Skipping<btCollisionWorld::ContactResultCallback> {
        int points = 0;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            points += cp.getDistance() <= 0 ? 1 : 0;
            return 0;
        }
    };

    // Rays and sweeps give 1 for a hit and 0 for none, while overlaps give the number of touching
    // points, so results compare only within a kind.
    int replay(const eng::QueryRecord& q) {
        using Kind = eng::QueryRecord::Kind;
        btVector3 from(q.from.x, q.from.y, q.from.z), to(q.to.x, q.to.y, q.to.z);
        switch (q.kind) {
            case Kind::Ray: {
                SkipRay cb(from, to);
                cb.filter(q);
                world.rayTest(from, to, cb);
                return cb.hasHit();
            }
            case Kind::Sphere:
            case Kind::Capsule: {
                btSphereShape sphere(q.radius);
                // The recorded height includes both caps, and Bullet wants it without them: height
                // 1.8 with radius 0.3 gives 1.2. A height below twice the radius would go negative
                // and is held at 0, which leaves a sphere.
                btCapsuleShape capsule(q.radius, std::max(0.0f, q.height - 2 * q.radius));
                const btConvexShape* shape =
                    q.kind == Kind::Sphere ? static_cast<btConvexShape*>(&sphere) : &capsule;
                btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
                SkipSweep cb(from, to);
                cb.filter(q);
                world.convexSweepTest(shape, a, b, cb, 0);
                return cb.hasHit();
            }
            case Kind::SphereOverlap:
            case Kind::CapsuleOverlap: {
                btSphereShape sphere(q.radius);
                btCapsuleShape capsule(q.radius, std::max(0.0f, q.height - 2 * q.radius));
                // The probe is not added to the world; contactTest accepts a loose object and
                // checks it against the world's objects at this pose.
                btCollisionObject probe;
                probe.setCollisionShape(
                    q.kind == Kind::SphereOverlap ? static_cast<btCollisionShape*>(&sphere) : &capsule);
                probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
                SkipContacts cb;
                cb.filter(q);
                world.contactTest(&probe, cb);
                return cb.points;
            }
        }
        return 0;
    }
};

}  // namespace paired
