// Every panel template at the screen shapes we ship for, in both languages:
// its controls stay on screen and clear of each other, and every text fits
// its box (by the headless glyph estimate).
#include <algorithm>
#include <cmath>

#include "core/language/language_components.h"
#include "frontend/BKMusic.h"
#include "frontend/small_panels.h"
#include "host/bridge/screen_fit.h"
#include "platform/device/device.h"
#include "platform/scene/content.h"
#include "platform/ui/text_lines.h"
#include "tests/frontend/front_fixture.h"

namespace {

// Builds panels from their templates under the UI canvas, sizes the screen and compares the
// rectangles that uiBoxOf reports. A measurement at a given shape follows one path: fitTo sets the
// device size and the canvas match, a frame runs, and only then are the boxes read. The loops over
// templates remove a panel and run a frame before building the next, so one panel's controls are
// not mixed with another's. Two tests go through the game's own calls instead: TipsPanel::Present
// for the prize popup and showPanelOrNotice for the press check. Text is judged in canvas units,
// controls in screen pixels.
const char* const kPanels[] = {
    "StartPanel", "LoadPanel", "MainPanel", "SettingPanel", "ExitPanel", "LogoutPanel", "SidebarPanel",
    "MsgPanel", "TipsPanel", "GamePanel", "PausePanel", "WinPanel", "LostPanel",
    // the level list, the shops and the reward panels
    "LevelPanel", "UnlockPanel", "ShopPanel", "SkinShopPanel", "GunShopPanel", "UnlockSkinShopPanel",
    "BrawnPanel", "GetCoinsPanel", "SummaGiftPanel", "SignPanel",
    // the games of chance
    "TurnPanel_New", "GirdPanel", "FDPanel", "FDYPanel", "OddsPanel", "TurnPanel"};

struct Screen {
    int w, h;
};
const Screen kScreens[] = {{1280, 720}, {720, 1280}, {2400, 1080}, {1024, 768}};

class Layout : public test::FrontWorld {
  protected:
    Layout() { boot("ConsoleTest"); }
    // Sets only the inputs of the layout. Each caller runs a frame afterwards, before it measures
    // a box; boxes read straight after this call could still belong to the previous shape.
    void fitTo(Screen s) {
        world->service<eng::Device>().setScreenSize(s.w, s.h);
        // As the host receiver fits the canvases to the screen at each scene load.
        auto fit = fitScreen({float(s.w), float(s.h)}, {1280, 720}, std::nullopt);
        ui().canvas()->get<eng::CanvasFit>()->match = fit->match;
    }
    // Adds up one estimated advance per character. The line is decoded from UTF-8 first, so a
    // Chinese character stored in three bytes counts once; going byte by byte would make such
    // lines look far too wide. An empty line is 0 wide.
    static float lineWidth(const std::string& line, float size) {
        float w = 0;
        for (char32_t c : eng::decodeUtf8(line))
            w += eng::estimatedAdvance(c, size);
        return w;
    }
};

TEST_F(Layout, ControlsStayOnScreenAndApartAtEveryShape) {
    for (const char* name : kPanels) {
        eng::Entity* panel = world->resources().instantiate(std::string("UI/") + name, ui().canvas());
        for (Screen s : kScreens) {
            fitTo(s);
            // A frame of zero length does the frame's work for the new size without moving time
            // on.
            world->runFrame(0);
            // The list starts empty for each shape, so a button is compared only with buttons
            // measured at the same size, and each pair is compared once.
            std::vector<std::pair<std::string, eng::Rect>> controls;
            for (eng::Button* b : panel->getAllInChildren<eng::Button>()) {
                auto box = eng::uiBoxOf(b->entity(), {s.w, s.h});
                ASSERT_TRUE(box);
                eng::Rect r = box->rect();
                std::string where = std::string(name) + " " + b->entity().path() + " at " +
                                    std::to_string(s.w) + "x" + std::to_string(s.h);
                // Half a pixel of slack on every edge absorbs float rounding in the canvas scale.
                EXPECT_GE(r.x, -0.5f) << where;
                EXPECT_GE(r.y, -0.5f) << where;
                EXPECT_LE(r.xMax(), s.w + 0.5f) << where;
                EXPECT_LE(r.yMax(), s.h + 0.5f) << where;
                for (auto& [other, o] : controls) {
                    eng::Rect i = r.intersect(o);
                    // Both sides of the intersection must pass half a pixel to count as an
                    // overlap. Two buttons sharing an edge may give an intersection 100 wide and
                    // 0.3 high, and that passes.
                    EXPECT_FALSE(i.width > 0.5f && i.height > 0.5f) << where << " overlaps " << other;
                }
                controls.emplace_back(b->entity().path(), r);
            }
        }
        world->remove(panel);
        world->runFrame(0);
    }
}

TEST_F(Layout, EveryTextFitsItsBoxInBothLanguages) {
    for (Language lang : {Language::English, Language::Chinese}) {
        // The language is a static that outlives the world, so it is set before the panel is
        // built, and the fixture's destructor puts English back for the tests that follow.
        LanguageManager::mLanguage = lang;
        for (const char* name : kPanels) {
            eng::Entity* panel = world->resources().instantiate(std::string("UI/") + name, ui().canvas());
            world->runFrame(0);
            for (eng::Label* l : panel->getAllInChildren<eng::Label>(true)) {
                // The language is applied to each label directly, before its lines are taken, so
                // the text measured is the one for this pass.
                if (auto* t = l->entity().get<LanguageTextComponent>()) t->ChangLanguage(lang);
                // The size is in canvas units, as the font size is, so this test needs no loop
                // over the screen shapes.
                eng::Vec2 box = l->entity().get<eng::UiRect>()->size();
                std::string where = std::string(name) + " " + l->entity().path() + " \"" + l->text + "\"";
                auto lines = l->lines();
                const float size = static_cast<float>(l->fontSize);
                // A line is taken as 1.2 times the font size high, times the label's spacing. Two
                // lines at size 40 with spacing 1 need 96 units, so with the one unit of slack a
                // box 95 high still passes and one 94 high fails.
                EXPECT_LE(lines.size() * size * 1.2f * l->lineSpacing, box.y + 1) << where;
                for (auto& line : lines)
                    EXPECT_LE(lineWidth(line, size), box.x + 1) << where;
                if (LanguageTextComponent* t = l->entity().get<LanguageTextComponent>()) {
                    // A missing translation has no width to fail the checks above, so it is caught
                    // here.
                    EXPECT_FALSE(t->ChineseText.empty() || t->EnglishText.empty())
                        << where << ": both languages";
                }
            }
            world->remove(panel);
            world->runFrame(0);
        }
    }
}

// Panels that open over another: the one on top hides every control below it,
// so the player never sees two close buttons or two coin boxes.
TEST_F(Layout, APanelOpenedOverAnotherHidesItsControls) {
    // Each pair names the panel on top first, then the one it must cover.
    const std::pair<const char*, const char*> kOver[] = {
        {"OddsPanel", "TurnPanel_New"}, {"OddsPanel", "GirdPanel"},    {"OddsPanel", "FDPanel"},
        {"SkinShopPanel", "ShopPanel"}, {"GunShopPanel", "ShopPanel"}, {"UnlockSkinShopPanel", "ShopPanel"}};
    for (auto [top, below] : kOver) {
        // The lower panel is built first, so the other comes after it among the canvas's children,
        // which puts it on top when drawn.
        eng::Entity* under = world->resources().instantiate(std::string("UI/") + below, ui().canvas());
        eng::Entity* over = world->resources().instantiate(std::string("UI/") + top, ui().canvas());
        for (Screen s : kScreens) {
            fitTo(s);
            world->runFrame(0);
            eng::Entity* window = world->findPath(over->path() + "/Form/Window");
            ASSERT_NE(window, nullptr) << top;
            // The top window, and its own buttons where they stand out of it (the close button's corner).
            std::vector<eng::Rect> covers{eng::uiBoxOf(*window, {s.w, s.h})->rect()};
            for (eng::Button* b : over->getAllInChildren<eng::Button>())
                covers.push_back(eng::uiBoxOf(b->entity(), {s.w, s.h})->rect());
            // The button must lie wholly inside one cover. One that is half under the window and
            // half under the close button fails, even if the two together would hide it.
            auto inside = [](const eng::Rect& r, const eng::Rect& c) {
                return r.x >= c.x - 0.5f && r.y >= c.y - 0.5f && r.xMax() <= c.xMax() + 0.5f &&
                       r.yMax() <= c.yMax() + 0.5f;
            };
            for (eng::Button* b : under->getAllInChildren<eng::Button>()) {
                eng::Rect r = eng::uiBoxOf(b->entity(), {s.w, s.h})->rect();
                EXPECT_TRUE(std::any_of(covers.begin(), covers.end(), [&](auto& c) { return inside(r, c); }))
                    << top << " over " << below << ": " << b->entity().path() << " shows at " << s.w << "x"
                    << s.h;
            }
        }
        world->remove(over);
        world->remove(under);
        world->runFrame(0);
    }
}

TEST_F(Layout, ThePrizePicturesSitBesideTheAmount) {
    for (Screen s : kScreens) {
        fitTo(s);
        // Both picture types are tried with amounts of one, five and six digits, so the narrowest
        // and the widest text are covered.
        for (int type : {1, 2})
            for (int count : {5, 10000, 300000}) {
                TipsPanel::Present(type, count, nullptr);
                // The popup's opening animation scales its form, so the boxes are read after it
                // has had time to end.
                run(0.5);
                eng::Rect pic = eng::uiBoxOf(*at("UICanvas/TipsPanel/Form/Window/Image"), {s.w, s.h})->rect();
                eng::Entity* amount = at("UICanvas/TipsPanel/Form/Window/Count");
                eng::Rect box = eng::uiBoxOf(*amount, {s.w, s.h})->rect();
                // Pixels per canvas unit, taken from the label itself: a label 60 units high that
                // measures 30 pixels gives 0.5. The text width is estimated in units and must be
                // scaled by this before it is compared with pixel boxes.
                const float scale = box.height / amount->get<eng::UiRect>()->size().y;
                const float textWidth = lineWidth(std::to_string(count), 44) * scale;
                EXPECT_LE(pic.xMax(), box.x + 0.5f) << type << " " << count;
                EXPECT_LE(textWidth, box.width) << count;
                // The text is taken to start at the left edge of its box, so its right end is the
                // box's x plus the text width.
                EXPECT_LE(box.x + textWidth,
                          eng::uiBoxOf(*at("UICanvas/TipsPanel/Form/Window"), {s.w, s.h})->rect().xMax());
            }
    }
}

// The host's notices run along the bottom of the screen; the wheel's draw count stays clear of them.
TEST_F(Layout, TheWheelsDrawCountIsClearOfTheNotices) {
    eng::Entity* panel = world->resources().instantiate("UI/TurnPanel_New", ui().canvas());
    for (Screen s : kScreens) {
        fitTo(s);
        world->runFrame(0);
        eng::Rect times =
            eng::uiBoxOf(*world->findPath(panel->path() + "/Form/Window/Times"), {s.w, s.h})->rect();
        // Heights count from the bottom of the screen. The reserved band is 12% of the height plus
        // three times 56, scaled by the shorter side over 720. At 1280x720 that is 86.4 + 168 =
        // 254.4; at 2400x1080 it is 129.6 + 252 = 381.6.
        EXPECT_GT(times.y, s.h * 0.12f + 56 * std::min(s.w, s.h) / 720.0f * 3) << s.w << "x" << s.h;
    }
}

TEST_F(Layout, PagePicturesCoverTheScreenAtEveryShape) {
    for (const char* name : {"StartPanel", "LoadPanel", "MainPanel"}) {
        eng::Entity* panel = world->resources().instantiate(std::string("UI/") + name, ui().canvas());
        for (Screen s : kScreens) {
            fitTo(s);
            // These frames go through the world and not the fixture's frame(), so no picture
            // request is answered and the template's own picture is measured.
            world->runFrame(0);
            world->runFrame(0);
            eng::Entity* e = world->findPath(panel->path() + "/Bg");
            eng::Rect bg = eng::uiBoxOf(*e, {s.w, s.h})->rect();
            // What is drawn: a picture that keeps its proportions fits inside its rectangle.
            const eng::Picture* pic = e->get<eng::Picture>();
            // The height divides the width on the next line, so a sprite without a size must stop
            // the test here.
            ASSERT_GT(pic->sprite.height, 0) << name;
            const float aspect = float(pic->sprite.width) / float(pic->sprite.height);
            // Starts as the full rectangle and shrinks if the picture keeps its proportions. A
            // 1280x720 rectangle with a picture of aspect 1.5 is wider than the picture, so
            // 1080x720 is drawn and 200 pixels stay bare. To cover the screen, the rectangle
            // itself must then be larger than the screen.
            eng::Vec2 drawn{bg.width, bg.height};
            if (pic->keepAspect)
                drawn = bg.width / bg.height > aspect ? eng::Vec2{bg.height * aspect, bg.height}
                                                      : eng::Vec2{bg.width, bg.width / aspect};
            const eng::Vec2 c = bg.center();
            EXPECT_TRUE(c.x - drawn.x / 2 <= 0.5f && c.y - drawn.y / 2 <= 0.5f &&
                        c.x + drawn.x / 2 >= s.w - 0.5f && c.y + drawn.y / 2 >= s.h - 0.5f)
                << name << " at " << s.w << "x" << s.h;
        }
        world->remove(panel);
        world->runFrame(0);
    }
}

TEST_F(Layout, EveryButtonOfEveryPanelGivesPressFeedback) {
    for (const char* name : kPanels) {
        eng::Entity* panel = world->resources().instantiate(std::string("UI/") + name, ui().canvas());
        run(1.2);  // past any pop-in
        for (eng::Button* b : panel->getAllInChildren<eng::Button>(true))
            EXPECT_NE(b->entity().get<ButtonAnime>(), nullptr) << name << " " << b->entity().path();
        world->remove(panel);
        world->runFrame(0);
    }
    // A press grows the button and the release settles it.
    showPanelOrNotice("SettingPanel");
    run(0.5);
    eng::Entity* close = at("UICanvas/SettingPanel/Form/Window/CloseBtn");
    // The box is read before the press, while the button still has its resting size.
    eng::Rect r = eng::uiBoxOf(*close)->rect();
    world->service<eng::Ui>().pointerDown(0, r.center());
    run(0.3);
    EXPECT_GT(close->transform().localScale().x, 1.1f);
    // The pointer is dragged off to the corner and never lifted. The button must settle without a
    // click, which would close the panel being measured.
    world->service<eng::Ui>().pointerMove(0, {1, 1});
    run(0.3);
    EXPECT_NEAR(close->transform().localScale().x, 1.0f, 0.01f);
}

}  // namespace
