// The tank in the test city: its driving rules, the missile clock, the
// tip-over loss, ramming, and a hazard that destroys it.
#include "gameplay/mission/MissionEvents.h"
#include "platform/animation/animation.h"
#include "tests/vehicles/vehicle_fixture.h"

using test::VehicleScene;

namespace {
// A gunman as the tank sees it: tagged "Enemy" and declaring the damage operation.
struct GunmanStandIn : eng::Component {
    // One entry for each blow, in order, so a test can look at the first one by itself.
    std::vector<float> hits;
    void ReduceEnemyHealth(float damage) { hits.push_back(damage); }
    static void describe(eng::Describe<GunmanStandIn>& d) {
        d.op("ReduceEnemyHealth", &GunmanStandIn::ReduceEnemyHealth);
    }
};
ENG_COMPONENT(GunmanStandIn)
}  // namespace

class TankScene : public VehicleScene {
  protected:
    // Set once the VehicleScene part is built, when the scene can already be searched. Both belong
    // to that scene, so a test that calls open() again must look them up again.
    eng::Entity* tank = at("VehiclePlay/Tank");
    TankController* ctl = tank->get<TankController>();

    // A failed ASSERT here leaves only this helper; the test that called it runs on.
    void board() {
        run(0.5);  // settled on its wheels
        standAt(tank->transform().position() + eng::Vec3{-3.5f, 0, 0}, tank->transform().position());
        press("EnterTank");
        ASSERT_EQ(gm->activePlayer.get(), tank);
    }
    // Stops one frame short, so that the frame run by the press that follows is the one that
    // reaches t: for t = 2.5 the press lands at 2.5 or less than a step later.
    void runUntil(double t) {
        while (world->clock().time() + eng::World::kHeadlessStep < t)
            frames(1);
    }
};

// The on-screen buttons, and the movement axes of the keyboard and a controller's stick.
TEST_F(TankScene, ButtonsAndAxesSteerAndDriveByTheirPrecedence) {
    // Right wins over left and throttle over reverse when both are held. An axis works as a
    // switch: -0.8 gives the full -500, 0.3 gives nothing. Drag falls to 0.1 only when driving
    // forward.
    board();
    struct Case {
        std::vector<const char*> held;
        std::vector<std::pair<const char*, float>> axes;
        float steer, torque, drag;
    } cases[] = {
        {{"SteerRight", "SteerLeft"}, {}, 50, 0, 1},
        {{"SteerLeft"}, {}, -50, 0, 1},
        {{"Throttle", "Reverse"}, {}, 0, 500, 0.1f},
        {{"Reverse"}, {}, 0, -500, 1},
        {{}, {}, 0, 0, 1},
        {{}, {{"Vertical", 1}, {"Horizontal", -1}}, -50, 500, 0.1f},
        {{}, {{"Vertical", -0.8f}, {"Horizontal", 0.9f}}, 50, -500, 1},
        {{}, {{"Vertical", 0.3f}, {"Horizontal", -0.3f}}, 0, 0, 1},  // a stick barely pushed
    };
    for (const Case& c : cases) {
        for (const char* b : c.held)
            input().pressButton(b);
        for (auto [axis, v] : c.axes)
            input().setAxis(axis, v);
        frames(3);
        std::string what = !c.held.empty() ? c.held[0]
                           : !c.axes.empty()
                               ? std::string(c.axes[0].first) + " " + std::to_string(c.axes[0].second)
                               : "nothing";
        EXPECT_FLOAT_EQ(ctl->tankWheels[0]->steerAngle, c.steer) << what;
        EXPECT_FLOAT_EQ(ctl->tankWheels[1]->steerAngle, c.steer) << what;
        EXPECT_FLOAT_EQ(ctl->tankWheels[2]->steerAngle, 0) << "only the first two steer";
        for (auto& w : ctl->tankWheels)
            EXPECT_FLOAT_EQ(w->motorTorque, c.torque) << what;
        EXPECT_FLOAT_EQ(tank->get<eng::Body>()->drag, c.drag) << what;
        for (const char* b : c.held)
            input().releaseButton(b);
        for (auto [axis, v] : c.axes)
            input().setAxis(axis, 0);
        // One frame with everything let go, so that no input carries over into the next row.
        frames(1);
    }
}

TEST_F(TankScene, AParkedTankIgnoresTheDrivingButtons) {
    run(0.5);
    input().pressButton("Throttle");
    input().setAxis("Vertical", 1);  // the player walking up to it
    run(1);
    EXPECT_FLOAT_EQ(ctl->tankWheels[0]->motorTorque, 0) << "the car's pedals must not drive it away";
    EXPECT_LT(tank->get<eng::Body>()->speed(), 1.0f) << "still settling on its springs, not driving away";
}

