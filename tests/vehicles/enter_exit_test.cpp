// Getting into cars, the tank and the helicopter, and out of cars again.
#include "platform/animation/model_renderer.h"
#include "tests/vehicles/vehicle_fixture.h"

using test::VehicleScene;

TEST_F(VehicleScene, TheProbeTakesTheCarAndLeavingKeepsIt) {
    standAtDoor("NormalCar");
    EXPECT_TRUE(shown("HUD/Canvas0/CarEnterButton"));
    EXPECT_EQ(entry->hitName, "DoorColliderCar");
    EXPECT_EQ(entry->car.get(), at("VehiclePlay/NormalCar"));
    EXPECT_EQ(entry->carEnterPoint.get(), at("VehiclePlay/NormalCar/EnterPoint"));
    EXPECT_EQ(entry->carSitPoint.get(), at("VehiclePlay/NormalCar/SitPoint"));
    EXPECT_EQ(entry->carDoor.get(), at("VehiclePlay/NormalCar/DoorLeft"));

    // Away from the car the buttons go but entry->car is kept, so a set entry->car does not mean
    // that the player is standing at a door.
    walkAway();
    for (const char* b : {"CarEnterButton", "TankEnterButton", "HeliEnterButton"})
        EXPECT_FALSE(shown(cat("HUD/Canvas0/", b))) << b;
    EXPECT_EQ(entry->car.get(), at("VehiclePlay/NormalCar")) << "the last car stays targeted";
}

TEST_F(VehicleScene, TheLockedCarOpensItsBuyDialogOnce) {
    prefs().setInt("CurrentLevel", 6);
    standAtDoor("SuperCar");
    EXPECT_FALSE(shown("HUD/Canvas0/CarEnterButton"));
    EXPECT_EQ(entry->car.get(), nullptr);
    EXPECT_TRUE(shown("HUD/VehicleHUD/CarBuyDailog"));
    EXPECT_EQ(comp<eng::Label>("HUD/VehicleHUD/CarBuyDailog/Balance")->text, "YOU HAVE: 0 CASH");
    // The open dialog all but stops the game: at 0.01, one second of game time takes a hundred
    // real ones.
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 0.01);

    // Closed by its own buttons, the dialog does not come back at the next look.
    at("HUD/VehicleHUD/CarBuyDailog")->setActive(false);
    // Hiding the panel directly does not go through its buttons, so the test puts the time scale
    // back itself; the check below then shows that the second visit did not slow the clock again.
    world->clock().setTimeScale(1);
    walkAway();
    standAtDoor("SuperCar");
    EXPECT_FALSE(shown("HUD/VehicleHUD/CarBuyDailog"));
    EXPECT_DOUBLE_EQ(world->clock().timeScale(), 1);

    // Set while the player is still at the door: the purchase has to be noticed within two frames,
    // without walking away and back.
    prefs().setInt("super", 1);
    frames(2);
    EXPECT_TRUE(shown("HUD/Canvas0/CarEnterButton")) << "owned, it is a car like any other";
    EXPECT_EQ(entry->car.get(), at("VehiclePlay/SuperCar"));
}

TEST_F(VehicleScene, TheBuyDialogCountsTheCoinsInChinese) {
    prefs().setInt("CurrentLevel", 6);
    prefs().setInt("coins", 250);
    // Language and coins are set before the walk to the door, because the text is read as soon as
    // the dialog has opened.
    LanguageManager::mLanguage = Language::Chinese;
    standAtDoor("SuperCar");
    EXPECT_EQ(comp<eng::Label>("HUD/VehicleHUD/CarBuyDailog/Balance")->text, "你拥有： 250 钞票");
}

