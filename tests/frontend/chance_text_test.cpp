// The texts the games of chance write at run time fit their boxes in both
// languages (by the headless glyph estimate): captions, counts, every look's
// instruction and the odds lists with their notes.
#include "frontend/OddsPanel.h"
#include "frontend/lucky_bags.h"
#include "platform/ui/text_lines.h"
#include "tests/frontend/chance_fixture.h"

namespace {

class ChanceText : public test::ChanceWorld {
  protected:
    ChanceText() {
        boot("MainMenu");
        run(0.5);
    }
    // Every shown label under `root` that does not fit, with where and what.
    std::vector<std::string> overflowing(eng::Entity& root) {
        std::vector<std::string> out;
        for (eng::Label* l : root.getAllInChildren<eng::Label>()) {
            const eng::Vec2 box = l->entity().get<eng::UiRect>()->size();
            const float size = static_cast<float>(l->fontSize);
            auto lines = l->lines();
            bool fits = lines.size() * size * 1.2f * l->lineSpacing <= box.y + 1;
            for (auto& line : lines) {
                float w = 0;
                for (char32_t c : eng::decodeUtf8(line))
                    w += eng::estimatedAdvance(c, size);
                fits = fits && w <= box.x + 1;
            }
            if (!fits) out.push_back(l->entity().path() + " \"" + l->text + "\"");
        }
        return out;
    }
    void check(std::string_view panel) {
        BasePanel* p = ui().find(panel);
        ASSERT_NE(p, nullptr) << panel;
        EXPECT_EQ(overflowing(p->entity()), std::vector<std::string>{}) << panel;
    }
};

TEST_F(ChanceText, RunTimeTextsFitInBothLanguages) {
    for (Language lang : {Language::English, Language::Chinese}) {
        LanguageManager::mLanguage = lang;
        world->prefs().setInt("DrawTimes", 0);
        ui().ShowPanel("TurnPanel_New");
        run(0.5);
        check("TurnPanel_New");  // the get-draws caption
        world->prefs().setInt("DrawTimes", 5);
        if (auto* w = ui().find("TurnPanel_New")) w->typeInfo()->findOp("RefreshDrawText")->call(*w, {});
        check("TurnPanel_New");
        ShowWheelOdds();
        run(0.5);
        check("OddsPanel");
        ShowGirdOdds({0, 1, 2, 3, 4, 5, 6, 7, 8});
        check("OddsPanel");
        ShowGirdOdds({});
        check("OddsPanel");
        ShowBagOdds();
        check("OddsPanel");
        ShowOldWheelOdds();
        check("OddsPanel");
        ui().HidePanel("OddsPanel");
        ui().HidePanel("TurnPanel_New");
        run(1);

        // Every look of the lucky bag: show it until each has been drawn.
        for (int i = 0; i < 40; ++i) {
            auto* bag = dynamic_cast<FDPanel*>(ui().ShowPanel("FDPanel"));
            ASSERT_NE(bag, nullptr);
            frame();
            check("FDPanel");
        }
        ui().HidePanel("FDPanel");
        run(1);
    }
}

}  // namespace