// The shot at 2.5 sets nextFireTime to about 4.5, yet the press at 6.4 must be refused and the one
// at 6.6 go, so that mark alone does not decide.
TEST_F(TankScene, TheMissileClockLetsTheFirstAndTheFourthGo) {
    board();
    struct Shot {
        double at;
        bool fires;
    } shots[] = {{2.5, true}, {3, false}, {6.4, false}, {6.6, true}};
    for (const Shot& s : shots) {
        runUntil(s.at);
        // A shot shows itself by moving nextFireTime two seconds on; a refused press must leave it
        // exactly as it was.
        float before = ctl->nextFireTime;
        press("FireMissile");
        if (s.fires)
            EXPECT_NEAR(ctl->nextFireTime, s.at + 2, 0.03) << s.at;
        else
            EXPECT_EQ(ctl->nextFireTime, before) << s.at;
    }
    EXPECT_NE(ctl->spawnedMissile.get(), nullptr);
}

TEST_F(TankScene, TippingOverLosesThreeSecondsLaterEvenIfRighted) {
    run(0.5);
    eng::Quat upright = tank->transform().rotation();
    tank->transform().setRotation({0.6f, 0, 0, 0.8f});
    // Two tipped frames are enough to start the loss. Then 2.85 s is just short of the three
    // seconds and 0.3 s more is past them, although the tank is upright again by then.
    frames(2);
    tank->transform().setRotation(upright);
    tank->get<eng::Body>()->setAngularVelocity({});
    run(2.85);
    EXPECT_EQ(ui->resultPanel, "");
    run(0.3);
    EXPECT_EQ(ui->resultPanel, "LostPanel");
    EXPECT_TRUE(ctl->TankBool);
    EXPECT_TRUE(heard("Sounds/GameLose @ Director"));
    // Lying tipped for a while asks again and again; the loss is shown once.
    tank->transform().setRotation({0, 0, 0.7071f, 0.7071f});
    // Longer than the three second delay, so a second loss would have been heard by now.
    run(3.5);
    EXPECT_FALSE(heard("Sounds/GameLose @ Director"));
}

TEST_F(TankScene, RammingHurtsGunmenOnlyAboveTen) {
    // The limit itself does no harm, and above it the whole speed counts, not the excess: 10 gives
    // 0, 10.5 gives 10.5.
    for (auto [speed, damage] : {std::pair{10.0f, 0.0f}, {10.5f, 10.5f}, {3.0f, 0.0f}, {40.0f, 40.0f}})
        EXPECT_FLOAT_EQ(TankSound::rammingDamage(speed), damage) << speed;

    board();
    // Twelve metres off along z, to give the tank room to pass the limit of ten. The box is 2 high
    // and centred 1 up, so it stands level with the tank's origin.
    eng::Entity* gunman = box("Gunman", tank->transform().position() + eng::Vec3{0, 1, 12}, {1, 2, 1});
    gunman->setTag("Enemy");
    gunman->add<eng::Body>()->mass = 80;
    auto* hurt = gunman->add<GunmanStandIn>();
    auto controller = std::make_shared<eng::AnimatorController>();
    controller->parameters["HitByCar"] = eng::ParamType::Trigger;
    controller->layers.push_back({"Base", 1, 0, {{"Stand", nullptr, 1, std::nullopt}}, {}});
    auto* anim = gunman->add<eng::Animator>();
    anim->controller = controller;
    input().pressButton("Throttle");
    run(6);
    // Has to be an ASSERT, as the lines below read hits[0].
    ASSERT_FALSE(hurt->hits.empty()) << "the tank ran into the gunman";
    EXPECT_GT(hurt->hits[0], 10);
    EXPECT_LT(hurt->hits[0], 100) << "its speed in km/h at the blow";
    EXPECT_TRUE(anim->getTrigger("HitByCar"));
}

TEST_F(TankScene, AHazardZoneDestroysTheDrivenTank) {
    board();
    eng::Entity* zone = box("Minefield", tank->transform().position() + eng::Vec3{0, 1, 8}, {6, 2, 2});
    // As a trigger the zone is driven into and not bumped against; it spans 7 to 9 m from the tank
    // along z.
    zone->get<eng::BoxCollider>()->trigger = true;
    zone->add<TankHazard>();
    input().pressButton("Throttle");
    run(4);
    EXPECT_TRUE(gm->gameOver);
    EXPECT_FALSE(ctl->enabled());
    EXPECT_FALSE(tank->get<TankSound>()->enabled());
    // The game is over at once, but the panel is looked for only after three more seconds.
    run(3.1);
    EXPECT_EQ(ui->resultPanel, "LostPanel");
}
