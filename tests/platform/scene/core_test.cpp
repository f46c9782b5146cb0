/*
 * Runs small worlds through headless frames and checks when things happen: delayed calls,
 * routines, removal, hooks and scene switches. Each test gets its own world and content folder
 * from the fixture, writes the JSON it needs and advances time with frames or run. The Probe
 * component is the witness, as it keeps the hooks it received and the calls that reached it.
 * Removal takes effect at the end of a frame, so tests step the world before they expect an object
 * to be gone, and then look through weak handles instead of raw pointers.
 */
#include <gtest/gtest.h>

#include <random>
#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "tests/platform/scene/core_fixture.h"

using namespace eng;

namespace {

// Records its hooks and counts calls of its operations.
class Probe : public Component {
  public:
    // Hooks are kept in the order they arrive, so a test can compare the whole sequence and notice
    // a hook that is missing, repeated or early.
    std::vector<std::string> hooks;
    int pings = 0;
    int value = 0;
    std::string label;
    // Scene text fills this from a path after an "@", such as "@Second/Child"; a path that leads
    // nowhere is a content error.
    Ref<Entity> other;
    void Ping() { ++pings; }
    void onCreate() override { hooks.push_back("create"); }
    void onEnable() override { hooks.push_back("enable"); }
    void onStart() override { hooks.push_back("start"); }
    void onDisable() override { hooks.push_back("disable"); }
    void onRemove() override { hooks.push_back("remove"); }
    // The names given here are the ones used from outside: scene files and overrides set "value",
    // and invoke finds Ping through "Ping". A name not listed, like "valu" or "NoSuchOp", is
    // reported instead of ignored.
    static void describe(Describe<Probe>& d) {
        d.field("value", &Probe::value);
        d.field("label", &Probe::label);
        d.field("other", &Probe::other);
        d.op("Ping", &Probe::Ping);
    }
};
ENG_COMPONENT(Probe)

class DelayedCalls : public test::WorldTest {
  protected:
    // Members are initialised in order after the base class, so the world exists before e, and e
    // before p. Swapping these two lines would use e before it is set.
    Entity* e = world->create("E");
    Probe* p = e->add<Probe>();
};

TEST_F(DelayedCalls, RunAfterGameTimeAndWaitWhileTimeStandsStill) {
    // The call is due at 1.0 s of game time. 0.5 s pass, the 5 s at time scale 0 add nothing, then
    // 0.45 s lead to 0.95 and the last 0.1 s to 1.05.
    p->invoke("Ping", 1.0);
    run(0.5);
    world->clock().setTimeScale(0);
    run(5.0);
    EXPECT_EQ(p->pings, 0) << "a game-time call ran while the time scale was 0";
    EXPECT_TRUE(p->isInvoking("Ping"));
    world->clock().setTimeScale(1);
    run(0.45);
    EXPECT_EQ(p->pings, 0);
    run(0.1);
    EXPECT_EQ(p->pings, 1);
    EXPECT_FALSE(p->isInvoking("Ping"));
}

TEST_F(DelayedCalls, KeepRunningOnADeactivatedObject) {
    p->invoke("Ping", 0.5);
    // A delayed call depends on its component existing, not on its object being active.
    e->setActive(false);
    run(1.0);
    EXPECT_EQ(p->pings, 1);
}

TEST_F(DelayedCalls, CancelByNameAndRescheduleCoalesces) {
    // A burst of re-schedules checks once, after the last.
    for (int i = 0; i < 3; ++i) {
        // On the first pass nothing is pending, so cancelling must be harmless then. The schedules
        // are made at 0, 0.3 and 0.6 s; only the last survives and is due at 1.6 s. The loop ends
        // at 0.9 s and the next run reaches 1.65 s. Without the cancelling there would be three
        // pings.
        p->cancelInvoke("Ping");
        p->invoke("Ping", 1.0);
        run(0.3);
    }
    EXPECT_EQ(p->pings, 0);
    run(0.75);
    EXPECT_EQ(p->pings, 1);
    p->invoke("Ping", 0.2);
    p->cancelInvoke("Ping");
    run(1.0);
    EXPECT_EQ(p->pings, 1);
}

TEST_F(DelayedCalls, EndWithTheirComponent) {
    p->invoke("Ping", 1.0);
    // Once the frame below has run, p points to a removed component and must not be read; the weak
    // handle can still be asked.
    Handle<Probe> h(p);
    world->remove(e);
    frames(1);
    EXPECT_FALSE(h);
    run(2.0);  // must not touch the removed component
    SUCCEED();
}

TEST_F(DelayedCalls, UnknownOperationIsLoggedNotRun) {
    // Empties the log first, so that the last line read below comes from this invoke.
    Log::take();
    p->invoke("NoSuchOp", 0.1);
    auto lines = Log::take();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("NoSuchOp"), std::string::npos);
    EXPECT_FALSE(p->isInvoking("NoSuchOp"));
}

