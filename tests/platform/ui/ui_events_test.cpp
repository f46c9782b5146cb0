/*
 * Drives the UI's pointer handling and its console click command, checking who receives an event
 * and when it turns into a click. Pointer input enters through the Ui service directly, through
 * the mouse of the Input service, or through consoleClick with an object path. Its effects are
 * read back from click counters, from the events a Recorder has kept, or from the notes a ClickLog
 * has kept. Most tests let a frame run after the input and before they look. The last test covers
 * the step before any click, where calls written in content are bound to components.
 */
#include <functional>
#include <vector>

#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "platform/ui/ui_fixture.h"
#include "shell/console/console_ui.h"

using namespace eng;
using namespace uitest;

namespace {
// Records every pointer event it gets, by kind.
struct Recorder : Component, PointerHandler {
    std::vector<std::string> got;
    // pointerEvents() hands this mask to the UI. A test narrows it so that the kinds left out pass
    // on to an ancestor that takes them.
    unsigned kinds = kAllPointerEvents;
    unsigned pointerEvents() const override { return kinds; }
    void onPointerDown(const PointerEvent&) override { got.push_back("down"); }
    void onPointerUp(const PointerEvent&) override { got.push_back("up"); }
    void onPointerEnter(const PointerEvent&) override { got.push_back("enter"); }
    void onPointerExit(const PointerEvent&) override { got.push_back("exit"); }
    void onBeginDrag(const PointerEvent&) override { got.push_back("begin"); }
    void onDrag(const PointerEvent&) override { got.push_back("drag"); }
    void onEndDrag(const PointerEvent&) override { got.push_back("end"); }
    void onPointerClick(const PointerEvent&) override { got.push_back("click"); }
};
}  // namespace

// The test scene's click target: keeps the names it is called with.
struct ClickLog : Component {
    std::vector<std::string> notes;
    void Note(std::string what) { notes.push_back(what); }
    // Content calls this op as "ClickLog.Note" with one string argument, so renaming it here
    // breaks the inline JSON in the last test.
    static void describe(Describe<ClickLog>& d) { d.op("Note", &ClickLog::Note); }
};
ENG_COMPONENT(ClickLog)

TEST_F(UiWorld, AClickReachesTheTopMostButtonOnly) {
    Entity* c = canvas("Menu");
    int under = 0, over = 0;
    button(c, "Under", under);
    // Both buttons have the same size and place. The later sibling lies on top, so the single tap
    // must count here and not on the earlier one.
    button(c, "Over", over);
    tapAt(screenCentre());
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);
}

// Each case changes the upper button and then taps the shared centre once. Expected counts of 0
// and 0 mean the upper button still covers the lower one without clicking; 0 and 1 mean the tap
// fell through.
TEST(UiPointer, WhatCoversAButtonDecidesWhoGetsTheClick) {
    struct Case {
        const char* what;
        std::function<void(Entity* over)> change;
        int over, under;
    } cases[] = {
        {"nothing changed", [](Entity*) {}, 1, 0},
        {"hidden: the one under gets it", [](Entity* o) { o->setActive(false); }, 0, 1},
        {"not interactable: still covers", [](Entity* o) { o->get<Button>()->interactable = false; }, 0, 0},
        {"button component disabled", [](Entity* o) { o->get<Button>()->setEnabled(false); }, 0, 0},
        {"group not interactable", [](Entity* o) { o->add<GroupAlpha>()->interactable = false; }, 0, 0},
        {"group lets the pointer through", [](Entity* o) { o->add<GroupAlpha>()->blocksPointer = false; }, 0,
         1},
        {"picture takes no pointer", [](Entity* o) { o->get<Picture>()->takesPointer = false; }, 0, 1},
        {"moved away",
         [](Entity* o) {
             // The buttons are 200 wide and centred, so the moved one spans 300 to 500 right of
             // the centre and the tap there misses it.
             o->get<UiRect>()->setAnchoredPosition({400, 0});
         },
         0, 1},
    };
    for (auto& k : cases) {
        // A new world for every case keeps one case's change, such as a disabled component, from
        // reaching the next.
        World w(UI_TEST_CONTENT);
        Entity* c = canvas(w, "Menu");
        int under = 0, over = 0;
        button(w, c, "Under", under);
        Entity* o = button(w, c, "Over", over);
        k.change(o);
        tapAt(w, screenCentre(w));
        EXPECT_EQ(over, k.over) << k.what;
        EXPECT_EQ(under, k.under) << k.what;
    }
}

