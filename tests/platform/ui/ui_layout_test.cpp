/*
 * Checks how UI rectangles, draw order and text lines follow from anchors, offsets, scale, screen
 * size and content. The tests set up a tree on a canvas, change one input and compare the results
 * in screen units, with y growing upwards from the bottom edge. Screen rectangles can be asked for
 * straight after a change, without running a frame. Further tests cover native picture sizes,
 * alpha, slider fill and line breaking.
 */
#include "platform/ui/ui_fixture.h"

using namespace eng;
using uitest::UiWorld;

namespace {
// Compares with a tolerance of 0.01 because scaled layouts go through float arithmetic; the text
// tells which case failed.
void expectRect(const Rect& r, Rect want, const std::string& what) {
    EXPECT_NEAR(r.x, want.x, 0.01f) << what;
    EXPECT_NEAR(r.y, want.y, 0.01f) << what;
    EXPECT_NEAR(r.width, want.width, 0.01f) << what;
    EXPECT_NEAR(r.height, want.height, 0.01f) << what;
}
}  // namespace

// Reference 1280x720. At 1920x1440 the width match scales by 1.5 (canvas 1280x960),
// the height match by 2 (canvas 960x720).
TEST_F(UiWorld, AnchorsAndOffsetsGiveScreenRectanglesForScreenAndMatch) {
    Entity* c = canvas("Hud");
    auto* scaler = c->add<CanvasFit>();
    scaler->referenceResolution = {1280, 720};

    Entity* full = w.create("Full", c);
    auto* fr = full->add<UiRect>();
    fr->setAnchors({0, 0}, {1, 1});
    // The minimum offset counts from the lower left anchor and the maximum from the upper right
    // one. On 1280x720 the width is 1280 - 10 - 30 = 1240 and the height 720 - 20 - 40 = 660.
    fr->setOffsetMin({10, 20});
    fr->setOffsetMax({-30, -40});

    Entity* corner = w.create("Corner", c);
    auto* cr = corner->add<UiRect>();
    cr->setAnchors({1, 1}, {1, 1});
    cr->pivot = {1, 1};
    cr->sizeOffset = {100, 50};
    // With the pivot at its own upper right, the corner's left edge is at 1280 - 10 - 100 = 1170.
    // At 1920x1440 matched by height it is (960 - 10 - 100) * 2 = 1700.
    cr->setAnchoredPosition({-10, -10});

    struct Case {
        int width, height;
        float match;
        Rect full, corner;
    } cases[] = {
        {1280, 720, 0, {10, 20, 1240, 660}, {1170, 660, 100, 50}},
        {1280, 720, 1, {10, 20, 1240, 660}, {1170, 660, 100, 50}},
        {1920, 1440, 0, {15, 30, 1860, 1350}, {1755, 1350, 150, 75}},
        {1920, 1440, 1, {20, 40, 1840, 1320}, {1700, 1320, 200, 100}},
    };
    for (auto& k : cases) {
        std::string what = cat(k.width, "x", k.height, " match ", k.match);
        w.service<Device>().setScreenSize(k.width, k.height);
        // No frame runs between these changes and the checks, so the rectangles must take in the
        // new screen size and match when asked.
        scaler->match = k.match;
        expectRect(fr->screenRect(), k.full, "full " + what);
        expectRect(cr->screenRect(), k.corner, "corner " + what);
        // The offsets read back as set whatever the screen.
        EXPECT_EQ(fr->offsetMin(), (Vec2{10, 20})) << what;
        EXPECT_EQ(fr->offsetMax(), (Vec2{-30, -40})) << what;
    }
}

TEST_F(UiWorld, AnchoredPositionHoldsWhenTheParentResizesAndTransformMovesAreKept) {
    Entity* c = canvas("Hud");
    Entity* corner = w.create("Corner", c);
    auto* r = corner->add<UiRect>();
    r->setAnchors({1, 1}, {1, 1});
    r->setAnchoredPosition({-10, -10});
    // The pivot stands (640 - 10, 360 - 10) from the centre of a 1280x720 canvas.
    r->screenRect();
    EXPECT_EQ(corner->transform().localPosition(), (Vec3{630, 350, 0}));

    w.service<Device>().setScreenSize(800, 600);
    // The frame lets the transform follow the new screen. Half of 800x600 is 400x300, so the pivot
    // moves to (390, 290) while the anchored position stays as set.
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(corner->transform().localPosition(), (Vec3{390, 290, 0}));
    EXPECT_EQ(r->anchoredPosition(), (Vec2{-10, -10}));

    // Code (or a tween) moving the transform moves the element.
    corner->transform().setLocalPosition({0, 0, 0});
    // The local origin is the parent's centre, which lies 400 left of and 300 below the upper
    // right anchor.
    EXPECT_EQ(r->anchoredPosition(), (Vec2{-400, -300}));
    EXPECT_NEAR(r->screenRect().center().x, 400, 0.01f);
}

TEST_F(UiWorld, ScaleShrinksAboutThePivotAndCarriesToChildren) {
    Entity* c = canvas("Hud");
    Entity* corner = w.create("Corner", c);
    auto* cr = corner->add<UiRect>();
    cr->setAnchors({1, 1}, {1, 1});
    cr->pivot = {1, 1};
    cr->sizeOffset = {100, 50};
    cr->setAnchoredPosition({-10, -10});
    // The pivot stays at (1270, 710) while the size halves to 50x25, which puts the left edge at
    // 1220 and the bottom at 685.
    corner->transform().setLocalScale({0.5f, 0.5f, 1});
    Entity* dot = w.create("Dot", corner);
    // The child sits at its parent's centre, (1245, 697.5) after scaling, and its 20x20 shrinks to
    // 10x10 as well.
    dot->add<UiRect>()->sizeOffset = {20, 20};

    expectRect(cr->screenRect(), {1220, 685, 50, 25}, "scaled corner");
    expectRect(dot->get<UiRect>()->screenRect(), {1240, 692.5f, 10, 10}, "child of the scaled corner");
}

