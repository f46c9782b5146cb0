#pragma once
// Not the panel manager: that is UIManager1 (src/frontend/UIManager1.h), which
// opens and closes the front end's panels. Both names are the game's own.
//
// The HUD controller of the gameplay scene, on the director's object: the
// mission offer, the scene's pause dialog and loading screen, the opening
// story, the help step, the instalments that open the seventh mission, the
// health and time pop-ups traded for a video, the armoury, the drop-off
// scene and the end of play, which opens the win or loss panel; `resultPanel`
// names the one opened ("WinPanel" or "LostPanel") for the console and tests.
//
// Its delayed steps are operations scheduled by name in scaled game time:
// "DisableInitialAnimStory", "DisableReminderAnimStory", "DisableNoCashText",
// "disableFriend", "DisablePickDropAnim". The close after an instalment is
// paid is the one step on the real clock: the help step pauses the game
// behind that dialog, and a game-time wait would never end.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class WeaponStats;

class UIManager : public eng::Component {
  public:
    eng::Ref<eng::Entity> missionStatementDialog;  // "MissionDailog"
    eng::Ref<eng::Entity> moreTimeDailog;          // "MoreTimeDailog"
    eng::Ref<eng::Entity> moreHealthDailog;        // "MoreHealthDailog"
    eng::Ref<eng::Entity> helpDailog;              // never shown by the code
    eng::Ref<eng::Entity> storyDailog;             // "StoryDailog"
    eng::Ref<eng::Entity> pauseDailog;             // "PauseDailog"
    eng::Ref<eng::Entity> LoadingDailog;           // "Loading"
    eng::Ref<eng::Entity> gameWinDailog;           // "GameWinDailog"
    eng::Ref<eng::Entity> gameLoseDailog;          // "GameOverDailog"
    eng::Ref<eng::Entity> inventoryDailog;         // "InventoryDailog"
    eng::Ref<eng::Entity> cashStoreDialog;         // "InAppStoreDialog"
    eng::Ref<eng::Entity> installmentDialog;       // "InstallmentDialog"
    eng::Ref<eng::Label> missionText;
    eng::AudioClipRef gameWin;
    eng::AudioClipRef gameLose;
    eng::AudioClipRef buyUpgrade;
    eng::AudioClipRef notEnoughMoney;
    eng::AudioClipRef instructionSound;
    eng::Ref<eng::AudioSource> myAudio;  // this object's own source: playing it is the button sound
    std::vector<eng::Ref<eng::AudioSource>> stopAudios;
    eng::Ref<eng::Entity> missileBtn;
    eng::Ref<eng::Entity> machineGunBtn;
    std::vector<eng::Ref<eng::Label>> AvailableCashText;
    std::vector<eng::Ref<eng::Label>> inventoryAmmoText;  // index = weapon
    eng::Ref<eng::Entity> noCashText;
    eng::Ref<eng::Entity> animInitialStory;
    eng::Ref<eng::Entity> animReminderStory;
    std::vector<eng::Ref<eng::Entity>> lockedSprite;  // 0: weapon 1, 1: weapon 2
    // One drop-off animation per drop-off number; child 0 is the passenger.
    std::vector<eng::Ref<eng::Entity>> animPickDropPoint;
    std::vector<eng::Ref<eng::Entity>> WeaponUpgradeLevel;  // per weapon, marks as children 0 to 2
    std::vector<eng::Ref<eng::Entity>> HealthUpgradeLevel;
    std::vector<eng::Ref<eng::Entity>> initialStoryText;  // pages 0 to 3
    std::vector<eng::Ref<eng::Entity>> initialStorySprites;
    std::shared_ptr<const eng::SceneLoad> asyncLevelLoad;  // the running scene load, if any
    eng::Ref<eng::Slider> loadingSlider;
    int animNum = 0;
    int storyCount = 0;
    eng::Ref<eng::Entity> friendInCar;
    eng::Ref<eng::Label> remainingInstallmentTxt;
    bool checkInstallmentsNow = false;
    int remainingInstallments = 5;
    std::string resultPanel;  // the result panel opened; empty while play goes on

    void PlayButtonSound();

    // The scene's pause dialog and loading screen.
    void OnPause();
    void OnResume();
    void OnRestart();
    void MainMenu();
    void ResumeAfterGameWin();

    // The opening story and the reminder.
    void InitialAnimStory();
    void DisableInitialAnimStory();
    void CloseStoryDialog();
    void PlayReminderAnim();
    void DisableReminderAnimStory();

    // Help and instalments.
    void ShowHelpScreen();
    void HelpOk();
    void ShowInstallmentDialog();
    void PayInstallment();
    void DisableInstallmentDialog();

    // Health and time for a video; only while a mission runs (its countdown counting).
    static bool missionRunning();
    void ShowHealthPopUp();
    void ShowTimePopUp();
    void ShowRewardedVideoForHealth();
    void ShowRewardedVideoForTime();
    void RewardedVideoNo();
    void RewardedVideoCallBackForHealth();
    void RewardedVideoCallBackForTime();

    // The armoury.
    void ShowInventoryDialog();
    void BackToGameplay();
    void BuyAmmo(int weaponIndex);
    void BuyWeapon(int buyWeaponIndex);
    // True when the weapon is owned. The rifle is the starting weapon and
    // always counts as owned, though no first run writes its flag.
    bool isWeaponLocked(int gunIndex);
    void WeaponUpgrade(int weaponIndex);
    void UpgradeHealth();
    void ShowCashStoreDialog();
    void BuyCashPackage(int packageNum);
    void BackToInventory();
    void DisableNoCashText();
    void SetWeaponLevels();
    void SetHealthLevels();
    void ShowWeaponsButtons();
    void UpdateInventoryInfo();
    // The weapon object numbered w: an entry of the weapon controller's
    // `weapons`, else the object named "0", "1" or "2" below the player.
    WeaponStats* weaponStats(int w);

    void PlayPickDropAnim(int no);
    void disableFriend();
    void DisablePickDropAnim();
    void DisableCanvas();
    void EnableCanvas();
    void GameOverUI(bool status);

    void onStart() override;
    void onFrame() override;
    void onRemove() override;
    static void describe(eng::Describe<UIManager>& d);

  private:
    static void describeArmoury(eng::Describe<UIManager>& d);
    eng::Entity* dropOff(int no) const;
    void playOnce(const eng::AudioClipRef& clip);
    void loadBehindLoading(const char* scene);
    void showStoryPage(int page, bool on);
    void storyCamera(bool animationOn);
    void holdInput(bool on);
    bool instalmentCloseQueued_ = false;
    bool holdingInput_ = false;
    bool loadBarMissingLogged_ = false;
};

// A label's text, set only when it differs, so that it is laid out again only when it changes.
void setLabelText(eng::Label* label, std::string_view text);