// The runs add up from the press: 0.95 s still shut, 1.45 s about half open, 1.95 s nearly at 60
// degrees, 2.45 s on the way back, 3.05 s shut. The press itself adds one frame, so the checks
// keep clear of the exact turning points at 1, 2 and 3 s.
TEST_F(VehicleScene, TheDoorSwingsOpenAndShutOnItsAxis) {
    standAtDoor("NormalCar");
    eng::Entity* door = at("VehiclePlay/NormalCar/DoorLeft");
    eng::Entity* fig = at("VehiclePlay/DriverFigure");
    auto angle = [&] { return door->transform().localEulerAngles(); };
    // The model's own door, drawn where the hinge turns it.
    eng::Entity* drawn = at("VehiclePlay/NormalCar/Model")->get<eng::ModelRenderer>()->node("DoorLeft");
    ASSERT_NE(drawn, nullptr);
    // The drawn node may have a rotation of its own at rest, so its swing is measured from there
    // and compared with the hinge's angle, which starts at 0.
    const eng::Quat rest = drawn->transform().localRotation();
    auto drawnAngle = [&] { return eng::angleBetween(rest, drawn->transform().localRotation()); };
    press("EnterCar");
    EXPECT_TRUE(entry->enteringCar);
    EXPECT_FALSE(shown("Player"));
    EXPECT_TRUE(shown("VehiclePlay/DriverFigure"));
    run(0.95);
    EXPECT_NEAR(angle().y, 0, 1e-3) << "still shut while the figure walks up";
    // Takes what has been heard up to here, so that the list read at the end holds just the door's
    // two sounds.
    sounds();
    run(0.5);
    float half = angle().y;
    EXPECT_GT(half, 30);
    EXPECT_LT(half, 60);
    EXPECT_NEAR(drawnAngle(), half, 0.5f) << "the drawn door swings with the hinge";
    EXPECT_NEAR(angle().x, 0, 1e-3);
    EXPECT_NEAR(angle().z, 0, 1e-3);
    run(0.5);
    EXPECT_GT(angle().y, half) << "opening toward 60 until 2 s";
    EXPECT_LT(angle().y, 60.01f);
    float open = angle().y;
    run(0.5);
    EXPECT_LT(angle().y, open) << "closing from 2 s";
    EXPECT_GT(angle().y, 0.5f);
    EXPECT_TRUE(entry->closeDoor);
    run(0.6);
    EXPECT_EQ(door->transform().localRotation(), eng::Quat::identity()) << "snapped shut at 3 s";
    EXPECT_NEAR(drawnAngle(), 0, 0.05f);
    EXPECT_FALSE(entry->enteringCar);
    std::vector<std::string> heard = sounds();
    EXPECT_EQ(heard.size(), 2u);
    // rfind with position 0 tests for a prefix, so any variant of the sound's name will do. The
    // size is tested again because EXPECT_EQ lets the test go on, and a shorter list must not be
    // indexed.
    EXPECT_TRUE(heard.size() == 2 && heard[0].rfind("Sounds/DoorOpen", 0) == 0 &&
                heard[1].rfind("Sounds/DoorClose", 0) == 0);

    eng::Entity* car = at("VehiclePlay/NormalCar");
    EXPECT_TRUE(car->get<eng::CarController>()->canControl);
    EXPECT_EQ(gm->activePlayer.get(), car);
    EXPECT_TRUE(shown("HUD/CarControls"));
    EXPECT_EQ(fig->parent(), at("VehiclePlay/NormalCar/SitPoint"));
    EXPECT_EQ(fig->transform().localPosition(), eng::Vec3{}) << "it rides on the seat";
    EXPECT_TRUE(comp<eng::VehicleCamera>("MainCamera")->enabled());
    EXPECT_EQ(comp<eng::Minimap>("HUD/Canvas1/MiniMap")->target.get(), car);
}

// The speeds go shown, hidden, shown, hidden, so the button has to come back as well as go away.
// At exactly 1 km/h it is already hidden.
TEST_F(VehicleScene, TheExitButtonShowsOnlyBelowWalkingPace) {
    enterCar("NormalCar");
    auto* body = at("VehiclePlay/NormalCar")->get<eng::Body>();
    auto* controller = at("VehiclePlay/NormalCar")->get<eng::CarController>();
    world->clock().setTimeScale(0);  // no physics step between setting and reading the speed
    for (auto [kmh, shownThen] : {std::pair{0.9f, true}, {1.0f, false}, {0.5f, true}, {30.0f, false}}) {
        // The body takes metres per second and speed() answers in km/h: 30 km/h is set as 8.33 and
        // must read back as 30.
        body->setVelocity({0, 0, kmh / 3.6f});
        ASSERT_NEAR(controller->speed(), kmh, 1e-4);
        frames(1);
        EXPECT_EQ(shown("HUD/CarControls/CarExitButton"), shownThen && controller->speed() < 1) << kmh;
    }
}

