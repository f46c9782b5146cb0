#pragma once
// The mission director of the gameplay scene: offers the mission of the spot
// the player walks into, runs its intro, countdown and objectives, owns the
// player's health and the camera choice, and ends play exactly once.
//
// Its delayed steps are operations scheduled by name in scaled game time, so
// they wait while the game is paused: "DelayAnim", "DelayForAnim2",
// "checkAfterWait", "WinDelay", "LoseDelay".
#include <string>
#include <string_view>
#include <vector>

#include "platform/kits/minimap.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class Timer;
class UIManager;
class LevelStats;

class GameManager1 : public eng::Component {
  public:
    // The director of the current scene; reads null once it is gone.
    static eng::Handle<GameManager1> instance;

    eng::Ref<eng::Entity> playerChar;
    std::vector<eng::Ref<eng::Entity>> otherVehicles;
    eng::Ref<eng::Entity> Levels;      // child i is mission i
    eng::Ref<eng::Entity> LevelSpots;  // child 6 is the seventh mission's spot
    eng::Ref<eng::Entity> mainCam;
    eng::Ref<eng::Minimap> miniMap;
    eng::TemplateRef blast;
    eng::Ref<eng::Entity> friendInCar;
    std::vector<eng::Ref<eng::Entity>> disableShoot;
    std::vector<eng::Ref<eng::Entity>> disableCanvas;  // 2 and 3 stay up while driving
    eng::Ref<eng::Slider> HealthSlider;
    eng::Ref<eng::Entity> carControls;
    bool gameOver = false;
    bool callOnce = true;
    bool deadOnce = true;
    float playerHealth = 0;
    float HealthUpgrade = 20;
    int currentObjective = 0;
    float targetTime = 0;
    eng::Ref<Timer> TimerRef;
    int currentLevel = 0;
    eng::Ref<UIManager> uiManRef;
    eng::Ref<eng::Entity> activeLevel;
    eng::Ref<LevelStats> levelStats;
    eng::Ref<eng::Entity> activePlayer;
    std::vector<eng::Ref<eng::Entity>> objectives;
    bool carAudio = true;  // false while an offer is on screen

    void ShowMissionStatement(std::string_view missionDesc, int linkedLevel);
    void AcceptMission();
    void CancelMission();
    void PlayPreLevelAnimation();
    void DelayAnim();
    void DelayForAnim2();
    void StartMission();
    void CheckActivePlayer();
    void SetCamera();
    void updateObjective();
    void updateSubObjective();
    void checkAfterWait();
    void ReducePlayerHealth(float damage);
    void BlastPlayer();
    void StopAnimation();
    void SetPlayer();
    void SetPlayerHealth();
    void GameOver(bool status);
    void WinDelay() { GameOver(true); }
    void LoseDelay() { GameOver(false); }

    // The objective being played, or null outside a mission.
    eng::Entity* runningObjective() const;
    bool playerOnFoot() const;
    // From the start of a mission's intro to the start of the mission: the player cannot act.
    bool introPlaying() const { return introPlaying_; }
    // Checks what the scene authored for play: vehicle markers named with
    // indexes of otherVehicles, spots linked to existing missions. Runs when
    // the scene loads; throws eng::ContentError naming `file`, the faulty
    // object and the field.
    void checkContent(const std::string& file) const;

    void onCreate() override;
    void onStart() override;
    static void describe(eng::Describe<GameManager1>& d);

  private:
    bool introPlaying_ = false;
    void spawnBlast();
    void showCanvases(bool on);
    void showDrivingCanvases();
    void setShown(eng::Entity* e, bool on);
};
