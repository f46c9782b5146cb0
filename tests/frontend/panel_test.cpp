// The panel framework on the game's own templates: show, hide and look-up
// through the manager, the animations' clocks, the safe area, the prize popup,
// the music player, and host answers that arrive after their panel is gone.
#include "frontend/MainPanel.h"
#include "frontend/load_panels.h"
#include "frontend/pause_stack.h"
#include "frontend/small_panels.h"
#include "host/bridge/client_ide_message.h"
#include "platform/animation/tween.h"
#include "platform/scene/content.h"
#include "tests/frontend/front_fixture.h"

namespace {

// Opens, hides and reopens panels through UIManager1 and compares the state it reports with the
// panel's own alpha, position and scale. The tests start in the ConsoleTest scene; those that need
// the host receiver or the music player bring them in by a boot scene or a template. Two clocks
// are in play: the hide animation runs on real time, while the destruction that follows it waits
// for game time, which PauseStack can slow or stop. Two tests turn the automatic host answers off
// and post their own, to choose what arrives and when.
class Panels : public test::FrontWorld {
  protected:
    Panels() { boot("ConsoleTest"); }
    // A panel without a canvas group gives -1, which can match neither the hidden 0 nor the shown
    // 1.
    float alphaOf(BasePanel* p) { return p->canvasGroup ? p->canvasGroup->alpha : -1; }
    eng::Entity& formOf(BasePanel* p) { return p->formTransForm->entity(); }
};

TEST_F(Panels, ShowingAShownPanelBringsItToTheFrontAndFadesItInAgain) {
    MsgPanel* msg = ui().ShowPanel<MsgPanel>();
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->initDone()) << "a panel opened by ShowPanel is shown before its first frame";
    run(0.5);
    EXPECT_TRUE(msg->initDone());
    EXPECT_FLOAT_EQ(alphaOf(msg), 1);
    ASSERT_NE(ui().ShowPanel<TipsPanel>(), nullptr);
    // The popup opened second now stands last among the canvas's children, so the message panel
    // has a place to move up from.
    EXPECT_NE(&msg->entity(), ui().canvas()->children().back().get());

    EXPECT_EQ(ui().ShowPanel<MsgPanel>(), msg) << "the same object";
    EXPECT_EQ(&msg->entity(), ui().canvas()->children().back().get()) << "drawn on top";
    EXPECT_FLOAT_EQ(alphaOf(msg), 0) << "the fade-in starts over";
    run(0.5);
    EXPECT_FLOAT_EQ(alphaOf(msg), 1);
    EXPECT_FLOAT_EQ(formOf(msg).transform().localScale().x, 1);
}

TEST_F(Panels, ShowingAPanelWhoseHideStillFadesKeepsIt) {
    MsgPanel* msg = ui().ShowPanel<MsgPanel>();
    run(0.5);
    ui().HidePanel<MsgPanel>();
    EXPECT_EQ(state("MsgPanel"), "closing");
    // Stops partway through the hide, which needs up to 0.6 s to finish, so the show meets a panel
    // still on its way out.
    run(0.2);
    EXPECT_EQ(ui().ShowPanel<MsgPanel>(), msg);
    run(1.5);  // well past the end of the earlier fade-out
    EXPECT_EQ(state("MsgPanel"), "shown");
    EXPECT_TRUE(msg->entity().activeInTree());
    EXPECT_FLOAT_EQ(alphaOf(msg), 1);
    EXPECT_FLOAT_EQ(formOf(msg).transform().localPosition().y, 0) << "the drop was called off too";
}

TEST_F(Panels, AHideWhileTimeStandsStillDropsAtOnceButDestroysOnlyWhenGameTimeRuns) {
    MsgPanel* msg = ui().ShowPanel<MsgPanel>();
    run(0.5);
    // The handle turns empty when the panel is destroyed. The raw pointer would dangle by then, so
    // the check after the hide uses the handle.
    eng::Handle<MsgPanel> h(msg);
    world->clock().setTimeScale(0);
    ui().HidePanel<MsgPanel>();
    // Frames still pass at time scale 0: real time moves on by a second and game time by none.
    run(1);
    EXPECT_NEAR(formOf(msg).transform().localPosition().y, -1100, 1) << "the drop runs on real time";
    EXPECT_NEAR(formOf(msg).transform().localScale().x, 0, 1e-4);
    EXPECT_EQ(state("MsgPanel"), "closing");
    EXPECT_TRUE(msg->entity().activeSelf());

    world->clock().setTimeScale(1);
    run(0.6);
    EXPECT_EQ(state("MsgPanel"), "absent");
    EXPECT_FALSE(h) << "destroyed";
    // Hiding what is not there does nothing.
    ui().HidePanel<MsgPanel>();
    run(0.1);
    EXPECT_EQ(state("MsgPanel"), "absent");
}

