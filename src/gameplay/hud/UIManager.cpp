/*
 * Runs the HUD's dialogs, story scenes, scene loading, instalments, video rewards and the
 * mission's result. Buttons and delayed calls enter through the operations registered in describe,
 * while onFrame polls for what they leave behind: a load in progress, a request for the instalment
 * dialog, a changed payment count. The game is held in two ways, by named holds on the PauseStack
 * and by setting the clock's scale directly, and each has to be undone the way it was done. The
 * director is looked up at every use and may be null.
 */
#include "gameplay/hud/UIManager.h"

#include <algorithm>

#include "core/language/language.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/UIManager1.h"
#include "frontend/pause_stack.h"
#include "gameplay/hud/WeaponStats.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelStats.h"
#include "gameplay/mission/Timer.h"
#include "gameplay/mission/kit_links.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/scene/routine.h"
#include "platform/scene/world.h"

using namespace game;

namespace {
constexpr eng::Color kSpotLocked{1.0f, 0.0f, 0.0f, 230 / 255.0f};
constexpr eng::Color kSpotOpen{0.0f, 210 / 255.0f, 19 / 255.0f, 230 / 255.0f};
// A child index under LevelSpots, counted from 0, so the seventh spot is 6.
constexpr int kSeventhMission = 6;
// The price of one instalment; all five come to 1500000.
constexpr int kInstallmentPrice = 300000;
constexpr int kInstallments = 5;
constexpr int kStoryPages = 4;
constexpr double kInstallmentCloseDelay = 2;
constexpr const char* kVideo = "ADShowVideo";
// Names of the PauseStack holds. A hold is pushed and popped by name, so both sides must use the
// same constant.
constexpr const char* kVideoHold = "MoreVideoDailog";
constexpr const char* kPauseHold = "PauseDailog";

void show(eng::Entity* e, bool on) {
    // Takes null, so a dialog the scene leaves unset is skipped and callers need no test of their
    // own.
    if (e) e->setActive(on);
}

void failedVideoNotice() {
    AdShow::AdAlert("观看完整视频才能获得奖励!", "Watch the full video to get rewarded!");
}
}  // namespace

void setLabelText(eng::Label* label, std::string_view text) {
    // Writes only on a difference, which lets onFrame call this every frame without touching a
    // label that is already right.
    if (label && label->text != text) label->text = text;
}

void UIManager::onStart() {
    // The source on this object replaces whatever the described field of the same name held.
    myAudio = entity().get<eng::AudioSource>();
    // A mission's end shows one of these; building it then would stall that frame.
    UIManager1::Instance().prepare("WinPanel");
    UIManager1::Instance().prepare("LostPanel");
    SetWeaponLevels();
    SetHealthLevels();
    if (prefs().getInt(game::keys::FirstTime) == 1)
        for (int w : {1, 2})
            if (WeaponStats* s = weaponStats(w)) s->SetWeaponPreferences();
}

void UIManager::onFrame() {
    ShowWeaponsButtons();
    UpdateInventoryInfo();
    if (asyncLevelLoad) {
        if (loadingSlider) {
            // asyncLevelLoad is set only by loadBehindLoading, so the bar moves only once a load
            // has started.
            loadingSlider->setValue(std::clamp(asyncLevelLoad->progress(), 0.0f, 1.0f));
        } else if (!loadBarMissingLogged_) {
            // The flag keeps a scene without a slider to one warning instead of one for each frame
            // of the load.
            eng::logWarning("Async not loaded!");
            loadBarMissingLogged_ = true;
        }
    }
    if (checkInstallmentsNow) {
        // Cleared before the dialog opens, so one request from HelpOk opens it once and a dialog
        // the player closes does not come back on the next frame.
        checkInstallmentsNow = false;
        ShowInstallmentDialog();
    }
    // Set every frame so that a language switch shows on the next one.
    setLabelText(remainingInstallmentTxt.get(), LanguageManager::mLanguage == Language::Chinese
                                                    ? "接受任务,维护和平"
                                                    : "Accept tasks and maintain peace");
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* spot = gm && gm->LevelSpots ? gm->LevelSpots->child(kSeventhMission) : nullptr;
    // PayInstallment raises the count; this poll turns the fifth payment into the open spot, and
    // also restores the colour when the scene is entered with everything paid.
    if (prefs().getInt(game::keys::PaidInstallment) == kInstallments) {
        // Written once and flushed, not every frame: the value never changes back.
        if (prefs().getInt(game::keys::Level7Locked) != 1) {
            // Despite the key's name, 1 is what gets stored when the mission has been paid for.
            prefs().setInt(game::keys::Level7Locked, 1);
            flushPrefs();
        }
        links::setIconColor(spot, kSpotOpen);
    } else {
        links::setIconColor(spot, kSpotLocked);
    }
}

