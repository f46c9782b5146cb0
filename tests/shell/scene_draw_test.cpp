/*
 * Turns the desktop test scene into a draw list and checks what ends up in it, without opening a
 * window. The fixture holds one world and one list, and each test begins with a list already
 * collected at 1280 by 720. A test may then change entities, but the list shows those changes only
 * after another collection. Each collection refills the same list, so pointers taken from it
 * earlier must be looked up again.
 */
#include "shell/desktop/scene_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device/device.h"
#include "platform/physics/particles.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"

using namespace shell::desk;

namespace {

// The desktop test scene turned into a draw list, without a window.
class SceneDrawTest : public ::testing::Test {
  protected:
    // The test framework builds a new fixture object for each test, so entities hidden or created
    // by one test do not reach the next.
    eng::World world{DESKTOP_CONTENT};
    DrawList list;
    void SetUp() override {
        world.scenes().switchNow("DesktopTest");
        collect(1280, 720);
    }
    // The screen size is set before the step, so anything the frame works out from it agrees with
    // the w and h passed to collectScene. The step also comes before the list is read, which lets
    // edits made since the last frame take effect.
    void collect(int w, int h) {
        world.service<eng::Device>().setScreenSize(w, h);
        world.runFrame(eng::World::kHeadlessStep);
        collectScene(world, list, w, h);
    }
    // Gives the first text item that matches the whole string exactly, or null when there is none.
    // The pointer leads into list.ui and does not outlive the next collection.
    const UiItem* text(const std::string& s) const {
        for (auto& i : list.ui)
            if (i.kind == UiItem::Kind::Text && i.text.text == s) return &i;
        return nullptr;
    }
    // Keeps the order of list.ui, so a search through the result finds the earliest matching quad.
    std::vector<const UiQuad*> quads() const {
        std::vector<const UiQuad*> out;
        for (auto& i : list.ui)
            if (i.kind == UiItem::Kind::Quad) out.push_back(&i.quad);
        return out;
    }
};

TEST_F(SceneDrawTest, TheViewLightSkyAndFogComeFromTheScene) {
    EXPECT_EQ(list.view.eye, eng::Vec3(0, 7, -17));
    EXPECT_FLOAT_EQ(list.view.fovY, 60);
    EXPECT_EQ(list.light.sky, (eng::Color{0.55f, 0.72f, 0.92f, 1}));
    EXPECT_EQ(list.light.ambient, (eng::Color{0.38f, 0.4f, 0.46f, 1}));
    EXPECT_FLOAT_EQ(list.light.fogStart, 30);
    EXPECT_FLOAT_EQ(list.light.fogEnd, 140);
    // The dot product of two unit vectors is 1 only when they point the same way, so this also
    // rejects a light direction with its sign flipped.
    eng::Vec3 sun = world.findPath("Sun")->transform().forward();
    EXPECT_NEAR(dot(list.light.direction, sun), 1, 1e-5f);
}

TEST_F(SceneDrawTest, EveryVisibleMeshIsListedWithItsPlace) {
    EXPECT_EQ(list.meshes.size(), 12u);
    // The crate is recognised by shape and colour: the first box with red above 0.7. Recolouring
    // the scene's boxes can change which one is found.
    auto crate = std::find_if(list.meshes.begin(), list.meshes.end(),
                              [](const MeshItem& m) { return m.shape == Shape::Box && m.color.r > 0.7f; });
    ASSERT_NE(crate, list.meshes.end());
    // Transforming the origin gives the mesh's position in the world.
    EXPECT_NEAR(crate->model.transformPoint({0, 0, 0}).x, -4.5f, 1e-4f);
    // Two ways of hiding a mesh: the ball's whole entity is switched off, while the tank stays
    // active and only its renderer is disabled. Together they bring the twelve items down to ten.
    world.findPath("Ball")->setActive(false);
    world.findPath("Tank")->get<eng::MeshRenderer>()->setEnabled(false);
    collect(1280, 720);
    EXPECT_EQ(list.meshes.size(), 10u);
}

TEST_F(SceneDrawTest, TheUiKeepsItsLayoutColoursAndFills) {
    const UiItem* start = text("开始游戏 Start");
    ASSERT_TRUE(start);
    // The button is centred across the screen: 490 + 300 / 2 = 640, half of 1280.
    EXPECT_EQ(start->text.rect, (PixelRect{490, 180, 300, 84}));
    EXPECT_FLOAT_EQ(start->text.pixelSize, 34);
    EXPECT_EQ(start->text.halign, HAlign::Center);
    EXPECT_EQ(start->text.valign, VAlign::Middle);

    auto qs = quads();
    auto badge =
        std::find_if(qs.begin(), qs.end(), [](const UiQuad* q) { return q->image == "Pictures/Badge"; });
    ASSERT_NE(badge, qs.end());
    EXPECT_EQ((*badge)->rect, (PixelRect{1124, 36, 128, 128}));
    auto dial = std::find_if(qs.begin(), qs.end(), [](const UiQuad* q) { return q->fill == Fill::Radial; });
    ASSERT_NE(dial, qs.end());
    EXPECT_FLOAT_EQ((*dial)->fillAmount, 0.7f);
    // The slider's fill is picked out by its colour, strong in red and almost without blue. Its
    // full width is 300, so a value of 0.65 gives 195 pixels.
    auto fill = std::find_if(qs.begin(), qs.end(),
                             [](const UiQuad* q) { return q->color.r > 0.9f && q->color.b < 0.1f; });
    ASSERT_NE(fill, qs.end());
    EXPECT_NEAR((*fill)->rect.w, 0.65f * 300, 0.01f);  // the slider's value

    // The briefing's group alpha reaches its picture and its text.
    const UiItem* briefing = nullptr;
    // Finding the prefix at position 0 makes this a starts-with test. The loop does not stop at a
    // match, so the last one is kept.
    for (auto& i : list.ui)
        if (i.kind == UiItem::Kind::Text && i.text.text.rfind("任务", 0) == 0) briefing = &i;
    ASSERT_TRUE(briefing);
    EXPECT_NEAR(briefing->text.color.a, 0.82f, 1e-4f);

    // Bigger screen, same layout in canvas units: twice the pixels.
    collect(2560, 1440);
    // The collection above refilled list.ui, so the label is searched for again instead of using
    // the old pointer.
    start = text("开始游戏 Start");
    ASSERT_TRUE(start);
    EXPECT_FLOAT_EQ(start->text.pixelSize, 68);
    EXPECT_EQ(start->text.rect, (PixelRect{980, 360, 600, 168}));
}

TEST_F(SceneDrawTest, TheMinimapShowsItsIconsAroundTheTarget) {
    ASSERT_EQ(list.minimaps.size(), 1u);
    const Minimap& m = list.minimaps[0];
    EXPECT_EQ(m.rect, (PixelRect{1040, 480, 220, 220}));
    ASSERT_EQ(m.markers.size(), 5u);  // four icons and the target
    // Marker positions are fractions of the map's rectangle, so the target, listed last, sits at
    // its centre.
    EXPECT_EQ(m.markers.back().at, eng::Vec2(0.5f, 0.5f));
    for (auto& k : m.markers) {
        EXPECT_GE(k.at.x, 0);
        EXPECT_LE(k.at.x, 1);
    }
}

TEST_F(SceneDrawTest, AMinimapIsCoveredByTheCanvasesDrawnAfterIt) {
    // An index into list.ui: the map is drawn ahead of the item at that index. A value equal to
    // the list's size means that no item follows the map.
    const size_t mapOnly = list.minimaps[0].before;
    EXPECT_LE(mapOnly, list.ui.size());
    eng::Entity* cover = world.create("Loading");
    // The high sort order puts this canvas after the scene's own, and the anchors from 0 to 1 with
    // no size offset stretch it over the whole screen.
    cover->add<eng::Canvas>()->sortOrder = 1000;
    auto* r = cover->add<eng::UiRect>();
    r->setAnchors({0, 0}, {1, 1});
    r->sizeOffset = {0, 0};
    cover->add<eng::Picture>()->color = {0, 0, 0, 1};
    collect(1280, 720);
    ASSERT_EQ(list.minimaps.size(), 1u);
    ASSERT_LT(list.minimaps[0].before, list.ui.size()) << "the map is drawn before the cover";
    // The cover is the last thing drawn, so its opaque black quad must close the list.
    EXPECT_EQ(list.ui.back().quad.color, (eng::Color{0, 0, 0, 1}));
}

TEST_F(SceneDrawTest, ParticlesAreBillboardsThatFade) {
    eng::Entity* e = world.create("Sparks");
    auto* pe = e->add<eng::ParticleEmitter>();
    // With continuous emission off, the four particles emitted by hand are the only ones this
    // emitter contributes.
    pe->emission = false;
    pe->lifetime = 1;
    pe->size = 0.4f;
    pe->color = {1, 0.5f, 0, 1};
    pe->emit(4);
    collect(1280, 720);
    ASSERT_EQ(list.billboards.size(), 4u);
    float young = list.billboards[0].color.a;
    EXPECT_FLOAT_EQ(list.billboards[0].size, 0.4f);
    // Lets the particles age while staying short of their lifetime of 1, or there would be no
    // billboard left to compare.
    for (int i = 0; i < 30; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    // Collects directly, since the fixture's collect would run one more frame.
    collectScene(world, list, 1280, 720);
    ASSERT_FALSE(list.billboards.empty());
    EXPECT_LT(list.billboards[0].color.a, young);
}

TEST_F(SceneDrawTest, WorldSpaceCanvasesAreDrawnWhereTheyStand) {
    // Makes a canvas 2 units wide and 0.5 high that stands in the world. The picture and the label
    // sit on the same entity and share its rectangle.
    auto make = [&](eng::Vec3 at, float turn) {
        eng::Entity* c = world.create("Bar");
        c->add<eng::Canvas>()->worldSpace = true;
        auto* r = c->add<eng::UiRect>();
        r->sizeOffset = {2, 0.5f};
        c->transform().setPosition(at);
        c->transform().setRotation(eng::Quat::euler({0, 0, turn}));
        c->add<eng::Picture>()->color = {0, 1, 0, 1};
        auto* l = c->add<eng::Label>();
        l->text = "HP";
        l->fontSize = 1;
        return c;
    };
    make({0, 7, 3}, 30);   // 20 units ahead of the camera, on its axis, turned about it
    make({0, 7, -30}, 0);  // behind it
    collect(1280, 720);
    std::vector<const UiItem*> green, texts;
    for (auto& item : list.ui) {
        if (item.kind == UiItem::Kind::Quad && item.quad.color == eng::Color{0, 1, 0, 1})
            green.push_back(&item);
        if (item.kind == UiItem::Kind::Text && item.text.text == "HP") texts.push_back(&item);
    }
    // Two bars were made, but the one behind the camera must leave neither a quad nor a text.
    ASSERT_EQ(green.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_TRUE(green[0]->corners && texts[0]->corners);
    auto* cam = eng::Camera::main(world);
    // Half the canvas size on each side of its centre, counter-clockwise from the lower left. The
    // corners are compared index by index, so their order is checked as well as their places.
    const eng::Vec2 half[4] = {{-1, -0.25f}, {1, -0.25f}, {1, 0.25f}, {-1, 0.25f}};
    const eng::Quat turn = eng::Quat::euler({0, 0, 30});
    for (size_t i = 0; i < 4; ++i) {
        auto expected =
            cam->worldToScreen(eng::Vec3{0, 7, 3} + turn * eng::Vec3{half[i].x, half[i].y, 0}, {1280, 720});
        ASSERT_TRUE(expected);
        EXPECT_NEAR((*green[0]->corners)[i].x, expected->x, 0.5f) << i;
        EXPECT_NEAR((*green[0]->corners)[i].y, expected->y, 0.5f) << i;
    }
    // Its rectangle has the element's own shape; the renderer bends it onto the corners.
    EXPECT_NEAR(green[0]->quad.rect.w / green[0]->quad.rect.h, 4, 0.01f);
    const auto& c = *green[0]->corners;
    EXPECT_NE(c[0].y, c[1].y) << "turned with its canvas, not laid flat on the screen";
    // The rectangle's height in pixels stands for 0.5 units, so dividing by 0.5 gives the pixels
    // in one unit, which is the label's font size.
    EXPECT_NEAR(texts[0]->text.pixelSize, green[0]->quad.rect.h / 0.5f, 0.01f);
}

TEST_F(SceneDrawTest, ContentPicturesStayInsideTheContentFolder) {
    auto badge = loadContentPicture(world, "Pictures/Badge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->width, 128);
    // Each name that cannot be loaded gives an empty result rather than an exception, whether it
    // leads out of the folder, matches nothing or names another kind of file.
    EXPECT_FALSE(loadContentPicture(world, "../scenes/build"));
    EXPECT_FALSE(loadContentPicture(world, "Pictures/Missing"));
    EXPECT_FALSE(loadContentPicture(world, "scenes/build"));  // a file that is not a picture
}

}  // namespace
