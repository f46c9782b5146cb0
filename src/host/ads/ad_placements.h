#pragma once
// Advert placements fired by the UI: AdShowOnE on the gameplay dialogs (by the
// dialog object's authored name, as it appears), AdShowBtn on panels and
// buttons (its handlers are wired to buttons in content).
#include "platform/scene/types.h"

class AdShowOnE : public eng::Component {
  public:
    void onEnable() override;
    void onDisable() override;
};

class AdShowBtn : public eng::Component {
  public:
    void onEnable() override;

    void show_01();  // AdCom
    void show_05();  // AdLevelChoose
    void show_06();  // AdHome
    void show_08();  // AdInGame
    void show_09();  // AdInGamePause
    void showPause();

    static void describe(eng::Describe<AdShowBtn>& d) {
        d.op("show_01", &AdShowBtn::show_01);
        d.op("show_05", &AdShowBtn::show_05);
        d.op("show_06", &AdShowBtn::show_06);
        d.op("show_08", &AdShowBtn::show_08);
        d.op("show_09", &AdShowBtn::show_09);
        d.op("showPause", &AdShowBtn::showPause);
    }
};
