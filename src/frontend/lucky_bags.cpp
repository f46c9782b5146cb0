/*
 * Runs two tapping games that end in a rewarded video and a random prize, with shared helpers for
 * drawing, paying and showing it. Showing a panel sets the world clock's scale to 0 and hiding it
 * sets 1 again, so the waits here use RealSeconds and the tweens realTime. Once the taps reach
 * btnMax, the panel asks for the video and hides without waiting; the video's callback then calls
 * a static GetReward, which needs no panel. In the rain game RainAnime drops buttons onto the
 * canvas, and each finds its panel by name to report a tap.
 */
#include "frontend/lucky_bags.h"

#include <algorithm>
#include <string>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/store.h"
#include "frontend/BKMusic.h"
#include "frontend/OddsPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/chance_odds.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "host/ads/vo_operate.h"
#include "host/bridge/client_ide_system.h"
#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/scene/content.h"
#include "platform/ui/ui.h"

ENG_COMPONENT(FDPanel)
ENG_COMPONENT(FDYPanel)
ENG_COMPONENT(RainAnime)

namespace {

// Texts of one look. The English caption is "OPEN" for all four, so it has no field here.
struct Look {
    const char* zhContext;
    const char* enContext;
    const char* zhCaption;
};
// Entry i goes with FdTypeObj[i]. FDPanel::ShowPanel indexes this table with its 0 to 3 draw and
// no bounds check, so the table's size and that range must change together.
constexpr Look kLooks[4] = {
    {"连续点击助力打开福袋!", "Quick click to help open the lucky bag!", "打开福袋"},
    {"连续点击助力打开礼盒!", "Quickly click to help open the treasure chest!", "打开礼盒"},
    {"连续点击给气球充气领取道具!", "Quickly inflate the balloon to get items!", "充 气"},
    {"连续点击摇一摇抽取神秘道具!", "Quickly click to get items!", "摇一摇"},
};

void tapFeedback() {
    AdShow::AdVibShort();
    if (BKMusic* m = BKMusic::instance.get()) m->PlaySound("Sounds/FDBtn");
}

// Looks up the running world itself, because drawAndPay is called from static code that has no
// panel to ask. Without a world it does nothing.
void setTimeScale(double s) {
    if (eng::World* w = eng::World::current()) w->clock().setTimeScale(s);
}

// Pops the object's first child in and sets it wobbling, on real time.
eng::Routine popAndWobble(eng::Entity& look) {
    look.setActive(true);
    eng::Entity* art = look.child(0);
    if (!art) co_return;
    // The entity may be removed during the wait or the tween, so from here on it is reached
    // through a handle and checked again.
    eng::Handle<eng::Entity> h(art);
    art->transform().setLocalScale({0, 0, 0});
    co_await eng::RealSeconds{0.1};
    eng::Entity* a = h.get();
    if (!a) co_return;
    auto& tw = a->world().service<eng::Tweens>();
    // The wobble starts only when the pop has finished: a rocking turn of 0.3 seconds each way,
    // repeated without end.
    tw.scale(*a, 1.0f, 0.3).ease(eng::Ease::InOutBack).realTime().onComplete([h] {
        if (eng::Entity* e = h.get())
            e->world()
                .service<eng::Tweens>()
                .rotate(*e, {0, 0, 20}, 0.3)
                .ease(eng::Ease::Linear)
                .loops(eng::kLoopForever, eng::LoopMode::Yoyo)
                .realTime();
    });
}

// The close button shows only after a while, so the first taps land on the game.
eng::Routine revealClose(eng::Handle<eng::Button> close, int seconds, float fadeTime) {
    eng::Button* b = close.get();
    if (!b) co_return;
    b->entity().setActive(true);
    // Active but scaled to nothing, so the button stays unseen until the wait is over.
    b->entity().transform().setLocalScale({0, 0, 0});
    co_await eng::RealSeconds{static_cast<double>(seconds)};
    // The panel may have closed during the wait, hence the second look through the handle.
    if (eng::Button* c = close.get())
        c->world()
            .service<eng::Tweens>()
            .scale(c->entity(), 1.0f, fadeTime)
            .ease(eng::Ease::OutBounce)
            .realTime();
}

void presentPrize(chance::Prize prize) {
    // The callback reaches MainPanel and its two operations by name, so this code does not depend
    // on that panel's class; a missing panel or operation is skipped.
    TipsPanel::Present(prize.type, prize.count, [] {
        for (const char* op : {"ChangeBrawn", "ChangeCoins"}) {
            BasePanel* m = UIManager1::Instance().find("MainPanel");
            if (m && m->typeInfo())
                if (const eng::OpInfo* o = m->typeInfo()->findOp(op)) o->call(*m, {});
        }
    });
}

// Draws and pays a lucky-bag prize; the panel that asked is gone by now.
chance::Prize drawAndPay() {
    chance::Prize prize = chance::bagPrize(eng::dice().between(0, chance::kBagPrizes - 1));
    game::walletOp("lucky bag", [&] {
        BrawnManager& bm = BrawnManager::Instance();
        // Type 2 pays stamina; any other type pays coins.
        if (prize.type == 2)
            bm.AddBrawns(prize.count);
        else
            bm.AddCoins(prize.count);
    });
    // Time runs again even if the panel's own hide has not done so. If PauseStack has a hold, its
    // scale is put back at the next Input stage.
    setTimeScale(1);
    return prize;
}

void removeTagged(eng::World& world, std::string_view tag) {
    for (eng::Entity* e : world.findAllWithTag(tag))
        world.remove(e);
}

}  // namespace

