// The UI is placed and listed again only where something changed: whatever the
// change, the kept list and the placed rectangles must match a fresh build.
#include <functional>

#include "platform/scene/types.h"
#include "platform/ui/ui_fixture.h"

using namespace eng;
using uitest::UiWorld;

namespace {
// Holds two canvases so that a test can tell whether a change made the cache list one of them
// again or both. Tests change the world, run a frame so that it is placed, and then update the
// cache; the comparison with a fresh list makes sense only after those steps in that order.
struct TwoCanvases : UiWorld {
    Entity *a = nullptr, *b = nullptr, *panel = nullptr, *corner = nullptr, *second = nullptr;
    UiRect* panelRect = nullptr;
    CanvasFit* fit = nullptr;
    UiDrawCache cache;

    void SetUp() override {
        a = canvas("A");
        fit = a->add<CanvasFit>();
        panel = element(a, "Panel", {0, 0}, {400, 300});
        panelRect = panel->get<UiRect>();
        corner = element(panel, "Corner", {0, 0}, {20, 20});
        // Anchored to {1, 1} of its parent, so a change to the panel's size has to move this child
        // too.
        corner->get<UiRect>()->setAnchors({1, 1}, {1, 1});
        second = element(panel, "Second", {-50, 0}, {30, 30});
        b = canvas("B", 1);
        element(b, "Badge", {100, 100}, {50, 50});
        uitest::runFrames(w, 2);
        // Builds the first list here, so that work is not counted in a test's own rebuilt()
        // numbers.
        update();
    }
    ScreenSize screen() { return w.service<Device>().screenSize(); }
    void update() { cache.update(w, screen()); }

    // The kept list against one built afresh, item by item.
    void expectSameAsFresh(const std::string& what) {
        std::vector<UiDrawItem> fresh = uiDrawList(w, screen());
        const std::vector<UiDrawItem>& kept = cache.items();
        // ASSERT, because the loop indexes both lists by the same position.
        ASSERT_EQ(kept.size(), fresh.size()) << what;
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(kept[i].entity, fresh[i].entity) << what << " item " << i;
            EXPECT_EQ(kept[i].canvas, fresh[i].canvas) << what << " item " << i;
            // Compared without a tolerance: the same inputs should give identical numbers whether
            // a rectangle was kept or placed anew.
            Rect k = kept[i].rect, f = fresh[i].rect;
            EXPECT_TRUE(k.x == f.x && k.y == f.y && k.width == f.width && k.height == f.height)
                << what << " item " << i << " (" << fresh[i].entity->path() << ")";
        }
    }
};
}  // namespace

TEST_F(TwoCanvases, ChangesAreSeenByTheFramePlacingAndOnlyTheirCanvasIsListedAgain) {
    // The cases run in order on one world and build on each other: "Second" is switched off and
    // then on, and the corner loses its picture before it is removed.
    struct Case {
        const char* what;
        std::function<void()> change;
        // Changing the sort order expects 0, since the canvases trade places in the list while
        // their own items stay as they were. The screen size affects both canvases and expects 2.
        size_t rebuilt;  // root canvases listed again
    } cases[] = {
        {"nothing", [] {}, 0},
        {"a parent's size",
         [&] {
             panelRect->setSizeOffset({600, 200});
         },
         1},
        {"a parent's pivot",
         [&] {
             panelRect->setPivot({0, 0});
         },
         1},
        {"a field through the type table",
         [&] {
             // Writes the field the way loaded data does, without the setter, and must be noticed
             // just the same.
             LoadContext ctx;
             panelRect->typeInfo()->findField("sizeOffset")->read(*panelRect, Json::array({300, 100}), ctx);
         },
         1},
        {"a transform moved by code",
         [&] {
             second->transform().setLocalPosition({70, 10, 0});
         },
         1},
        {"a child switched off", [&] { second->setActive(false); }, 1},
        {"a child switched on", [&] { second->setActive(true); }, 1},
        {"the sibling order", [&] { second->setSiblingIndex(0); }, 1},
        {"a picture switched off", [&] { corner->get<Picture>()->setEnabled(false); }, 1},
        {"a new element",
         [&] {
             element(b, "Late", {0, -100}, {10, 10});
         },
         1},
        {"a removed element", [&] { w.remove(corner); }, 1},
        {"the canvas scale, written directly",
         [&] {
             fit->referenceResolution = {640, 360};
         },
         1},
        {"the screen", [&] { w.service<Device>().setScreenSize(1920, 1080); }, 2},
        {"the sort order", [&] { b->get<Canvas>()->sortOrder = -1; }, 0},
    };
    for (auto& k : cases) {
        k.change();
        w.runFrame(World::kHeadlessStep);
        // The frame's placing left nothing for a fresh placing to move.
        uint64_t before = a->treeRevision();
        // Called for its placing, and the returned list is dropped. If it still had to move
        // something in canvas A, the tree revision would rise.
        uiDrawList(w, screen());
        EXPECT_EQ(a->treeRevision(), before) << k.what << ": the frame did not place canvas A";
        update();
        EXPECT_EQ(cache.rebuilt(), k.rebuilt) << k.what;
        expectSameAsFresh(k.what);
        // With nothing changed since the last update, rebuilt() must fall back to 0; it reports
        // the latest update and is not a running total.
        update();
        EXPECT_EQ(cache.rebuilt(), 0u) << k.what << ", a second time";
    }
}

TEST_F(TwoCanvases, ACanvasSwitchedOffMissesNothingThatChangedMeanwhile) {
    a->setActive(false);
    uitest::runFrames(w, 1);
    // Gives the cache a list without canvas A, so its items have to be brought back later and
    // cannot simply have stayed.
    update();
    panel->setSiblingIndex(0);
    second->transform().setLocalPosition({-120, 40, 0});
    panelRect->setSizeOffset({800, 100});
    // A full frame passes between the changes and the return of the canvas. Changes noted for that
    // one frame alone would be lost by the time it is switched on.
    uitest::runFrames(w, 1);
    a->setActive(true);
    uitest::runFrames(w, 1);
    update();
    expectSameAsFresh("after the canvas came back");
    // Checks the placing as well as the list: another fresh placing must find nothing left to move
    // in canvas A.
    uint64_t before = a->treeRevision();
    uiDrawList(w, screen());
    EXPECT_EQ(a->treeRevision(), before);
}

TEST_F(TwoCanvases, ARemovedCanvasLeavesNoItemsAndANewOneIsListed) {
    w.remove(a);
    uitest::runFrames(w, 1);
    update();
    expectSameAsFresh("canvas A removed");
    Entity* c = canvas("C", 2);
    element(c, "Fresh", {0, 0}, {10, 10});
    uitest::runFrames(w, 1);
    update();
    // Canvas B did not change, so the new canvas is the one listed and B's items are reused.
    EXPECT_EQ(cache.rebuilt(), 1u);
    expectSameAsFresh("canvas C made");
}
