#pragma once
// The HUD controller of the gameplay scene, on the director's object: the
// mission offer, the instalment dialog, the drop-off scene and the end of
// play, which opens the win or loss panel; `resultPanel` names the one
// opened ("WinPanel" or "LostPanel") for the console and tests.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/types.h"
#include "platform/ui.h"

class UIManager : public eng::Component {
  public:
    eng::Ref<eng::Entity> missionStatementDialog;  // "MissionDailog"
    eng::Ref<eng::Entity> installmentDialog;       // "InstallmentDialog"
    eng::Ref<eng::Label> missionText;
    eng::AudioClipRef gameWin;
    eng::AudioClipRef gameLose;
    eng::Ref<eng::AudioSource> myAudio;  // this object's own source: playing it is the button sound
    std::vector<eng::Ref<eng::AudioSource>> stopAudios;
    // One drop-off animation per drop-off number; child 0 is the passenger.
    std::vector<eng::Ref<eng::Entity>> animPickDropPoint;
    int animNum = 0;
    eng::Ref<eng::Entity> friendInCar;
    std::string resultPanel;  // the result panel opened; empty while play goes on

    void PlayButtonSound();
    void ShowInstallmentDialog();
    void PlayPickDropAnim(int no);
    void disableFriend();
    void DisablePickDropAnim();
    void DisableCanvas();
    void EnableCanvas();
    void GameOverUI(bool status);

    void onStart() override;
    static void describe(eng::Describe<UIManager>& d);

  private:
    eng::Entity* dropOff(int no) const;
    void playOnce(const eng::AudioClipRef& clip);
};
