#pragma once
// The base of every panel: a window made from its template on first use,
// popped in when shown, dropped and faded when hidden, destroyed after its
// hide. The pop-in and the drop run on real time so a paused game still
// animates its panels; the fade that ends a hide runs on game time.
#include <functional>
#include <vector>

#include "platform/animation/tween.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

struct ChannelObj;

// The host's safe-area inset applied to a window: in portrait it leaves room
// at the top, in landscape on both sides.
void applySafeArea(eng::UiRect* form, bool portrait, int safeSize, int& hight, int& width);

class BasePanel : public eng::Component {
  public:
    bool OpenButtnAnime = false;
    float fadeTime = 1.0f;
    eng::Ref<eng::UiRect> rectTransform;
    eng::Ref<eng::UiRect> formTransForm;
    bool IsPortrait = false;
    std::vector<eng::Ref<eng::Entity>> buttons;
    eng::Handle<eng::GroupAlpha> canvasGroup;       // on the first child
    eng::Handle<eng::GroupAlpha> panelCanvasGroup;  // on the panel itself
    int hight = 0;
    int width = 0;
    std::function<void()> hideCellBack;

    virtual void ShowPanel();
    virtual void HidePanel(std::function<void()> callback);
    void PanelFadeIn();
    void PanelFadeOut();

    // Showing again while a hide still fades keeps the panel: the hide's end is called off.
    void cancelHide();
    bool closing() const { return closing_; }
    bool initDone() const { return initDone_; }

    void onCreate() override;
    void onStart() override;

    static void describe(eng::Describe<BasePanel>& d);

  protected:
    virtual void Init() = 0;
    void ButtonsAnime();
    // A panel hidden while something else still holds game time (the pause over
    // the armoury) fades on real time, or its dim would stay on screen.
    bool fadeOutOnRealTime = false;
    // Every button of the panel grows a little while pressed.
    void pressFeedback();
    // Every button plays the button sound after its action.
    static void buttonSound();
    // Wires a button of the template: the action, then the button sound.
    void wire(eng::Ref<eng::Button>& button, std::function<void()> action, bool sound = true);
    eng::Tweens& tweens() { return world().service<eng::Tweens>(); }
    eng::Entity* form();

  private:
    void onChannel(const ChannelObj& record);
    eng::Sequence fadeOut_;
    bool closing_ = false;
    bool initDone_ = false;
};

// The same safe-area step for a full-screen layout that is not a panel.
class AdaptScreen : public eng::Component {
  public:
    eng::Ref<eng::UiRect> formTransForm;
    bool IsPortrait = false;
    int hight = 0;
    int width = 0;

    void onStart() override;
    static void describe(eng::Describe<AdaptScreen>& d);
};

// A full-screen picture that covers its parent whatever the screen's shape:
// it keeps the picture's proportions and lets the overflow fall off screen,
// so a wide phone shows no bars at the sides.
class CoverFit : public eng::Component {
  public:
    void onLateFrame() override;
    static void describe(eng::Describe<CoverFit>&) {}
};
