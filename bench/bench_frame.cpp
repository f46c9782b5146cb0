// Whole game frames against raw Bullet doing the same physics work, in one run.
//
//   Frame/MissionTest/Standing   the test city, the player standing
//   Frame/MissionTest/Walking    the same, the player walking ahead (and into walls)
//   Sweeps                       capsule sweeps from the player among the city's shapes
//   Gunmen/N, Cars/N             the test city with N stand-in gunmen (a capsule doing a
//                                ray a frame) or N raycast cars; time per frame and per object
//   Mission/N                    the shipped city "GamePlay" with its mission N (from 0) under
//                                way, accepted as the offer's button would, the player standing
//
// Instructions per engine frame (the machine has no counters for them): run under
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredRounds*'
// and divide World::runFrame's inclusive count by its calls.
//
// The raw side is a copy of the engine's own Bullet world (same shapes, poses,
// masses, vehicles) that takes the same steps and answers the same queries,
// replayed from what the engine asked in that frame. The *_Paired runs
// alternate the two sides frame by frame and report the median ratio of the
// rounds, so that load on the machine slows both alike.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/Timer.h"
#include "paired.h"
#include "platform/input/input.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheels.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::seconds;

// ----------------------------------------------------------- the raw copy

std::unique_ptr<btCollisionShape> cloneShape(const btCollisionShape* s,
                                             std::vector<std::unique_ptr<btCollisionShape>>& keep) {
    // The caller owns the returned shape. Null means a kind that has no case here, and the caller
    // must then leave the object out. Children of a compound go into `keep`, because
    // btCompoundShape holds plain pointers to them and frees none.
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            auto* b = static_cast<const btBoxShape*>(s);
            // The constructor takes half extents that include the collision margin and subtracts
            // it itself, so passing the ones without it would shrink the copy.
            return std::make_unique<btBoxShape>(b->getHalfExtentsWithMargin());
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return std::make_unique<btSphereShape>(static_cast<const btSphereShape*>(s)->getRadius());
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(s);
            // Bullet's capsule height is the distance between the cap centres, not the full
            // length: a capsule 1.8 tall with radius 0.3 has a half height of 0.6, and 2 * 0.6 =
            // 1.2 goes in.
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
                auto child = cloneShape(c->getChildShape(i), keep);
                // A child that cannot be copied is dropped, and the compound goes on without it.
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

// A second Bullet world, filled once in the constructor from the engine's as it stands at that
// moment; objects the engine creates later have no copy here. Build it after the scene has
// settled. `shapes` is declared before `objects`, so the objects are destroyed first and do not
// outlive the shapes they point to.
struct RawCopy : paired::BulletWorld {
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    std::vector<std::unique_ptr<btVehicleRaycaster>> raycasters;
    // Engine objects that the game moves by hand: their copies follow them.
    std::vector<std::pair<const btCollisionObject*, btCollisionObject*>> followers;
    // From an engine object to its copy; the vehicle pass of the constructor finds each chassis
    // through it.
    std::unordered_map<const btCollisionObject*, btCollisionObject*> copyOf;

    explicit RawCopy(PhysicsImpl& engine) {
        world.setGravity(engine.dynamics->getGravity());
        // Bullet then refreshes the bounding boxes of active objects only, instead of every
        // object's on every step, which would weigh on a city of mostly still shapes.
        world.setForceUpdateAllAabbs(false);
        btCollisionObjectArray& all = engine.dynamics->getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            const btCollisionObject* src = all[i];
            auto shape = cloneShape(src->getCollisionShape(), shapes);
            // An object whose shape has no copy is left out altogether, and so is a vehicle built
            // on it.
            if (!shape) continue;
            const ObjectInfo* info = infoOf(src);
            // The queries' "ignore" names an object; the copy carries it for a pointer test.
            const Entity* owner = info && info->collider ? &info->collider->entity()
                                  : info && info->body   ? &info->body->self.entity()
                                                         : nullptr;
            std::unique_ptr<btCollisionObject> o;
            if (const btRigidBody* rb = btRigidBody::upcast(src)) {
                // Bullet stores the inverse mass, 0 for a body that forces do not move. A car of
                // 1200 comes back from 1/1200; an inverse of 0 stays mass 0 and avoids the
                // division.
                btScalar mass = rb->getInvMass() > 0 ? 1 / rb->getInvMass() : 0;
                btVector3 inertia(0, 0, 0);
                if (mass > 0) shape->calculateLocalInertia(mass, inertia);
                btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
                // There is no motion state (the nullptr above), so the starting pose has to come
                // from the construction info.
                ci.m_startWorldTransform = rb->getWorldTransform();
                auto copy = std::make_unique<btRigidBody>(ci);
                copy->setSleepingThresholds(rb->getLinearSleepingThreshold(),
                                            rb->getAngularSleepingThreshold());
                copy->setDamping(rb->getLinearDamping(), rb->getAngularDamping());
                // The flags must be set before the body joins the world: addRigidBody picks the
                // static or the dynamic collision group from them.
                copy->setCollisionFlags(rb->getCollisionFlags());
                copy->setActivationState(rb->getActivationState());
                copy->setFriction(rb->getFriction());
                copy->setGravity(rb->getGravity());
                copy->setLinearFactor(rb->getLinearFactor());
                copy->setAngularFactor(rb->getAngularFactor());
                world.addRigidBody(copy.get());
                // Only kinematic bodies follow the engine. Dynamic ones are simulated by this
                // world itself from the copied pose, so their paths may drift apart from the
                // engine's over a long run.
                if (rb->isKinematicObject()) followers.emplace_back(src, copy.get());
                o = std::move(copy);
            } else {
                o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(shape.get());
                o->setWorldTransform(src->getWorldTransform());
                o->setCollisionFlags(src->getCollisionFlags());
                o->setActivationState(src->getActivationState());
                world.addCollisionObject(o.get());
                if (!src->isStaticObject()) followers.emplace_back(src, o.get());
            }
            // Bullet's user pointer is a plain void*, hence the cast. The entity is not read or
            // changed through it here; Skipping just compares the address.
            o->setUserPointer(const_cast<Entity*>(owner));
            copyOf[src] = o.get();
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(o));
        }
        // Vehicles need a pass of their own, after the objects, since each one is built on the
        // copy of its chassis.
        for (Body* b : engine.bodies) {
            BodyCore& bc = b->core();
            // The count test also guards the lookup below: operator[] on a missing key would
            // insert a null copy.
            if (!bc.vehicle || !copyOf.count(bc.rb.get())) continue;
            auto* chassis = btRigidBody::upcast(copyOf[bc.rb.get()]);
            // A parked car would otherwise fall asleep and its wheels would drop out of the
            // measured work.
            chassis->setActivationState(DISABLE_DEACTIVATION);
            btRaycastVehicle::btVehicleTuning tuning;
            // The caster shoots the wheel rays into this world, so the wheels stand on the copied
            // ground. The vehicle keeps a plain pointer to it, which is why `raycasters` holds it
            // for the life of the copy.
            auto caster = std::make_unique<btDefaultVehicleRaycaster>(&world);
            auto v = std::make_unique<btRaycastVehicle>(tuning, chassis, caster.get());
            v->setCoordinateSystem(bc.vehicle->getRightAxis(), bc.vehicle->getUpAxis(),
                                   bc.vehicle->getForwardAxis());
            for (int i = 0; i < bc.vehicle->getNumWheels(); ++i) {
                const btWheelInfo& w = bc.vehicle->getWheelInfo(i);
                // addWheel fills the suspension and friction values from the default tuning, so
                // the engine's own values are written over them afterwards. The reference points
                // into the vehicle's wheel array and may dangle after the next addWheel; use it
                // within this pass alone.
                btWheelInfo& c =
                    v->addWheel(w.m_chassisConnectionPointCS, w.m_wheelDirectionCS, w.m_wheelAxleCS,
                                w.m_suspensionRestLength1, w.m_wheelsRadius, tuning, w.m_bIsFrontWheel);
                c.m_suspensionStiffness = w.m_suspensionStiffness;
                c.m_wheelsDampingCompression = w.m_wheelsDampingCompression;
                c.m_wheelsDampingRelaxation = w.m_wheelsDampingRelaxation;
                c.m_frictionSlip = w.m_frictionSlip;
                c.m_rollInfluence = w.m_rollInfluence;
                c.m_maxSuspensionTravelCm = w.m_maxSuspensionTravelCm;
                c.m_maxSuspensionForce = w.m_maxSuspensionForce;
            }
            // As an action the vehicle is updated by every stepSimulation, with no call of its own
            // in the frame loop.
            world.addAction(v.get());
            vehicles.push_back(std::move(v));
            raycasters.push_back(std::move(caster));
        }
    }
    ~RawCopy() {
        // The base class's world is destroyed after these members, so everything has to leave it
        // here, while the pointers it holds are still good. Vehicles go before the chassis they
        // drive.
        for (auto& v : vehicles)
            world.removeAction(v.get());
        for (auto& o : objects) {
            if (auto* rb = btRigidBody::upcast(o.get()))
                world.removeRigidBody(rb);
            else
                world.removeCollisionObject(o.get());
        }
    }

    // Call it after the engine's frame and before the raw steps, so that the steps and queries see
    // objects moved by hand where the engine now has them. Nothing else in the copy is moved by
    // it.
    void follow() {
        for (auto& [src, copy] : followers)
            copy->setWorldTransform(src->getWorldTransform());
    }

    // What a game on Bullet alone would write: stock callbacks that skip the caller's own object.
    template <class Callback>
    struct Skipping : Callback {
        using Callback::Callback;
        // The entity to leave out, compared by address with the user pointer that the constructor
        // gave each copy.
        const void* skip = nullptr;
        // Bullet asks this for each candidate from the broad phase, before the exact test, so a
        // skipped object costs no narrow-phase work. The stock group and mask test still applies
        // to the others.
        bool needsCollision(btBroadphaseProxy* p) const override {
            return static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer() != skip &&
                   Callback::needsCollision(p);
        }
    };
    using SkipRay = Skipping<btCollisionWorld::ClosestRayResultCallback>;
    using SkipSweep = Skipping<btCollisionWorld::ClosestConvexResultCallback>;
    struct SkipContacts : Skipping<btCollisionWorld::ContactResultCallback> {
        int points = 0;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            // Bullet can also report points that are near but still apart. A distance of 0.01 is
            // not counted; 0 or -0.002, touching or overlapping, is.
            points += cp.getDistance() <= 0 ? 1 : 0;
            return 0;
        }
    };

    // Does the work of one recorded engine query with the stock Bullet call for its kind. Rays and
    // sweeps give 1 or 0 for a hit, overlaps the number of touching points, so sums over mixed
    // kinds are good for keeping the work alive, not as a count of hits.
    int replay(const QueryRecord& q) {
        btVector3 from(q.from.x, q.from.y, q.from.z), to(q.to.x, q.to.y, q.to.z);
        switch (q.kind) {
            case QueryRecord::Kind::Ray: {
                SkipRay cb(from, to);
                cb.skip = q.ignore;
                world.rayTest(from, to, cb);
                return cb.hasHit();
            }
            case QueryRecord::Kind::Sphere:
            case QueryRecord::Kind::Capsule: {
                btSphereShape sphere(q.radius);
                // The recorded height is the full one, so both caps come off: 1.8 with radius 0.3
                // leaves 1.2. A height below two radii, such as 0.5, would go negative; at 0 the
                // capsule is a plain sphere.
                btCapsuleShape capsule(q.radius, std::max(0.0f, q.height - 2 * q.radius));
                const btConvexShape* shape =
                    q.kind == QueryRecord::Kind::Sphere ? static_cast<btConvexShape*>(&sphere) : &capsule;
                // With no rotation the capsule stands upright, as btCapsuleShape lies along the y
                // axis.
                btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
                SkipSweep cb(from, to);
                cb.skip = q.ignore;
                world.convexSweepTest(shape, a, b, cb, 0);
                return cb.hasHit();
            }
            case QueryRecord::Kind::SphereOverlap:
            case QueryRecord::Kind::CapsuleOverlap: {
                btSphereShape sphere(q.radius);
                btCapsuleShape capsule(q.radius, std::max(0.0f, q.height - 2 * q.radius));
                // The probe lives on the stack and is not added to the world, so it takes no part
                // in the steps.
                btCollisionObject probe;
                probe.setCollisionShape(q.kind == QueryRecord::Kind::SphereOverlap
                                            ? static_cast<btCollisionShape*>(&sphere)
                                            : &capsule);
                probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
                SkipContacts cb;
                cb.skip = q.ignore;
                world.contactTest(&probe, cb);
                return cb.points;
            }
        }
        return 0;
    }
};