TEST_F(UiWorld, ContentOffsetsApplyAfterPivotAndSize) {
    // Fields arrive in any order; offsets are applied once the rectangle is placed.
    Json j = Json::parse(R"({"name": "Hud", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "UiRect", "offsetMin": [10, 10], "offsetMax": [-10, 40],
          "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeOffset": [5, 5]}]}]})");
    TreeBuilder b(w, "inline.json");
    Entity* hud = w.place(b.build(j));
    auto* bar = hud->find("Bar")->get<UiRect>();
    // The offsets win over the sizeOffset of 5: the width is 1280 - 10 - 10 = 1260 and the height
    // 40 - 10 = 30.
    expectRect(bar->screenRect(), {10, 10, 1260, 30}, "bar");
}

TEST_F(UiWorld, NativeSizeComesFromThePicture) {
    Entity* c = canvas("Hud");
    Entity* coin = element(c, "Coin", {0, 0}, {1, 1});
    auto* pic = coin->get<Picture>();
    pic->sprite = loadSprite(w, "Pictures/Coin");
    // This replaces the 1x1 size given above with the sprite's own 48x32.
    pic->setNativeSize();
    EXPECT_EQ(coin->get<UiRect>()->size(), (Vec2{48, 32}));
    EXPECT_THROW(loadSprite(w, "Pictures/Missing"), ContentError);
    // The same picture loads under its plain path, so it is the step up out of the folder that is
    // refused.
    EXPECT_THROW(loadSprite(w, "../Pictures/Coin"), ContentError);
}

TEST_F(UiWorld, DrawOrderIsCanvasSortOrderThenSiblingsAndAlphaMultiplies) {
    // Top is made first but has the higher sort order, so it must still come last in the list,
    // which runs from back to front. The canvases themselves are listed too, ahead of their
    // children.
    Entity* top = canvas("Top", 5);
    Entity* back = canvas("Back", 0);
    Entity* a = element(back, "A", {0, 0}, {10, 10});
    Entity* b = element(back, "B", {0, 0}, {10, 10});
    Entity* t = element(top, "T", {0, 0}, {10, 10});
    back->add<GroupAlpha>()->alpha = 0.5f;
    b->add<GroupAlpha>()->alpha = 0.5f;
    b->get<Picture>()->color.a = 0.8f;

    std::vector<std::string> order;
    for (auto& item : uiDrawList(w))
        order.push_back(item.entity->name());
    EXPECT_EQ(order, (std::vector<std::string>{"Back", "A", "B", "Top", "T"}));
    // The picture's own alpha is multiplied by the group on B and the group on the canvas: 0.8 *
    // 0.5 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(b->get<Picture>()->drawColor().a, 0.2f);
    EXPECT_FLOAT_EQ(a->get<Picture>()->drawColor().a, 0.5f);
    EXPECT_FLOAT_EQ(t->get<Picture>()->drawColor().a, 1.0f);
}

TEST_F(UiWorld, SliderFillFollowsTheValueAndClamps) {
    Entity* c = canvas("Hud");
    Entity* bar = element(c, "Bar", {0, 0}, {200, 20});
    Entity* fill = w.create("Fill", bar);
    auto* fr = fill->add<UiRect>();
    fr->setAnchors({0, 0}, {1, 1});
    fr->sizeOffset = {0, 0};
    auto* s = bar->add<Slider>();
    s->fillArea = fr;
    s->setMaxValue(60);
    std::vector<float> seen;
    s->onValueChanged.push_back([&seen](float v) { seen.push_back(v); });
    s->setValue(15);
    // The slider drives the fill through its right anchor: 15 / 60 = 0.25, which is 50 of the
    // bar's 200 units.
    EXPECT_FLOAT_EQ(fr->anchorMax.x, 0.25f);
    EXPECT_NEAR(fr->screenRect().width, 50, 0.01f);
    s->setValue(100);
    EXPECT_FLOAT_EQ(s->value(), 60);
    s->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(s->value(), 0);
    // Listeners get the value after clamping, so 100 arrives as 60, and a value that is not a
    // number arrives as 0.
    EXPECT_EQ(seen, (std::vector<float>{15, 60, 0}));
}

TEST_F(UiWorld, LabelsBreakAtNewlinesAndWrapChineseAndLatin) {
    Entity* c = canvas("Hud");
    Entity* e = w.create("Text", c);
    e->add<UiRect>()->sizeOffset = {100, 50};
    auto* l = e->add<Label>();
    l->fontSize = 20;  // CJK 20 units a character, Latin 11
    l->text = "观看完整视频才能获得奖励";
    // Five characters of 20 fill the width of 100 exactly and still fit, so the twelve break as 5,
    // 5 and 2.
    EXPECT_EQ(l->lines(), (std::vector<std::string>{"观看完整视", "频才能获得", "奖励"}));
    l->text = "Watch the full video";
    // "Watch the" takes 9 * 11 = 99 and fits, while "full video" would take 110 and is split at
    // the space.
    EXPECT_EQ(l->lines(), (std::vector<std::string>{"Watch the", "full", "video"}));
    l->text = "first\nsecond";
    // Turning wrap off stops breaks made for width only; a newline in the text still starts a
    // line.
    l->wrap = false;
    EXPECT_EQ(l->lines(), (std::vector<std::string>{"first", "second"}));
}
