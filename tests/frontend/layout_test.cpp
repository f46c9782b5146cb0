// Every panel template at the screen shapes we ship for, in both languages:
// its controls stay on screen and clear of each other, and every text fits
// its box (by the headless glyph estimate).
#include <cmath>

#include "core/language/language_components.h"
#include "host/bridge/screen_fit.h"
#include "platform/device/device.h"
#include "platform/scene/content.h"
#include "platform/ui/text_lines.h"
#include "tests/frontend/front_fixture.h"

namespace {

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
    void fitTo(Screen s) {
        world->service<eng::Device>().setScreenSize(s.w, s.h);
        // As the host receiver fits the canvases to the screen at each scene load.
        auto fit = fitScreen({float(s.w), float(s.h)}, {1280, 720}, std::nullopt);
        ui().canvas()->get<eng::CanvasFit>()->match = fit->match;
    }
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
            world->runFrame(0);
            std::vector<std::pair<std::string, eng::Rect>> controls;
            for (eng::Button* b : panel->getAllInChildren<eng::Button>()) {
                auto box = eng::uiBoxOf(b->entity(), {s.w, s.h});
                ASSERT_TRUE(box);
                eng::Rect r = box->rect();
                std::string where = std::string(name) + " " + b->entity().path() + " at " +
                                    std::to_string(s.w) + "x" + std::to_string(s.h);
                EXPECT_GE(r.x, -0.5f) << where;
                EXPECT_GE(r.y, -0.5f) << where;
                EXPECT_LE(r.xMax(), s.w + 0.5f) << where;
                EXPECT_LE(r.yMax(), s.h + 0.5f) << where;
                for (auto& [other, o] : controls) {
                    eng::Rect i = r.intersect(o);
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
        LanguageManager::mLanguage = lang;
        for (const char* name : kPanels) {
            eng::Entity* panel = world->resources().instantiate(std::string("UI/") + name, ui().canvas());
            world->runFrame(0);
            for (eng::Label* l : panel->getAllInChildren<eng::Label>(true)) {
                if (auto* t = l->entity().get<LanguageTextComponent>()) t->ChangLanguage(lang);
                eng::Vec2 box = l->entity().get<eng::UiRect>()->size();
                std::string where = std::string(name) + " " + l->entity().path() + " \"" + l->text + "\"";
                auto lines = l->lines();
                const float size = static_cast<float>(l->fontSize);
                EXPECT_LE(lines.size() * size * 1.2f * l->lineSpacing, box.y + 1) << where;
                for (auto& line : lines)
                    EXPECT_LE(lineWidth(line, size), box.x + 1) << where;
                if (LanguageTextComponent* t = l->entity().get<LanguageTextComponent>()) {
                    EXPECT_FALSE(t->ChineseText.empty() || t->EnglishText.empty())
                        << where << ": both languages";
                }
            }
            world->remove(panel);
            world->runFrame(0);
        }
    }
}

}  // namespace
