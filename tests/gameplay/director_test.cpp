/*
 * Plays missions from the outside: a test walks the player into a spot, accepts the offer, lets
 * time run and then reads the director, timer, HUD and stored values. Entering a spot selects the
 * mission, accepting it starts either an intro or the countdown, and finished objectives or a
 * death lead to a result panel after a delay. Delays are checked from both sides, with one run
 * that stops just short and a small one that steps past, so changing a delay in the game means
 * changing both numbers here.
 */
#include "gameplay/mission/LevelStats.h"
#include "tests/gameplay/mission_fixture.h"

using test::MissionScene;

TEST_F(MissionScene, StartsInFreeRoamWithFullHealthAndMusic) {
    EXPECT_EQ(gm->activePlayer.get(), at("Player"));
    EXPECT_EQ(gm->TimerRef.get(), timer);
    EXPECT_EQ(gm->uiManRef.get(), ui);
    EXPECT_EQ(gm->playerHealth, 100);
    EXPECT_EQ(prefs().getFloat("UpgradedHealth"), 100) << "a fresh store gets the base health";
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas2/HealthBar")->value(), 100);
    EXPECT_EQ(comp<eng::Minimap>("HUD/Canvas1/MiniMap")->target.get(), at("Player"));
    EXPECT_TRUE(musicOn());
    EXPECT_TRUE(heard("Sounds/CityMusic @ MainCamera"));
    EXPECT_TRUE(timer->stop);
    EXPECT_FALSE(gm->gameOver);
}

TEST_F(MissionScene, UpgradedHealthIsKept) {
    auto store = eng::PrefStore::inMemory();
    // Differs from the base health of 100, so the test can tell a stored value from the default.
    // It has to be in the store before the scene opens, because the health is checked straight
    // afterwards.
    store->setFloat("UpgradedHealth", 140);
    open(std::move(store));
    EXPECT_EQ(gm->playerHealth, 140);
}

TEST_F(MissionScene, OfferShowsTheSpotTextInThePlayersLanguage) {
    walkInto("Spot3");
    EXPECT_TRUE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(offerText(), "Drive your friend to the harbour.");
    EXPECT_FALSE(gm->carAudio);
    EXPECT_EQ(gm->currentLevel, 3);
    sounds();
    EXPECT_TRUE(comp<eng::Button>("HUD/Dialogs/MissionDailog/Cancel")->click());
    EXPECT_TRUE(heard("Sounds/Button @ Director"));
    EXPECT_FALSE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(offerText(), "");
    EXPECT_TRUE(gm->carAudio);
    EXPECT_EQ(gm->currentLevel, 0);

    // The language changes while the scene is already open, so the offer text must be picked when
    // a spot is entered and not when the scene starts.
    LanguageManager::mLanguage = Language::Chinese;
    eng::Entity* npc = world->create("Passer-by");
    at("Spots/Spot0")->get<LevelSpot>()->onEntered(*npc);
    EXPECT_FALSE(shown("HUD/Dialogs/MissionDailog")) << "only the player is offered missions";
    walkInto("Spot0");
    EXPECT_TRUE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(offerText(), "清除广场上的箱子。");
}

TEST_F(MissionScene, MissionZeroStartsAtOnceAndPlacesItsVehicle) {
    walkInto("Spot0");
    // Any scale other than 1 would do here; it makes the check after the click prove that
    // accepting sets normal speed again.
    world->clock().setTimeScale(0.01);
    EXPECT_TRUE(comp<eng::Button>("HUD/Dialogs/MissionDailog/Accept")->click());
    EXPECT_EQ(world->clock().timeScale(), 1);
    EXPECT_FALSE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_TRUE(shown("Missions/Mission0"));
    EXPECT_FALSE(shown("Spots")) << "no spot offers a mission while one runs";
    EXPECT_FALSE(timer->stop);
    EXPECT_EQ(timer->timeLeft, 90);
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas3/TimeBar")->maxValue(), 90);
    ASSERT_EQ(gm->objectives.size(), 2u);
    EXPECT_EQ(gm->runningObjective(), at("Missions/Mission0/Crates"));

    // The marker's name is the index of the vehicle it places: marker "0" brings Car0 to its
    // position and rotation, while Car1 stays hidden.
    eng::Entity* car = at("Vehicles/Car0");
    eng::Entity* marker = at("Missions/Mission0/Markers/0");
    EXPECT_TRUE(car->activeInTree());
    EXPECT_EQ(car->transform().position(), marker->transform().position());
    EXPECT_LT(eng::angleBetween(car->transform().rotation(), marker->transform().rotation()), 0.01f);
    EXPECT_FALSE(shown("Vehicles/Car1"));
}

