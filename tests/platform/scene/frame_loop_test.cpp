// The clock and the order of one frame: what every component and service may rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/scene/routine.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "tests/platform/scene/core_fixture.h"

using namespace eng;

namespace {

struct ClockCase {
    const char* what;
    double scale;
    std::vector<double> steps;    // real seconds of each frame
    std::vector<int> fixedSteps;  // fixed steps each frame takes
    double gameTime;              // game seconds after the last frame
};

int fixedStepsOf(Clock& c, double step) {
    c.beginFrame(step);
    int n = 0;
    while (c.takeFixedStep())
        ++n;
    c.endFixedSteps();
    return n;
}

TEST(FrameClock, FixedStepsCapAndDroppedTime) {
    const std::vector<ClockCase> cases = {
        {"steps come as time accumulates", 1, {0.015, 0.015, 0.015, 0.015}, {0, 1, 1, 1}, 0.06},
        {"a slow frame takes at most 8 steps, and the rest is dropped", 1, {0.3, 0.0, 0.0}, {8, 1, 0}, 0.3},
        {"a stall is clamped to a third of a second", 1, {5.0}, {8}, 1.0 / 3.0},
        {"a time scale of 0 stands still", 0, {0.1, 0.1}, {0, 0}, 0.0},
        {"a time scale of 2 runs twice the steps", 2, {0.02, 0.02}, {2, 2}, 0.08},
        {"a step backwards counts as none", 1, {-1.0, 0.02}, {0, 1}, 0.02},
    };
    for (const ClockCase& k : cases) {
        Clock c;
        c.setTimeScale(k.scale);
        std::vector<int> got;
        for (double s : k.steps)
            got.push_back(fixedStepsOf(c, s));
        EXPECT_EQ(got, k.fixedSteps) << k.what;
        EXPECT_NEAR(c.time(), k.gameTime, 1e-9) << k.what;
        EXPECT_EQ(c.frameCount(), static_cast<int64_t>(k.steps.size())) << k.what;
    }
}

std::vector<std::string>* gLog = nullptr;

void note(std::string s) {
    if (gLog) gLog->push_back(std::move(s));
}

// Notes each stage of the frame it hears.
class StageNotes : public Service {
  public:
    explicit StageNotes(World&) {}
    void onStage(Stage s) override {
        static const char* names[] = {"host",   "input", "physics", "after-frame",
                                      "tweens", "late",  "end",     "draw"};
        note(std::string("stage ") + names[static_cast<int>(s)]);
    }
};

// Notes its hooks; on its first frame it schedules a call, starts a routine and removes its victim.
class HookNotes : public Component {
  public:
    std::string tag = "a";
    Entity* victim = nullptr;
    std::string loadScene;
    bool scheduled = false;
    void Mark() { note(tag + " delayed"); }
    void onStart() override { note(tag + " start"); }
    void onFixedStep() override { note(tag + " fixed"); }
    void onFrame() override {
        note(tag + " frame");
        if (scheduled) return;
        scheduled = true;
        invoke("Mark", 0);
        startRoutine(once());
        if (victim) world().remove(victim);
        if (!loadScene.empty()) world().scenes().load(loadScene);
    }
    void onLateFrame() override {
        if (victim)
            note(tag + (world().findPath("Victim") ? " late, victim here" : " late, victim gone"));
        else if (!loadScene.empty())
            note(tag + " late in " + world().scenes().activeName());
        else
            note(tag + " late");
    }
    void onRemove() override { note(tag + " removed"); }
    Routine once() {
        note(tag + " routine");
        co_return;
    }
    static void describe(Describe<HookNotes>& d) { d.op("Mark", &HookNotes::Mark); }
};
ENG_COMPONENT(HookNotes)

class FrameOrder : public test::WorldTest {
  protected:
    std::vector<std::string> log;
    void SetUp() override {
        gLog = &log;
        world->service<StageNotes>();
    }
    void TearDown() override { gLog = nullptr; }
};

TEST_F(FrameOrder, OneFrameRunsItsStagesAndHooksInOrder) {
    Entity* victim = world->create("Victim");
    HookNotes* v = victim->add<HookNotes>();
    v->tag = "v";
    v->scheduled = true;
    HookNotes* a = world->create("A")->add<HookNotes>();
    a->victim = victim;
    world->runFrame(0.04);  // two fixed steps
    const std::vector<std::string> want = {
        "stage host",    "stage input",
        "v start",       "a start",  // before the first fixed step, not only before the first frame
        "v fixed",       "a fixed",
        "stage physics", "v fixed",
        "a fixed",       "stage physics",
        "v frame",       "a frame",
        "a routine",     "stage after-frame",  // a routine runs up to its first wait at once
        "a delayed",     "stage tweens",
        "v late",        "a late, victim here",
        "stage late",
        "v removed",  // removals fall due after the late hooks
        "stage end",     "stage draw",
    };
    EXPECT_EQ(log, want);
    EXPECT_EQ(world->findPath("Victim"), nullptr);
}

TEST_F(FrameOrder, AComponentAddedMidFrameStartsBeforeItsFirstFixedStep) {
    world->create("A")->add<HookNotes>();
    world->runFrame(0.02);
    log.clear();
    // Added after the frame's starts were run: the next frame starts it before anything else of it.
    world->create("B")->add<HookNotes>()->tag = "b";
    world->runFrame(0.02);
    auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    ASSERT_LT(pos("b start"), static_cast<long>(log.size()));
    EXPECT_LT(pos("b start"), pos("b fixed"));
    EXPECT_LT(pos("b start"), pos("a fixed")) << "a start came after the other components' fixed steps";
}

TEST_F(FrameOrder, ASceneSwitchAskedMidFrameHappensAtItsEnd) {
    write("scenes/build.json", R"({"scenes": ["One", "Two"]})");
    write("scenes/One.json", R"({"objects": [{"name": "First"}]})");
    write("scenes/Two.json", R"({"objects": [{"name": "Second"}]})");
    world->scenes().switchNow("One");
    HookNotes* a = world->create("A")->add<HookNotes>();
    a->loadScene = "Two";
    log.clear();
    world->runFrame(0.02);
    EXPECT_EQ(world->scenes().activeName(), "Two");
    // The frame's late hooks still ran in the old scene; its objects went with it at the end.
    const std::vector<std::string> tail = {"a late in One", "stage late", "a removed", "stage end",
                                           "stage draw"};
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - tail.size(), log.end()), tail);
    EXPECT_EQ(world->findPath("First"), nullptr);
    EXPECT_NE(world->findPath("Second"), nullptr);
}