TEST_F(VehicleScene, LeavingTheCarPutsThePlayerAtHeightOneBesideIt) {
    eng::Entity* car = at("VehiclePlay/NormalCar");
    enterCar("NormalCar");
    ASSERT_TRUE(entry->seated());
    press("ExitCar");
    EXPECT_TRUE(entry->exitingCar);
    EXPECT_FALSE(car->get<eng::CarController>()->canControl);
    EXPECT_FALSE(shown("HUD/CarControls"));
    press("ExitCar");  // a second press while climbing out changes nothing
    // 3.9 s and then 0.15 s straddle the 4 s mark: just before it the car is still the active
    // player, just after it the player is. The Player object stays hidden until the sequence
    // itself ends, so the two changes are checked apart.
    run(3.9);
    EXPECT_EQ(gm->activePlayer.get(), car);
    run(0.15);
    EXPECT_EQ(gm->activePlayer.get(), at("Player")) << "at 4 s the director has the player back";
    EXPECT_FALSE(shown("Player"));
    // Looked up by name, since the figure was moved under the car's SitPoint when it sat down and
    // is no longer at VehiclePlay/DriverFigure.
    eng::Entity* fig = world->findByName("DriverFigure", true);
    // The frame the sequence ends, before the player's own motion takes over.
    for (int i = 0; i < 60 && entry->exitingCar; ++i)
        frames(1);
    // The loop also stops after 60 frames, so this tells a sequence that ended from one that never
    // did; the positions below mean something only in the first case.
    ASSERT_FALSE(entry->exitingCar);
    eng::Vec3 p = at("Player")->transform().position();
    eng::Vec3 f = fig->transform().position();
    EXPECT_FLOAT_EQ(p.y, 1) << "world height 1, not the figure's " << f.y;
    EXPECT_FLOAT_EQ(p.x, f.x);
    EXPECT_FLOAT_EQ(p.z, f.z);
    EXPECT_LT(p.x, car->transform().position().x - 1.2f) << "out through the left door, not inside the car";
    EXPECT_TRUE(shown("Player"));
    EXPECT_FALSE(fig->activeSelf());
    EXPECT_EQ(fig->parent(), nullptr) << "no longer riding on the seat";
    EXPECT_EQ(entry->car.get(), nullptr);
    EXPECT_FALSE(comp<eng::VehicleCamera>("MainCamera")->enabled());
    EXPECT_TRUE(shown("HUD/Canvas0"));
    // A further second, so that anything that would switch the car back on after the sequence has
    // had time to do it.
    run(1);
    EXPECT_FALSE(car->get<eng::CarController>()->canControl) << "the parked car stays switched off";
}

TEST_F(VehicleScene, EnteringTheMissionCarAdvancesItsObjectiveOnce) {
    accept("Spot4");
    run(0.1);
    ASSERT_EQ(gm->currentLevel, 4);
    ASSERT_EQ(gm->currentObjective, 0);
    enterCar("SuperCar");  // not the mission's car
    EXPECT_EQ(gm->currentObjective, 0);
    press("ExitCar");
    // Longer than the whole climb out, which hands the player back at 4 s and shows it a little
    // later. A shorter wait would start the next enterCar with the player still hidden.
    run(4.6);
    enterCar("NormalCar");
    EXPECT_EQ(gm->currentObjective, 1);
    EXPECT_FALSE(at("Missions/Mission4/GetIn")->activeSelf());
    EXPECT_TRUE(shown("Missions/Mission4/Garage"));
    press("ExitCar");
    run(4.6);
    enterCar("NormalCar");
    EXPECT_EQ(gm->currentObjective, 1) << "a second entry does not advance again";
}

// Driven into the mission's spot: the mission opens with getting into the car the player is in.
TEST_F(VehicleScene, SeatedInTheMissionCarBeforeItsMissionTheFirstObjectiveIsMet) {
    // The reverse of the test above: the car is entered first, so no boarding happens after the
    // mission starts, and the objective has to be met by the player already sitting there.
    enterCar("NormalCar");
    ASSERT_TRUE(entry->seated());
    ASSERT_EQ(gm->currentObjective, 0);
    accept("Spot4");
    run(0.5);
    ASSERT_EQ(gm->currentLevel, 4);
    EXPECT_EQ(gm->currentObjective, 1);
    EXPECT_FALSE(at("Missions/Mission4/GetIn")->activeSelf());
    EXPECT_TRUE(shown("Missions/Mission4/Garage"));
    press("ExitCar");
    run(4.6);
    enterCar("NormalCar");
    EXPECT_EQ(gm->currentObjective, 1) << "getting in again does not advance again";
}