class Routines : public test::WorldTest {};

// The routine reports its progress through a reference, so the caller's variable has to outlive
// it. Stage 2 is reached by real time and stage 3 by game time, which lets the test stop one clock
// and watch the other.
Routine waitReal(int& stage) {
    stage = 1;
    co_await RealSeconds{1.0};
    stage = 2;
    co_await GameSeconds{1.0};
    stage = 3;
}

TEST_F(Routines, RealTimeWaitsPassWhileGameTimeStandsStill) {
    Entity* e = world->create("E");
    Probe* p = e->add<Probe>();
    int stage = 0;
    p->startRoutine(waitReal(stage));
    EXPECT_EQ(stage, 1) << "the first segment runs at once";
    world->clock().setTimeScale(0);
    run(1.05);
    EXPECT_EQ(stage, 2);
    run(3.0);
    EXPECT_EQ(stage, 2) << "a game-time wait passed at time scale 0";
    world->clock().setTimeScale(1);
    run(1.05);
    EXPECT_EQ(stage, 3);
    // A routine that has run to its end is no longer counted by the world.
    EXPECT_EQ(world->routineCount(), 0u);
}

// Never finishes by itself, so a count that stands still proves that something outside ended it.
Routine countFrames(int& n) {
    for (;;) {
        ++n;
        co_await NextFrame{};
    }
}

// The outer routine resumes only after the inner one ends: trace goes from 1 to 2 after 0.5 s and
// then to 20. Resuming too early would give 10. The inner one takes trace as a parameter, which
// the coroutine keeps in its own frame, while a capture would live in the lambda object.
Routine nested(int& trace) {
    trace = 1;
    co_await [](int& t) -> Routine {
        co_await GameSeconds{0.5};
        t = 2;
    }(trace);
    trace = trace * 10;
}

TEST_F(Routines, EndWithTheirObjectAndStopAll) {
    Entity* e = world->create("E");
    Probe* p = e->add<Probe>();
    int a = 0, b = 0;
    p->startRoutine(countFrames(a));
    frames(3);
    // One count comes from the start, which runs the first segment at once, and three from the
    // frames.
    EXPECT_EQ(a, 4);
    p->stopAllRoutines();
    frames(3);
    EXPECT_EQ(a, 4);
    // Stopping all routines does not keep the component from starting new ones.
    p->startRoutine(countFrames(b));
    world->remove(e);
    frames(3);
    // One count comes from the start and one from the first frame, in which the object still
    // exists; it is removed when that frame ends.
    EXPECT_EQ(b, 2) << "a routine kept running after its object was removed";
}

TEST_F(Routines, AwaitANestedRoutine) {
    Probe* p = world->create("E")->add<Probe>();
    int trace = 0;
    p->startRoutine(nested(trace));
    run(0.4);
    EXPECT_EQ(trace, 1);
    run(0.2);
    EXPECT_EQ(trace, 20);
}

class Objects : public test::WorldTest {};

TEST_F(Objects, RemovalAfterADelayAndWeakHandles) {
    Entity* e = world->create("E");
    Entity* child = world->create("C", e);
    Probe* p = child->add<Probe>();
    Handle<Entity> he(e), hc(child);
    Handle<Probe> hp(p);
    // The delay covers the whole subtree: at 0.9 s parent, child and component are all still
    // there, and at 1.1 s all three are gone.
    world->remove(e, 1.0);
    run(0.9);
    EXPECT_TRUE(he && hc && hp);
    EXPECT_EQ(world->findPath("E/C"), child);
    run(0.2);
    EXPECT_FALSE(he);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hp);
    EXPECT_EQ(world->findPath("E"), nullptr);
}

TEST_F(Objects, RemovalWaitsForTheEndOfTheFrame) {
    Entity* e = world->create("E");
    Handle<Entity> h(e);
    world->remove(e);
    EXPECT_TRUE(h) << "removed before the end of the frame";
    EXPECT_TRUE(e->removalPending());
    frames(1);
    EXPECT_FALSE(h);
}