// Switches the scene on the spot in its frame hook, as a hook may: the old scene's objects go at once.
class SceneBreaker : public Component {
  public:
    std::string next;
    void onFrame() override {
        if (next.empty()) return;
        std::string n = std::move(next);
        next.clear();
        world().scenes().switchNow(n);
    }
};
ENG_COMPONENT(SceneBreaker)

TEST_F(FrameOrder, HooksKeepTheirOrderThroughAddsRemovalsAndSwitches) {
    write("scenes/build.json", R"({"scenes": ["One", "Two"]})");
    write("scenes/One.json", R"({"objects": []})");
    write("scenes/Two.json", R"({"objects": [{"name": "Second"}]})");
    world->scenes().switchNow("One");
    auto notes = [&](const char* name) {
        HookNotes* h = world->create(name)->add<HookNotes>();
        h->tag = name;
        h->scheduled = true;
        return h;
    };
    HookNotes* a = notes("a");
    world->create("plain")->add<SceneBreaker>();
    HookNotes* b = notes("b");
    Entity* kept = world->create("breaker");
    world->keep(kept);
    auto* breaker = kept->add<SceneBreaker>();
    notes("c");
    HookNotes* d = notes("d");
    auto frames = [&] {
        log.clear();
        world->runFrame(0.02);
        std::vector<std::string> got;
        for (const std::string& s : log)
            if (!s.starts_with("stage") && (s.ends_with(" frame") || s.ends_with(" late"))) got.push_back(s);
        return got;
    };
    using Log = std::vector<std::string>;
    EXPECT_EQ(frames(),
              (Log{"a frame", "b frame", "c frame", "d frame", "a late", "b late", "c late", "d late"}));
    // Switched off and on again, a component keeps its place; one removed goes at the end of the frame.
    a->setEnabled(false);
    world->removeComponent(b);
    d->entity().setActive(false);
    EXPECT_EQ(frames(), (Log{"b frame", "c frame", "b late", "c late"}));
    a->setEnabled(true);
    d->entity().setActive(true);
    notes("e");
    EXPECT_EQ(frames(),
              (Log{"a frame", "c frame", "d frame", "e frame", "a late", "c late", "d late", "e late"}));
    // Objects destroyed during the frame pass are not called again, though they were still to come.
    breaker->next = "Two";
    EXPECT_EQ(frames(), (Log{"a frame"}));
    EXPECT_NE(world->findPath("Second"), nullptr);
    notes("f");
    EXPECT_EQ(frames(), (Log{"f frame", "f late"}));
}

}  // namespace