// ------------------------------------------------------- the engine scene

// The stand-in gunman: a capsule on the ground that looks for the player with one ray a frame.
struct Lookout : Component {
    // A handle, not a pointer: get() is asked again every frame, and without a target the frame
    // casts no ray.
    Handle<Entity> target;
    int seen = 0;
    void onFrame() override {
        Entity* t = target.get();
        if (!t) return;
        Vec3 eye = transform().position() + Vec3{0, 1.6f, 0};
        QueryFilter f;
        // The eye, 1.6 up, lies inside the gunman's own capsule of height 1.8, so the ray must not
        // test it.
        f.ignore = &entity();
        if (auto hit = world().service<Physics>().castLine(eye, t->transform().position() + Vec3{0, 1, 0}, f))
            seen += hit->entity().root() == t->root() ? 1 : 0;
    }
};

// The engine's side of a comparison: a world with its scene loaded, plus the list its physics
// writes each query to. `world` must stay declared before `physics`, whose reference is taken from
// it in the constructor.
struct Game {
    std::unique_ptr<World> world;
    Physics& physics;
    Entity* player = nullptr;
    // The physics holds this vector's address while tracing, so a Game must stay where it was
    // built; pass it by reference or through its unique_ptr.
    std::vector<QueryRecord> queries;