// ---- the lucky bag

void FDPanel::Init() {
    // The roll replaces the default of 5, so the number of taps needed differs from one panel to
    // the next.
    btnMax = eng::dice().between(3, 7);
    startRoutine(revealClose(eng::Handle<eng::Button>(closeBtn.get()), closeBtnTime, fadeTime));
    startRoutine(decay());
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<FDPanel>(); });
    wire(
        openBtn, [this] { onBtn(); }, false);
    wire(oddsBtn, [] { ShowBagOdds(); });
}

void FDPanel::ShowPanel() {
    PanelFadeIn();
    // All looks go dark first, so that only the one drawn below is visible.
    for (auto& look : FdTypeObj)
        if (look) look->setActive(false);
    fdIndex = eng::dice().between(0, 3);
    // A short list or an empty slot costs only the picture; the texts are still set from kLooks.
    if (fdIndex < static_cast<int>(FdTypeObj.size()) && FdTypeObj[size_t(fdIndex)])
        startRoutine(popAndWobble(*FdTypeObj[size_t(fdIndex)]));
    const Look& look = kLooks[fdIndex];
    if (eng::Label* l = fdContext.get()) l->text = AdShow::AdFanYi(look.zhContext, look.enContext);
    if (eng::Label* l = fdBtnText.get()) l->text = AdShow::AdFanYi(look.zhCaption, "OPEN");
    world().clock().setTimeScale(0);
}

void FDPanel::setBar(float fraction) {
    if (eng::Slider* s = fdSlider.get()) s->setValue(fraction);
}

eng::Routine FDPanel::decay() {
    // Drains one tap per second of real time, measured rather than counted in
    // ticks, so frames that come late do not slow the drain.
    double last = world().clock().realTime();
    for (;;) {
        co_await eng::RealSeconds{0.1};
        const double now = world().clock().realTime();
        // A tick 0.1 seconds after the last takes 3 taps to 2.9, one 0.5 seconds late takes them
        // to 2.5. The floor at 0 keeps idle time from building up a debt that later taps would
        // have to repay.
        btnNum = std::max(0.0f, btnNum - static_cast<float>(now - last));
        last = now;
        setBar(btnMax > 0 ? btnNum / btnMax : 0);
    }
}

// Adds a tap to the bar that decay drains. With btnMax 5, five taps a tenth of a second apart
// leave about 4.6, so a sixth is needed and brings it to about 5.5.
void FDPanel::onBtn() {
    btnNum += 1;
    tapFeedback();
    setBar(btnNum / btnMax);
    if (btnNum < btnMax) return;
    setBar(1);
    // A tap that still lands while the panel closes starts from zero instead of asking for a
    // second video.
    btnNum = 0;
    // The listener captures no panel, since onDele below hides this one whatever the video's
    // result. An unfinished video pays nothing.
    ClientIdeSystem::Control(ClientIde::Video, VoOperate::RP, ClientIdeSystem::BoolListener([](bool ok) {
                                 if (ok) GetReward();
                             }));
    onDele();
}

void FDPanel::onDele() {
    UIManager1::Instance().HidePanel<FDPanel>();
}

// The prize is in the wallet before anything is shown, so the pop-up only reports what has been
// paid.
void FDPanel::GetReward() {
    chance::Prize prize = drawAndPay();
    UIManager1::Instance().HidePanel<FDPanel>();
    presentPrize(prize);
}

// Undoes ShowPanel: entities tagged "FD" go and time runs at 1. The close button, a full bar and
// GetReward all hide the panel through the UI manager, so the restart belongs here and not in each
// of them.
void FDPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    removeTagged(world(), "FD");
    world().clock().setTimeScale(1);
}

