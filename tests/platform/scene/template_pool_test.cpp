// Pooled templates: a copy used again is what a fresh build would be, and the pool's
// edges (dry, taken apart, refused) each have their answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/animation/tween.h"
#include "platform/physics/particles.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/routine.h"
#include "platform/scene/types.h"
#include "tests/platform/scene/core_fixture.h"

using namespace eng;

// A shot's own state: authored fields (a long text, a reference into its tree) and
// what play changes on it.
class PoolShot : public Component {
  public:
    float speed = 1;
    std::string label = "a label too long to sit inside the string";
    Ref<Entity> flash;
    int starts = 0;  // not authored
    int hits = 0;
    int loads = 0;
    void onLoad() override { ++loads; }
    void onStart() override { ++starts; }
    static void describe(Describe<PoolShot>& d) {
        d.field("speed", &PoolShot::speed);
        d.field("label", &PoolShot::label);
        d.field("flash", &PoolShot::flash);
    }
};
ENG_COMPONENT(PoolShot)

namespace {

const char* kShot = R"({"name": "Shot", "pool": 2, "layer": 3, "components": [
  {"type": "Body", "mass": 2, "useGravity": false},
  {"type": "SphereCollider", "radius": 0.3, "trigger": true},
  {"type": "ParticleEmitter", "looping": false, "rate": 0, "maxParticles": 20, "seed": 5},
  {"type": "PoolShot", "speed": 40, "label": "the shot's own label, long enough to allocate", "flash": "@Flash"}],
 "children": [{"name": "Flash", "position": [0, 0, 1],
               "components": [{"type": "ParticleEmitter", "rate": 50, "seed": 9}]}]})";

class TemplatePoolTest : public test::WorldTest {
  protected:
    void SetUp() override {
        write("Shot.json", kShot);
        world->resources().pools().prime("Shot");
    }
    const TemplatePool& pool() { return *world->resources().pools().find("Shot"); }
    Entity* shoot(Vec3 at = {1, 2, 3}) { return world->resources().instantiate("Shot", at, Quat{}); }
    // Every authored field of every component, and each object's own state, as text.
    static std::string stateOf(const Entity& e) {
        std::string s = e.name() + " " + e.tag() + " " + std::to_string(e.layer()) +
                        (e.activeSelf() ? " on " : " off ") +
                        std::to_string(e.transform().localPosition().x) + "," +
                        std::to_string(e.transform().localPosition().y) + "," +
                        std::to_string(e.transform().localPosition().z) + "\n";
        for (auto& c : e.components()) {
            s += "  " + c->typeInfo()->name + (c->enabled() ? "" : " (off)") + ":";
            for (auto& f : c->typeInfo()->fields)
                s += " " + f.name + "=" + f.write(*c).dump();
            s += "\n";
        }
        for (auto& ch : e.children())
            s += stateOf(*ch);
        return s;
    }
};

TEST_F(TemplatePoolTest, ACopyUsedAgainMatchesAFreshOne) {
    ASSERT_EQ(pool().spare.size(), 2u);
    Entity* first = shoot();
    frames(3);
    // Play changes it all over.
    Handle<Entity> firstLife(first);
    Handle<PoolShot> firstShot(first->get<PoolShot>());
    auto* shot = first->get<PoolShot>();
    shot->speed = 7;
    shot->label = "changed in play";
    shot->hits = 5;
    first->get<Body>()->setVelocity({0, 0, 30});
    first->get<ParticleEmitter>()->emit(12);
    first->find("Flash")->setActive(false);
    first->setTag("Struck");
    world->service<Tweens>().move(*first, {100, 100, 100}, 10);  // still going when it is removed
    frames(2);
    world->remove(first);
    frames(1);
    EXPECT_FALSE(firstLife) << "handles to its last life read null";
    EXPECT_FALSE(firstShot);
    ASSERT_EQ(pool().spare.size(), 2u) << "it went back";

    // Both spares are taken; the second is the one that played.
    Entity* a = shoot({5, 0, 0});
    Entity* b = shoot({5, 0, 0});
    Entity* again = a == first ? a : b;
    ASSERT_EQ(again, first) << "the copy that played is used again";
    std::unique_ptr<Entity> built = world->resources().build("Shot");
    built->transform().setLocalPosition({5, 0, 0});
    Entity* fresh = world->place(std::move(built));
    frames(1);

    frames(3);
    EXPECT_EQ(stateOf(*again), stateOf(*fresh)) << "nothing of its last life moves it";
    auto* s = again->get<PoolShot>();
    EXPECT_EQ(s->hits, 0);
    EXPECT_EQ(s->starts, 1) << "its start ran again, once";
    EXPECT_EQ(s->loads, 1) << "told it is loaded, as a new build is";
    EXPECT_EQ(s->flash.get(), again->find("Flash")) << "its reference names its own part";
    EXPECT_EQ(again->get<Body>()->velocity(), fresh->get<Body>()->velocity());
    // The same draws as a fresh emitter: the seed starts over.
    again->get<ParticleEmitter>()->emit(3);
    fresh->get<ParticleEmitter>()->emit(3);
    ASSERT_EQ(again->get<ParticleEmitter>()->particleCount(), 3);
    ASSERT_EQ(fresh->get<ParticleEmitter>()->particleCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again->get<ParticleEmitter>()->particles()[i].velocity,
                  fresh->get<ParticleEmitter>()->particles()[i].velocity);
    EXPECT_EQ(pool().taken, 3u);
}