TEST_F(Panels, GetPanelMakesARegisteredHiddenPanelThatTheNextShowUses) {
    TipsPanel* tips = ui().GetPanel<TipsPanel>();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(state("TipsPanel"), "hidden");
    // Frames alone must not initialise the panel while it is hidden.
    run(0.2);
    EXPECT_FALSE(tips->initDone()) << "Init waits for the first show";
    EXPECT_EQ(ui().GetPanel<TipsPanel>(), tips);
    EXPECT_EQ(ui().ShowPanel<TipsPanel>(), tips);
    frame();
    EXPECT_TRUE(tips->initDone());
    EXPECT_EQ(state("TipsPanel"), "shown");
}

TEST_F(Panels, ThePrizePopupShowsTheStaminaPictureOnlyForTypeTwo) {
    ui().ShowPanel<TipsPanel>();
    TipsPanel* tips = ui().GetPanel<TipsPanel>();
    ASSERT_EQ(tips->sprites.size(), 2u);
    struct Case {
        int type;
        size_t picture;
    };
    // Only 2 picks the second sprite; unknown, zero and negative types fall back to the first. The
    // amount differs in every case, from 118 to 123, so a label left over from the case before
    // would fail.
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{3, 0}, Case{0, 0}, Case{-2, 0}}) {
        tips->UpdateContext(c.type, 120 + c.type, nullptr);
        EXPECT_EQ(tips->image->sprite.path, tips->sprites[c.picture].path) << "type " << c.type;
        EXPECT_EQ(tips->countText->text, std::to_string(120 + c.type));
    }
    int refreshed = 0;
    // Replaces the empty callback of the earlier calls. The button must run it exactly once and
    // then start the hide.
    tips->UpdateContext(1, 5, [&] { ++refreshed; });
    run(0.5);
    tap("UICanvas/TipsPanel/Form/Window/GetBtn");
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(state("TipsPanel"), "closing");
}

TEST_F(Panels, TheSafeAreaInsetFollowsTheHostsChannelRecord) {
    autoAnswer = false;
    world->resources().instantiate("Boot/Services");  // the host receiver
    struct Case {
        bool portrait;
        int safe;
        eng::Vec2 min, max;
    };
    // In landscape the inset is taken from both sides, so 40 gives a left offset of 40 and a right
    // offset of -40. In portrait it comes off the top alone, as -40 in y. A size of 0 leaves the
    // form at full size.
    for (Case c : {Case{false, 40, {40, 0}, {-40, 0}}, Case{true, 40, {0, 0}, {0, -40}},
                   Case{true, 0, {0, 0}, {0, 0}}, Case{false, 0, {0, 0}, {0, 0}}}) {
        MsgPanel* msg = ui().ShowPanel<MsgPanel>();
        // Set before the frame that delivers the record, since the orientation decides which edges
        // are moved.
        msg->IsPortrait = c.portrait;
        world->service<eng::HostLink>().post("callChannel", "{\"safeSize\": " + std::to_string(c.safe) + "}");
        frame();
        eng::UiRect& form = *msg->formTransForm;
        EXPECT_EQ(form.offsetMin(), c.min) << "portrait " << c.portrait << " safe " << c.safe;
        EXPECT_EQ(form.offsetMax(), c.max) << "portrait " << c.portrait << " safe " << c.safe;
        EXPECT_EQ(c.portrait ? msg->hight : msg->width, c.safe);
        ui().HidePanel<MsgPanel>();
        // The panel must be gone before the next case, so that each one starts from a new panel
        // and not from the last offsets.
        run(0.6);
        ASSERT_EQ(state("MsgPanel"), "absent");
    }
}

