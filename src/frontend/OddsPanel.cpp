/*
 * Lists the prizes of a game of chance with the chance of each, using one panel for four games.
 * Each Show function opens the panel, builds its rows from the prize tables the draws use and
 * hands them to Fill. Fill rewrites the heading, the note and every row object, so nothing from
 * the game shown before stays behind.
 */
#include "frontend/OddsPanel.h"

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/TurnPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/chance_odds.h"
#include "host/ads/ad_show.h"
#include "platform/base/log.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(OddsPanel)

namespace {
// Accepts null so that a findChild result can be passed straight in; a row without that label is
// left as it is.
void setText(eng::Entity* e, const std::string& text) {
    if (!e) return;
    if (auto* l = e->get<eng::Label>()) l->text = text;
}
}  // namespace

void OddsPanel::Init() {
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<OddsPanel>(); });
}

void OddsPanel::Fill(const std::string& heading, const std::vector<Row>& lines, const std::string& footnote) {
    if (eng::Label* l = title.get()) l->text = heading;
    if (eng::Label* l = note.get()) {
        l->text = footnote;
        // An empty footnote hides the label, which callers use for games without a special rule.
        l->entity().setActive(!footnote.empty());
    }
    if (lines.size() > rows.size())
        eng::logError("odds: ", lines.size(), " prizes but room for ", rows.size(),
                      "; the rest are not listed");
    // Walks the row objects and not the lines, so that surplus rows get hidden: with 8 lines and 9
    // rows, the row at index 8 is switched off.
    for (size_t i = 0; i < rows.size(); ++i) {
        eng::Entity* row = rows[i].get();
        if (!row) continue;
        row->setActive(i < lines.size());
        if (i >= lines.size()) continue;
        setText(row->findChild("Prize"), lines[i].prize);
        setText(row->findChild("Chance"), lines[i].chance);
    }
}

void OddsPanel::describe(eng::Describe<OddsPanel>& d) {
    d.base<BasePanel>();
    d.field("title", &OddsPanel::title);
    d.field("note", &OddsPanel::note);
    d.field("closeBtn", &OddsPanel::closeBtn);
    d.field("rows", &OddsPanel::rows);
}

namespace {
// Shows the panel and then fetches it; the result can be null, and each caller returns in that
// case.
OddsPanel* openOdds() {
    UIManager1& ui = UIManager1::Instance();
    ui.ShowPanel<OddsPanel>();
    return ui.GetPanel<OddsPanel>();
}
}  // namespace

void ShowWheelOdds() {
    OddsPanel* p = openOdds();
    if (!p) return;
    std::vector<OddsPanel::Row> lines;
    // Chances are worked out from the wheel's weights and total, so a change to the weights shows
    // up here without editing the text.
    auto chances = chance::weightedChances(chance::kWheelWeights, chance::kWheelTotal);
    for (int box = 0; box < 8; ++box)
        lines.push_back(
            {chance::prizeText(chance::wheelPrize(box)), chance::percentText(chances[size_t(box)])});
    std::string note;
    // Tests the same key as the fixed box in TurnPanel_New::OnDrawPress. The prize name follows
    // the table, but the "10th" is written out in both languages and must be changed together with
    // chance::kWheelFixedDraw.
    if (game::prefs().getInt(game::keys::Pindo) != 1) {
        const std::string top = chance::prizeText(chance::wheelPrize(chance::kWheelFixedBox));
        note = AdShow::AdFanYi("安装后的第10次抽奖必得 " + top + "。",
                               "The 10th draw since installing the game always wins " + top + ".");
    }
    p->Fill(AdShow::AdFanYi("转盘概率", "Lucky wheel odds"), lines, note);
}

void ShowGirdOdds(const std::vector<int>& covered) {
    OddsPanel* p = openOdds();
    if (!p) return;
    std::vector<OddsPanel::Row> lines;
    // Covered cells share the chance equally, so 4 cells get 0.25 each. With none covered the loop
    // body does not run and nothing is divided by zero.
    for (int cell : covered)
        lines.push_back(
            {chance::prizeText(chance::gridPrize(cell)), chance::percentText(1.0 / covered.size())});
    std::string note = covered.empty()
                           ? AdShow::AdFanYi("全部奖励已领取。", "Every prize has been won.")
                           : AdShow::AdFanYi("每次抽奖从未翻开的格子中等概率抽取一格,已得奖励不再出现。",
                                             "Each draw uncovers one of the covered cells, each as likely; "
                                             "won prizes do not come back.");
    p->Fill(AdShow::AdFanYi("九宫格概率", "Lucky grid odds"), lines, note);
}

void ShowBagOdds() {
    OddsPanel* p = openOdds();
    if (!p) return;
    std::vector<OddsPanel::Row> lines;
    // The 1.0 keeps the division in floating point; whole numbers would give 0 for more than one
    // prize.
    for (int r = 0; r < chance::kBagPrizes; ++r)
        lines.push_back(
            {chance::prizeText(chance::bagPrize(r)), chance::percentText(1.0 / chance::kBagPrizes)});
    p->Fill(AdShow::AdFanYi("福袋概率", "Lucky bag odds"), lines,
            AdShow::AdFanYi("看完视频后获得其中一项奖励。", "One of these prizes after a completed video."));
}

void ShowOldWheelOdds() {
    OddsPanel* p = openOdds();
    if (!p) return;
    std::vector<OddsPanel::Row> lines;
    // Sectors 1 to 7 are drawn alike; sector 8 never is.
    for (int sector = 1; sector <= 8; ++sector) {
        // Sector 8 is still listed, with a chance of 0, because the wheel shows it; the others get
        // 1/7, about 14.3 percent.
        auto prize = TurnPanel::prizeOf(sector);
        lines.push_back(
            {chance::prizeText({prize.type, prize.count}), chance::percentText(sector < 8 ? 1.0 / 7 : 0)});
    }
    p->Fill(AdShow::AdFanYi("转盘概率", "Wheel odds"), lines, "");
}