void UIManager::playOnce(const eng::AudioClipRef& clip) {
    if (myAudio && clip) myAudio->playOnce(clip);
}

void UIManager::PlayButtonSound() {
    if (myAudio) myAudio->play();
}

void UIManager::OnPause() {
    PlayButtonSound();
    PauseStack::Instance().push(kPauseHold, 0);
    show(pauseDailog.get(), true);
}

void UIManager::OnResume() {
    PlayButtonSound();
    PauseStack::Instance().pop(kPauseHold);
    show(pauseDailog.get(), false);
}

void UIManager::holdInput(bool on) {
    // Repeated calls with the same value stop here, so the input service hears only changes.
    if (on == holdingInput_) return;
    holdingInput_ = on;
    if (auto* in = world().findService<eng::Input>()) in->setBlocked(on);
}

void UIManager::onRemove() {
    // The block sits on the input service, not on this component, so it has to be lifted when the
    // HUD goes. Without a load in progress this does nothing.
    holdInput(false);
}

void UIManager::loadBehindLoading(const char* scene) {
    PlayButtonSound();
    // A second press while loading keeps the load already running.
    if (asyncLevelLoad) return;
    // Drops every hold, not only the pause dialog's, so none is carried into the load. The failure
    // branch below therefore has to push the pause hold again.
    PauseStack::Instance().clear();
    show(pauseDailog.get(), false);
    show(LoadingDailog.get(), true);
    // Nothing but the loading screen takes input until the scene changes: the
    // overlay's pause and settings buttons sit above this canvas.
    UIManager1::Instance().HidePanel("GamePanel");
    holdInput(true);
    try {
        // The result both feeds the loading bar and marks a load as running. If loadStepwise
        // throws, the assignment never happens, so a later press can try again.
        asyncLevelLoad = world().scenes().loadStepwise(scene);
    } catch (const std::exception& e) {
        // Nothing will replace this scene: give the player the pause dialog back.
        eng::logError("HUD: the scene \"", scene, "\" cannot be loaded: ", e.what());
        holdInput(false);
        UIManager1::Instance().ShowPanel("GamePanel");
        show(LoadingDailog.get(), false);
        show(pauseDailog.get(), true);
        // OnResume pops this hold, so the dialog shown again must have it in place.
        PauseStack::Instance().push(kPauseHold, 0);
    }
}

void UIManager::OnRestart() {
    loadBehindLoading("GamePlay");
}

void UIManager::MainMenu() {
    loadBehindLoading("MainMenu");
}

void UIManager::ResumeAfterGameWin() {
    PlayButtonSound();
    world().clock().setTimeScale(1);
    show(gameWinDailog.get(), false);
    if (GameManager1* gm = GameManager1::instance.get()) show(gm->LevelSpots.get(), true);
}

// True hands the view to a story animation: the main camera goes off and the director's canvases
// are hidden. False brings both back, so each call with true needs a later one with false.
void UIManager::storyCamera(bool animationOn) {
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* cam = gm ? gm->mainCam.get() : nullptr;
    links::setCameraOn(cam, !animationOn);
    links::setThirdPersonMovement(cam, true);
    if (animationOn)
        DisableCanvas();
    else
        EnableCanvas();
}

void UIManager::InitialAnimStory() {
    storyCamera(true);
    show(animInitialStory.get(), true);
    // Only this delay ends the story; nothing here watches the animation, so the number has to
    // follow any change in its length.
    invoke("DisableInitialAnimStory", 20);
}

