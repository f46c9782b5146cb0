/*
 * Fills and shows the small panels shared by several screens. Each is wired to its buttons in Init
 * and opened through UIManager1, and content is set only once the panel exists, as Present and
 * showPanelOrNotice do. The in-game overlay decides through canPause whether the pause panel may
 * open, for its button and the keyboard alike. The last function puts the message box in place of
 * a panel that cannot be made.
 */
#include "frontend/small_panels.h"

#include "frontend/UIManager1.h"
#include "host/ads/ad_show.h"
#include "platform/base/log.h"
#include "platform/input/input.h"

ENG_COMPONENT(MsgPanel)
ENG_COMPONENT(TipsPanel)
ENG_COMPONENT(GamePanel)

void MsgPanel::setMessage(std::string_view chinese, std::string_view english) {
    if (eng::Label* l = message.get()) l->text = AdShow::AdFanYi(chinese, english);
}

void MsgPanel::Init() {
    wire(okBtm, [] { UIManager1::Instance().HidePanel<MsgPanel>(); });
}

void MsgPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdInGame();
}

void MsgPanel::describe(eng::Describe<MsgPanel>& d) {
    d.base<BasePanel>();
    d.field("message", &MsgPanel::message);
    d.field("okBtm", &MsgPanel::okBtm);
}

void TipsPanel::UpdateContext(int type, int count, std::function<void()> cellBack) {
    if (eng::Label* l = countText.get()) l->text = std::to_string(count);
    // Type 2 picks sprites[1], and any other value, such as 0 or 1, picks sprites[0]. If the list
    // is too short for the index, the picture keeps its present sprite and size.
    size_t index = type == 2 ? 1 : 0;
    if (eng::Picture* p = image.get(); p && index < sprites.size()) {
        p->sprite = sprites[index];
        p->setNativeSize();
    }
    GetAction = std::move(cellBack);
}

// The panel is shown first because GetPanel has to find it before the prize can be filled in.
void TipsPanel::Present(int type, int count, std::function<void()> cellBack) {
    UIManager1& ui = UIManager1::Instance();
    ui.ShowPanel<TipsPanel>();
    if (TipsPanel* tips = ui.GetPanel<TipsPanel>()) tips->UpdateContext(type, count, std::move(cellBack));
}

void TipsPanel::Init() {
    wire(getBtn, [this] {
        // The callback is taken out of GetAction before it runs, so a second tap before the panel
        // has gone finds nothing to call and cannot pay the prize twice.
        if (auto action = std::exchange(GetAction, nullptr)) action();
        UIManager1::Instance().HidePanel<TipsPanel>();
    });
}

void TipsPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void TipsPanel::describe(eng::Describe<TipsPanel>& d) {
    d.base<BasePanel>();
    d.field("image", &TipsPanel::image);
    d.field("countText", &TipsPanel::countText);
    d.field("getBtn", &TipsPanel::getBtn);
    d.field("sprites", &TipsPanel::sprites);
}

namespace {
// A panel that is already closing counts as not up, even though its entity may still be active.
bool up(std::string_view panel) {
    BasePanel* p = UIManager1::Instance().find(panel);
    return p && p->entity().activeSelf() && !p->closing();
}
}  // namespace

bool GamePanel::canPause() {
    // Over a result there is nothing to pause, and leaving through a pause would strand the result.
    return !up("WinPanel") && !up("LostPanel") && !up("LoadPanel");
}

void GamePanel::Init() {
    wire(pauseBtn, [] {
        if (canPause()) UIManager1::Instance().ShowPanel("PausePanel");
    });
    wire(settingBtn, [] { UIManager1::Instance().ShowPanel("SettingPanel"); });
}

void GamePanel::onFrame() {
    // The desktop's Esc and P ("Pause") do what the overlay's pause button does.
    if (!world().service<eng::Input>().buttonDown("Pause")) return;
    // A pause panel on its way out does not count, so the key can open the pause again instead of
    // resuming twice.
    BasePanel* pause = UIManager1::Instance().find("PausePanel");
    if (pause && !pause->closing()) {
        // Pressed again, it resumes as the panel's own button does.
        if (const eng::OpInfo* resume = pause->typeInfo()->findOp("Resume")) resume->call(*pause, {});
        return;
    }
    if (!canPause()) return;
    // Going through the button means the key does nothing whenever the button itself is not
    // interactable.
    if (eng::Button* b = pauseBtn.get(); b && b->isInteractable()) b->click();
}

// The overlay appears at once, without a fade: a pending hide is cancelled, and both alphas return
// to 1 in case a fade had lowered them.
void GamePanel::ShowPanel() {
    cancelHide();
    entity().setActive(true);
    if (canvasGroup) canvasGroup->alpha = 1;
    if (panelCanvasGroup) panelCanvasGroup->alpha = 1;
}

void GamePanel::HidePanel(std::function<void()> callback) {
    entity().setActive(false);
    BasePanel::HidePanel(std::move(callback));
}

void GamePanel::describe(eng::Describe<GamePanel>& d) {
    d.base<BasePanel>();
    d.field("pauseBtn", &GamePanel::pauseBtn);
    d.field("settingBtn", &GamePanel::settingBtn);
}

const std::vector<std::string>& awaitedPanels() {
    static const std::vector<std::string> names{"TurnPanel_New", "GirdPanel", "FDPanel", "FDYPanel"};
    return names;
}

BasePanel* showPanelOrNotice(std::string_view key) {
    UIManager1& ui = UIManager1::Instance();
    // Asked before showing, so a missing panel leads to the notice and not to a failed ShowPanel.
    if (ui.canMake(key)) return ui.ShowPanel(key);
    eng::logInfo("panels: ", key, " is not in this build; the notice stands in");
    MsgPanel* msg = ui.ShowPanel<MsgPanel>();
    if (msg) msg->setMessage("即将推出,敬请期待!", "Coming soon!");
    return msg;
}