void FDPanel::describe(eng::Describe<FDPanel>& d) {
    d.base<BasePanel>();
    d.field("FdTypeObj", &FDPanel::FdTypeObj);
    d.field("closeBtn", &FDPanel::closeBtn);
    d.field("openBtn", &FDPanel::openBtn);
    d.field("oddsBtn", &FDPanel::oddsBtn);
    d.field("fdBtnText", &FDPanel::fdBtnText);
    d.field("fdContext", &FDPanel::fdContext);
    d.field("fdSlider", &FDPanel::fdSlider);
    d.field("btnNum", &FDPanel::btnNum);
    d.field("btnMax", &FDPanel::btnMax);
    d.field("closeBtnTime", &FDPanel::closeBtnTime);
    d.field("fdIndex", &FDPanel::fdIndex);
}

// ---- the lucky-bag rain

void FDYPanel::Init() {
    btnMax = eng::dice().between(3, 7);
    startRoutine(revealClose(eng::Handle<eng::Button>(closeBtn.get()), closeBtnTime, fadeTime));
    if (eng::Entity* f = OpenForm.get()) f->setActive(true);
    if (eng::Entity* f = FDYForm.get()) f->setActive(false);
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<FDYPanel>(); });
    // Swaps the opening form for the rain form. Both buttons share it, and running it twice leaves
    // the same state.
    auto startRain = [this] {
        if (eng::Entity* f = OpenForm.get()) f->setActive(false);
        if (eng::Entity* f = FDYForm.get()) f->setActive(true);
    };
    wire(openBtn, startRain);
    wire(formBtn, startRain);
    wire(oddsBtn, [] { ShowBagOdds(); });
}

void FDYPanel::ShowPanel() {
    PanelFadeIn();
    if (eng::Entity* item = fdItem.get()) startRoutine(popAndWobble(*item));
    world().clock().setTimeScale(0);
}

// Counts whole taps with no drain, unlike FDPanel: with btnMax 3 the third tap asks for the video,
// however slowly it comes.
void FDYPanel::OnBtnClick() {
    ++btnNum;
    tapFeedback();
    if (btnNum < btnMax) return;
    btnNum = 0;
    ClientIdeSystem::Control(ClientIde::Video, VoOperate::LBR, ClientIdeSystem::BoolListener([](bool ok) {
                                 if (ok) GetReward();
                             }));
    onDele();
}

void FDYPanel::onDele() {
    // The falling buttons are children of the canvas, not of this panel, so they must be removed
    // separately.
    if (RainAnime* r = rainAnime.get()) r->ClearBtn();
    UIManager1::Instance().HidePanel<FDYPanel>();
}

// OnBtnClick has already hidden the panel through onDele, so this only pays and shows the prize.
void FDYPanel::GetReward() {
    presentPrize(drawAndPay());
}

void FDYPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    removeTagged(world(), "FDY");
    world().clock().setTimeScale(1);
}

void FDYPanel::describe(eng::Describe<FDYPanel>& d) {
    d.base<BasePanel>();
    d.field("rainAnime", &FDYPanel::rainAnime);
    d.field("fdItem", &FDYPanel::fdItem);
    d.field("closeBtn", &FDYPanel::closeBtn);
    d.field("openBtn", &FDYPanel::openBtn);
    d.field("formBtn", &FDYPanel::formBtn);
    d.field("oddsBtn", &FDYPanel::oddsBtn);
    d.field("OpenForm", &FDYPanel::OpenForm);
    d.field("FDYForm", &FDYPanel::FDYForm);
    d.field("btnNum", &FDYPanel::btnNum);
    d.field("btnMax", &FDYPanel::btnMax);
    d.field("closeBtnTime", &FDYPanel::closeBtnTime);
    // Registered by name, so it can be found and called the way presentPrize calls MainPanel's
    // operations.
    d.op("OnBtnClick", &FDYPanel::OnBtnClick);
}

// ---- the rain

void RainAnime::onEnable() {
    // Being enabled again must not start a second pair of routines: two countdowns would use up
    // the shared time twice as fast.
    if (started_) return;
    started_ = true;
    startRoutine(spawner());
    startRoutine(countdown());
}