void UIManager::DisableInitialAnimStory() {
    show(animInitialStory.get(), false);
    storyCamera(false);
    show(storyDailog.get(), true);
}

void UIManager::showStoryPage(int page, bool on) {
    // Text and sprite are checked against their own lists, so a page may have one without the
    // other, and a page out of range shows nothing.
    if (page < 0) return;
    auto i = static_cast<size_t>(page);
    if (i < initialStoryText.size()) show(initialStoryText[i].get(), on);
    if (i < initialStorySprites.size()) show(initialStorySprites[i].get(), on);
}

void UIManager::CloseStoryDialog() {
    playOnce(instructionSound);
    ++storyCount;
    // From a count of 0, the first press hides page 0 and shows page 1. The fourth makes the count
    // 4, which is past the last page, 3, and closes the story.
    if (storyCount > kStoryPages - 1) {
        show(storyDailog.get(), false);
        // The clock is stopped first because HelpOk decides whether it runs again at once or waits
        // for the instalment dialog.
        world().clock().setTimeScale(0);
        HelpOk();
        return;
    }
    showStoryPage(storyCount - 1, false);
    showStoryPage(storyCount, true);
}

void UIManager::PlayReminderAnim() {
    auto showing = [](const eng::Ref<eng::Entity>& e) { return e && e->activeInTree(); };
    if (showing(animInitialStory) && showing(storyDailog)) return;
    storyCamera(true);
    show(animReminderStory.get(), true);
    invoke("DisableReminderAnimStory", 16);
}

void UIManager::DisableReminderAnimStory() {
    storyCamera(false);
    show(animReminderStory.get(), false);
}

void UIManager::ShowHelpScreen() {
    world().clock().setTimeScale(0);
    HelpOk();
}

// Ends the help step. With less than one instalment in cash, or all five paid, the clock runs
// again. Otherwise the clock is left as it is and onFrame opens the dialog, whose closing sets the
// scale back to 1. With 300000 and four paid the dialog opens; with 299999 play goes on.
void UIManager::HelpOk() {
    playOnce(instructionSound);
    if (prefs().getInt(game::keys::Cash) < kInstallmentPrice ||
        prefs().getInt(game::keys::PaidInstallment) > kInstallments - 1)
        world().clock().setTimeScale(1);
    else
        checkInstallmentsNow = true;
}

void UIManager::ShowInstallmentDialog() {
    show(installmentDialog.get(), true);
}

// Pays one instalment if the cash allows, then closes the dialog after a delay. From 650000 with
// one paid, the cash becomes 350000, the count 2 and the remainder 3. With too little cash nothing
// is taken, but the delayed close is still queued. Once all five are paid a press closes the
// dialog at once.
void UIManager::PayInstallment() {
    int paid = prefs().getInt(game::keys::PaidInstallment);
    if (paid > kInstallments - 1) {
        DisableInstallmentDialog();
        return;
    }
    int cash = prefs().getInt(game::keys::Cash);
    if (cash >= kInstallmentPrice) {
        // Cash and count change inside one wallet operation: money taken without the count raised
        // would cost the player an instalment.
        walletOp("instalment", [&] {
            prefs().setInt(game::keys::Cash, cash - kInstallmentPrice);
            prefs().setInt(game::keys::PaidInstallment, paid + 1);
        });
        remainingInstallments = kInstallments - (paid + 1);
    }
    // Further presses during the delay can each pay an instalment, but only one close is queued.
    if (instalmentCloseQueued_) return;
    instalmentCloseQueued_ = true;
    eng::Handle<UIManager> self(this);
    // The handle is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while the lambda object is gone once this statement ends, and a capture read after the wait
    // would dangle.
    startRoutine([](eng::Handle<UIManager> ui) -> eng::Routine {
        // Real time, because the game clock may stand at 0 while this dialog is open and a wait on
        // it would not end.
        co_await eng::RealSeconds{kInstallmentCloseDelay};
        UIManager* u = ui.get();
        // The scene may have changed during the wait, taking this component with it.
        if (!u) co_return;
        // Reset even when the dialog is already closed, or no later payment could queue a close.
        u->instalmentCloseQueued_ = false;
        // Already closed by its button: the game may since be paused by another dialog.
        if (u->installmentDialog && u->installmentDialog->activeSelf()) u->DisableInstallmentDialog();
    }(self));
}

