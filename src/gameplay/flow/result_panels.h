#pragma once
// The panels that end or interrupt play: pause, win and loss. Leaving always
// goes through the loading panel; a replay costs one stamina point.
#include <functional>
#include <initializer_list>
#include <string>

#include "frontend/BasePanel.h"

// For a replay takes one stamina point (with none, opens the stamina panel and
// returns false, changing nothing else); lets go of every hold on play (time
// runs at 1); then shows the loading panel, hides the named panels and loads
// the scene after the loading animation. Refused while a scene change runs.
bool leavePlay(bool replay, std::initializer_list<const char*> hide, std::function<void()> afterLoad);

class PausePanel : public BasePanel {
  public:
    eng::Ref<eng::Button> restartBtn, homeBtn, resumeBtn;
    void Restart();
    void GoHome();
    void Resume();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<PausePanel>& d);

  protected:
    void Init() override;
};

class WinPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> nextBtn, restartBtn, homeBtn;
    void Next();
    void Restart();
    void GoHome();
    void ShowPanel() override;
    static void describe(eng::Describe<WinPanel>& d);

  protected:
    void Init() override;
};

class LostPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> restartBtn, homeBtn;
    void Restart();
    void GoHome();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<LostPanel>& d);

  protected:
    void Init() override;
};
