/*
 * Runs the paged level list and the offer that pays for a rewarded video. The list locks every
 * button and then opens as many as BrawnManager counts; pressing one spends a stamina point,
 * records the level and asks for the loading scene. The offer either advances that same count and
 * refreshes a standing list, or passes the press to the skin shop, depending on skinOffer. Both
 * panels reach each other and the shop through UIManager1, never by stored pointers.
 */
#include "frontend/level_panels.h"

#include <algorithm>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/store.h"
#include "frontend/MainPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/load_panels.h"
#include "frontend/reward_panels.h"
#include "frontend/shop_panels.h"
#include "frontend/wallet_ops.h"
#include "host/ads/ad_show.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(LevelPanel)
ENG_COMPONENT(UnlockPanel)

// Level list

void LevelPanel::Init() {
    wire(
        CloseBtn, [] { UIManager1::Instance().HidePanel<LevelPanel>(); }, false);
    // The order matters: SetUnLockingStatus only opens buttons and never closes one, so everything
    // has to be locked first.
    LockLevels();
    SetUnLockingStatus();
    pageIndex = 0;
}

namespace {
eng::Button* buttonOf(eng::Entity* level) {
    return level ? level->get<eng::Button>() : nullptr;
}
}  // namespace

void LevelPanel::LockLevels() {
    for (auto& level : levelButtons) {
        if (eng::Button* b = buttonOf(level.get())) b->interactable = false;
        if (eng::Entity* lock = level ? level->child(1) : nullptr) lock->setActive(true);
    }
}

void LevelPanel::SetUnLockingStatus() {
    // The clamp keeps the loop inside the list whatever count is stored: with 3 buttons, a count
    // of 5 opens 3 and a negative count opens none.
    const int open = std::clamp(BrawnManager::Instance().Levels(), 0, static_cast<int>(levelButtons.size()));
    for (int i = 0; i < open; ++i) {
        eng::Entity* level = levelButtons[i].get();
        if (eng::Button* b = buttonOf(level)) b->interactable = true;
        if (eng::Entity* lock = level ? level->child(1) : nullptr) lock->setActive(false);
    }
}

// Switches every page off before one goes on, so at most one shows; an index outside the list
// leaves them all off.
void LevelPanel::showPage() {
    for (auto& p : pages)
        if (p) p->setActive(false);
    if (pageIndex >= 0 && pageIndex < static_cast<int>(pages.size()))
        if (eng::Entity* p = pages[pageIndex].get()) p->setActive(true);
    AdShow::AdCom();
}

void LevelPanel::PageNext() {
    const int n = static_cast<int>(pages.size());
    if (n == 0) return;
    // Wraps from the last page to the first: with 3 pages, index 2 gives 3 % 3 = 0.
    pageIndex = (pageIndex + 1) % n;
    showPage();
}

void LevelPanel::PagePrev() {
    const int n = static_cast<int>(pages.size());
    if (n == 0) return;
    // Adding n keeps the remainder from going negative: from index 0 of 3 pages, (0 - 1 + 3) % 3 =
    // 2, where -1 % 3 would stay -1.
    pageIndex = (pageIndex - 1 + n) % n;
    showPage();
}

void LevelPanel::GetClickLevelID(int levelID) {
    BrawnManager& bm = BrawnManager::Instance();
    // With no stamina left the press only opens BrawnPanel; the list stays up and nothing is
    // spent.
    if (bm.Brawns() <= 0) {
        UIManager1::Instance().ShowPanel<BrawnPanel>();
        return;
    }
    bm.Brawns(bm.Brawns() - 1);
    UIManager1& ui = UIManager1::Instance();
    ui.HidePanel<MainPanel>();
    ui.HidePanel<LevelPanel>();
    // The chosen level is left in BrawnManager because the scene load below carries nothing but a
    // scene name.
    bm.tempLevelId = levelID;
    loadSceneByName(world(), "LoadScene");
    buttonSound();
}