TEST_F(Objects, EnableAndDisableHooksFollowTheSubtree) {
    Entity* root = world->create("Root");
    Entity* mid = world->create("Mid", root);
    Entity* leaf = world->create("Leaf", mid);
    Probe* pm = mid->add<Probe>();
    Probe* pl = leaf->add<Probe>();
    // Lets the create, enable and start hooks pass before the lists are cleared, so that only the
    // effects of setActive are recorded from here on.
    frames(1);
    pm->hooks.clear();
    pl->hooks.clear();

    // Leaf is switched off before Root, so it is already inactive when Root goes and must not get
    // a second disable. Mid gets its only one from Root.
    leaf->setActive(false);
    root->setActive(false);
    EXPECT_EQ(pm->hooks, std::vector<std::string>{"disable"});
    EXPECT_EQ(pl->hooks, std::vector<std::string>{"disable"});
    EXPECT_FALSE(mid->activeInTree());
    // An object's own switch is separate from its state in the tree: Mid was never switched off,
    // which is why it wakes together with Root.
    EXPECT_TRUE(mid->activeSelf());

    root->setActive(true);
    EXPECT_EQ(pm->hooks, (std::vector<std::string>{"disable", "enable"}));
    EXPECT_EQ(pl->hooks, std::vector<std::string>{"disable"}) << "an object switched off by itself woke up";
    EXPECT_FALSE(leaf->activeInTree());

    // A component added to an inactive object is created only once the object wakes.
    Probe* late = leaf->add<Probe>();
    EXPECT_TRUE(late->hooks.empty());
    // Waking brings create and enable at once, but start waits for the next frame.
    leaf->setActive(true);
    EXPECT_EQ(late->hooks, (std::vector<std::string>{"create", "enable"}));
    frames(1);
    EXPECT_EQ(late->hooks.back(), "start");
}

TEST_F(Objects, HierarchyPathsTagsAndSiblingOrder) {
    Entity* a = world->create("A");
    Entity* b = world->create("B", a);
    Entity* c = world->create("C", a);
    Entity* d = world->create("D", b);
    d->setTag("Enemy");
    EXPECT_EQ(world->findPath("A/B/D"), d);
    EXPECT_EQ(d->path(), "A/B/D");
    EXPECT_EQ(world->findWithTag("Enemy"), d);
    EXPECT_EQ(a->child(1), c);
    // The order goes from B, C to C, B, so B now has index 1.
    b->moveToLast();
    EXPECT_EQ(a->child(0), c);
    EXPECT_EQ(b->siblingIndex(), 1u);
    b->setSiblingIndex(0);
    EXPECT_EQ(a->child(0), b);
    // D is still active by its own switch; it drops out of the tag search because its parent is
    // inactive. The true passed to findByName below includes such objects.
    b->setActive(false);
    EXPECT_EQ(world->findWithTag("Enemy"), nullptr) << "tag search sees only active objects";
    EXPECT_EQ(world->findByName("D", true), d);
}

// A type derived from Probe and one unrelated, for lookups by base type.
class LoudProbe : public Probe {};
ENG_COMPONENT(LoudProbe)
class Quiet : public Component {};
ENG_COMPONENT(Quiet)

