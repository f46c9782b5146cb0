// The win, loss and pause panels in the gameplay scene: replays cost one
// stamina point, going home costs none, and every way out runs through the
// loading panel at time scale 1.
#include "gameplay/flow/result_panels.h"
#include "frontend/small_panels.h"
#include "gameplay/flow/app_focus.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/input/input.h"
#include "tests/frontend/front_fixture.h"

namespace {

// Starts each test in a booted GamePlay scene; the helpers reach panels by path and wait out their
// openings and the loading sequence.
class Results : public test::FrontWorld {
  protected:
    // The pref is written before boot, so whatever runs while the scene loads already finds it.
    Results() {
        world->prefs().setInt("FirstTamselValue", 1);
        boot("GamePlay");
        run(0.2);
    }
    // Result panels keep their buttons under Form/Window: "WinPanel" and "NextBtn" give
    // UICanvas/WinPanel/Form/Window/NextBtn. The overlay's PauseBtn sits directly under Form, so
    // the tests spell out that path instead.
    std::string button(const char* panel, const char* name) {
        return std::string("UICanvas/") + panel + "/Form/Window/" + name;
    }
    // A failed assertion here returns from this helper only; the calling test goes on to its own
    // checks.
    void open(const char* panel) {
        ASSERT_NE(ui().ShowPanel(panel), nullptr);
        run(0.5);
    }
    // Long enough for the loading bar and the fades after it.
    void load() { run(4.2); }
};

TEST_F(Results, TheOverlayIsUpAndAWeaponDrawnBeforeIsPutAway) {
    EXPECT_EQ(state("GamePanel"), "shown");
    world->prefs().setInt("Real_GunBool", 1);
    // The first load came from the constructor, so it takes a second one to show that loading the
    // scene resets a pref left at 1.
    world->scenes().switchNow("GamePlay");
    frame();
    EXPECT_EQ(stored("Real_GunBool"), 0);
    run(1.1);
    EXPECT_TRUE(sentAny("onReqOperate", "2")) << "a second after the scene starts";
}

TEST_F(Results, WinNextWithOneStaminaReplaysTheCity) {
    wallet().Brawns(1);
    EXPECT_EQ(state("WinPanel"), "absent") << "made ready at load, it is listed once shown";
    open("WinPanel");
    EXPECT_EQ(state("WinPanel"), "shown");
    EXPECT_TRUE(sentAny("onReqOperate", "3"));
    // The listener is added after the fixture's own load, so the count starts at 0 and includes
    // only loads that follow. The test holds the lifeline for as long as it needs the count.
    auto lifeline = std::make_shared<eng::Lifeline>();
    int loads = 0;
    world->scenes().addLoadedListener(lifeline, [&](eng::Scene&) { ++loads; });
    tap(button("WinPanel", "NextBtn"));
    // The point is spent on the tap itself, 1 to 0, while the old scene is still up and its
    // overlay is closing under the loading panel.
    EXPECT_EQ(wallet().Brawns(), 0);
    EXPECT_EQ(state("LoadPanel"), "shown");
    EXPECT_EQ(state("GamePanel"), "closing");
    EXPECT_EQ(loads, 0) << "the scene loads after the loading animation";
    load();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(scene(), "GamePlay");
    EXPECT_EQ(state("WinPanel"), "absent");
    EXPECT_EQ(state("GamePanel"), "shown") << "the reloaded scene shows its overlay again";
}

// Runs the same refusal on each of the three panels: with 0 stamina the tap must neither start a
// load nor take the count below 0.
TEST_F(Results, ReplayWithoutStaminaOpensTheStaminaPanelAndChangesNothingElse) {
    struct Case {
        const char* panel;
        const char* button;
    };
    for (Case c : {Case{"LostPanel", "RestartBtn"}, Case{"WinPanel", "RestartBtn"},
                   Case{"PausePanel", "RestartBtn"}}) {
        wallet().Brawns(0);
        open(c.panel);
        tap(button(c.panel, c.button));
        EXPECT_EQ(state("BrawnPanel"), "shown") << c.panel << ": the stamina panel opens over it";
        EXPECT_EQ(state(c.panel), "shown") << c.panel;
        EXPECT_EQ(state("LoadPanel"), "absent") << c.panel;
        EXPECT_EQ(wallet().Brawns(), 0);
        // A result panel holds nothing; the pause keeps holding play behind the stamina panel.
        EXPECT_DOUBLE_EQ(world->clock().timeScale(), std::string(c.panel) == "PausePanel" ? 0 : 1) << c.panel;
        // Waits as long as a real load would take, so a scene change begun by the tap would have
        // happened by now.
        load();
        EXPECT_EQ(scene(), "GamePlay");
        // Both panels are closed, and given time to finish closing, before the next case opens its
        // own and expects no loading panel.
        ui().HidePanel(c.panel);
        ui().HidePanel("BrawnPanel");
        run(0.6);
    }
}

TEST_F(Results, PauseStopsTimeResumeRestartsItHomeGoesToTheMenuForFree) {
    wallet().Brawns(4);
    tap("UICanvas/GamePanel/Form/PauseBtn");
    EXPECT_EQ(state("PausePanel"), "shown");
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 0);
    run(0.5);
    tap(button("PausePanel", "ResumeBtn"));
    // Time runs again straight after the tap, while the panel is gone only after the following 0.6
    // s.
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 1);
    run(0.6);
    EXPECT_EQ(state("PausePanel"), "absent");

    tap("UICanvas/GamePanel/Form/PauseBtn");
    run(0.5);
    tap(button("PausePanel", "HomeBtn"));
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 1);
    EXPECT_EQ(state("LoadPanel"), "shown");
    load();
    EXPECT_EQ(scene(), "MainMenu");
    // Four points went in and four are left, since this way out does not replay the mission.
    EXPECT_EQ(wallet().Brawns(), 4);
    EXPECT_EQ(state("GamePanel"), "absent");
    EXPECT_EQ(state("PausePanel"), "absent");
    EXPECT_EQ(state("MainPanel"), "shown");
}

