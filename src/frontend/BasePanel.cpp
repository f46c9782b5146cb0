/*
 * Runs a panel from creation to the end of its hide. Creation finds the two alpha groups and asks
 * the host for the safe area; start runs the derived Init, then the button effects. Showing and
 * hiding share the form's tweens, the fade sequence and the stored callback, so each one first
 * stops what the other left running. Two separate components reuse the safe-area step and fit a
 * background picture to its parent.
 */
#include "frontend/BasePanel.h"

#include <cmath>

#include "frontend/BKMusic.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(BasePanel)
ENG_COMPONENT(AdaptScreen)
ENG_COMPONENT(CoverFit)

void applySafeArea(eng::UiRect* form, bool portrait, int safeSize, int& hight, int& width) {
    // Only the size for the current orientation is written, even without a form: an inset of 60 in
    // portrait sets hight to 60 and leaves width alone. In landscape it moves the left edge in by
    // 60 and the right edge by -60.
    const float s = static_cast<float>(safeSize);
    if (portrait) {
        hight = safeSize;
        // The inset takes room from the top; a positive top offset would push the window off screen.
        if (form) form->setOffsetMax({0, -s}), form->setOffsetMin({0, 0});
    } else {
        width = safeSize;
        if (form) form->setOffsetMax({-s, 0}), form->setOffsetMin({s, 0});
    }
}

namespace {
eng::GroupAlpha* groupOn(eng::Entity& e) {
    if (auto* g = e.get<eng::GroupAlpha>()) return g;
    return e.add<eng::GroupAlpha>();
}
}  // namespace

void BasePanel::onCreate() {
    panelCanvasGroup = groupOn(entity());
    eng::Entity* first = entity().child(0);
    // A panel without children uses its own group here, so both handles then name the same group.
    canvasGroup = groupOn(first ? *first : entity());
    ClientIdeSystem::Control(
        ClientIde::ChannelInfo,
        ClientIdeSystem::ChannelListener([self = eng::Handle<BasePanel>(this)](const ChannelObj& record) {
            // The listener holds a handle, not the bare pointer, because the panel may be gone
            // when the host answers.
            if (BasePanel* p = self.get()) p->onChannel(record);
        }));
}

void BasePanel::onChannel(const ChannelObj& record) {
    applySafeArea(formTransForm.get(), IsPortrait, record.safeSize, hight, width);
}

void BasePanel::onStart() {
    // Init comes first, so that buttons a derived panel sets up there are seen by the two steps
    // after it.
    Init();
    initDone_ = true;
    ButtonsAnime();
    pressFeedback();
}

void BasePanel::pressFeedback() {
    // Buttons that pop in get theirs when the pop-in ends: their scale now is 0.
    auto popsIn = [this](const eng::Entity* e) {
        // Without the pop-in, ButtonsAnime leaves the listed buttons alone and would never give
        // them their feedback, so they get it now like the others.
        if (!OpenButtnAnime) return false;
        for (auto& b : buttons)
            if (b.get() == e) return true;
        return false;
    };
    for (eng::Button* b : entity().getAllInChildren<eng::Button>(true)) {
        eng::Entity& e = b->entity();
        // ButtonAnime records its resting scale when it starts; given to a button still at scale
        // 0, it would keep 0 as its base. A button that already has one keeps it.
        if (!e.get<ButtonAnime>() && !popsIn(&e)) e.add<ButtonAnime>();
    }
}

eng::Entity* BasePanel::form() {
    return formTransForm ? &formTransForm->entity() : nullptr;
}

// The pending callback is dropped without being called, so whoever asked for the hide is not told
// of its end.
void BasePanel::cancelHide() {
    fadeOut_.kill();
    hideCellBack = nullptr;
    closing_ = false;
}

void BasePanel::PanelFadeIn() {
    // The old fade must be stopped before anything is shown, or its completion would switch the
    // panel off again.
    cancelHide();
    entity().setActive(true);
    auto& tw = tweens();
    if (eng::Entity* f = form()) tw.killTweensOf(*f);
    if (canvasGroup) canvasGroup->alpha = 0;
    if (panelCanvasGroup) panelCanvasGroup->alpha = 0;
    if (eng::Entity* f = form()) {
        // PanelFadeOut leaves the form 1100 units down, so it is brought back to the middle.
        f->transform().setLocalPosition({0, 0, 0});
        tw.scale(*f, 1.5f, 0.2).realTime();
        tw.scale(*f, 0.8f, 0.15).realTime();
        tw.scale(*f, 1.0f, 0.1).realTime();
    }
    if (canvasGroup) tw.alpha(*canvasGroup, 1, 0.3).realTime();
    if (panelCanvasGroup) tw.alpha(*panelCanvasGroup, 1, 0.3).realTime();
    if (eng::Entity* f = form())
        tw.sequence()
            .append(tw.scale(*f, 1.5f, 0.1))
            .append(tw.scale(*f, 0.8f, 0.12))
            .append(tw.scale(*f, 1.0f, 0.1))
            .realTime()
            .linkTo(*f);
}