void UIManager::DisableInstallmentDialog() {
    show(installmentDialog.get(), false);
    world().clock().setTimeScale(1);
}

bool UIManager::missionRunning() {
    GameManager1* gm = GameManager1::instance.get();
    Timer* t = gm ? gm->TimerRef.get() : nullptr;
    // True only with a level active, the intro over, the mission not lost or won, and a timer that
    // is not stopped. ShownInMission reads this every frame, so it must stay cheap and change
    // nothing.
    return gm && !gm->gameOver && gm->activeLevel && !gm->introPlaying() && t && !t->stop;
}

// Outside a running mission there is no countdown to lengthen, and health is
// full: the pop-ups would only start a clock that fails or halve the player.
void UIManager::ShowHealthPopUp() {
    if (!missionRunning()) return;
    // The hold outlives this call; RewardedVideoNo releases it when the player declines.
    PauseStack::Instance().push(kVideoHold, 0.01);
    show(moreHealthDailog.get(), true);
}

void UIManager::ShowTimePopUp() {
    if (!missionRunning()) return;
    PauseStack::Instance().push(kVideoHold, 0.01);
    show(moreTimeDailog.get(), true);
}

// Health and time live in this scene: an answer that comes after the scene
// is gone grants nothing and leaves the clock to whatever runs then.
void UIManager::ShowRewardedVideoForHealth() {
    eng::Handle<UIManager> self(this);
    ClientIdeSystem::Control(kVideo, "FreeHP", true, [self](bool watched) {
        UIManager* ui = self.get();
        if (!ui) return;
        if (watched) {
            show(ui->moreHealthDailog.get(), false);
            ui->RewardedVideoCallBackForHealth();
        } else {
            failedVideoNotice();
        }
        // Released last, so play goes on only after the health is in place; an unwatched video
        // releases it too.
        PauseStack::Instance().pop(kVideoHold);
    });
}

void UIManager::ShowRewardedVideoForTime() {
    eng::Handle<UIManager> self(this);
    ClientIdeSystem::Control(kVideo, "FreeTime", true, [self](bool watched) {
        UIManager* ui = self.get();
        if (!ui) return;
        if (watched) {
            show(ui->moreTimeDailog.get(), false);
            ui->RewardedVideoCallBackForTime();
        } else {
            failedVideoNotice();
        }
        PauseStack::Instance().pop(kVideoHold);
    });
    PauseStack::Instance().pop(kVideoHold);
}

// One refusal serves both pop-ups, which share the hold, so both are hidden without asking which
// was open.
void UIManager::RewardedVideoNo() {
    PauseStack::Instance().pop(kVideoHold);
    show(moreHealthDailog.get(), false);
    show(moreTimeDailog.get(), false);
}

void UIManager::RewardedVideoCallBackForHealth() {
    // Assigned, not added: a player at 20 ends at 50, not 70.
    if (GameManager1* gm = GameManager1::instance.get()) gm->playerHealth = 50;
}

void UIManager::RewardedVideoCallBackForTime() {
    GameManager1* gm = GameManager1::instance.get();
    if (Timer* t = gm ? gm->TimerRef.get() : nullptr) t->StartTimer(60);
}

eng::Entity* UIManager::dropOff(int no) const {
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    // Null stands for a number out of range as well as for an empty slot.
    if (no < 0 || static_cast<size_t>(no) >= animPickDropPoint.size()) return nullptr;
    return animPickDropPoint[static_cast<size_t>(no)].get();
}

