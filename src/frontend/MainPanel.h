#pragma once
// The main menu: the coin balance, the stamina meter with its refill clock,
// the play button (one stamina point) and the doors to every other screen.
#include <chrono>
#include <string>

#include "frontend/BasePanel.h"

class MainPanel : public BasePanel {
  public:
    eng::Ref<eng::Label> coins, brawns, brawnsTime;
    eng::Ref<eng::Button> playBtn, privacyBtn, moveBtn, settingBtn, coinsBtn, brawnBtn, signBtn, shopBtn,
        turnBtn, girdBtn, biggiftBtn, debugBtn;
    eng::Ref<eng::Picture> bgImg;
    // Time since the last stamina grant, measured every frame.
    std::chrono::duration<double> timeSpan{0};

    void ChangeCoins();
    void ChangeBrawn();
    void PlayGame();

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    void onFrame() override;
    static void describe(eng::Describe<MainPanel>& d);

    // "m:s" without leading zeros, as the refill clock shows it.
    static std::string clockText(std::chrono::duration<double> span);

  protected:
    void Init() override;

  private:
    void firstRun();
    void refillClock();
    long shownSeconds_ = -1;
};
