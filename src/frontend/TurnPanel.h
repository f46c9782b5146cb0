#pragma once
// The older rotating wheel: one spin for 500 coins or five after a video. No
// screen opens it; it is kept working for a channel that may.
#include "frontend/BasePanel.h"
#include "platform/scene/routine.h"

class TurnPanel : public BasePanel {
  public:
    eng::Ref<eng::Entity> turnTable;
    eng::Ref<eng::Button> adDrawBtn, coinDrawBtn, closeBtn, oddsBtn;
    eng::Ref<eng::Label> price;
    int drawPrice = 500;
    eng::Sequence sequence;
    int dwId = 0;
    bool Drawflag = false;
    bool isFiveDraw = false;

    static constexpr double kSpinSeconds = 4.0;
    // The prize of sector 1..8; sector 8 is never drawn.
    struct SectorPrize {
        int type, count;
    };
    static SectorPrize prizeOf(int sector);

    void CoinDraw();
    void AdDraw();
    // Turns the wheel onto sector d after r extra turns; true when it started.
    bool Spin();

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<TurnPanel>& d);

  protected:
    void Init() override;

  private:
    void setButtons(bool on);
    void finishSpin(int sector);
    eng::Routine fiveSpins();
    bool spinning_ = false;
};