// Creates one button at the current spawn point and leaves its landing point in DownLine for the
// spawner. Returns null when the canvas, the spawn points or the template is missing.
eng::Entity* RainAnime::InitBtn() {
    eng::Entity* canvas = UIManager1::Instance().canvas();
    const auto& points = DownType ? italicPostions : downPostions;
    if (!canvas || points.empty()) return nullptr;
    eng::Entity* btn = nullptr;
    try {
        btn = world().resources().instantiate("UI/Btn/FDBtn", canvas);
    } catch (const eng::ContentError& e) {
        eng::logError("lucky-bag rain: ", e.what());
        return nullptr;
    }
    const float s = eng::dice().between(0.8f, 1.2f);
    btn->transform().setLocalScale({s, s, s});
    // The spawner only counts up; the wrap happens here. With four points the index goes 0, 1, 2,
    // 3, then 4 becomes 0.
    if (index >= static_cast<int>(points.size())) index = 0;
    if (eng::Entity* at = points[size_t(index)].get()) {
        // Spawn points are laid out by their anchors; their screen boxes say where they are now.
        auto spot = eng::uiBoxOf(*at);
        auto root = eng::uiBoxOf(*canvas);
        if (spot && root && root->scale.x > 0 && root->scale.y > 0) {
            // Turns screen units into canvas units: a spot at x 500 on a canvas starting at 100
            // with scale 2 gives (500 - 100) / 2 = 200. The scale check above also rules out
            // dividing by zero.
            const eng::Vec2 p{(spot->origin.x - root->origin.x) / root->scale.x,
                              (spot->origin.y - root->origin.y) / root->scale.y};
            // Through the rectangle: a template's own anchored position would win over the transform.
            if (auto* r = btn->get<eng::UiRect>()) r->setAnchoredPosition(p);
            btn->transform().setLocalPosition({p.x, p.y, 0});
        } else {
            // Without usable boxes the spawn point's own position has to do.
            btn->transform().setPosition(at->transform().position());
        }
    }
    if (auto* b = btn->get<eng::Button>())
        b->addListener([h = eng::Handle<eng::Entity>(btn)] {
            // A button still falling after its panel closed pays nothing.
            BasePanel* p = UIManager1::Instance().find("FDYPanel");
            if (auto* rain = dynamic_cast<FDYPanel*>(p); rain && !rain->closing()) rain->OnBtnClick();
            // The tap above may have ended the game and cleared this very button, so the handle is
            // checked before removing it.
            if (eng::Entity* e = h.get()) e->world().remove(e);
        });
    // Needs the final position set above. From (200, 600) with DidLine 1400 the target is (-1200,
    // -800), a diagonal fall; the straight fall uses only its y.
    DownLine = btn->transform().localPosition() - eng::Vec3{DidLine, DidLine, 0};
    buttons.emplace_back(btn);
    return btn;
}

void RainAnime::DieBtn(eng::Entity* obj) {
    if (!obj) return;
    // Also sweeps out the empty handles of tapped buttons, which their listener removes without
    // touching this list.
    std::erase_if(buttons, [obj](const eng::Handle<eng::Entity>& h) { return !h || h.get() == obj; });
    world().remove(obj);
}

void RainAnime::ClearBtn() {
    for (auto& h : buttons)
        if (eng::Entity* e = h.get()) world().remove(e);
    buttons.clear();
}

eng::Routine RainAnime::spawner() {
    auto& tw = world().service<eng::Tweens>();
    // Shares `time` with countdown, which ends this loop by reaching 0. With the defaults that
    // happens after about 9 seconds, or some 23 buttons.
    while (time > 0) {
        if (eng::Entity* btn = InitBtn()) {
            // Despite the names, the two limits are durations in seconds: a larger value means a
            // slower fall.
            const double fall = eng::dice().between(minDownSpeed, maxDownSpeed);
            eng::Handle<eng::Entity> h(btn);
            eng::Tween t = DownType ? tw.move(*btn, DownLine, fall) : tw.moveY(*btn, DownLine.y, fall);
            // Button and rain may each be gone when the fall ends, so both are held by handle. If
            // the rain is gone, the button is removed through its own world.
            t.ease(eng::Ease::Linear).realTime().onComplete([h, self = eng::Handle<RainAnime>(this)] {
                eng::Entity* e = h.get();
                if (!e) return;
                if (RainAnime* r = self.get())
                    r->DieBtn(e);
                else
                    e->world().remove(e);
            });
        }
        // Moves on even when no button could be made.
        ++index;
        co_await eng::RealSeconds{createSpeed};
    }
}

eng::Routine RainAnime::countdown() {
    while (time > 0) {
        // Counts before showing, so a `time` of 10 appears as 9 first; 0 stays up for a second
        // before the panel hides.
        --time;
        if (eng::Label* l = timeText.get()) l->text = std::to_string(time);
        co_await eng::RealSeconds{1.0};
    }
    eng::logInfo("红包雨结束");
    UIManager1::Instance().HidePanel<FDYPanel>();
    // Buttons still in the air hang on the canvas and would outlast the panel.
    ClearBtn();
}

// DownLine and the button list are left out: they are working state, filled while the rain runs.
void RainAnime::describe(eng::Describe<RainAnime>& d) {
    d.field("downPostions", &RainAnime::downPostions);
    d.field("italicPostions", &RainAnime::italicPostions);
    d.field("timeText", &RainAnime::timeText);
    d.field("minDownSpeed", &RainAnime::minDownSpeed);
    d.field("maxDownSpeed", &RainAnime::maxDownSpeed);
    d.field("createSpeed", &RainAnime::createSpeed);
    d.field("time", &RainAnime::time);
    d.field("index", &RainAnime::index);
    d.field("DidLine", &RainAnime::DidLine);
    d.field("DownType", &RainAnime::DownType);
}
