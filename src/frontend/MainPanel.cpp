/*
 * Drives the main menu: it shows the balances, refills stamina as time passes and trades one
 * stamina point for a game. Init settles the wallet first, with the first-run gifts and any wheel
 * prize still owed, and then fills the labels. From then on onFrame runs the refill clock. The
 * amounts live in BrawnManager and the labels are copies, so code that changes a balance must call
 * ChangeCoins or ChangeBrawn afterwards.
 */
#include "frontend/MainPanel.h"

#include <cmath>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/TurnPanel_New.h"
#include "frontend/UIManager1.h"
#include "frontend/load_panels.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/log.h"
#include "platform/base/wall_clock.h"
#include "platform/storage/prefs.h"

ENG_COMPONENT(MainPanel)

std::string MainPanel::clockText(std::chrono::duration<double> span) {
    // Negative spans count as zero and fractions are dropped: 125.7 seconds gives "2:5". Minutes
    // wrap at 60, so 3725 seconds also gives "2:5".
    long total = static_cast<long>(std::floor(std::max(0.0, span.count())));
    return std::to_string((total / 60) % 60) + ":" + std::to_string(total % 60);
}

void MainPanel::ShowPanel() {
    cancelHide();
    entity().setActive(true);
    // Fully transparent until the picture request answers, so the fade below has something to
    // start from.
    if (eng::Picture* bg = bgImg.get()) bg->color = {0, 0, 0, 0};
    ClientIdeSystem::Control(
        ClientIde::Img, 3,
        ClientIdeSystem::PictureListener([self = eng::Handle<MainPanel>(this)](eng::ImagePtr picture) {
            MainPanel* p = self.get();
            if (!p) return;
            eng::Picture* bg = p->bgImg.get();
            if (!bg) return;
            // Without a picture the colour stays black and the fade ends in a plain black tint.
            // With one, the colour turns white first so that the picture appears in its own
            // colours.
            if (!picture) {
                eng::logInfo("未获得主菜单页面图片");
            } else {
                bg->color = {1, 1, 1, 0};
                bg->sprite = eng::Sprite::fromDecoded(*picture);
            }
            p->tweens().alpha(*bg, 1, 1).ease(eng::Ease::OutCirc);
        }));
    AdShow::AdHome();
}

void MainPanel::HidePanel(std::function<void()> callback) {
    entity().setActive(false);
    BasePanel::HidePanel(std::move(callback));
}

void MainPanel::firstRun() {
    eng::PrefStore& prefs = world().prefs();
    // The saved flag limits the gifts to one time. It is written in the same wallet operation as
    // the gifts, so neither is kept without the other.
    if (prefs.getInt(game::keys::MenuFirstRun) != 0) return;
    game::walletOp("main menu's first run", [&] {
        BrawnManager& bm = BrawnManager::Instance();
        bm.Brawns(bm.BrawnsMax);
        // Starts the refill clock from now, giving refillClock a valid time to measure from.
        bm.GetBrawnsTime(eng::WallClock::format(world().wallClock().now()));
        bm.Levels(1);
        prefs.setInt(game::keys::MenuFirstRun, 1);
        prefs.setInt(game::keys::GunOwned.at(0), 1);
    });
}

void MainPanel::Init() {
    // Comes before the unfinished draw is paid because it sets stamina to a fixed amount and would
    // overwrite a stamina prize. The labels are filled at the end of Init, after both.
    firstRun();
    TurnPanel_New::PayUnfinishedDraw();
    ClientIdeSystem::Control(
        ClientIde::ChannelInfo,
        ClientIdeSystem::ChannelListener([self = eng::Handle<MainPanel>(this)](const ChannelObj& record) {
            // The channel record may arrive after the menu is gone, hence the handle.
            MainPanel* p = self.get();
            if (!p) return;
            if (eng::Button* b = p->moveBtn.get()) b->entity().setActive(record.moreGames);
            if (eng::Button* b = p->privacyBtn.get()) b->entity().setActive(record.ysclBtn);
        }));
    // The play button plays its sound first: the scene may change right after.
    if (eng::Button* b = playBtn.get())
        b->addListener([this] {
            buttonSound();
            PlayGame();
        });
    wire(privacyBtn, [] { AdShow::AdYscl(); });
    wire(moveBtn, [] { AdShow::AdMore(); });
    wire(settingBtn, [] { UIManager1::Instance().ShowPanel("SettingPanel"); });
    wire(coinsBtn, [] { showPanelOrNotice("GetCoinsPanel"); });
    wire(brawnBtn, [] { showPanelOrNotice("BrawnPanel"); });
    wire(signBtn, [] { showPanelOrNotice("SignPanel"); });
    wire(shopBtn, [] { showPanelOrNotice("ShopPanel"); });
    wire(turnBtn, [] { showPanelOrNotice("TurnPanel_New"); });
    wire(girdBtn, [] { showPanelOrNotice("GirdPanel"); });
    wire(biggiftBtn, [] { showPanelOrNotice("SummaGiftPanel"); });
    wire(
        debugBtn, [] { showPanelOrNotice("GirdPanel"); }, false);
    ChangeCoins();
    ChangeBrawn();
}