TEST_F(MissionScene, IntroRunsForItsLengthBeforeTheMission) {
    accept("Spot3");
    EXPECT_TRUE(shown("Missions/Mission3/Intro"));
    EXPECT_FALSE(shown("HUD/Canvas0"));
    EXPECT_FALSE(cameraOn()) << "the intro has its own camera";
    EXPECT_FALSE(musicOn());
    EXPECT_TRUE(timer->stop);
    run(3.9);
    EXPECT_TRUE(timer->stop) << "the intro is 4 s long";
    // 3.9 s and 0.2 s add up to 4.1 s, just past the end of the 4 s intro.
    run(0.2);
    EXPECT_FALSE(shown("Missions/Mission3/Intro"));
    EXPECT_FALSE(timer->stop);
    EXPECT_EQ(timer->totalTime, 120);
    EXPECT_TRUE(shown("HUD/Canvas0")) << "the on-foot HUD is back";
    EXPECT_TRUE(cameraOn());
    EXPECT_TRUE(musicOn());
    EXPECT_TRUE(shown("Vehicles/Car1"));
}

TEST_F(MissionScene, MissionSevenPlaysTheSecondIntroPartForNineSeconds) {
    accept("Spot7");
    // The first part lasts 3 s and the second 9 s, 12 s together. The checks fall at 3.1 s, at
    // 11.9 s with the intro still up, and at 12.1 s when the countdown has begun.
    run(3.1);
    EXPECT_FALSE(shown("Missions/Mission7/Intro/Part1"));
    EXPECT_TRUE(shown("Missions/Mission7/Intro/Part2"));
    EXPECT_TRUE(timer->stop);
    run(8.8);
    EXPECT_TRUE(timer->stop);
    EXPECT_TRUE(shown("Missions/Mission7/Intro"));
    run(0.2);
    EXPECT_FALSE(shown("Missions/Mission7/Intro"));
    EXPECT_FALSE(timer->stop);
    EXPECT_TRUE(shown("Vehicles/Tank")) << "marker \"2\" places otherVehicles[2]";
}

TEST_F(MissionScene, IntroWaitsWhileThePlayIsPaused) {
    accept("Spot3");
    // At scale 0 these ten seconds must add nothing to the intro. It still needs its full 4 s
    // afterwards, which the 4.1 s run covers.
    world->clock().setTimeScale(0);
    run(10);
    EXPECT_TRUE(timer->stop);
    world->clock().setTimeScale(1);
    run(4.1);
    EXPECT_FALSE(timer->stop);
}

TEST_F(MissionScene, SeventhSpotNeedsTheInstalmentsPaid) {
    auto* icon = comp<eng::MinimapIcon>("Spots/Spot6");
    walkInto("Spot6");
    EXPECT_TRUE(shown("HUD/Dialogs/InstallmentDialog"));
    EXPECT_FALSE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(icon->color, (eng::Color{1, 0, 0, 230 / 255.0f}));
    // Closed by hand so that the check after the second visit shows whether that visit opened it
    // again.
    at("HUD/Dialogs/InstallmentDialog")->setActive(false);

    // Despite the key's name, 1 is the value that opens the spot: the icon turns from red to green
    // and the mission is offered.
    prefs().setInt("Level7Locked", 1);
    walkInto("Spot6");
    EXPECT_FALSE(shown("HUD/Dialogs/InstallmentDialog"));
    EXPECT_TRUE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(icon->color, (eng::Color{0, 210 / 255.0f, 19 / 255.0f, 230 / 255.0f}));
    EXPECT_EQ(gm->currentLevel, 6);
}

// Each kill restarts the one-second wait. The kills come at 0, 0.4 and 0.8 s, so the check is due
// at 1.8 s: nothing has happened at 1.75 s, and the objective has advanced at 1.85 s. A wait left
// over from the first kill would have ended at 1.0 s.
TEST_F(MissionScene, BurstOfKillsIsCheckedOnceASecondAfterTheLast) {
    accept("Spot0");
    destroy("Missions/Mission0/Crates/CrateA");
    run(0.4);
    destroy("Missions/Mission0/Crates/CrateB");
    run(0.4);
    destroy("Missions/Mission0/Crates/CrateC");
    run(0.95);
    EXPECT_EQ(gm->currentObjective, 0) << "a check still pending from the first kill would have run by now";
    run(0.1);
    EXPECT_EQ(gm->currentObjective, 1);
    EXPECT_TRUE(shown("Missions/Mission0/LastCrate"));
}