void LevelPanel::UnLocked() {
    UIManager1::Instance().ShowPanel<UnlockPanel>();
}

void LevelPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdLevelChoose();
}

void LevelPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    // Runs as soon as the base call returns, not from the callback that marks the end of the hide.
    AdShow::AdHome();
}

void LevelPanel::describe(eng::Describe<LevelPanel>& d) {
    d.base<BasePanel>();
    d.field("levelButtons", &LevelPanel::levelButtons);
    d.field("pages", &LevelPanel::pages);
    d.field("CloseBtn", &LevelPanel::CloseBtn);
    d.field("pageIndex", &LevelPanel::pageIndex);
    d.op("GetClickLevelID", &LevelPanel::GetClickLevelID);
    d.op("UnLocked", &LevelPanel::UnLocked);
    d.op("LockLevels", &LevelPanel::LockLevels);
    d.op("SetUnLockingStatus", &LevelPanel::SetUnLockingStatus);
    d.op("PagePrev", &LevelPanel::PagePrev);
    d.op("PageNext", &LevelPanel::PageNext);
}

// Unlock offer

namespace {
void offerText(eng::Label* l, bool skin) {
    if (!l) return;
    l->text = skin
                  ? AdShow::AdFanYi("观看完整视频,即可获得这款皮肤!", "Watch a whole video to get this skin!")
                  : AdShow::AdFanYi("观看完整视频,即可解锁下一关!",
                                    "Watch a whole video to unlock the next level!");
}
}  // namespace

void UnlockPanel::Init() {
    offerText(message.get(), skinOffer);
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<UnlockPanel>(); });
    if (eng::Button* b = unLockBtn.get())
        b->addListener([this] {
            buttonSound();
            // The flag is read at each press, not when the button is wired, so an OfferSkin that
            // comes after Init still redirects the button. If no skin shop stands, a skin press
            // does nothing beyond the sound.
            if (!skinOffer) {
                UnLockLevel();
            } else if (auto* shop = dynamic_cast<UnlockSkinShopPanel*>(
                           UIManager1::Instance().find(UIManager1::keyOf<UnlockSkinShopPanel>()))) {
                shop->UnLockSkin();
            }
        });
}

void UnlockPanel::OfferSkin() {
    // The flag is not turned back here; a newly made panel starts again from its own value.
    skinOffer = true;
    offerText(message.get(), true);
}

void UnlockPanel::UnLockLevel() {
    // Neither callback captures this panel, so they can run after it has gone. A failed video
    // leaves the offer standing for another try.
    front::rewardVideo(
        "unLock",
        [] {
            // The count has to advance before the list is refreshed, because SetUnLockingStatus
            // reads it to decide how many buttons open.
            game::walletOp("level unlock", [] { BrawnManager::Instance().NextLevel(); });
            UIManager1& ui = UIManager1::Instance();
            // The list is redrawn when it stands; none is made for it.
            if (auto* list = dynamic_cast<LevelPanel*>(ui.find(UIManager1::keyOf<LevelPanel>())))
                list->SetUnLockingStatus();
            ui.HidePanel<UnlockPanel>();
            AdShow::AdAlert("恭喜成功解锁下一关卡!",
                            "Congratulations on successfully unlocking the next level!");
        },
        [] { AdShow::AdAlert("解锁关卡失败!", "Unlock level failed!"); });
}

void UnlockPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void UnlockPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void UnlockPanel::describe(eng::Describe<UnlockPanel>& d) {
    d.base<BasePanel>();
    d.field("unLockBtn", &UnlockPanel::unLockBtn);
    d.field("closeBtn", &UnlockPanel::closeBtn);
    d.field("message", &UnlockPanel::message);
    d.field("skinOffer", &UnlockPanel::skinOffer);
    d.op("UnLockLevel", &UnlockPanel::UnLockLevel);
    d.op("OfferSkin", &UnlockPanel::OfferSkin);
}