TEST_F(Objects, LookupsByTypeMatchTheTreeWalkThroughEdits) {
    // Random edits of the tree; after each, the lookups agree with walking it.
    std::mt19937 rng(7);
    // Weak handles, because removing an object also ends its children, which may be listed here as
    // well.
    std::vector<Handle<Entity>> made;
    auto pick = [&]() -> Entity* {
        // Dead handles are dropped before each pick, so a pick is either a live object or null
        // when none is left.
        std::erase_if(made, [](const Handle<Entity>& h) { return !h; });
        return made.empty() ? nullptr : made[rng() % made.size()].get();
    };
    // Walking the roots in order gives the expected answer. The lists are compared element by
    // element, so a lookup must return the same components in the same tree order, and a Probe
    // lookup must include each LoudProbe.
    auto check = [&](int round) {
        for (bool inactive : {false, true}) {
            std::vector<Probe*> walked;
            std::vector<Quiet*> quiet;
            for (Entity* r : world->roots()) {
                for (Probe* p : r->getAllInChildren<Probe>(inactive))
                    walked.push_back(p);
                for (Quiet* q : r->getAllInChildren<Quiet>(inactive))
                    quiet.push_back(q);
            }
            ASSERT_EQ(world->findAll<Probe>(inactive), walked) << "round " << round;
            ASSERT_EQ(world->findAll<Quiet>(inactive), quiet) << "round " << round;
            ASSERT_EQ(world->findFirst<Probe>(inactive), walked.empty() ? nullptr : walked.front())
                << "round " << round;
        }
    };
    size_t most =
        0;  // the lists must grow well past a few dozen, where sorting by tree position is costliest
    for (int round = 0; round < 1500; ++round) {
        most = std::max(most, world->findAll<Probe>(true).size());
        Entity* e = pick();
        switch (rng() % 10) {
            case 0:
            case 1:
                // About one new object in three becomes a root. Creation has two of the ten cases,
                // and whole objects are removed far less often, so the tree grows over the rounds.
                made.emplace_back(world->create("E", rng() % 3 ? pick() : nullptr));
                break;
            case 2:
                if (e) rng() % 2 ? (void)e->add<Probe>() : (void)e->add<LoudProbe>();
                break;
            case 3:
                if (e) e->add<Quiet>();
                break;
            case 4:
                if (e) e->setActive(!e->activeSelf());
                break;
            case 5:
                // The new parent is picked at random, so it may be the object itself or one of its
                // own descendants.
                if (e) e->setParent(rng() % 4 ? pick() : nullptr, rng() % 2);
                break;
            case 6:
                if (e) e->setSiblingIndex(rng() % 4);
                break;
            case 7:
                if (e && rng() % 3 == 0) world->keep(e);
                break;
            case 8:
                // Removes one random component. An object without components is itself removed one
                // time in four.
                if (e && !e->components().empty())
                    world->removeComponent(e->components()[rng() % e->components().size()].get());
                else if (e && rng() % 4 == 0)
                    world->remove(e);
                break;
            case 9:
                // Frames run only in this case, so many rounds check the lookups while removals
                // are still waiting for the end of a frame.
                frames(1);
                break;
        }
        check(round);
    }
    // Guards the test itself: if the edits kept the tree small, the agreement above would say
    // little about long lists.
    EXPECT_GT(most, 100u);
    // A scene load drops the old scene's objects and keeps the kept ones.
    write("scenes/build.json", R"({"scenes": ["One"]})");
    write("scenes/One.json", R"({"objects": [{"name": "First", "components": [{"type": "LoudProbe"}]}]})");
    world->scenes().switchNow("One");
    frames(1);
    check(-1);
}

// The child's offset (0, 0, 1) is doubled by the parent's scale, turned by 90 degrees from z to x
// and added to 10, which gives x = 12 and z = 0.
TEST_F(Objects, WorldTransformsFollowTheParent) {
    Entity* p = world->create("P");
    p->transform().setLocalPosition({10, 0, 0});
    p->transform().setLocalEulerAngles({0, 90, 0});
    p->transform().setLocalScale({2, 2, 2});
    Entity* c = world->create("C", p);
    c->transform().setLocalPosition({0, 0, 1});
    Vec3 w = c->transform().position();
    EXPECT_NEAR(w.x, 12, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    // With true the object keeps its place in the world, so the parent's scale of 2 has to move
    // into its own local scale.
    c->setParent(nullptr, true);
    EXPECT_NEAR(c->transform().position().x, 12, 1e-4);
    EXPECT_NEAR(c->transform().localScale().x, 2, 1e-4);
}

class Scenes : public test::WorldTest {
  protected:
    void SetUp() override {
        write("scenes/build.json", R"({"scenes": ["One", "Two"]})");
        write("scenes/One.json", R"({ // comments are allowed
            "objects": [{"name": "First", "components": [{"type": "Probe", "value": 1}]}]})");
        // The reference points to a child that starts inactive, so resolving it must not skip
        // inactive objects.
        write("scenes/Two.json", R"({"objects": [
            {"name": "Second", "components": [{"type": "Probe", "value": 2, "other": "@Second/Child"}],
             "children": [{"name": "Child", "active": false}]}]})");
    }
};