void BasePanel::PanelFadeOut() {
    auto& tw = tweens();
    if (canvasGroup) canvasGroup->alpha = 1;
    if (eng::Entity* f = form()) {
        // Tweens left from the pop-in would pull against the drop and the shrink.
        tw.killTweensOf(*f);
        f->transform().setLocalPosition({0, 0, 0});
        tw.moveY(*f, -1100, 0.5).ease(eng::Ease::OutQuint).realTime();
        f->transform().setLocalScale({1, 1, 1});
        tw.scale(*f, 0.0f, 0.3).realTime();
    }
    // A second hide during a running fade starts the fade over, so only one completion is left to
    // switch the panel off.
    fadeOut_.kill();
    fadeOut_ = tw.sequence();
    if (canvasGroup) fadeOut_.append(tw.alpha(*canvasGroup, 0, 0.5));
    // Joined, not appended: both groups fade in the same half second.
    if (panelCanvasGroup) fadeOut_.join(tw.alpha(*panelCanvasGroup, 0, 0.5));
    if (fadeOutOnRealTime) fadeOut_.realTime();
    fadeOut_.linkTo(*this).onComplete([self = eng::Handle<BasePanel>(this)] {
        BasePanel* p = self.get();
        if (!p) return;
        p->entity().setActive(false);
        p->closing_ = false;
        // The callback is taken out of the field before it runs, so it may show or hide this panel
        // again without its new callback being wiped. It runs after the panel is inactive and no
        // longer closing.
        if (auto cb = std::exchange(p->hideCellBack, nullptr)) cb();
    });
}

void BasePanel::ShowPanel() {
    PanelFadeIn();
}

void BasePanel::HidePanel(std::function<void()> callback) {
    PanelFadeOut();
    // The callback is stored after the fade starts but well before its end half a second later.
    // Hiding again replaces a callback still waiting.
    hideCellBack = std::move(callback);
    closing_ = true;
}

void BasePanel::ButtonsAnime() {
    if (buttons.empty() || !OpenButtnAnime) return;
    auto& tw = tweens();
    for (auto& b : buttons)
        if (b) b->transform().setLocalScale({0, 0, 0});
    for (auto& b : buttons) {
        if (!b) continue;
        tw.scale(*b, 1.0f, fadeTime)
            .ease(eng::Ease::OutBounce)
            .onComplete([h = eng::Handle<eng::Entity>(b.get())] {
                // Feedback is added only when the button has reached full scale, which it then
                // takes as its base. The handle covers a button removed during the pop-in.
                if (eng::Entity* e = h.get())
                    if (!e->get<ButtonAnime>()) e->add<ButtonAnime>();
            });
    }
}

void BasePanel::buttonSound() {
    // Without a live BKMusic the click is simply silent.
    if (BKMusic* m = BKMusic::instance.get()) m->PlaySound("Sounds/Button");
}

void BasePanel::wire(eng::Ref<eng::Button>& button, std::function<void()> action, bool sound) {
    if (!button) return;
    // The sound follows the action, so an action that calls StopSounds also silences its own
    // click.
    button->addListener([action = std::move(action), sound] {
        action();
        if (sound) buttonSound();
    });
}

void BasePanel::describe(eng::Describe<BasePanel>& d) {
    d.field("OpenButtnAnime", &BasePanel::OpenButtnAnime);
    d.field("fadeTime", &BasePanel::fadeTime);
    d.field("rectTransform", &BasePanel::rectTransform);
    d.field("formTransForm", &BasePanel::formTransForm);
    d.field("IsPortrait", &BasePanel::IsPortrait);
    d.field("buttons", &BasePanel::buttons);
    d.field("hight", &BasePanel::hight);
    d.field("width", &BasePanel::width);
    d.property("closing", &BasePanel::closing);
    d.property("initDone", &BasePanel::initDone);
    d.op("ShowPanel", &BasePanel::ShowPanel);
}

void AdaptScreen::onStart() {
    ClientIdeSystem::Control(
        ClientIde::ChannelInfo,
        ClientIdeSystem::ChannelListener([self = eng::Handle<AdaptScreen>(this)](const ChannelObj& record) {
            if (AdaptScreen* a = self.get())
                applySafeArea(a->formTransForm.get(), a->IsPortrait, record.safeSize, a->hight, a->width);
        }));
}

void AdaptScreen::describe(eng::Describe<AdaptScreen>& d) {
    d.field("formTransForm", &AdaptScreen::formTransForm);
    d.field("IsPortrait", &AdaptScreen::IsPortrait);
    d.field("hight", &AdaptScreen::hight);
    d.field("width", &AdaptScreen::width);
}

void CoverFit::onLateFrame() {
    auto* rect = entity().get<eng::UiRect>();
    auto* pic = entity().get<eng::Picture>();
    eng::Entity* parent = entity().parent();
    auto* parentRect = parent ? parent->get<eng::UiRect>() : nullptr;
    // A missing part or a picture without size leaves the rect as it is; the size checks also keep
    // the divisions below from dividing by zero.
    if (!rect || !pic || !parentRect || pic->sprite.width <= 0 || pic->sprite.height <= 0) return;
    const eng::Vec2 room = parentRect->size();
    if (room.x <= 0 || room.y <= 0) return;
    const float aspect = static_cast<float>(pic->sprite.width) / static_cast<float>(pic->sprite.height);
    // The larger fit wins. A 1600 by 900 picture in a 2000 by 900 parent becomes 2000 by 1125,
    // with 225 of height overflowing; in a 1200 by 900 parent it stays 1600 by 900 and overflows
    // sideways.
    const eng::Vec2 size =
        room.x / room.y > aspect ? eng::Vec2{room.x, room.x / aspect} : eng::Vec2{room.y * aspect, room.y};
    const eng::Vec2 centre{0.5f, 0.5f};
    if (rect->anchorMin.x != centre.x || rect->anchorMin.y != centre.y || rect->anchorMax.x != centre.x ||
        rect->anchorMax.y != centre.y)
        rect->setAnchors(centre, centre);
    const eng::Vec2 now = rect->sizeOffset;
    // Differences up to half a unit are ignored, so the size is not written again every frame.
    if (std::abs(now.x - size.x) > 0.5f || std::abs(now.y - size.y) > 0.5f) rect->setSizeOffset(size);
}