TEST_F(MissionScene, ACheckWithTargetsLeftDoesNotAdvance) {
    accept("Spot0");
    destroy("Missions/Mission0/Crates/CrateA");
    run(1.1);
    EXPECT_EQ(gm->currentObjective, 0);
    EXPECT_EQ(at("Missions/Mission0/Crates")->childCount(), 2u);
}

TEST_F(MissionScene, LastObjectiveWinsThreeSecondsLaterAndPays) {
    prefs().setInt("Real_Cash", 1000);
    accept("Spot0");
    // The mission has two objectives, so two direct calls complete it without destroying a crate.
    gm->updateObjective();
    gm->updateObjective();
    EXPECT_TRUE(timer->stop) << "the countdown freezes at the last objective";
    float frozen = timer->timeLeft;
    run(2.9);
    EXPECT_EQ(ui->resultPanel, "");
    EXPECT_EQ(timer->timeLeft, frozen);
    sounds();
    run(0.2);
    EXPECT_EQ(ui->resultPanel, "WinPanel");
    EXPECT_TRUE(heard("Sounds/GameWin @ Director"));
    EXPECT_FALSE(musicOn()) << "the end of play silences the music";
    // The stored 1000 plus a reward of 5000; the pay-out adds to the balance and does not replace
    // it.
    EXPECT_EQ(prefs().getInt("Real_Cash"), 6000);
    EXPECT_EQ(prefs().pendingCount(), 0u) << "the pay-out is flushed";
}

TEST_F(MissionScene, DeathLosesThreeSecondsLater) {
    auto store = eng::PrefStore::inMemory();
    store->setFloat("UpgradedHealth", 120);
    open(std::move(store));
    accept("Spot0");
    gm->ReducePlayerHealth(1000);
    // 120 - 1000 = -880: the health field is not clamped at zero, only the bar is. Code that tests
    // for death must therefore accept values below 0.
    EXPECT_EQ(gm->playerHealth, -880);
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas2/HealthBar")->value(), 0) << "the bar stops at its end";
    frames(1);
    EXPECT_EQ(comp<eng::Animator>("Player")->currentState(), "Dead");
    EXPECT_TRUE(gm->gameOver);
    // deadOnce reads false after a death, so it cannot serve as a "player is dead" flag; gameOver
    // is the one that turns true.
    EXPECT_FALSE(gm->deadOnce);
    EXPECT_FALSE(shown("HUD/Canvas0/FireButton"));
    EXPECT_FALSE(shown("HUD/Canvas0/WeaponButtons"));
    gm->ReducePlayerHealth(10);
    EXPECT_EQ(gm->playerHealth, -890) << "later hits only lower the bar";
    run(2.9);
    EXPECT_EQ(ui->resultPanel, "");
    sounds();
    run(0.2);
    EXPECT_EQ(ui->resultPanel, "LostPanel");
    EXPECT_TRUE(heard("Sounds/GameLose @ Director"));
}

TEST_F(MissionScene, AWinFollowedByADeathEndsWithTheWinOnly) {
    accept("Spot0");
    gm->updateObjective();
    gm->updateObjective();
    // The win is due 3 s after the last objective and the death comes at 1 s, so its loss would be
    // due at 4 s. The next run stops at 3.1 s, between the two, and the last one goes on to 6.1 s
    // to give the loss time to show.
    run(1);
    gm->ReducePlayerHealth(500);
    run(2.1);
    EXPECT_EQ(ui->resultPanel, "WinPanel");
    EXPECT_EQ(prefs().getInt("Real_Cash"), 5000);
    run(3);
    EXPECT_EQ(ui->resultPanel, "WinPanel") << "the later loss is ignored";
    EXPECT_EQ(prefs().getInt("Real_Cash"), 5000) << "and nothing is paid twice";
}

TEST_F(MissionScene, ObjectiveCallsOutsideAMissionDoNothing) {
    gm->updateObjective();
    gm->updateSubObjective();
    // Longer than the 3 s delay before a result, so a win started by mistake would have shown its
    // panel by now.
    run(4);
    EXPECT_EQ(gm->currentObjective, 0);
    EXPECT_EQ(ui->resultPanel, "");
}

TEST_F(MissionScene, ScriptedObjectiveEndsThroughStopAnimation) {
    accept("Spot0");
    gm->StopAnimation();
    EXPECT_FALSE(shown("Missions/Mission0/Crates"));
    // Car1 itself stays inactive in this mission, so the friend's own active flag is checked and
    // not whether it is visible.
    EXPECT_TRUE(at("Vehicles/Car1/Friend")->activeSelf());
    EXPECT_EQ(gm->currentObjective, 1);
}
