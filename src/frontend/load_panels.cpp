/*
 * Covers scene changes with a picture and a timed progress bar, and loads scenes by name. Both
 * panels follow one path: ask the host for a picture, start the progress routine when the answer
 * comes, with or without a picture, then run a completion step that hides the panel. StartPanel
 * sets this off from Init and goes to the menu, while LoadPanel waits for GoMain and runs the
 * caller's action. Input is held from the moment a panel is shown until it hides, is disabled or
 * is removed.
 */
#include "frontend/load_panels.h"

#include "frontend/UIManager1.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/scene/scenes.h"

ENG_COMPONENT(ProgressPanel)
ENG_COMPONENT(StartPanel)
ENG_COMPONENT(LoadPanel)

void loadSceneByName(eng::World& world, std::string_view name) {
    // Both failures are logged and not reported to the caller, which carries on as if the load had
    // been accepted.
    if (world.scenes().indexOf(name) < 0) {
        eng::logError("scenes: no scene \"", name, "\" in the build list; staying in \"",
                      world.scenes().activeName(), "\"");
        return;
    }
    try {
        world.scenes().load(name);
    } catch (const eng::ContentError& e) {
        eng::logError("scenes: cannot load \"", name, "\": ", e.what());
    }
}

void ProgressPanel::resetLook() {
    // This is the state progress starts from: the bar is switched off, and the fill and text are
    // transparent so that their alpha can be raised to 1.
    if (eng::Slider* s = slider.get()) {
        s->setValue(0);
        s->entity().setActive(false);
    }
    if (eng::Picture* p = bgImg.get()) p->color = {0, 0, 0, 1};
    if (eng::Picture* p = fillImg.get()) p->color = {1, 1, 1, 0};
    if (eng::Label* l = loadText.get()) l->color = {1, 1, 1, 0};
}

void ProgressPanel::showPicture(const eng::ImagePtr& picture) {
    eng::Picture* bg = bgImg.get();
    if (!bg || !picture) return;
    bg->sprite = eng::Sprite::fromDecoded(*picture);
    bg->color = {1, 1, 1, 1};
}

void ProgressPanel::requestPicture(int page, std::function<void(ProgressPanel&, eng::ImagePtr)> then) {
    // The answer may come after the panel is gone; then it does nothing.
    ClientIdeSystem::Control(ClientIde::Img, page,
                             ClientIdeSystem::PictureListener(
                                 [self = eng::Handle<ProgressPanel>(this), then](eng::ImagePtr picture) {
                                     if (ProgressPanel* p = self.get()) then(*p, std::move(picture));
                                 }));
}

eng::Routine ProgressPanel::progress(std::function<void()> done) {
    // Stays true until just before the completion step, so LoadPanel can refuse a second run and
    // leave the look alone meanwhile.
    running_ = true;
    co_await eng::RealSeconds{0.2};
    auto& tw = tweens();
    if (eng::Slider* s = slider.get()) s->entity().setActive(true);
    if (eng::Label* l = loadText.get()) tw.alpha(*l, 1, 1).ease(eng::Ease::OutCirc);
    eng::Sequence seq = tw.sequence();
    if (eng::Picture* f = fillImg.get())
        seq.append(tw.alpha(*f, 1, 1).ease(eng::Ease::OutCirc));
    else
        seq.appendInterval(1);
    // loadSpeed is the seconds spent on each part of the bar, so a larger value is slower: at 1
    // the whole run takes 0.2 + 1 + 1 + 1 = 3.2 s. Missing widgets are replaced by equal pauses,
    // which keeps that length.
    if (eng::Slider* s = slider.get()) {
        seq.append(tw.value(*s, 0.6f, loadSpeed));
        seq.append(tw.value(*s, 1.0f, loadSpeed));
    } else {
        seq.appendInterval(2.0 * loadSpeed);
    }
    // The flag is shared so that the completion callback still has something valid to write to if
    // this routine is destroyed first.
    auto finished = std::make_shared<bool>(false);
    seq.linkTo(*this).onComplete([finished] { *finished = true; });
    // Polled rather than awaited as a condition: this compiler destroys a
    // condition temporary inside co_await twice.
    while (!*finished)
        co_await eng::NextFrame{};
    // Cleared before the completion step, so an action that itself calls GoMain is not turned
    // away.
    running_ = false;
    if (done) done();
}

