#pragma once
// The two lucky-bag games. Each is shown by the start of its own scene,
// stops game time while it is up (its taps, timers and animations run on real
// time) and pays a random prize after a completed rewarded video.
//   FDPanel: tap one big button faster than the bar drains (one tap a second).
//   FDYPanel with RainAnime: tap the buttons that rain down the screen.
#include <vector>

#include "frontend/BasePanel.h"
#include "platform/scene/routine.h"

class FDPanel : public BasePanel {
  public:
    std::vector<eng::Ref<eng::Entity>> FdTypeObj;  // 0 bag, 1 gift box, 2 balloon, 3 shaker
    eng::Ref<eng::Button> closeBtn, openBtn, oddsBtn;
    eng::Ref<eng::Label> fdBtnText, fdContext;
    eng::Ref<eng::Slider> fdSlider;
    float btnNum = 0;
    int btnMax = 5;
    int closeBtnTime = 5;
    int fdIndex = 0;

    void onBtn();
    void onDele();
    // Pays a random prize and shows it; safe to call after the panel is gone.
    static void GetReward();

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<FDPanel>& d);

  protected:
    void Init() override;

  private:
    eng::Routine decay();
    void setBar(float fraction);
};

class RainAnime;

class FDYPanel : public BasePanel {
  public:
    eng::Ref<RainAnime> rainAnime;
    eng::Ref<eng::Entity> fdItem;
    eng::Ref<eng::Button> closeBtn, openBtn, formBtn, oddsBtn;
    eng::Ref<eng::Entity> OpenForm, FDYForm;
    int btnNum = 0;
    int btnMax = 5;
    int closeBtnTime = 5;

    void OnBtnClick();
    void onDele();
    static void GetReward();

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<FDYPanel>& d);

  protected:
    void Init() override;
};

class RainAnime : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Entity>> downPostions;
    std::vector<eng::Ref<eng::Entity>> italicPostions;
    eng::Ref<eng::Label> timeText;
    float minDownSpeed = 2.5f, maxDownSpeed = 4.0f;
    float createSpeed = 0.4f;
    int time = 10;
    int index = 0;
    eng::Vec3 DownLine;
    float DidLine = 1400;
    bool DownType = false;
    std::vector<eng::Handle<eng::Entity>> buttons;

    eng::Entity* InitBtn();
    void DieBtn(eng::Entity* obj);
    void ClearBtn();

    void onEnable() override;
    static void describe(eng::Describe<RainAnime>& d);

  private:
    eng::Routine spawner();
    eng::Routine countdown();
    bool started_ = false;
};