TEST_F(UiWorld, AHigherSortOrderCanvasIsOnTopWhateverItsPlaceInTheScene) {
    // Front is made first, so scene order alone would put Back on top; sort order 10 against 0
    // must win.
    Entity* front = canvas("Front", 10);
    Entity* back = canvas("Back", 0);
    int f = 0, b = 0;
    button(front, "F", f);
    button(back, "B", b);
    tapAt(screenCentre());
    EXPECT_EQ(f, 1);
    EXPECT_EQ(b, 0);
}

// The pointer hits Label, which has no handler, and each kind of event then climbs on its own:
// down stops at Btn, while enter and the drag kinds go on to Pad.
TEST_F(UiWorld, EventsBubbleToTheNearestHandlerOfTheirKind) {
    Entity* c = canvas("Menu");
    Entity* pad = element(c, "Pad", {0, 0}, {400, 400});
    auto* padRec = pad->add<Recorder>();
    Entity* btn = element(pad, "Btn", {0, 0}, {100, 100});
    auto* btnRec = btn->add<Recorder>();
    btnRec->kinds = kPointerDown | kPointerUp | kPointerClick;  // a button: drags go to the pad
    Entity* label = element(btn, "Label", {0, 0}, {50, 50});    // the hit object, without handlers

    auto& ui = w.service<Ui>();
    Vec2 at = screenCentre();
    ui.pointerDown(3, at);
    // This first move of 30 is enough to start a drag, and it yields both "begin" and "drag". The
    // second move adds only another "drag".
    ui.pointerMove(3, at + Vec2{30, 0});
    ui.pointerMove(3, at + Vec2{40, 0});
    ui.pointerUp(3, at + Vec2{40, 0});
    w.runFrame(World::kHeadlessStep);
    // The drag went to the pad, which took it from the button: no click.
    EXPECT_EQ(btnRec->got, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(padRec->got, (std::vector<std::string>{"enter", "begin", "drag", "drag", "end", "exit"}));
    // The hit test returns the picture that was struck, not the ancestor that handles the event.
    EXPECT_EQ(ui.hitTest(at), label);
}

TEST_F(UiWorld, AClickNeedsTheReleaseOverTheSameObject) {
    Entity* c = canvas("Menu");
    int a = 0, b = 0;
    // A covers 400 to 200 left of the centre and B the same span on the right, so the press lands
    // inside A and the release inside B. Neither may count a click.
    button(c, "A", a, {-300, 0});
    button(c, "B", b, {300, 0});
    auto& ui = w.service<Ui>();
    Vec2 mid = screenCentre();
    ui.pointerDown(0, mid + Vec2{-300, 0});
    ui.pointerUp(0, mid + Vec2{300, 0});
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(a + b, 0);
}

TEST_F(UiWorld, TheMouseOfTheInputServiceIsAPointer) {
    Entity* c = canvas("Menu");
    int clicks = 0;
    Entity* b = button(c, "B", clicks);
    auto& in = w.service<Input>();
    in.moveMouse(screenCentre());
    // The mouse is only set on the Input service here; the UI picks it up during a frame, so each
    // change needs one before the button's state is read.
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(b->get<Button>()->state(), ButtonState::Highlighted);
    in.setMouseButton(0, true);
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(b->get<Button>()->state(), ButtonState::Pressed);
    in.setMouseButton(0, false);
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiWorld, ScrollViewJumpsToTheTopAndClipsWhatIsOutside) {
    Entity* c = canvas("Privacy");
    Entity* view = element(c, "View", {0, 0}, {300, 200});
    Entity* content = w.create("Content", view);
    auto* cr = content->add<UiRect>();
    // The content stretches to the view's width and hangs from its top edge. At 1000 high in a 200
    // high view it has 800 to scroll.
    cr->setAnchors({0, 1}, {1, 1});
    cr->pivot = {0.5f, 1};
    cr->sizeOffset = {0, 1000};
    auto* sv = view->add<ScrollView>();
    sv->content = cr;
    int clicks = 0;
    Entity* deep = button(content, "Deep", clicks);
    deep->get<UiRect>()->setAnchors({0.5f, 0}, {0.5f, 0});  // near the bottom of the long content

    // Fraction 0 lines up the bottom edges and fraction 1 the top edges, so y grows towards the
    // start of the content.
    sv->setScrollFraction({0, 0});
    EXPECT_NEAR(cr->screenRect().y, view->get<UiRect>()->screenRect().y, 0.01f);
    sv->scrollToTop();
    EXPECT_NEAR(cr->screenRect().yMax(), view->get<UiRect>()->screenRect().yMax(), 0.01f);
    EXPECT_FLOAT_EQ(sv->scrollFraction().y, 1);
    // The bottom button is scrolled out of the view: not tappable.
    ClickResult r = w.service<Ui>().click(*deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(clicks, 0);
}

TEST(UiConsole, ClickRunsTheListenerOfASceneButton) {
    World w(UI_TEST_CONTENT);
    w.scenes().switchNow("UiTest");
    auto* log = w.findPath("Menu")->get<ClickLog>();
    EXPECT_EQ(consoleClick(w, "Menu/Play"), "ok");
    EXPECT_EQ(log->notes, (std::vector<std::string>{"Play"}));
    // Its label is part of it; the one under it and the locked one are not clickable.
    EXPECT_EQ(consoleClick(w, " Menu/Play/Text "), "ok");
    // rfind with position 0 tests for a prefix. The closing quote is left out, so the covering
    // object may be Play itself or something below it.
    EXPECT_EQ(consoleClick(w, "Menu/Under").rfind("err \"Menu/Under\" is covered by \"Menu/Play", 0), 0u);
    EXPECT_EQ(consoleClick(w, "Menu/Locked"), "err the button \"Menu/Locked\" is not interactable");
    EXPECT_EQ(consoleClick(w, "Menu/Nope"), "err no object at \"Menu/Nope\"");
    EXPECT_EQ(consoleClick(w, ""), "err usage: click PATH");
    // Hiding Play changes the answer for both: Play is refused as hidden, and Under is no longer
    // covered.
    w.findPath("Menu/Play")->setActive(false);
    EXPECT_EQ(consoleClick(w, "Menu/Play"), "err \"Menu/Play\" is hidden");
    EXPECT_EQ(consoleClick(w, "Menu/Under"), "ok");
    // Only the three clicks answered with "ok" leave a note; the refused ones leave none.
    EXPECT_EQ(log->notes, (std::vector<std::string>{"Play", "Play", "Under"}));
}

TEST(UiConsole, BoundCallsAreCheckedWhenTheContentLoads) {
    World w(UI_TEST_CONTENT);
    // Builds a button around the given onClick entry and then binds it, so an error thrown at
    // either step reaches the caller.
    auto load = [&w](const char* onClick) {
        Json j = Json::parse(std::string(R"({"name": "B", "components": [{"type": "ClickLog"},
            {"type": "Button", "onClick": [)") +
                             onClick + "]}]}");
        TreeBuilder b(w, "inline.json");
        auto e = b.build(j);
        // The lookup knows the single name B, which makes "@Gone" a target that resolves to null.
        // The built tree stays in e while the calls are bound.
        b.bindAll([&](std::string_view p) { return p == "B" ? e.get() : nullptr; });
    };
    EXPECT_NO_THROW(load(R"({"target": "@B", "call": "ClickLog.Note", "args": ["x"]})"));
    // The bad entries are, in order: an unknown op, a missing argument, a component the target
    // lacks, an unknown target and a call without a dot.
    for (const char* bad :
         {R"({"target": "@B", "call": "ClickLog.Nope"})", R"({"target": "@B", "call": "ClickLog.Note"})",
          R"({"target": "@B", "call": "Missing.Note", "args": ["x"]})",
          R"({"target": "@Gone", "call": "ClickLog.Note", "args": ["x"]})",
          R"({"target": "@B", "call": "NoDot"})"})
        EXPECT_THROW(load(bad), ContentError) << bad;
}
