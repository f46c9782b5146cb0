// The drop-off scene and the scene events that call StopAnimation,
// SetPlayer and BlastPlayer.
#include "gameplay/mission/MissionEvents.h"
#include "gameplay/mission/stopAnim.h"
#include "tests/gameplay/mission_fixture.h"

using test::MissionScene;

// Follows the scene by the clock: the checks at 2.4 s and 2.6 s lie on either side of the
// passenger's exit at 2.5 s, and at 8.1 s the whole scene is over and the camera is back.
TEST_F(MissionScene, DropOffSceneTimeline) {
    ui->PlayPickDropAnim(0);
    EXPECT_FALSE(cameraOn());
    for (const char* c : {"HUD/Canvas0", "HUD/Canvas1", "HUD/Canvas2", "HUD/Canvas3"})
        EXPECT_FALSE(shown(c)) << c;
    // activeSelf() looks at the object's own switch, so the result does not depend on whether its
    // parents are active.
    EXPECT_TRUE(at("Vehicles/Car1/Friend")->activeSelf());
    EXPECT_TRUE(shown("DropOffScenes/DropOff0/Passenger"));
    run(2.4);
    EXPECT_TRUE(shown("DropOffScenes/DropOff0/Passenger"));
    run(0.2);
    EXPECT_FALSE(at("DropOffScenes/DropOff0/Passenger")->activeSelf()) << "the passenger leaves at 2.5 s";
    EXPECT_TRUE(shown("DropOffScenes/DropOff0"));
    run(5.5);
    EXPECT_FALSE(shown("DropOffScenes/DropOff0"));
    EXPECT_TRUE(cameraOn());
    EXPECT_TRUE(shown("HUD/Canvas2"));
    EXPECT_TRUE(shown("HUD/Canvas3"));
    EXPECT_FALSE(shown("HUD/Canvas0")) << "only the driving HUD comes back";
}

// There is no scene to play for index 3, so the call must leave the HUD up and not take the number
// over into animNum.
TEST_F(MissionScene, DropOffWithoutItsAnimationChangesNothing) {
    ui->PlayPickDropAnim(3);
    EXPECT_TRUE(shown("HUD/Canvas0"));
    EXPECT_EQ(ui->animNum, 0);
}

TEST_F(MissionScene, ScriptedObjectiveEndsWhenItsClipHasPlayed) {
    accept("Spot7");
    run(3 + 9 + 0.1);  // both intro parts
    // Destroying the gate completes the objective before the convoy, which is running within the
    // next 1.1 s.
    destroy("Missions/Mission7/Depot/DepotGate");
    run(1.1);
    ASSERT_EQ(gm->runningObjective(), at("Missions/Mission7/Convoy"));
    // The clip's end is bracketed: the convoy is still there 5.8 s after the check above and gone
    // at 6.1 s.
    run(5.8);
    EXPECT_TRUE(shown("Missions/Mission7/Convoy"));
    run(0.3);
    EXPECT_FALSE(shown("Missions/Mission7/Convoy"));
    EXPECT_TRUE(at("Vehicles/Car1/Friend")->activeSelf());
    EXPECT_TRUE(timer->stop) << "the convoy was the last objective";
    run(3.1);
    EXPECT_EQ(ui->resultPanel, "WinPanel");
}

// The convoy is switched on by hand while mission 0 is being played, so its clip runs without
// being the current objective. The index staying 0 and the crates staying up show that it does not
// move the other mission on.
TEST_F(MissionScene, AClipOfAnObjectiveNotRunningEndsNothing) {
    accept("Spot0");
    at("Missions/Mission7")->setActive(true);
    at("Missions/Mission7/Convoy")->setActive(true);
    run(6.5);
    EXPECT_EQ(gm->currentObjective, 0);
    EXPECT_TRUE(shown("Missions/Mission0/Crates"));
}

TEST_F(MissionScene, StopZoneHaltsTheActorAndHidesItLater) {
    eng::Entity* truck = at("Missions/Mission7/Convoy/Truck");
    auto* anim = truck->get<eng::Animator>();
    // The mission and the convoy are both switched on, because the truck is active in the tree
    // only when its parents are.
    at("Missions/Mission7")->setActive(true);
    at("Missions/Mission7/Convoy")->setActive(true);
    truck->get<stopAnim>()->onEntered(*at("Player"));
    frames(1);
    EXPECT_EQ(anim->currentState(), "Drive") << "only a \"carstop\" collider halts it";
    // The truck rolls 2 m/s towards the roadblock and meets it after about 3.25 s.
    run(3);
    EXPECT_EQ(anim->currentState(), "Drive");
    run(0.5);
    EXPECT_TRUE(anim->getBool("stop"));
    EXPECT_EQ(anim->currentState(), "Stopped");
    // Stopping at about 3.25 s puts the disappearance near 7.25 s. This run ends at about 6.9 s
    // and the next at 7.4 s, one on each side.
    run(3.4);
    EXPECT_TRUE(truck->activeSelf());
    run(0.5);
    EXPECT_FALSE(truck->activeSelf()) << "it disappears 4 s after the stop";
}

TEST_F(MissionScene, BackOnFootMakesThePlayerActiveAgain) {
    eng::Entity* car = at("Vehicles/Car0");
    gm->activePlayer = car;
    // The health is lowered and a new value stored, so the 120 at the end can come only from
    // reading the store again.
    gm->ReducePlayerHealth(30);
    prefs().setFloat("UpgradedHealth", 120);
    // Switching the player off leaves the car as the active player; it is switching on that takes
    // the role back.
    at("Player")->setActive(false);
    EXPECT_EQ(gm->activePlayer.get(), car);
    at("Player")->setActive(true);
    EXPECT_EQ(gm->activePlayer.get(), at("Player"));
    EXPECT_EQ(gm->playerHealth, 120) << "the health is read again";
}

TEST_F(MissionScene, BlastPlayerEndsPlayOnceWithAnExplosion) {
    accept("Spot7");
    eng::Entity* tank = at("Vehicles/Tank");
    tank->setActive(true);
    // A place of its own for the tank, so that the position of the explosion can be told from a
    // default one.
    tank->transform().setPosition({5, 0, -30});
    gm->activePlayer = tank;
    gm->BlastPlayer();
    EXPECT_TRUE(gm->gameOver);
    EXPECT_FALSE(gm->deadOnce);
    eng::Entity* blast = world->findByName("Blast");
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->transform().position(), (eng::Vec3{5, 0, -30}));
    // A second blast or a death after it makes no second explosion.
    gm->BlastPlayer();
    gm->ReducePlayerHealth(1000);
    // findByName gives back a single entity and could hide a second explosion, so the roots are
    // counted by name.
    int blasts = 0;
    for (eng::Entity* r : world->roots())
        blasts += r->name() == "Blast";
    EXPECT_EQ(blasts, 1);
    run(2.1);
    EXPECT_EQ(world->findByName("Blast"), nullptr) << "the effect goes after 2 s";
    EXPECT_EQ(ui->resultPanel, "");
    // The panel is still missing 2.1 s after the blast and up at 3.1 s, so the loss is shown only
    // after the effect has gone.
    run(1);
    EXPECT_EQ(ui->resultPanel, "LostPanel");
}