    explicit Game(ContentFolders content)
        : world(std::make_unique<World>(std::move(content))), physics(world->service<Physics>()) {}
    explicit Game(int gunmen = 0, int cars = 0)
        : Game(ContentFolders({SC_TEST_CONTENT, World::defaultContentDir()})) {
        world->scenes().switchNow("MissionTest");
        world->runFrame(World::kHeadlessStep);
        player = world->findPath("Player");
        Vec3 at = player ? player->transform().position() : Vec3{};
        for (int i = 0; i < gunmen; ++i) {
            Entity* g = world->create("Gunman");
            // Rows of eight, 3 apart, starting 10 ahead in z. Gunman 9 is the second of the second
            // row: x = -12 + 3 = -9, z = 10 + 3 = 13 from the player.
            g->transform().setPosition(
                at + Vec3{-12.0f + static_cast<float>(i % 8) * 3, 0, 10.0f + static_cast<float>(i / 8) * 3});
            auto* c = g->add<CapsuleCollider>();
            c->radius = 0.3f;
            c->height = 1.8f;
            c->center = {0, 0.9f, 0};
            g->add<Body>()->kinematic = true;
            g->add<Lookout>()->target = Handle<Entity>(player);
        }
        for (int i = 0; i < cars; ++i) {
            Entity* c = world->create("Car");
            // Rows of eight again, on the other side of the player: car 9 gets x = -20 + 5 = -15
            // and z = -10 - 7 = -17. They start 0.8 up and drop onto their wheels while the scene
            // settles.
            c->transform().setPosition(at + Vec3{-20.0f + static_cast<float>(i % 8) * 5, 0.8f,
                                                 -10.0f - static_cast<float>(i / 8) * 7});
            auto* shell = c->add<BoxCollider>();
            shell->size = {1.8f, 0.8f, 4};
            shell->center = {0, 0.4f, 0};
            c->add<Body>()->mass = 1200;
            Vec3 mounts[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
            for (Vec3 m : mounts) {
                Entity* w = world->create("Wheel", c);
                w->transform().setLocalPosition(m);
                w->add<WheelCollider>()->radius = 0.35f;
            }
        }
        // Settle: the cars land, the camera comes to rest.
        for (int i = 0; i < 120; ++i)
            world->runFrame(World::kHeadlessStep);
        // Tracing starts after the settling frames, so their queries are not recorded.
        physics.impl().trace = &queries;
    }
    // `queries` is destroyed before `world`, so the physics must let go of it first; a query made
    // while the world shuts down would otherwise be written to freed memory.
    ~Game() { physics.impl().trace = nullptr; }
};

// The shipped city with mission `index` accepted and its clock running; null
// with the reason when the scene has no such mission or it does not start.
std::unique_ptr<Game> missionGame(int index, std::string& problem) {
    auto g = std::make_unique<Game>(ContentFolders({World::defaultContentDir()}));
    World& w = *g->world;
    w.scenes().switchNow("GamePlay");
    w.runFrame(World::kHeadlessStep);
    auto* director = w.findFirst<GameManager1>();
    Entity* levels = director ? director->Levels.get() : nullptr;
    if (!levels || index < 0 || static_cast<size_t>(index) >= levels->childCount()) {
        problem = "\"GamePlay\" has no mission " + std::to_string(index);
        return nullptr;
    }
    director->currentLevel = index;
    director->AcceptMission();
    // Its opening (camera moves, delayed starts) plays out until the mission clock runs.
    Timer* timer = director->TimerRef.get();
    // At most 60 * 30 = 1800 frames, the 30 s named in the message below. A missing timer does not
    // end the wait early; it runs out and is reported as a mission that did not start.
    for (int i = 0; i < 60 * 30 && !(timer && !timer->stop); ++i)
        w.runFrame(World::kHeadlessStep);
    if (!timer || timer->stop) {
        problem = "mission " + std::to_string(index) + " did not start within 30 s";
        return nullptr;
    }
    for (int i = 0; i < 60; ++i)
        w.runFrame(World::kHeadlessStep);
    g->player = w.findPath("Player");
    // Set last, so the opening is not recorded. Returning the unique_ptr moves the pointer and not
    // the Game, so the address stays good.
    g->physics.impl().trace = &g->queries;
    return g;
}

// Totals over all rounds of one benchmark, times in seconds, with one engine/raw ratio per round
// for the median.
struct Pair {
    double engine = 0, raw = 0;
    std::vector<double> ratios;
    size_t frames = 0, queries = 0;
};

// One round: `frames` engine frames, each followed by the raw copy doing its steps and queries.
void round(Game& g, RawCopy& raw, int frames, Pair& out) {
    double e = 0, r = 0;
    float dt = static_cast<float>(g.world->clock().fixedDt());
    for (int i = 0; i < frames; ++i) {
        // The list grows with each query, so without this the raw side would answer earlier
        // frames' queries again.
        g.queries.clear();
        // A frame may take no fixed step, one or several. The difference in the counter tells how
        // many, and the raw world takes just as many.
        uint64_t steps = g.physics.stepCount();
        auto t0 = Clock::now();
        g.world->runFrame(World::kHeadlessStep);
        auto t1 = Clock::now();
        uint64_t taken = g.physics.stepCount() - steps;
        // Copying the poses falls between t1 and t2 and is charged to neither side.
        raw.follow();
        auto t2 = Clock::now();
        // With 0 substeps Bullet advances by exactly dt in one step. With substeps allowed it
        // would keep left-over time of its own, and a call could take a different number of steps
        // from the engine.
        for (uint64_t s = 0; s < taken; ++s)
            raw.world.stepSimulation(dt, 0, dt);
        int hits = 0;
        for (const QueryRecord& q : g.queries)
            hits += raw.replay(q);
        auto t3 = Clock::now();
        // Without a use of the sum the compiler could drop query work whose result nobody reads.
        benchmark::DoNotOptimize(hits);
        e += seconds(t1 - t0);
        r += seconds(t3 - t2);
        out.queries += g.queries.size();
    }
    out.engine += e;
    out.raw += r;
    out.frames += static_cast<size_t>(frames);
    out.ratios.push_back(e / r);
}

// The rounds a benchmark measures, apart for a profiler to count them alone.
[[gnu::noinline]] void measuredRounds(Game& g, RawCopy& raw, int frames, Pair& out) {
    round(g, raw, frames, out);
}

// The times are averages over all frames: 0.012 s in 60 frames gives 200 us. The ratio is instead
// the median of the rounds, so one disturbed round hardly moves it. At least one round must have
// run, or the divisions are by zero.
void report(benchmark::State& state, const Pair& p) {
    double n = static_cast<double>(p.frames);
    state.counters["engine us/frame"] = p.engine / n * 1e6;
    state.counters["raw us/frame"] = p.raw / n * 1e6;
    state.counters["queries/frame"] = static_cast<double>(p.queries) / n;
    state.counters["ratio"] = median(p.ratios);
}

void Frame_MissionTest_Paired(benchmark::State& state) {
    Game g;
    if (!g.player) {
        state.SkipWithError("MissionTest has no Player");
        return;
    }
    RawCopy raw(g.physics.impl());
    // Set after the copy is made, so both sides start from the same standing pose.
    if (state.range(0)) g.world->service<Input>().setAxis("Vertical", 1);
    Pair p;
    for (auto _ : state) {
        measuredRounds(g, raw, 60, p);
        state.SetIterationTime(p.ratios.empty() ? 0 : p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}

// Capsule sweeps from the player outwards in a fan, the character's own query.
void Sweeps_Paired(benchmark::State& state) {
    Game g;
    if (!g.player) {
        state.SkipWithError("MissionTest has no Player");
        return;
    }
    RawCopy raw(g.physics.impl());
    // The player's position is at the feet; 0.9 is half the capsule's height of 1.8, which puts
    // its centre there.
    Vec3 at = g.player->transform().position() + Vec3{0, 0.9f, 0};
    QueryFilter f;
    f.ignore = g.player;
    f.layers = g.physics.collidesWith(g.player->layer());
    std::vector<QueryRecord> fan;
    for (int i = 0; i < 64; ++i) {
        // 64 directions, 5.625 degrees apart, with i % 3 - 1 tilting them down, level and up in
        // turn. For i = 16 the angle is a quarter turn and the tilt 0, so the direction is (1, 0,
        // 0). Normalizing first makes each sweep 8 long whatever its tilt.
        float a = static_cast<float>(i) * 2 * kPi / 64;
        Vec3 dir{std::sin(a), static_cast<float>(i % 3 - 1) * 0.2f, std::cos(a)};
        fan.push_back({QueryRecord::Kind::Capsule, at, at + dir.normalized() * 8, 0.3f, 1.8f, g.player});
    }
    Pair p;
    size_t hitsEngine = 0, hitsRaw = 0;
    // No frame runs in this loop, so both worlds stand still and every iteration repeats the same
    // 64 sweeps.
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const QueryRecord& q : fan) {
            Vec3 d = q.to - q.from;
            hitsEngine += g.physics.castCapsule(q.from, q.radius, q.height, d, d.length(), f) ? 1 : 0;
        }
        auto t1 = Clock::now();
        for (const QueryRecord& q : fan)
            hitsRaw += static_cast<size_t>(raw.replay(q));
        auto t2 = Clock::now();
        p.engine += seconds(t1 - t0);
        p.raw += seconds(t2 - t1);
        // One whole fan counts as a frame: "us/frame" in the report is the time of 64 sweeps, not
        // of one.
        p.frames += 1;
        p.queries += fan.size();
        p.ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
        // The time reported here covers both sides, unlike the frame benchmarks, which report the
        // engine's alone.
        state.SetIterationTime(seconds(t2 - t0));
    }
    report(state, p);
    // Hits per fan, side by side, show whether the two sides found the same things. The engine
    // filters by the player's layers, while replay only leaves out the player.
    state.counters["engine hits"] = static_cast<double>(hitsEngine) / static_cast<double>(p.frames);
    state.counters["raw hits"] = static_cast<double>(hitsRaw) / static_cast<double>(p.frames);
}

// Growth with the number of objects: time per frame, and the ratio to raw Bullet.
void Gunmen_Paired(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)), 0);
    RawCopy raw(g.physics.impl());
    Pair p;
    for (auto _ : state) {
        // This calls round directly, so a profile toggled on measuredRounds does not count these
        // frames.
        round(g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}

void Mission_Paired(benchmark::State& state) {
    std::string problem;
    std::unique_ptr<Game> g = missionGame(static_cast<int>(state.range(0)), problem);
    if (!g) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Copied once the mission is under way; what the mission spawns during the rounds is work for
    // the engine side alone.
    RawCopy raw(g->physics.impl());
    Pair p;
    for (auto _ : state) {
        measuredRounds(*g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
    // Both are counted in the engine's world after the last round, so they include what the
    // mission added and lack what it removed.
    state.counters["bodies"] = static_cast<double>(g->physics.impl().bodies.size());
    state.counters["colliders"] = static_cast<double>(g->physics.impl().dynamics->getNumCollisionObjects());
}

void Cars_Paired(benchmark::State& state) {
    Game g(0, static_cast<int>(state.range(0)));
    RawCopy raw(g.physics.impl());
    Pair p;
    for (auto _ : state) {
        round(g, raw, 30, p);
        state.SetIterationTime(p.engine / static_cast<double>(p.ratios.size()));
    }
    report(state, p);
}
}  // namespace

ENG_COMPONENT(Lookout)

BENCHMARK(Frame_MissionTest_Paired)
    ->ArgName("walking")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
// 400 fans of 64 make 25,600 sweeps for each side.
BENCHMARK(Sweeps_Paired)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
// The run with 0 gives the bare city as a baseline: (time at 64 - time at 0) / 64 is the cost of
// one more gunman per frame.
BENCHMARK(Gunmen_Paired)
    ->ArgName("gunmen")
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cars_Paired)
    ->ArgName("cars")
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// Every mission the scene may hold; those it lacks report so and are passed by.
BENCHMARK(Mission_Paired)
    ->ArgName("mission")
    ->DenseRange(0, 9)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