void UIManager::PlayPickDropAnim(int no) {
    eng::Entity* anim = dropOff(no);
    // Checked before anything is hidden, so a wrong number leaves the camera and the canvases as
    // they were.
    if (!anim) {
        eng::logError("HUD: no drop-off animation ", no, " in animPickDropPoint of \"", entity().path(),
                      "\"");
        return;
    }
    // The two delayed calls below take no argument and find the animation again through this
    // number, so it must not change until both have run.
    animNum = no;
    DisableCanvas();
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* cam = gm ? gm->mainCam.get() : nullptr;
    links::setCameraOn(cam, false);
    links::setThirdPersonMovement(cam, true);
    if (friendInCar) friendInCar->setActive(true);
    anim->setActive(true);
    // The passenger disappears at 2.5, while the animation itself plays on until 8.
    invoke("disableFriend", 2.5);
    invoke("DisablePickDropAnim", 8);
}

void UIManager::disableFriend() {
    if (eng::Entity* anim = dropOff(animNum))
        if (eng::Entity* passenger = anim->child(0)) passenger->setActive(false);
}

void UIManager::DisablePickDropAnim() {
    GameManager1* gm = GameManager1::instance.get();
    if (gm) {
        // Only entries 2 and 3 of the director's list come back here, unlike in EnableCanvas, so
        // the order of that list matters. A shorter list is accepted.
        for (size_t i : {size_t{2}, size_t{3}})
            if (i < gm->disableCanvas.size() && gm->disableCanvas[i]) gm->disableCanvas[i]->setActive(true);
        links::setCameraOn(gm->mainCam.get(), true);
        links::setThirdPersonMovement(gm->mainCam.get(), false);
    }
    if (eng::Entity* anim = dropOff(animNum)) anim->setActive(false);
}

void UIManager::DisableCanvas() {
    if (GameManager1* gm = GameManager1::instance.get())
        for (auto& c : gm->disableCanvas)
            if (c) c->setActive(false);
}

void UIManager::EnableCanvas() {
    if (GameManager1* gm = GameManager1::instance.get())
        for (auto& c : gm->disableCanvas)
            if (c) c->setActive(true);
}

// Ends a mission on the HUD: a win pays the level's points into the wallet, then either result
// plays its sound, silences the listed sources and opens its panel. A win without level data still
// shows the win panel, only unpaid.
void UIManager::GameOverUI(bool status) {
    if (status) {
        GameManager1* gm = GameManager1::instance.get();
        LevelStats* stats = gm ? gm->levelStats.get() : nullptr;
        if (stats) {
            walletOp("mission pay", [stats] {
                prefs().setInt(keys::Cash, addCash(prefs().getInt(keys::Cash), stats->levelPoints));
            });
        } else {
            eng::logError("HUD: a win without a mission's data; nothing is paid");
        }
        // The two panel names must match those prepared in onStart, or the panel would be built in
        // the very frame the mission ends.
        resultPanel = "WinPanel";
        playOnce(gameWin);
    } else {
        resultPanel = "LostPanel";
        playOnce(gameLose);
    }
    for (auto& a : stopAudios)
        if (a) a->setEnabled(false);
    UIManager1::Instance().ShowPanel(resultPanel);
}