TEST_F(VehicleScene, TankAndHelicopterExcludeEachOther) {
    eng::Entity* heli = at("VehiclePlay/Helicopter");
    eng::Entity* tank = at("VehiclePlay/Tank");
    standAt(heli->transform().position() + eng::Vec3{-3, 0, 0}, heli->transform().position());
    EXPECT_TRUE(shown("HUD/Canvas0/HeliEnterButton"));
    press("EnterHeli");
    EXPECT_EQ(gm->activePlayer.get(), heli);
    EXPECT_TRUE(heli->get<HeliController>()->enabled());
    EXPECT_FALSE(heli->child(1)->activeSelf()) << "the parked cover goes";
    EXPECT_TRUE(shown("HUD/VehicleHUD/HeliControls"));
    EXPECT_FALSE(shown("Player"));
    auto* follow = comp<CameraSmoothFollow>("MainCamera");
    EXPECT_TRUE(follow->enabled());
    EXPECT_EQ(follow->target.get(), heli->child(0));
    EXPECT_FLOAT_EQ(follow->distance, 12) << "taken from the helicopter's CamStats";

    // The probe still looks from where the player was left; the tank gives nothing now.
    entry->tank = tank;
    press("EnterTank");
    EXPECT_EQ(gm->activePlayer.get(), heli);
    EXPECT_FALSE(shown("HUD/VehicleHUD/TankControls"));
}

TEST_F(VehicleScene, BoardingTheTankInAMissionHandsItTheControls) {
    accept("Spot0");
    eng::Entity* tank = at("VehiclePlay/Tank");
    standAt(tank->transform().position() + eng::Vec3{-3.5f, 0, 0}, tank->transform().position());
    press("EnterTank");
    EXPECT_EQ(gm->activePlayer.get(), tank);
    EXPECT_TRUE(shown("HUD/VehicleHUD/TankControls"));
    EXPECT_FALSE(shown("HUD/Canvas0"));
    EXPECT_EQ(comp<CameraSmoothFollow>("MainCamera")->target.get(), tank->child(0));
    press("EnterHeli");
    EXPECT_EQ(gm->activePlayer.get(), tank) << "one boarding per scene";
}

// Boarding ends the running objective only when it is the mission's first and
// has nothing in it to destroy: getting aboard is then its whole job.
TEST_F(VehicleScene, BoardingEndsOnlyAnOpeningObjectiveWithoutTargets) {
    // The rows cover both sides of the rule. Mission 4 opens with no targets, so either vehicle
    // moves it from 0 to 1. Mission 0 stays at 0 while its crates stand, and with three destroyed
    // it is at 1 before boarding and must still be at 1 after.
    struct Case {
        const char* spot;
        int cratesFirst;  // crates destroyed before boarding (3 moves mission 0 on)
        const char* vehicle;
        int objectiveAfter;
        const char* shownAfter;  // the objective on screen afterwards
    } cases[] = {
        {"Spot4", 0, "Tank", 1, "Missions/Mission4/Garage"},
        {"Spot4", 0, "Helicopter", 1, "Missions/Mission4/Garage"},
        {"Spot0", 0, "Tank", 0, "Missions/Mission0/Crates"},           // crates still stand
        {"Spot0", 3, "Helicopter", 1, "Missions/Mission0/LastCrate"},  // boarded during the second
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.spot) + " boarding the " + k.vehicle);
        open();
        // open() starts the scene afresh for each row, so the entry found for the one before must
        // not be used any longer.
        entry = comp<CarEnterAnimation>("VehiclePlay/Entry");
        accept(k.spot);
        run(0.1);
        // Counts down across the three names: 3 destroys all of them, 0 none.
        int left = k.cratesFirst;
        for (const char* crate : {"CrateA", "CrateB", "CrateC"})
            if (left-- > 0) destroy(cat("Missions/Mission0/Crates/", crate));
        // Gives the mission time to move on after the crates, so that `before` is read from a
        // settled state: 1 in the last row, 0 in the others.
        run(1.2);
        const int before = gm->currentObjective;
        const bool firstShown = gm->objectives[0]->activeSelf();
        eng::Entity* v = at(cat("VehiclePlay/", k.vehicle));
        standAt(v->transform().position() + eng::Vec3{-3, 0, 0}, v->transform().position());
        // The string_view makes this compare the letters; == on two const char* would compare
        // addresses.
        press(std::string_view(k.vehicle) == "Tank" ? "EnterTank" : "EnterHeli");
        ASSERT_EQ(gm->activePlayer.get(), v);
        EXPECT_EQ(gm->currentObjective, k.objectiveAfter);
        EXPECT_TRUE(shown(k.shownAfter));
        // Only for the rows where boarding must change nothing: the number alone could stay the
        // same while the first objective was wrongly hidden or brought back.
        if (k.objectiveAfter == before) {
            EXPECT_EQ(gm->objectives[0]->activeSelf(), firstShown) << "the first objective left as it was";
        }
    }
}