TEST_F(TemplatePoolTest, ADryPoolBuildsAndTheBuiltCopyJoinsIt) {
    Entity* shots[3] = {shoot(), shoot(), shoot()};
    EXPECT_TRUE(pool().spare.empty());
    EXPECT_EQ(pool().built, 1u) << "the third was built as before";
    for (Entity* s : shots)
        world->remove(s);
    frames(1);
    EXPECT_EQ(pool().spare.size(), 3u);
    EXPECT_EQ(pool().returned, 3u);
}

TEST_F(TemplatePoolTest, APartRemovedInPlayComesBackAndACopyTakenApartIsEnded) {
    Entity* one = shoot();
    Entity* two = shoot();
    world->remove(one->find("Flash"));  // a part that removes itself, as an effect's flash does
    two->add<PoolShot>();               // a copy that play built on
    frames(1);
    EXPECT_FALSE(one->find("Flash")->activeSelf()) << "switched off while the copy plays";
    world->remove(one);
    world->remove(two);
    frames(1);
    EXPECT_EQ(pool().spare.size(), 1u);
    EXPECT_EQ(pool().ended, 1u);
    Entity* again = shoot();
    ASSERT_EQ(again, one);
    ASSERT_NE(again->find("Flash"), nullptr);
    EXPECT_TRUE(again->find("Flash")->activeInTree());
}

TEST_F(TemplatePoolTest, ATemplateInsideAnotherIsToldItIsLoadedOnceWithTheWholeTree) {
    write("Outer.json", R"({"name": "Outer", "children": [{"template": "Shot", "name": "Inner"}]})");
    std::unique_ptr<Entity> outer = world->resources().build("Outer");
    ASSERT_NE(outer->find("Inner"), nullptr);
    EXPECT_EQ(outer->find("Inner")->get<PoolShot>()->loads, 1);
    // A pooled copy is a tree of its own: told once when it is made, not again when used.
    EXPECT_EQ(pool().spare.front()->get<PoolShot>()->loads, 1);
    Entity* s = shoot();
    EXPECT_EQ(s->get<PoolShot>()->loads, 1);
    world->destroyTree(std::move(outer));
}

TEST(TemplatePools, TemplatesThatCannotBePooledAreRefusedOrBuiltEachTime) {
    auto dir = test::freshDir("pool-faults");
    {
        std::ofstream(dir / "Zero.json") << R"({"name": "Zero", "pool": 0})";
        std::ofstream(dir / "Moving.json")
            << R"({"name": "Moving", "pool": 4, "components": [{"type": "Body", "velocity": [0, 0, 5]}]})";
        World world(dir);
        EXPECT_THROW(world.resources().pools().prime("Zero"), ContentError);
        // An authored velocity is a computed value the pool cannot set back.
        world.resources().pools().prime("Moving");
        EXPECT_EQ(world.resources().pools().find("Moving"), nullptr);
        Entity* m = world.resources().instantiate("Moving");
        ASSERT_NE(m, nullptr) << "still built, as without a pool";
        EXPECT_NE(m->get<Body>(), nullptr);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(RoutineFrames, AFrameGivenBackIsTheNextTaken) {
    void* a = RoutineFrames::take(300);
    const size_t spare = RoutineFrames::spare(300);
    RoutineFrames::give(a, 300);
    EXPECT_EQ(RoutineFrames::spare(300), spare + 1);
    EXPECT_EQ(RoutineFrames::take(300), a);
    RoutineFrames::give(a, 300);
    void* big = RoutineFrames::take(1 << 20);  // past every size: from the heap
    EXPECT_EQ(RoutineFrames::spare(1 << 20), 0u);
    RoutineFrames::give(big, 1 << 20);
}

}  // namespace
