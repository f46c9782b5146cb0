/*
 * Spins a wheel of eight sectors for coins or, after a video, five times in a row. Spin picks the
 * sector before the wheel moves, and the animation merely turns to it. finishSpin then pays the
 * prize and opens the popup. Closing the popup sets Drawflag, which lets fiveSpins go on to its
 * next turn.
 */
#include "frontend/TurnPanel.h"

#include "core/wallet/BrawnManager.h"
#include "frontend/OddsPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_system.h"
#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/base/random.h"

ENG_COMPONENT(TurnPanel)

namespace {
// Finds the menu and its operations by name and does nothing if either is absent.
void refreshMenu() {
    BasePanel* m = UIManager1::Instance().find("MainPanel");
    if (!m || !m->typeInfo()) return;
    for (const char* op : {"ChangeCoins", "ChangeBrawn"})
        if (const eng::OpInfo* o = m->typeInfo()->findOp(op)) o->call(*m, {});
}
}  // namespace

// Sector 5 gives 100 * 3 = 300 coins and sector 6 gives 3 stamina. Outside 1 to 8 the type is 0,
// which finishSpin pays as nothing.
TurnPanel::SectorPrize TurnPanel::prizeOf(int sector) {
    if (sector < 1 || sector > 8) return {0, 0};
    // Odd sectors pay 100, 200, 300, 400 coins; even ones 1 to 4 stamina.
    return sector % 2 == 1 ? SectorPrize{1, 100 * ((sector + 1) / 2)} : SectorPrize{2, sector / 2};
}

void TurnPanel::Init() {
    if (eng::Label* l = price.get()) l->text = "X" + std::to_string(drawPrice);
    wire(coinDrawBtn, [this] { CoinDraw(); });
    wire(adDrawBtn, [this] { AdDraw(); });
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<TurnPanel>(); });
    wire(oddsBtn, [] { ShowOldWheelOdds(); });
}

void TurnPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdInGame();
}

void TurnPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void TurnPanel::CoinDraw() {
    BrawnManager& bm = BrawnManager::Instance();
    // A balance equal to the price is enough. Spin turns the buttons off, so a second press cannot
    // charge again while the wheel is turning.
    if (bm.Coins() < drawPrice) {
        showPanelOrNotice("GetCoinsPanel");
        return;
    }
    bm.DelCoins(drawPrice);
    refreshMenu();
    Spin();
}

void TurnPanel::AdDraw() {
    ClientIdeSystem::Control(ClientIde::Video, "Draws", true, [self = eng::Handle<TurnPanel>(this)](bool ok) {
        if (!ok) {
            AdShow::AdAlert("抽奖失败!", "Lottery failed!");
            return;
        }
        if (TurnPanel* p = self.get()) {
            p->isFiveDraw = true;
            p->startRoutine(p->fiveSpins());
        }
    });
}

eng::Routine TurnPanel::fiveSpins() {
    for (int i = 0; i < 5; ++i) {
        // Cleared before each spin because the previous popup left it true, and the wait below
        // would pass at once.
        Drawflag = false;
        // A spin that did not start opens no popup, so waiting for the flag would not end.
        if (!Spin()) break;
        // Each spin waits until the previous prize popup has been closed.
        co_await eng::Until{[this] { return Drawflag; }};
    }
    isFiveDraw = false;
    eng::logInfo("结束抽奖");
}

bool TurnPanel::Spin() {
    eng::Entity* table = turnTable.get();
    if (!table || spinning_) return false;
    spinning_ = true;
    setButtons(false);
    const int r = eng::dice().between(4, 5);
    const int d = eng::dice().between(1, 7);
    const float z = table->transform().localEulerAngles().z;
    // Adding z cancels the current angle, leaving r + 1 full turns and a stop at 45 * (d - 1)
    // degrees. With z = 90, r = 4 and d = 3 the turn is -1800, and the wheel ends at -1710, the
    // same as 90.
    const float by = -(360.0f * (r + 1) - 45.0f * (d - 1) + z);
    sequence = tweens().sequence();
    sequence.append(tweens().rotateBy(*table, {0, 0, by}, kSpinSeconds).ease(eng::Ease::InOutCubic))
        .linkTo(*this)
        .onComplete([self = eng::Handle<TurnPanel>(this), d] {
            if (TurnPanel* p = self.get()) p->finishSpin(d);
        });
    return true;
}

void TurnPanel::finishSpin(int sector) {
    spinning_ = false;
    dwId = sector;
    SectorPrize prize = prizeOf(sector);
    BrawnManager& bm = BrawnManager::Instance();
    // The prize is credited before the popup opens, so closing the popup has no part in the
    // payment.
    if (prize.type == 1) bm.AddCoins(prize.count);
    if (prize.type == 2) bm.AddBrawns(prize.count);
    TipsPanel::Present(prize.type, prize.count, [self = eng::Handle<TurnPanel>(this)] {
        if (TurnPanel* p = self.get()) {
            p->Drawflag = true;
            p->setButtons(true);
        }
        // Outside the check on purpose: the menu must show the new balance even if the wheel is
        // gone.
        refreshMenu();
    });
}

void TurnPanel::setButtons(bool on) {
    // The odds button is not in this list and stays usable during a spin.
    for (auto* b : {adDrawBtn.get(), coinDrawBtn.get(), closeBtn.get()})
        if (b) b->interactable = on;
}

void TurnPanel::describe(eng::Describe<TurnPanel>& d) {
    d.base<BasePanel>();
    d.field("turnTable", &TurnPanel::turnTable);
    d.field("adDrawBtn", &TurnPanel::adDrawBtn);
    d.field("coinDrawBtn", &TurnPanel::coinDrawBtn);
    d.field("closeBtn", &TurnPanel::closeBtn);
    d.field("oddsBtn", &TurnPanel::oddsBtn);
    d.field("price", &TurnPanel::price);
    d.field("drawPrice", &TurnPanel::drawPrice);
    d.field("dwId", &TurnPanel::dwId);
    d.field("Drawflag", &TurnPanel::Drawflag);
    d.field("isFiveDraw", &TurnPanel::isFiveDraw);
}
