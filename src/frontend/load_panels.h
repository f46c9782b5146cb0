#pragma once
// The start panel (the boot scene's picture and progress bar, then the menu
// scene) and the loading panel shown before a scene change. Both bars are a
// fixed-time animation of 0.2 s + 1 s + 2 x loadSpeed; they measure nothing.
#include <functional>
#include <string_view>

#include "frontend/BasePanel.h"
#include "platform/pictures/image_decode.h"
#include "platform/scene/routine.h"

// Loads a scene by name at the end of the frame; a name the build list lacks is logged.
void loadSceneByName(eng::World& world, std::string_view name);

class ProgressPanel : public BasePanel {
  public:
    eng::Ref<eng::Slider> slider;
    eng::Ref<eng::Picture> bgImg;
    eng::Ref<eng::Picture> fillImg;
    eng::Ref<eng::Label> loadText;
    float loadSpeed = 1.0f;

    // The whole animation, from the picture's arrival to its end.
    double animationSeconds() const { return 0.2 + 1.0 + 2.0 * loadSpeed; }
    bool running() const { return running_; }
    static void describe(eng::Describe<ProgressPanel>& d);

    // Used by the picture answers, which may arrive after the panel is gone.
    void resetLook();
    void showPicture(const eng::ImagePtr& picture);
    void requestPicture(int page, std::function<void(ProgressPanel&, eng::ImagePtr)> then);
    eng::Routine progress(std::function<void()> done);

    // While the panel stands for a scene change, input reaches nothing else:
    // it covers the screen for the pointer, and buttons, keys and axes are held.
    void HidePanel(std::function<void()> callback) override;
    void onDisable() override { holdInput(false); }
    void onRemove() override { holdInput(false); }

  protected:
    // A show over a hide still fading keeps the panel and stands it up at once.
    void showAtOnce();
    void holdInput(bool on);
    bool running_ = false;
    bool holding_ = false;
};

class StartPanel : public ProgressPanel {
  public:
    void ShowPanel() override;
    void GoMain();
    static void describe(eng::Describe<StartPanel>& d);

  protected:
    void Init() override;
};

class LoadPanel : public ProgressPanel {
  public:
    void ShowPanel() override;
    // Runs the loading animation, then `action` (may be empty). A second call
    // while one runs is dropped: one scene change at a time.
    void GoMain(std::function<void()> action);
    // Shown and not yet hiding: a scene change is under way.
    static bool changingScene();
    static void describe(eng::Describe<LoadPanel>& d);

  protected:
    void Init() override {}

  private:
    bool waiting_ = false;  // for the host's picture, before the bar runs
};
