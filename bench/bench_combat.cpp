// A fight in a small city: 10, 20 and 40 gunmen firing at the player, against
// raw Bullet stepping the same shapes (ground, blocks, the gunmen's capsules,
// the player's capsule and every bullet in flight), in the same run.
//
//   Fight_Paired/N   the two sides alternate frame slices; counters give the
//                    game's frame cost, raw Bullet's, and their ratio
//
// Instructions per added gunman come from callgrind, counting only inside the
// frame loops (60 warm-up frames and one round of 240), for N = 10, 20 and 40:
//   valgrind --tool=callgrind --toggle-collect='*gameFrames*' bench_combat --benchmark_filter='Fight_Game/N/'
//   valgrind --tool=callgrind --toggle-collect='*rawFrames*' bench_combat --benchmark_filter='Fight_Raw/N/'
// and (Ir(40) - Ir(10)) / 30 / 300 is the cost of one more gunman per frame.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "enemies/EnemyFireGrounded.h"
#include "gameplay/mission/GameManager1.h"
#include "paired.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

using namespace eng;

namespace {
using paired::Clock;
using paired::median;
using paired::seconds;

constexpr int kBlocks = 60;
constexpr int kFrames = 240;  // four seconds of play per round
constexpr float kRing = 20;   // the gunmen stand round the player at this distance
constexpr double kFrame = World::kHeadlessStep;

Vec3 gunmanAt(int i, int n) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    return {std::sin(a) * kRing, 0, std::cos(a) * kRing};
}
struct Block {
    Vec3 centre, size;
};
std::vector<Block> blocks() {
    std::vector<Block> out;
    for (int i = 0; i < kBlocks; ++i) {
        float x = static_cast<float>(i % 10) * 12 - 54, z = static_cast<float>(i / 10) * 12 + 30;
        out.push_back({{x, 5, z}, {6, 10, 6}});
    }
    return out;
}

// ------------------------------------------------------------------ the game

struct GameFight {
    std::unique_ptr<World> world = std::make_unique<World>();
    GameManager1* gm = nullptr;
    explicit GameFight(int gunmen) {
        Entity* ground = world->create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->add<BoxCollider>()->size = {300, 1, 300};
        for (const Block& b : blocks()) {
            Entity* e = world->create("Block");
            e->transform().setPosition(b.centre);
            e->add<BoxCollider>()->size = b.size;
        }
        Entity* player = world->create("Player");
        player->setTag("Player");
        player->setLayer(8);
        player->add<Body>()->kinematic = true;
        auto* c = player->add<CapsuleCollider>();
        c->radius = 0.3f;
        c->height = 1.8f;
        c->center = {0, 0.9f, 0};
        gm = world->create("Director")->add<GameManager1>();
        gm->playerChar = player;
        Entity* squad = world->create("Gunmen");
        for (int i = 0; i < gunmen; ++i) {
            Entity* g = world->resources().instantiate("Enemies/Gunman", gunmanAt(i, gunmen), Quat{}, squad);
            // Spread the first shots over the cadence, as gunmen met one by one would be.
            g->get<EnemyFireGrounded>()->nextFireTime = static_cast<float>(i % 20) * 0.1f;
        }
        world->runFrame(kFrame);
        gm->playerHealth = 1e9f;  // the player outlives every round
    }
};

// Kept out of line so that callgrind can count inside it alone.
[[gnu::noinline]] void gameFrames(World& w, int n) {
    for (int i = 0; i < n; ++i)
        w.runFrame(kFrame);
}

// ------------------------------------------------------------- raw Bullet

struct RawFight : paired::BulletWorld {
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> fixed;
    btSphereShape bulletShape{0.06f};
    struct Shot {
        std::unique_ptr<btRigidBody> body;
        double born;
    };
    std::vector<Shot> shots;
    std::vector<Vec3> muzzles;
    std::vector<double> next;
    double time = 0;

