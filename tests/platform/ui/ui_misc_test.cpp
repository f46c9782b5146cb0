/*
 * Checks the parts around the UI by calling them directly: the device's language and screen size,
 * the minimap's model, the main camera's projection and the text functions. The tests that need a
 * world build their own and read results back from services or components, without running frames.
 * Inputs that must be refused or repaired sit beside the ordinary ones.
 */
#include <cstdlib>

#include "platform/device/device.h"
#include "platform/kits/minimap.h"
#include "platform/render/render.h"
#include "platform/ui/text_lines.h"
#include "platform/ui/ui_fixture.h"

using namespace eng;
using namespace uitest;

TEST(Device, LanguageComesFromTheLocaleAndTheOption) {
    struct Case {
        const char* locale;
        SystemLanguage want;
    } cases[] = {
        {"zh_CN.UTF-8", SystemLanguage::Chinese}, {"zh_TW", SystemLanguage::Chinese},
        {"zh", SystemLanguage::Chinese},          {"ZH-Hant", SystemLanguage::Chinese},
        {"ja_JP.UTF-8", SystemLanguage::English}, {"en_US", SystemLanguage::English},
        {"C", SystemLanguage::English},           {"", SystemLanguage::English},
        {"zhx", SystemLanguage::English},
    };
    // Only the language part counts, in either letter case, and it must end after "zh": "ZH-Hant"
    // is Chinese but "zhx" is not. Anything else, even an empty locale, falls back to English.
    for (auto& k : cases)
        EXPECT_EQ(languageFromLocale(k.locale), k.want) << k.locale;

    // LC_ALL wins over LANG.
    setenv("LANG", "en_GB.UTF-8", 1);
    // The environment is set before the world is made, so the device service starts with it in
    // place.
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    World w(UI_TEST_CONTENT);
    Device& d = w.service<Device>();
    EXPECT_EQ(d.language(), SystemLanguage::Chinese);
    unsetenv("LC_ALL");
    EXPECT_TRUE(d.overrideLanguage("en"));
    EXPECT_EQ(d.language(), SystemLanguage::English);
    // A refused language leaves the earlier override standing, just as a refused screen size below
    // keeps the old one.
    EXPECT_FALSE(d.overrideLanguage("fr"));
    EXPECT_EQ(d.language(), SystemLanguage::English);
    d.clearLanguageOverride();
    EXPECT_EQ(d.screenSize(), (ScreenSize{1280, 720}));
    EXPECT_FALSE(d.setScreenSize(0, 720));
    EXPECT_EQ(d.screenSize(), (ScreenSize{1280, 720}));
}

TEST(Minimap, IconsArePlacedAroundTheTargetTurnedWithIt) {
    World w(UI_TEST_CONTENT);
    Entity* player = w.create("Player");
    player->transform().setLocalPosition({10, 0, 10});
    player->transform().setLocalEulerAngles({0, 90, 0});  // facing +x
    Entity* spot = w.create("Spot");
    spot->transform().setLocalPosition({40, 5, 10});  // 30 ahead
    spot->add<MinimapIcon>()->color = {1, 0, 0, 1};
    Entity* far = w.create("Far");
    far->transform().setLocalPosition({10, 0, -200});  // 210 to the right
    far->add<MinimapIcon>();
    auto* map = w.create("Map")->add<Minimap>();
    map->target = player;
    map->range = 60;

    // The player faces +x, so the spot 30 ahead lands at 30 / 60 = 0.5 up the map; its height of 5
    // plays no part.
    Minimap::Model m = map->model();
    ASSERT_TRUE(m.hasTarget);
    EXPECT_NEAR(m.heading, 90, 0.01f);
    // An icon out of range still gets a mark. At 210 / 60 = 3.5 it is marked as not inside and
    // held at 1.
    ASSERT_EQ(m.marks.size(), 2u);
    EXPECT_NEAR(m.marks[0].position.x, 0, 1e-5f);
    EXPECT_NEAR(m.marks[0].position.y, 0.5f, 1e-5f);
    EXPECT_EQ(m.marks[0].color, (Color{1, 0, 0, 1}));
    EXPECT_FALSE(m.marks[1].inside);
    EXPECT_NEAR(m.marks[1].position.x, 1, 1e-5f);  // held at the edge

    map->rotateWithTarget = false;  // north up
    // With north up the player's turn is ignored, and the same spot on the +x side moves from the
    // top of the map to its right.
    EXPECT_NEAR(map->model().marks[0].position.x, 0.5f, 1e-5f);
    // No object has this name, so the target is null and the model has to report that it has none.
    map->target = w.findPath("Gone");
    EXPECT_FALSE(map->model().hasTarget);
}

TEST(Render, TheMainCameraIsTheTaggedEnabledOneAndProjects) {
    World w(UI_TEST_CONTENT);
    EXPECT_EQ(Camera::main(w), nullptr);
    Entity* other = w.create("Other");
    // This camera has no tag, so it must not become the main one, neither now nor when the tagged
    // camera is disabled at the end.
    other->add<Camera>();
    Entity* cam = w.create("Main");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    EXPECT_EQ(Camera::main(w), c);
    EXPECT_TRUE(c->isMain());
    ScreenSize s{1280, 720};
    auto centre = c->worldToScreen({0, 0, 10}, s);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 640, 1e-3f);
    EXPECT_NEAR(centre->y, 360, 1e-3f);
    auto right = c->worldToScreen({1, 0, 10}, s);
    EXPECT_GT(right->x, 640);  // the camera's right is screen right
    // A point behind the camera has no place on the screen, so the result is empty and must be
    // tested before use.
    EXPECT_FALSE(c->worldToScreen({0, 0, -5}, s));
    c->orthographic = true;
    c->orthographicSize = 5;
    // The orthographic size is half the view's height: a point 5 up reaches the top edge, 720,
    // whatever its depth.
    EXPECT_NEAR(c->worldToScreen({0, 5, 3}, s)->y, 720, 1e-3f);
    c->setEnabled(false);
    EXPECT_EQ(Camera::main(w), nullptr);
}

TEST(Text, Utf8IsDecodedAndBadBytesNeverStopALabel) {
    EXPECT_EQ(decodeUtf8("a开"), (std::u32string{U'a', U'开'}));
    EXPECT_EQ(decodeUtf8("\xff"
                         "b"),
              (std::u32string{0xFFFD, U'b'}));
    // Each byte that cannot be decoded becomes one replacement character, so two bad bytes give
    // two.
    EXPECT_EQ(decodeUtf8("\xe5\xbc"), (std::u32string{0xFFFD, 0xFFFD}));  // cut short
    EXPECT_EQ(decodeUtf8("\xc0\xaf"), (std::u32string{0xFFFD, 0xFFFD}));  // overlong "/"
    EXPECT_EQ(encodeUtf8(decodeUtf8("确定 OK")), "确定 OK");
    // At size 10 five of these letters fit into 30 and a sixth does not, which cuts the long word
    // into two halves of five.
    auto em = [](char32_t c) { return estimatedAdvance(c, 10); };
    // A word longer than the line is cut; spaces never start a line.
    EXPECT_EQ(breakLines("abcdefghij  xy", 30, em), (std::vector<std::string>{"abcde", "fghij", "xy"}));
}