// At zero stamina this opens the stamina panel and starts nothing. Otherwise a balance of 5
// becomes 4 and the label follows before the loading screen covers the menu.
void MainPanel::PlayGame() {
    BrawnManager& bm = BrawnManager::Instance();
    if (bm.Brawns() <= 0) {
        showPanelOrNotice("BrawnPanel");
        return;
    }
    bm.Brawns(bm.Brawns() - 1);
    ChangeBrawn();
    UIManager1& ui = UIManager1::Instance();
    ui.ShowPanel<LoadPanel>();
    if (LoadPanel* load = ui.GetPanel<LoadPanel>()) {
        // The callback hides this panel before it loads the scene, so it carries the world pointer
        // and does not go through the panel.
        eng::World* w = &world();
        load->GoMain([w] {
            AdShow::AdStartToGame();
            UIManager1::Instance().HidePanel<MainPanel>();
            loadSceneByName(*w, "GamePlay");
        });
    }
}

void MainPanel::ChangeCoins() {
    if (eng::Label* l = coins.get()) l->text = std::to_string(BrawnManager::Instance().Coins());
}

void MainPanel::ChangeBrawn() {
    BrawnManager& bm = BrawnManager::Instance();
    if (eng::Label* l = brawns.get())
        l->text = std::to_string(bm.Brawns()) + "/" + std::to_string(bm.BrawnsMax);
    // The clock label is visible only below the maximum, as a full meter has nothing to wait for.
    if (eng::Label* l = brawnsTime.get()) l->entity().setActive(bm.Brawns() < bm.BrawnsMax);
}

void MainPanel::refillClock() {
    BrawnManager& bm = BrawnManager::Instance();
    // The refill runs before the stored time is read, so a grant that moves that time is measured
    // from its new value.
    if (bm.RefillBrawnsByTime()) ChangeBrawn();
    auto last = eng::WallClock::parse(bm.GetBrawnsTime());
    // A stored time that cannot be parsed counts as no time passed.
    timeSpan = last ? std::chrono::duration<double>(world().wallClock().now() - *last)
                    : std::chrono::duration<double>(0);
    // Rounded the same way as in clockText, so 12.2 and 12.9 are both second 12 and the text is
    // built once. shownSeconds_ starts at -1, which makes the first frame write the label even at
    // zero.
    long whole = static_cast<long>(std::floor(std::max(0.0, timeSpan.count())));
    if (whole == shownSeconds_) return;  // the label changes once a second
    shownSeconds_ = whole;
    if (eng::Label* l = brawnsTime.get()) l->text = clockText(timeSpan);
}

void MainPanel::onFrame() {
    // No refill may run before Init, since firstRun sets the time that the refill is measured
    // from.
    if (!initDone()) return;
    refillClock();
}

void MainPanel::describe(eng::Describe<MainPanel>& d) {
    d.base<BasePanel>();
    d.field("coins", &MainPanel::coins);
    d.field("brawns", &MainPanel::brawns);
    d.field("brawnsTime", &MainPanel::brawnsTime);
    d.field("playBtn", &MainPanel::playBtn);
    d.field("privacyBtn", &MainPanel::privacyBtn);
    d.field("moveBtn", &MainPanel::moveBtn);
    d.field("settingBtn", &MainPanel::settingBtn);
    d.field("coinsBtn", &MainPanel::coinsBtn);
    d.field("brawnBtn", &MainPanel::brawnBtn);
    d.field("signBtn", &MainPanel::signBtn);
    d.field("shopBtn", &MainPanel::shopBtn);
    d.field("turnBtn", &MainPanel::turnBtn);
    d.field("girdBtn", &MainPanel::girdBtn);
    d.field("biggiftBtn", &MainPanel::biggiftBtn);
    d.field("debugBtn", &MainPanel::debugBtn);
    d.field("bgImg", &MainPanel::bgImg);
    // Other panels look these two operations up by their string names, so a rename here must be
    // repeated there.
    d.op("ChangeCoins", &MainPanel::ChangeCoins);
    d.op("ChangeBrawn", &MainPanel::ChangeBrawn);
}