    explicit RawFight(int gunmen) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        addBox({0, -0.5f, 0}, {300, 1, 300});
        for (const Block& b : blocks())
            addBox(b.centre, b.size);
        addCapsule({0, 0.9f, 0}, 0.3f, 1.8f, true);
        for (int i = 0; i < gunmen; ++i) {
            Vec3 p = gunmanAt(i, gunmen);
            addCapsule({p.x, 0.9f, p.z}, 0.35f, 1.8f, false);
            muzzles.push_back(Vec3{p.x, 1.3f, p.z} - p.normalized() * 1.2f);
            next.push_back(static_cast<double>(i % 20) * 0.1);
        }
    }
    ~RawFight() {
        for (auto& s : shots)
            world.removeRigidBody(s.body.get());
        for (auto& o : fixed)
            world.removeCollisionObject(o.get());
    }
    void addBox(Vec3 c, Vec3 size) {
        add(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f), c, false);
    }
    void addCapsule(Vec3 c, float r, float h, bool kinematic) {
        add(std::make_unique<btCapsuleShape>(r, h - 2 * r), c, kinematic);
    }
    void add(std::unique_ptr<btCollisionShape> shape, Vec3 c, bool kinematic) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        o->setCollisionFlags(kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                       : btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(o.get());
        shapes.push_back(std::move(shape));
        fixed.push_back(std::move(o));
    }
    // One frame: the gunmen's cadence, bullets in flight, the same fixed steps.
    void frame() {
        time += kFrame;
        for (size_t i = 0; i < muzzles.size(); ++i) {
            if (!(time > next[i] + 1)) continue;
            next[i] = time + 1;
            btVector3 inertia;
            bulletShape.calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, &bulletShape, inertia);
            const Vec3 m = muzzles[i];
            ci.m_startWorldTransform.setOrigin(btVector3(m.x, m.y, m.z));
            auto rb = std::make_unique<btRigidBody>(ci);
            rb->setGravity(btVector3(0, 0, 0));
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            Vec3 v = (Vec3{0, 1.3f, 0} - m).normalized() * 80;
            rb->setLinearVelocity(btVector3(v.x, v.y, v.z));
            rb->setCcdMotionThreshold(0.06f);
            rb->setCcdSweptSphereRadius(0.06f);
            world.addRigidBody(rb.get());
            shots.push_back({std::move(rb), time});
        }
        world.stepSimulation(static_cast<btScalar>(kFrame), 8, 0.02f);
        // A bullet ends where it meets the player, as the game's trigger ends it.
        std::erase_if(shots, [&](Shot& s) {
            const btVector3& p = s.body->getWorldTransform().getOrigin();
            bool done = p.x() * p.x() + p.z() * p.z() < 0.5f || time - s.born > 3;
            if (done) world.removeRigidBody(s.body.get());
            return done;
        });
    }
};

[[gnu::noinline]] void rawFrames(RawFight& f, int n) {
    for (int i = 0; i < n; ++i)
        f.frame();
}

void Fight_Paired(benchmark::State& state) {
    const int gunmen = static_cast<int>(state.range(0));
    GameFight game(gunmen);
    RawFight raw(gunmen);
    gameFrames(*game.world, 60);  // both sides warm, bullets in the air
    rawFrames(raw, 60);
    std::vector<double> ratios, gameUs, rawUs;
    constexpr int kSlice = 30;
    for (auto _ : state) {
        double g = 0, r = 0;
        for (int done = 0; done < kFrames; done += kSlice) {
            auto t0 = Clock::now();
            gameFrames(*game.world, kSlice);
            auto t1 = Clock::now();
            rawFrames(raw, kSlice);
            auto t2 = Clock::now();
            g += seconds(t1 - t0);
            r += seconds(t2 - t1);
        }
        ratios.push_back(g / r);
        gameUs.push_back(g / kFrames * 1e6);
        rawUs.push_back(r / kFrames * 1e6);
        state.SetIterationTime(g + r);
    }
    state.counters["game us/frame"] = median(gameUs);
    state.counters["raw us/frame"] = median(rawUs);
    state.counters["game/raw"] = median(ratios);
    // They do fire: the shots of the first gunman over the whole run.
    auto squad = game.world->findAll<EnemyFireGrounded>();
    state.counters["shots of one"] = squad.empty() ? 0 : static_cast<double>(squad.front()->shotsFired());
}

// One side alone, for callgrind's counts.
void Fight_Game(benchmark::State& state) {
    GameFight game(static_cast<int>(state.range(0)));
    gameFrames(*game.world, 60);
    for (auto _ : state)
        gameFrames(*game.world, kFrames);
}
void Fight_Raw(benchmark::State& state) {
    RawFight raw(static_cast<int>(state.range(0)));
    rawFrames(raw, 60);
    for (auto _ : state)
        rawFrames(raw, kFrames);
}
}  // namespace

BENCHMARK(Fight_Paired)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Fight_Game)->Arg(10)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Fight_Raw)->Arg(10)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);
