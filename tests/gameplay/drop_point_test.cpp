// Drop points of driving objectives, and play from a car.
#include "gameplay/mission/PickNDrop.h"
#include "platform/kits/character.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "tests/gameplay/mission_fixture.h"

using test::MissionScene;

namespace {

// Checks what happens when the player on foot, or the car being driven, reaches a mission's drop
// point, and how the camera, the HUD and a death behave from a car. The fixture accepts the
// mission at Spot3, runs past its intro and keeps the car and the point; drive() makes that car
// the active player. reach() calls the trigger's handler directly, so the outcome doesn't depend
// on physics, while DrivingIntoTheTriggerCounts moves the car and lets the frames find the
// overlap. Tests on MissionScene itself start without an accepted mission.
class DropPoint : public MissionScene {
  protected:
    eng::Entity* car = nullptr;
    eng::Entity* point = nullptr;
    DropPoint() {
        accept("Spot3");
        run(4.1);  // the intro
        car = at("Vehicles/Car1");
        point = at("Missions/Mission3/0/DropPoint");
    }
    void drive() { gm->activePlayer = car; }
    void reach(eng::Entity& who) { point->get<PickNDrop>()->onEntered(who); }
};

}  // namespace

TEST_F(DropPoint, ReachedOnFootDoesNothing) {
    eng::Vec3 before = car->transform().position();
    reach(*at("Player"));
    EXPECT_TRUE(point->activeSelf());
    EXPECT_EQ(car->transform().position(), before);
    // Longer than the 10 s drop-off, so an advance that was merely delayed would have shown by
    // now.
    run(11);
    EXPECT_EQ(gm->currentObjective, 0);
}

TEST_F(DropPoint, ReachedInACarBrakesOntoThePointAndPlaysTheDropOff) {
    drive();
    reach(*car);
    EXPECT_EQ(car->transform().position(), point->transform().position());
    EXPECT_LT(eng::angleBetween(car->transform().rotation(), point->transform().rotation()), 0.01f);
    EXPECT_EQ(car->get<eng::Body>()->drag, 10);
    EXPECT_FALSE(point->activeSelf()) << "a drop point works once";
    EXPECT_TRUE(shown("DropOffScenes/DropOff0")) << "the objective named \"0\" plays the drop-off";
    // 9.9 s and then 0.2 s bracket the 10 s scene: the objective is still 0 at 9.9 and has become
    // 1 by 10.1, with the drag back from 10 to 0.5.
    run(9.9);
    EXPECT_EQ(gm->currentObjective, 0);
    run(0.2);
    EXPECT_EQ(gm->currentObjective, 1);
    EXPECT_EQ(car->get<eng::Body>()->drag, 0.5f);
    EXPECT_TRUE(shown("Missions/Mission3/Guards"));
}

TEST_F(DropPoint, AnyOtherObjectiveAdvancesAtOnce) {
    // The drop-off hangs on the objective's name, so renaming "0" is enough to take the other
    // path. No frame runs before the checks, so the advance must happen inside the handler.
    at("Missions/Mission3/0")->setName("Delivery");
    drive();
    reach(*car);
    EXPECT_EQ(gm->currentObjective, 1);
    EXPECT_FALSE(shown("DropOffScenes/DropOff0"));
    EXPECT_EQ(car->get<eng::Body>()->drag, 0.5f);
}

TEST_F(DropPoint, DrivingIntoTheTriggerCounts) {
    drive();
    // First 12 units off, to show that being the active player doesn't set the point off by
    // itself; then 1 unit off, inside the trigger.
    car->transform().setPosition(point->transform().position() + eng::Vec3{0, 0, 12});
    frames(2);
    EXPECT_TRUE(point->activeSelf());
    car->transform().setPosition(point->transform().position() + eng::Vec3{0, 0.2f, 1});
    frames(3);
    EXPECT_FALSE(point->activeSelf());
    EXPECT_TRUE(shown("DropOffScenes/DropOff0"));
}

TEST_F(MissionScene, WalkingIntoASpotTriggerOffersItsMission) {
    at("Player")->transform().setPosition({20, 0, 8});
    frames(3);
    EXPECT_FALSE(shown("HUD/Dialogs/MissionDailog"));
    at("Player")->transform().setPosition({20, 0, 0});
    frames(3);
    EXPECT_TRUE(shown("HUD/Dialogs/MissionDailog"));
    EXPECT_EQ(offerText(), "Clear the crates from the square.");
}

TEST_F(MissionScene, CameraFollowsWhatThePlayerControls) {
    auto* thirdPerson = comp<eng::FollowCamera>("MainCamera");
    auto* vehicle = comp<eng::VehicleCamera>("MainCamera");
    EXPECT_TRUE(thirdPerson->enabled());
    EXPECT_FALSE(vehicle->enabled());
    gm->activePlayer = at("Vehicles/Car0");
    gm->SetCamera();
    EXPECT_FALSE(thirdPerson->enabled());
    EXPECT_TRUE(vehicle->enabled());
    // The vehicle camera is already on from Car0, so a SetCamera() that changes nothing leaves it
    // on.
    gm->activePlayer = at("Vehicles/Tank");
    gm->SetCamera();
    EXPECT_TRUE(vehicle->enabled()) << "without a tank controller it is neither: no change";
}

TEST_F(MissionScene, AMissionAcceptedInACarKeepsTheDrivingHud) {
    gm->activePlayer = at("Vehicles/Car0");
    accept("Spot3");
    EXPECT_FALSE(shown("HUD/CarControls"));
    EXPECT_TRUE(cameraOn()) << "only the on-foot intro switches the camera off";
    run(4.1);
    EXPECT_TRUE(shown("HUD/CarControls"));
    EXPECT_TRUE(shown("HUD/Canvas2"));
    EXPECT_TRUE(shown("HUD/Canvas3"));
    EXPECT_FALSE(shown("HUD/Canvas0"));
    EXPECT_FALSE(shown("HUD/Canvas1"));
}

TEST_F(MissionScene, DeathInACarLeavesAnExplosion) {
    eng::Entity* car = at("Vehicles/Car0");
    car->setActive(true);
    car->transform().setPosition({3, 0, 3});
    gm->activePlayer = car;
    gm->ReducePlayerHealth(150);
    eng::Entity* blast = world->findByName("Blast");
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->transform().position(), (eng::Vec3{3, 0, 3}));
    // A frame lets the animator act on any change asked for, so "Idle" shows that the figure on
    // foot wasn't sent into another state.
    frames(1);
    EXPECT_EQ(comp<eng::Animator>("Player")->currentState(), "Idle");
}
