/*
 * Runs the buttons of the pause, win and loss panels and the way out of play. Each restart, next
 * or home button calls leavePlay with the panels to hide and a function that loads the target
 * scene, so the checks, the stamina charge and the loading cover are the same everywhere. Pausing
 * works through PauseStack: the pause panel pushes its hold when shown and pops it when hidden.
 */
#include "gameplay/flow/result_panels.h"

#include "core/wallet/BrawnManager.h"
#include "frontend/UIManager1.h"
#include "frontend/load_panels.h"
#include "frontend/pause_stack.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

ENG_COMPONENT(PausePanel)
ENG_COMPONENT(WinPanel)
ENG_COMPONENT(LostPanel)

namespace {
// A replay loads the scene that is running when the loading ends.
std::function<void()> reload() {
    // Captures nothing: the world and its active scene are looked up when the function runs, after
    // the loading animation, not when the button is tapped.
    return [] {
        eng::World* w = eng::World::current();
        if (!w) return;
        loadSceneByName(*w, w->scenes().activeName());
        AdShow::AdInGame();
    };
}

// The flag is true only from the pause panel; the win and loss panels go home without this advert.
std::function<void()> home(bool homeAdvert) {
    return [homeAdvert] {
        if (eng::World* w = eng::World::current()) loadSceneByName(*w, "MainMenu");
        if (homeAdvert) AdShow::AdHome();
    };
}
}  // namespace

bool leavePlay(bool replay, std::initializer_list<const char*> hide, std::function<void()> afterLoad) {
    eng::World* w = eng::World::current();
    if (!w) return false;
    // A second tap while the first one's loading runs would spend and load twice.
    if (LoadPanel::changingScene()) return false;
    if (replay) {
        // With 3 points a replay leaves 2 and goes on; with 0 it stops here, before any hold is
        // released or panel hidden.
        BrawnManager& bm = BrawnManager::Instance();
        // Nothing is left: what held play (the pause, the result) keeps holding it behind the stamina panel.
        if (bm.Brawns() <= 0) {
            showPanelOrNotice("BrawnPanel");
            return false;
        }
        bm.Brawns(bm.Brawns() - 1);
    }
    PauseStack::Instance().clear();
    UIManager1& ui = UIManager1::Instance();
    // The loading panel goes up before the others are hidden, so the scene behind is not left
    // bare.
    ui.ShowPanel<LoadPanel>();
    for (const char* name : hide)
        ui.HidePanel(name);
    if (LoadPanel* load = ui.GetPanel<LoadPanel>()) load->GoMain(std::move(afterLoad));
    return true;
}

void PausePanel::Init() {
    wire(restartBtn, [this] { Restart(); });
    wire(homeBtn, [this] { GoHome(); });
    wire(resumeBtn, [this] { Resume(); });
}

void PausePanel::Restart() {
    leavePlay(true, {"PausePanel"}, reload());
}

void PausePanel::GoHome() {
    leavePlay(false, {"GamePanel", "PausePanel"}, home(true));
}

void PausePanel::Resume() {
    AdShow::AdInGame();
    UIManager1::Instance().HidePanel<PausePanel>();
}

void PausePanel::ShowPanel() {
    // Game time can be held at 0 around this panel, so its fade-out runs on real time and can
    // still finish.
    fadeOutOnRealTime = true;
    PanelFadeIn();
    PauseStack::Instance().push("PausePanel", 0);
    AdShow::AdPause();
}

void PausePanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    // Must use the same name as the push in ShowPanel, or play would stay held.
    PauseStack::Instance().pop("PausePanel");
    AdShow::AdInGame();
}

void PausePanel::describe(eng::Describe<PausePanel>& d) {
    d.base<BasePanel>();
    d.field("restartBtn", &PausePanel::restartBtn);
    d.field("homeBtn", &PausePanel::homeBtn);
    d.field("resumeBtn", &PausePanel::resumeBtn);
    // GamePanel::onFrame looks this operation up by name when the pause key is pressed again.
    d.op("Resume", &PausePanel::Resume);
}

void WinPanel::Init() {
    wire(nextBtn, [this] { Next(); });
    wire(restartBtn, [this] { Restart(); });
    wire(homeBtn, [this] { GoHome(); });
}

void WinPanel::Next() {
    // Loads the running scene again and costs a stamina point, just as Restart does; the
    // difference is that the overlay is hidden too.
    leavePlay(true, {"WinPanel", "GamePanel"}, reload());
}

void WinPanel::Restart() {
    leavePlay(true, {"WinPanel"}, reload());
}

void WinPanel::GoHome() {
    leavePlay(false, {"WinPanel", "GamePanel"}, home(false));
}

void WinPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::ReqOperate(3);
    AdShow::AdWin();
}

void WinPanel::describe(eng::Describe<WinPanel>& d) {
    d.base<BasePanel>();
    d.field("nextBtn", &WinPanel::nextBtn);
    d.field("restartBtn", &WinPanel::restartBtn);
    d.field("homeBtn", &WinPanel::homeBtn);
}

void LostPanel::Init() {
    wire(restartBtn, [this] { Restart(); });
    wire(homeBtn, [this] { GoHome(); });
}

void LostPanel::Restart() {
    leavePlay(true, {"GamePanel", "LostPanel"}, reload());
}

void LostPanel::GoHome() {
    leavePlay(false, {"LostPanel", "GamePanel"}, home(false));
}

void LostPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::ReqOperate(4);
    AdShow::AdLost();
}

void LostPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdInGame();
}

void LostPanel::describe(eng::Describe<LostPanel>& d) {
    d.base<BasePanel>();
    d.field("restartBtn", &LostPanel::restartBtn);
    d.field("homeBtn", &LostPanel::homeBtn);
}