void ProgressPanel::showAtOnce() {
    // Undoes a hide in progress, then sets both groups opaque directly instead of fading in, so
    // the old scene is covered at once.
    cancelHide();
    entity().setActive(true);
    if (canvasGroup) canvasGroup->alpha = 1;
    if (panelCanvasGroup) panelCanvasGroup->alpha = 1, panelCanvasGroup->blocksPointer = true;
    holdInput(true);
}

void ProgressPanel::HidePanel(std::function<void()> callback) {
    // The scene has changed: while the panel fades the new one takes the taps,
    // and a pause made right on arrival does not hold the loading picture up.
    if (panelCanvasGroup) panelCanvasGroup->blocksPointer = false;
    fadeOutOnRealTime = true;
    holdInput(false);
    BasePanel::HidePanel(std::move(callback));
}

void ProgressPanel::holdInput(bool on) {
    // Acts on changes only. The hide, disable and remove paths all release, and without this test
    // a late release from a panel that holds nothing could unblock input another panel is holding.
    if (on == holding_) return;
    holding_ = on;
    if (auto* in = world().findService<eng::Input>()) in->setBlocked(on);
}

void ProgressPanel::describe(eng::Describe<ProgressPanel>& d) {
    d.base<BasePanel>();
    d.field("slider", &ProgressPanel::slider);
    d.field("bgImg", &ProgressPanel::bgImg);
    d.field("fillImg", &ProgressPanel::fillImg);
    d.field("loadText", &ProgressPanel::loadText);
    d.field("loadSpeed", &ProgressPanel::loadSpeed);
    d.property("running", &ProgressPanel::running);
}

void StartPanel::ShowPanel() {
    showAtOnce();
    if (eng::Slider* s = slider.get()) s->setValue(0);
}

void StartPanel::Init() {
    AdShow::AdLoad();
    resetLook();
    requestPicture(1, [](ProgressPanel& p, eng::ImagePtr picture) {
        if (picture)
            p.showPicture(picture);
        else
            eng::logInfo("未获得开始页面图片");
        // The cast holds because requestPicture hands back the very panel that made the request,
        // here a StartPanel.
        auto& self = static_cast<StartPanel&>(p);
        p.startRoutine(p.progress([h = eng::Handle<StartPanel>(&self)] {
            if (StartPanel* s = h.get()) s->GoMain();
        }));
    });
}

void StartPanel::GoMain() {
    loadSceneByName(world(), "MainMenu");
    UIManager1::Instance().HidePanel<StartPanel>();
    AdShow::AdLoadEnd();
}

void StartPanel::describe(eng::Describe<StartPanel>& d) {
    d.base<ProgressPanel>();
    d.op("GoMain", &StartPanel::GoMain);
}

void LoadPanel::ShowPanel() {
    showAtOnce();
    // A show in the middle of a run must not rewind the bar or blacken the picture.
    if (!running_) resetLook();
}

bool LoadPanel::changingScene() {
    // Uses find so that asking never creates the panel. A closing one does not count, since its
    // hide has already released input.
    BasePanel* p = UIManager1::Instance().find("LoadPanel");
    return p && p->entity().activeSelf() && !p->closing();
}

void LoadPanel::GoMain(std::function<void()> action) {
    // The two flags together cover the whole change: waiting_ from the request to the picture's
    // answer, running_ during the animation. A dropped call's action is never run.
    if (running_ || waiting_) {
        eng::logWarning("loading: a scene change is already under way; the second one is dropped");
        return;
    }
    // Raised before the request, because the answer clears it; set afterwards, it would stay on if
    // the answer came within the call.
    waiting_ = true;
    AdShow::AdLoad();
    requestPicture(2, [action](ProgressPanel& p, eng::ImagePtr picture) {
        if (picture)
            p.showPicture(picture);
        else
            eng::logInfo("未获得加载页面图片");
        // The authored picture shows even when the host sent none.
        if (eng::Picture* bg = p.bgImg.get()) bg->color = {1, 1, 1, 1};
        static_cast<LoadPanel&>(p).waiting_ = false;
        p.startRoutine(p.progress([action] {
            // The action runs while the panel still covers the screen, and only then does the hide
            // begin.
            if (action) action();
            UIManager1::Instance().HidePanel<LoadPanel>();
            AdShow::AdLoadEnd();
        }));
    });
}

void LoadPanel::describe(eng::Describe<LoadPanel>& d) {
    d.base<ProgressPanel>();
}