// The strings are the names by which scene data and HudCall reach these members, so renaming one
// breaks whatever spells the old name, even though the code still compiles.
void UIManager::describe(eng::Describe<UIManager>& d) {
    d.field("missionStatementDialog", &UIManager::missionStatementDialog);
    d.field("moreTimeDailog", &UIManager::moreTimeDailog);
    d.field("moreHealthDailog", &UIManager::moreHealthDailog);
    d.field("helpDailog", &UIManager::helpDailog);
    d.field("storyDailog", &UIManager::storyDailog);
    d.field("pauseDailog", &UIManager::pauseDailog);
    d.field("LoadingDailog", &UIManager::LoadingDailog);
    d.field("gameWinDailog", &UIManager::gameWinDailog);
    d.field("gameLoseDailog", &UIManager::gameLoseDailog);
    d.field("inventoryDailog", &UIManager::inventoryDailog);
    d.field("cashStoreDialog", &UIManager::cashStoreDialog);
    d.field("installmentDialog", &UIManager::installmentDialog);
    d.field("missionText", &UIManager::missionText);
    d.field("gameWin", &UIManager::gameWin);
    d.field("gameLose", &UIManager::gameLose);
    d.field("buyUpgrade", &UIManager::buyUpgrade);
    d.field("notEnoughMoney", &UIManager::notEnoughMoney);
    d.field("instructionSound", &UIManager::instructionSound);
    d.field("myAudio", &UIManager::myAudio);
    d.field("stopAudios", &UIManager::stopAudios);
    d.field("missileBtn", &UIManager::missileBtn);
    d.field("machineGunBtn", &UIManager::machineGunBtn);
    d.field("AvailableCashText", &UIManager::AvailableCashText);
    d.field("inventoryAmmoText", &UIManager::inventoryAmmoText);
    d.field("noCashText", &UIManager::noCashText);
    d.field("animInitialStory", &UIManager::animInitialStory);
    d.field("animReminderStory", &UIManager::animReminderStory);
    d.field("lockedSprite", &UIManager::lockedSprite);
    d.field("animPickDropPoint", &UIManager::animPickDropPoint);
    d.field("WeaponUpgradeLevel", &UIManager::WeaponUpgradeLevel);
    d.field("HealthUpgradeLevel", &UIManager::HealthUpgradeLevel);
    d.field("initialStoryText", &UIManager::initialStoryText);
    d.field("initialStorySprites", &UIManager::initialStorySprites);
    d.field("loadingSlider", &UIManager::loadingSlider);
    d.field("animNum", &UIManager::animNum);
    d.field("storyCount", &UIManager::storyCount);
    d.field("friendInCar", &UIManager::friendInCar);
    d.field("remainingInstallmentTxt", &UIManager::remainingInstallmentTxt);
    d.field("checkInstallmentsNow", &UIManager::checkInstallmentsNow);
    d.field("remainingInstallments", &UIManager::remainingInstallments);
    d.field("resultPanel", &UIManager::resultPanel);
    d.op("PlayButtonSound", &UIManager::PlayButtonSound);
    d.op("OnPause", &UIManager::OnPause);
    d.op("OnResume", &UIManager::OnResume);
    d.op("OnRestart", &UIManager::OnRestart);
    d.op("MainMenu", &UIManager::MainMenu);
    d.op("ResumeAfterGameWin", &UIManager::ResumeAfterGameWin);
    d.op("InitialAnimStory", &UIManager::InitialAnimStory);
    d.op("DisableInitialAnimStory", &UIManager::DisableInitialAnimStory);
    d.op("CloseStoryDialog", &UIManager::CloseStoryDialog);
    d.op("PlayReminderAnim", &UIManager::PlayReminderAnim);
    d.op("DisableReminderAnimStory", &UIManager::DisableReminderAnimStory);
    d.op("ShowHelpScreen", &UIManager::ShowHelpScreen);
    d.op("HelpOk", &UIManager::HelpOk);
    d.op("ShowInstallmentDialog", &UIManager::ShowInstallmentDialog);
    d.op("PayInstallment", &UIManager::PayInstallment);
    d.op("DisableInstallmentDialog", &UIManager::DisableInstallmentDialog);
    d.op("ShowHealthPopUp", &UIManager::ShowHealthPopUp);
    d.op("ShowTimePopUp", &UIManager::ShowTimePopUp);
    d.op("ShowRewardedVideoForHealth", &UIManager::ShowRewardedVideoForHealth);
    d.op("ShowRewardedVideoForTime", &UIManager::ShowRewardedVideoForTime);
    d.op("RewardedVideoNo", &UIManager::RewardedVideoNo);
    d.op("RewardedVideoCallBackForHealth", &UIManager::RewardedVideoCallBackForHealth);
    d.op("RewardedVideoCallBackForTime", &UIManager::RewardedVideoCallBackForTime);
    d.op("PlayPickDropAnim", &UIManager::PlayPickDropAnim);
    d.op("disableFriend", &UIManager::disableFriend);
    d.op("DisablePickDropAnim", &UIManager::DisablePickDropAnim);
    d.op("DisableCanvas", &UIManager::DisableCanvas);
    d.op("EnableCanvas", &UIManager::EnableCanvas);
    d.op("GameOverUI", &UIManager::GameOverUI);
    describeArmoury(d);
}

ENG_COMPONENT(UIManager)