TEST_F(Scenes, StepwiseLoadReportsProgressAndSwitchesAtTheEnd) {
    world->scenes().switchNow("One");
    auto op = world->scenes().loadStepwise("Two");
    float last = op->progress();
    EXPECT_EQ(last, 0.0f);
    int n = 0;
    // The limit of 20 frames makes a load that never completes fail at the check below instead of
    // hanging the test.
    while (!op->done() && n < 20) {
        EXPECT_EQ(world->scenes().activeName(), "One") << "switched before the load completed";
        frames(1);
        EXPECT_GE(op->progress(), last);
        last = op->progress();
        ++n;
    }
    ASSERT_TRUE(op->done());
    EXPECT_GT(n, 1) << "a step-wise load took a single frame";
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(world->scenes().activeName(), "Two");
    EXPECT_EQ(world->findPath("First"), nullptr);
    Probe* p = world->findPath("Second")->get<Probe>();
    EXPECT_EQ(p->value, 2);
    EXPECT_EQ(p->other.get(), world->findPath("Second/Child"));
}

TEST_F(Scenes, KeptObjectsSurviveEveryLoadAndListenersHear) {
    world->scenes().switchNow("One");
    Entity* kept = world->create("Kept");
    Probe* p = kept->add<Probe>();
    world->keep(kept);
    std::vector<std::string> heard;
    // The listener is tied to the lifeline of a component on a kept object, so it goes on hearing
    // after each switch. It is added after the first switch to One, which is therefore not in the
    // list.
    world->scenes().addLoadedListener(p->lifeline(), [&](Scene& s) { heard.push_back(s.name); });
    Handle<Entity> first(world->findPath("First"));
    // A scene can be loaded by its place in build.json, counted from 0, so 1 is Two, or by name as
    // below.
    world->scenes().load(1);
    world->scenes().load("One");
    EXPECT_FALSE(first);
    EXPECT_EQ(world->findPath("Kept"), kept);
    EXPECT_EQ(heard, (std::vector<std::string>{"Two", "One"}));
    // No frame has run, so there is no start yet. The absence of disable or a second create shows
    // that the loads left the kept object alone.
    EXPECT_EQ(p->hooks, (std::vector<std::string>{"create", "enable"}));
}

TEST_F(Scenes, ContentErrorsNameFilePathAndField) {
    // An unknown field or a bad value is named as Type.field, but a component of unknown type has
    // no fields to name, so the error names the "components" list.
    struct Case {
        const char* scene;
        const char* expectField;
        const char* expectPath;
    } cases[] = {
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Probe", "valu": 1}]}]}]})",
         "Probe.valu", "A/B"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "value": "x"}]}]})", "Probe.value",
         "A"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "components", "A"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "@Missing"}]}]})",
         "Probe.other", "A"},
        {R"({"objects": [{"name": "A", "template": "NoSuchTemplate"}]})", "template", "A"},
    };
    for (auto& c : cases) {
        write("scenes/Two.json", c.scene);
        try {
            world->scenes().switchNow("Two");
            ADD_FAILURE() << "loaded: " << c.scene;
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), "scenes/Two.json");
            EXPECT_EQ(e.objectPath(), c.expectPath) << e.what();
            EXPECT_EQ(e.field(), c.expectField) << e.what();
        }
    }
}

TEST_F(Scenes, TemplatesAreBuiltAfreshWithOverrides) {
    write("Props/Crate.json",
          R"({"name": "Crate", "components": [{"type": "Probe", "value": 5, "other": "@Lid"}],
                                  "children": [{"name": "Lid"}]})");
    Entity* a = world->resources().instantiate("Props/Crate", {1, 2, 3}, Quat{});
    Entity* b = world->resources().instantiate("Props/Crate", {4, 5, 6}, Quat{});
    EXPECT_NE(a, b);
    // "@Lid" is looked up inside each copy. If copies shared the reference, both would point to
    // the same Lid.
    EXPECT_EQ(a->get<Probe>()->other.get(), a->findChild("Lid"));
    EXPECT_EQ(b->get<Probe>()->other.get(), b->findChild("Lid"));
    EXPECT_EQ(b->transform().position(), (Vec3{4, 5, 6}));
    // The scene's own name replaces "Crate", and the override key gives component and field, so 9
    // replaces the template's 5.
    write("scenes/Two.json", R"({"objects": [{"template": "Props/Crate", "name": "Big",
                                  "overrides": {"Probe.value": 9}}]})");
    world->scenes().switchNow("Two");
    EXPECT_EQ(world->findPath("Big")->get<Probe>()->value, 9);
}

}  // namespace
