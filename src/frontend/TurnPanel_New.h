#pragma once
// The lucky wheel: eight prize boxes in a ring and a highlight frame that runs
// round three laps and stops on the drawn box. Draws are a stored count that
// one rewarded video sets to five when none are left.
#include <vector>

#include "frontend/BasePanel.h"
#include "frontend/chance_odds.h"
#include "platform/pictures/image.h"
#include "platform/scene/routine.h"

class TurnPanel_New : public BasePanel {
  public:
    eng::Ref<eng::Entity> obj;
    eng::Ref<eng::Button> closeBtn;
    int dwId = 0;
    bool Drawflag = false;
    eng::Ref<eng::Picture> transparentBox;
    std::vector<eng::Ref<eng::UiRect>> boxList;
    eng::Ref<eng::UiRect> chooseBox;
    eng::Ref<eng::Button> button;
    eng::Ref<eng::Button> oddsBtn;
    bool isRotate = false;
    int index = 0;
    int DrawTimes = 0;
    eng::Ref<eng::Label> DrawTimesText;
    eng::Ref<eng::Label> DrawText;
    std::vector<int> AA{19, 19, 11, 11, 19, 19, 1, 1};
    std::vector<eng::Sprite> sprites;  // 0 coins, 1 stamina: the boxes' prize pictures

    static constexpr double kStep = 0.2;  // game seconds per box

    void RefreshDrawTimes();
    void RefreshDrawText();
    void GetDrawTimes();
    void OnDrawPress();
    void StartLuckyDraw();
    int randomNum(const std::vector<int>& rate, int total);
    // Pays the box of the spin that just stopped and shows it.
    void OnTurnFinished(int box);
    // At a start: pays and shows the prize of a counted draw whose spin never ended
    // (the game quit or was killed mid-spin). False when there was none.
    static bool PayUnfinishedDraw();
    void Rewardref();
    void objRefresh() {}

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<TurnPanel_New>& d);

  protected:
    void Init() override;

  private:
    eng::Routine Move(int target);
    void stepTo(eng::UiRect* box);
    void setCloseInteractable(bool on);
    void labelBoxes();
    static chance::Prize payBox(int box);
    int frameAt_ = -1;  // the box the highlight was last sent to
};