TEST_F(Panels, HostAnswersForAPanelThatIsGoneDoNothing) {
    autoAnswer = false;
    boot("Start");  // makes the host receiver
    ASSERT_NE(ClientIdeMessage::Instance(), nullptr);
    // The answer to that request is posted further down, when the panel no longer exists.
    ui().HidePanel<StartPanel>();  // its picture request is still waiting
    LoadPanel* load = ui().ShowPanel<LoadPanel>();
    bool ran = false;
    // The callback would run if the load went through; the panel is hidden straight away, so it
    // must never fire.
    load->GoMain([&] { ran = true; });
    ui().HidePanel<LoadPanel>();
    run(1);
    EXPECT_EQ(state("StartPanel"), "absent");
    EXPECT_EQ(state("LoadPanel"), "absent");
    for (const char* page : {"1", "2"})
        world->service<eng::HostLink>().post("callImgArr", std::string(page) + "_QEL_");
    world->service<eng::HostLink>().post("callChannel", "");
    // Longer than the 3.5 s that the start panel's bar needs to reach the menu, so a bar started
    // by the late answer would have changed the scene.
    run(5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scene(), "Start") << "the late start picture does not start the gone panel's bar";
}

TEST_F(Panels, EveryLaunchStartsWithBothVolumesAtOne) {
    // Stores a muted state first, so that the ones read after the boot can only come from the
    // launch.
    world->prefs().setFloat("GameMusicValue", 0);
    world->prefs().setFloat("GameSoundValue", 0);
    boot("VoPrivacyPolicy");
    ASSERT_TRUE(BKMusic::instance);
    EXPECT_EQ(world->prefs().getFloat("GameMusicValue"), 1.0f);
    EXPECT_EQ(world->prefs().getFloat("GameSoundValue"), 1.0f);
    EXPECT_EQ(world->prefs().pendingCount(), 0u) << "saved at once";

    // Muted, one-shots still come and go on their own objects.
    BKMusic::instance->StopSounds();
    // Muting turns down the listener and not the single sounds, so PlaySound below still makes its
    // tagged object, which is removed after its time.
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 0);
    BKMusic::instance->PlaySound("Sounds/Button");
    EXPECT_EQ(world->findAllWithTag("TempSounds").size(), 1u);
    run(1.1);
    EXPECT_EQ(world->findAllWithTag("TempSounds").size(), 0u);
    BKMusic::instance->OpenSounds();
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 1);
    EXPECT_EQ(world->prefs().getFloat("GameSoundValue"), 1.0f);
}

// The slowest hold sets the clock; time runs again only when the last hold goes,
// a direct write is overruled at the next frame while a hold stands, and a scene
// change drops every hold.
TEST_F(Panels, ThePauseStackKeepsTheSlowestHoldUntilTheLastGoes) {
    PauseStack& stack = world->service<PauseStack>();
    auto scale = [&] { return world->clock().timeScale(); };
    stack.push("video", 0.01);
    EXPECT_DOUBLE_EQ(scale(), 0.01);
    stack.push("pause", 0);
    EXPECT_DOUBLE_EQ(scale(), 0);
    stack.pop("pause");
    EXPECT_DOUBLE_EQ(scale(), 0.01);
    // Popping a name that holds nothing leaves the other holds alone.
    stack.pop("nobody");
    world->clock().setTimeScale(1);
    frame();
    EXPECT_DOUBLE_EQ(scale(), 0.01) << "a direct write does not outlast the frame";
    // The new value replaces the holder's old 0.01. Were it added as a second hold, the slower
    // 0.01 would still win.
    stack.push("video", 0.5);
    EXPECT_DOUBLE_EQ(scale(), 0.5) << "a holder pushing again changes its own hold";
    stack.push("armoury", 0);
    world->scenes().switchNow("ConsoleTest");
    EXPECT_TRUE(stack.empty());
    EXPECT_DOUBLE_EQ(scale(), 1);
    // One more frame shows that no dropped hold is applied again; "armoury" would have set the
    // scale to 0.
    frame();
    EXPECT_DOUBLE_EQ(scale(), 1);
}

}  // namespace