// Covers the two answers to a lost focus: during play it pauses and mutes, otherwise it mutes
// only. Regaining the focus undoes the mute but leaves the pause to the player.
TEST_F(Results, LosingTheFocusPausesAndMutesUntilItReturns) {
    game::appFocusChanged(*world, false);
    frame();
    EXPECT_EQ(state("PausePanel"), "shown");
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 0);
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 0);
    game::appFocusChanged(*world, true);
    // No frame runs between the focus call and this check, so the volume must come back within the
    // call.
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 1);
    EXPECT_EQ(state("PausePanel"), "shown") << "the player resumes with the panel's button";
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 0);

    // Away from play (a result panel up, or the menu) it only mutes.
    ui().HidePanel<PausePanel>();
    run(0.6);
    // The flag alone stands for play being over here; no result panel is opened. With it set, the
    // same focus loss must not bring up the pause panel.
    GameManager1::instance->gameOver = true;
    game::appFocusChanged(*world, false);
    EXPECT_EQ(state("PausePanel"), "absent");
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 0);
    game::appFocusChanged(*world, true);
    EXPECT_EQ(world->service<eng::Audio>().listenerVolume(), 1);
}

}  // namespace

namespace {

TEST_F(Results, ThePauseKeyPausesAndResumes) {
    auto& input = world->service<eng::Input>();
    input.pressButton("Pause");
    frame();
    frame();
    EXPECT_EQ(state("PausePanel"), "shown");
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 0);
    input.releaseButton("Pause");
    // The key has to be seen released for a frame, otherwise the second press would be no new
    // press.
    frame();
    input.pressButton("Pause");
    frame();
    input.releaseButton("Pause");
    for (int i = 0; i < 60; ++i)
        frame();
    // Only "shown" is ruled out, so a panel that is still closing passes as well as one already
    // gone.
    EXPECT_NE(state("PausePanel"), "shown") << "pressed again while paused, it resumes";
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 1);
    input.pressButton("Pause");
    frame();
    frame();
    EXPECT_EQ(state("PausePanel"), "shown") << "and pauses again";
}

}  // namespace
