// Gunmen and enemy helicopters: range, cadence, health, death and the
// objective re-check, on the test city's gunmen mission and on a bare range.
#include <gtest/gtest.h>

#include "combat/movers.h"
#include "enemies/EnemyFireGrounded.h"
#include "enemies/EnemyHeliShooter.h"
#include "enemies/GunshipPatrol.h"
#include "gameplay/mission/LevelStats.h"
#include "platform/kits/character.h"
#include "platform/scene/content.h"
#include "platform/ui/ui_events.h"
#include "tests/combat/combat_fixture.h"
#include "tests/gameplay/mission_fixture.h"

namespace {

// Checks the enemies' fire, damage and death by letting game time run and comparing counters such
// as `shotsFired` and `aimingAttempts` before and after. The gunmen tests begin with the mission
// accepted and the player in range, so shooting can start with the first run. The helicopter tests
// put up a wall at a measured distance, because the wait before a launch depends on the distance
// aimed at. Many runs end just short of or just past the moment under test, so their odd lengths
// matter.
class GunmenMission : public test::MissionScene {
  protected:
    GunmenMission() {
        accept("Spot1");
        placePlayer({0, 0, 40});  // at the spot, some 25 units from the gunmen
    }
    // Finds him by his place under the mission, where a dead gunman no longer is, so a test that
    // goes on after a death has to keep the pointer.
    EnemyFireGrounded* gunman(const char* name) {
        return comp<EnemyFireGrounded>(std::string("Missions/Mission1/Gunmen/") + name);
    }
    void placePlayer(eng::Vec3 p) {
        at("Player")->transform().setPosition(p);
        frames(1);
    }
};

TEST_F(GunmenMission, FiresInsideTheSquaredRangeOnly) {
    EnemyFireGrounded* a = gunman("GunmanA");
    const eng::Vec3 g = a->transform().position();
    // The limit lies between the two: squared, 2401 is inside and 2500 is already outside.
    for (auto [distance, fires] : {std::pair{49.0f, true}, std::pair{50.0f, false}}) {
        SCOPED_TRACE(distance);
        placePlayer({g.x, g.y, g.z - distance});
        const int before = a->shotsFired();
        run(2.5);
        EXPECT_EQ(a->isInRange, fires);
        EXPECT_EQ(a->shotsFired() > before, fires);
    }
}

TEST_F(GunmenMission, FireRateOneShootsAboutEveryTwoSeconds) {
    EnemyFireGrounded* a = gunman("GunmanA");
    const int before = a->shotsFired();
    // Four periods of two seconds; the extra 0.05 s leaves room for rounding to whole steps.
    run(8.05);
    EXPECT_EQ(a->shotsFired() - before, 4);
    EXPECT_TRUE(comp<eng::Animator>("Missions/Mission1/Gunmen/GunmanA")->getBool("Shoot"));
}

TEST_F(GunmenMission, DiesOnceLeavesItsObjectiveAndTheMissionMovesOnASecondLater) {
    gunman("GunmanB")->ReduceEnemyHealth(1000);
    run(1.5);
    ASSERT_EQ(gm->currentObjective, 0) << "GunmanA still holds the square";

    EnemyFireGrounded* a = gunman("GunmanA");
    eng::Entity* squad = at("Missions/Mission1/Gunmen");
    auto* bar = comp<eng::Slider>("Missions/Mission1/Gunmen/GunmanA/HealthCanvas/HealthBar");
    a->ReduceEnemyHealth(60);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_FALSE(a->dead);
    // Health is not held at 0: 100 - 60 - 60 = -20.
    a->ReduceEnemyHealth(60);
    EXPECT_EQ(a->enemyHealth, -20);
    EXPECT_TRUE(a->dead);
    EXPECT_EQ(a->entity().parent(), nullptr) << "detached from its objective";
    EXPECT_EQ(squad->childCount(), 0u) << "no gunman left to count";
    EXPECT_FALSE(a->entity().get<eng::CapsuleCollider>()->enabled()) << "shots pass through the body";
    run(0.5);
    a->ReduceEnemyHealth(60);  // a hit after death changes nothing but the health
    EXPECT_EQ(a->enemyHealth, -80);
    // 0.5 + 0.55 puts the next check 1.05 s after the death, just past the re-check; 2.5 s more
    // makes 3.55, just past the removal.
    run(0.55);
    EXPECT_EQ(gm->currentObjective, 1) << "one re-check, a second after the death";
    EXPECT_EQ(a->entity().get<eng::Animator>()->currentState(), "Dead");
    // The handle turns false once the entity is removed, where the plain pointer `a` would dangle.
    eng::EntityHandle body(&a->entity());
    run(2.5);
    EXPECT_FALSE(body) << "removed three seconds after death";
}

TEST_F(GunmenMission, AfterAGameOverEveryGunmanStopsAtOnce) {
    run(1);
    gm->ReducePlayerHealth(1000);
    // One frame first, so that the counts are taken after the gunmen have had the chance to see
    // the game over.
    frames(1);
    const int a = gunman("GunmanA")->shotsFired(), b = gunman("GunmanB")->shotsFired();
    run(5);
    EXPECT_EQ(gunman("GunmanA")->shotsFired(), a);
    EXPECT_EQ(gunman("GunmanB")->shotsFired(), b);
    EXPECT_FALSE(comp<eng::Animator>("Missions/Mission1/Gunmen/GunmanA")->getBool("Shoot"));
}

// The player can do nothing while an intro plays, so nobody shoots at him.
TEST_F(GunmenMission, NoGunmanFiresWhileTheIntroPlays) {
    gm->levelStats->animLength = 3;
    gm->PlayPreLevelAnimation();
    const int before = gunman("GunmanA")->shotsFired();
    // Ends 0.1 s short of the three-second intro; the next run goes 0.9 s past it.
    run(2.9);
    EXPECT_EQ(gunman("GunmanA")->shotsFired(), before);
    run(1);
    EXPECT_GT(gunman("GunmanA")->shotsFired(), before) << "the mission has started";
}

TEST_F(GunmenMission, WithoutAPlayerTargetNothingFires) {
    // The manager's active player and each gunman's own target are both cleared, so that neither
    // is left to aim at.
    gm->activePlayer = nullptr;
    for (const char* n : {"GunmanA", "GunmanB"})
        gunman(n)->target = nullptr;
    const int before = gunman("GunmanA")->shotsFired();
    run(4);
    EXPECT_EQ(gunman("GunmanA")->shotsFired(), before);
}

TEST_F(GunmenMission, TheirBulletsHurtThePlayer) {
    const float health = gm->playerHealth;
    run(3);
    EXPECT_LT(gm->playerHealth, health);
}

// Cover: a building between the gun and the player stops the gunman firing
// at all; a moving body (a car driving past) does not, it only takes the
// bullets; nor does a kerb lower than his gun, which his level shot clears.
TEST_F(GunmenMission, FiresOnlyWithNoBuildingBetweenItsGunAndThePlayer) {
    EnemyFireGrounded* a = gunman("GunmanA");
    gunman("GunmanB")->ReduceEnemyHealth(1000);  // one gun to watch
    const eng::Vec3 g = a->transform().position();
    placePlayer({g.x, 0, g.z - 20});
    struct Case {
        const char* what;
        bool building, moving;
        float height;
        bool fires;
    } cases[] = {{"in the open", false, false, 3, true},
                 {"behind a wall", true, false, 3, false},
                 {"behind a passing car", false, true, 3, true},
                 {"behind a kerb", true, false, 1.2f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        eng::Entity* wall = world->create("Cover");
        wall->transform().setPosition({g.x, k.height / 2, g.z - 10});
        wall->add<eng::BoxCollider>()->size = {6, k.height, 1};
        if (k.moving) wall->add<eng::Body>()->useGravity = false;
        if (!k.building && !k.moving) wall->setActive(false);
        world->service<eng::Physics>().syncTransforms();
        const int before = a->shotsFired();
        run(3);
        EXPECT_TRUE(a->isInRange);
        EXPECT_EQ(a->inSight, k.fires);
        EXPECT_EQ(a->shotsFired() > before, k.fires);
        EXPECT_EQ(comp<eng::Animator>("Missions/Mission1/Gunmen/GunmanA")->getBool("Shoot"), k.fires);
        world->remove(wall);
        frames(1);
    }
}

// The gun's sight is asked again as soon as the player has moved: stepping behind
// a wall takes him out of sight at the next frame, stepping out brings him back.
TEST_F(GunmenMission, APlayerSteppingBehindCoverIsOutOfSightAtTheNextFrame) {
    EnemyFireGrounded* a = gunman("GunmanA");
    const eng::Vec3 g = a->transform().position();
    const eng::Vec3 open{g.x, 0, g.z - 20}, covered{g.x + 8, 0, g.z - 20};
    eng::Entity* wall = world->create("Cover");
    wall->transform().setPosition({g.x + 6, 1.5f, g.z - 16});
    wall->add<eng::BoxCollider>()->size = {4, 3, 1};
    world->service<eng::Physics>().syncTransforms();
    for (auto [where, seen] : {std::pair{open, true}, std::pair{covered, false}, std::pair{open, true},
                               std::pair{covered, false}}) {
        placePlayer(where);
        EXPECT_EQ(a->inSight, seen) << where.x;
    }
}

// The turn to the target is worked out again whenever the target or the gunman moved.
TEST_F(GunmenMission, TheGunmanFacesThePlayerWhicheverOfThemMoved) {
    EnemyFireGrounded* a = gunman("GunmanA");
    eng::Entity* g = &a->entity();
    auto facing = [&] {
        eng::Vec3 to = at("Player")->transform().position() - g->transform().position(),
                  f = g->transform().forward();
        to.y = f.y = 0;
        return eng::dot(to.normalized(), f.normalized());
    };
    const eng::Vec3 start = g->transform().position();
    for (eng::Vec3 p :
         {start + eng::Vec3{0, 0, -20}, start + eng::Vec3{12, 0, -20}, start + eng::Vec3{-15, 0, -10}}) {
        placePlayer(p);
        EXPECT_GT(facing(), 0.9999f) << p.x;
        g->transform().setPosition(g->transform().position() + eng::Vec3{3, 0, 0});
        frames(1);
        EXPECT_GT(facing(), 0.9999f) << "the gunman moved, " << p.x;
    }
}

// The bar floats over the scene: behind a building it is not drawn, and it
// comes back once the camera sees it again.
TEST_F(GunmenMission, TheHealthBarIsHiddenWhileABuildingStandsBetweenItAndTheCamera) {
    eng::Entity* cam = at("MainCamera");
    auto* bar = comp<eng::Canvas>("Missions/Mission1/Gunmen/GunmanA/HealthCanvas");
    run(0.2);
    ASSERT_TRUE(bar->enabled()) << "in view of the camera";
    const eng::Vec3 from = cam->transform().position(), to = bar->transform().position();
    eng::Entity* wall = world->create("Building");
    wall->transform().setPosition((from + to) * 0.5f);
    wall->add<eng::BoxCollider>()->size = {8, 30, 1};
    wall->transform().lookAt(to);
    world->service<eng::Physics>().syncTransforms();
    frames(EnemyFireGrounded::kRecheckFrames + 1);
    auto drawn = [&] {
        size_t n = 0;
        for (const eng::UiDrawItem& i : eng::uiDrawList(*world))
            n += i.canvas == bar;
        return n;
    };
    EXPECT_EQ(drawn(), 0u) << "nothing of it among what the UI draws";
    world->remove(wall);
    // Nothing moved but the wall: the sight is asked again within a few frames,
    // and the UI lays the bar out in the frame after.
    frames(EnemyFireGrounded::kRecheckFrames + 1);
    EXPECT_GT(drawn(), 0u);
}

// The sight is not asked every frame, but a view that moves is answered at once:
// stepping behind a wall hides the bar at the next frame, stepping out shows it,
// and a bar behind the camera is not drawn.
TEST_F(GunmenMission, TheHealthBarFollowsAMovingViewAtTheNextFrame) {
    eng::Entity* cam = at("MainCamera");
    comp<eng::FollowCamera>("MainCamera")->setEnabled(false);
    auto* bar = comp<eng::Canvas>("Missions/Mission1/Gunmen/GunmanA/HealthCanvas");
    run(0.2);
    const eng::Vec3 to = bar->transform().position(), from = cam->transform().position();
    const eng::Vec3 side = eng::cross(to - from, eng::Vec3::up()).normalized();
    eng::Entity* wall = world->create("Building");
    wall->transform().setPosition(from + (to - from) * 0.3f + side * 6.0f);
    wall->add<eng::BoxCollider>()->size = {6, 30, 0.5f};
    wall->transform().lookAt(to + side * 6.0f);
    world->service<eng::Physics>().syncTransforms();
    frames(EnemyFireGrounded::kRecheckFrames);
    ASSERT_TRUE(bar->enabled()) << "the wall stands beside the line of sight";
    struct Step {
        eng::Vec3 eye;
        bool shown;
    };
    for (const Step& k : {Step{from + side * 6.0f, false}, Step{from, true}, Step{from + side * 6.0f, false},
                          Step{from, true}}) {
        cam->transform().setPosition(k.eye);
        cam->transform().lookAt(to);
        frames(1);
        EXPECT_EQ(bar->enabled(), k.shown) << k.eye.x << " " << k.eye.z;
    }
    // Turned away, the bar is behind the camera; turned back, it is seen again at once.
    cam->transform().lookAt(from * 2.0f - to);
    frames(1);
    EXPECT_FALSE(bar->enabled());
    cam->transform().lookAt(to);
    frames(1);
    EXPECT_TRUE(bar->enabled());
}

// A helicopter on the bare range, with a wall at a chosen distance ahead of its mount.
class HeliRange : public test::Range {
  protected:
    EnemyHeliShooter* heli = nullptr;
    eng::Entity* wall = nullptr;

    void setUpAt(float aimDistance) {
        eng::Entity* h = world->resources().instantiate("Enemies/EnemyHeli", {0, 0, -200}, eng::Quat{});
        heli = h->get<EnemyHeliShooter>();
        // The range is held squared: 300 * 300 reaches 300 units.
        heli->maxRange = 300 * 300;
        // The mount sits 2.6 ahead of the helicopter's origin, at z -197.4. The wall is 1 thick
        // and placed by its centre, so for a distance of 50 the centre goes to -146.9 and the near
        // face to -147.4.
        const float mountZ = -200 + 2.6f;
        wall = world->create("Wall");
        wall->transform().setPosition({0, 0, mountZ + aimDistance + 0.5f});
        wall->add<eng::BoxCollider>()->size = {20, 20, 1};
        // Gives physics the wall's place at once, before the first frame can send an aiming ray.
        world->service<eng::Physics>().syncTransforms();
    }
    // Runs until the next aiming attempt and returns the seconds until its rocket.
    double delayOfNextRocket() {
        // Both waits look for a change from these counts and are capped, at 10 and 5 s, so a
        // helicopter that doesn't fire gives a wrong delay instead of an endless loop.
        const int attempts = heli->aimingAttempts(), rockets = heli->rocketsLaunched();
        const double start = now();
        while (heli->aimingAttempts() == attempts && now() < start + 10)
            frames(1);
        const double aimed = now();
        while (heli->rocketsLaunched() == rockets && now() < aimed + 5)
            frames(1);
        return now() - aimed;
    }
};

TEST_F(HeliRange, TheLaunchWaitsInProportionToTheDistanceAimedAt) {
    for (auto [distance, delay] : {std::pair{100.0f, 1.8}, std::pair{50.0f, 0.9}}) {
        SCOPED_TRACE(distance);
        setUpAt(distance);
        // The wait is 0.018 s per unit, so 100 units give 1.8 s and 50 give 0.9 s. Launches are
        // seen only between frames, so the result may be one step off.
        EXPECT_NEAR(delayOfNextRocket(), delay, eng::World::kHeadlessStep + 1e-6);
        world->remove(&heli->entity());
        world->remove(wall);
        for (MissileMover* m : world->findAll<MissileMover>())
            world->remove(&m->entity());  // a rocket still in flight is not the next one's target
        frames(1);
    }
}

TEST_F(HeliRange, OneAimingAttemptPerReloadHitOrMiss) {
    setUpAt(50);
    wall->setActive(false);
    player->get<eng::CapsuleCollider>()->setEnabled(false);  // the aiming ray finds nothing at all
    heli->RocketReloadTime = 3;
    // The first attempt comes almost at once and the others 3 s apart, at about 0, 3, 6 and 9 s.
    run(9.5);
    EXPECT_EQ(heli->aimingAttempts(), 4);
}

TEST_F(HeliRange, AHelicopterRemovedDuringTheWaitLaunchesNothing) {
    setUpAt(1.0f / EnemyHeliShooter::kSecondsPerUnit);  // a one-second wait
    const int attempts = heli->aimingAttempts();
    while (heli->aimingAttempts() == attempts && now() < 10)
        frames(1);
    ASSERT_GT(heli->aimingAttempts(), attempts);
    // Leaves about 0.8 s of the wait, so the helicopter goes while its rocket is still pending.
    run(0.2);
    world->remove(&heli->entity());
    run(2);
    EXPECT_EQ(count<MissileMover>(), 0u);
}

TEST_F(HeliRange, OneRocketHitDestroysIt) {
    setUpAt(50);
    eng::EntityHandle h(&heli->entity());
    // One hit takes all its health, and the removal follows about half a second later: still there
    // at 0.45 s, gone at 0.55.
    heli->ReduceEnemyHeliHealth(MissileMover::kHeliDamage);
    EXPECT_EQ(heli->heliHealth, 0);
    run(0.45);
    EXPECT_TRUE(h);
    run(0.1);
    EXPECT_FALSE(h);
}

// Its flight: round the ellipse about where it was placed, laid along its first
// heading, turned to the player all the way; downed, it flies no further.
TEST_F(HeliRange, APatrolFliesRoundItsPlaceFacingThePlayer) {
    setUpAt(50);
    wall->setActive(false);
    auto* patrol = heli->entity().add<GunshipPatrol>();
    patrol->radius = 10;
    patrol->depth = 4;
    patrol->lapSeconds = 8;
    patrol->bob = 0;
    const eng::Vec3 centre = heli->transform().position();
    frames(1);
    struct Case {
        double at;
        eng::Vec3 offset;  // from the centre: across is +x, ahead +z for the unturned helicopter
    } cases[] = {{2, {10, 0, 0}}, {4, {0, 0, -4}}, {6, {-10, 0, 0}}, {8, {0, 0, 4}}};
    const double start = now();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at);
        run(start + k.at - now());
        EXPECT_LT((heli->transform().position() - (centre + k.offset)).length(), 0.3f);
        eng::Vec3 toPlayer = (player->transform().position() - heli->transform().position()).normalized();
        EXPECT_GT(eng::dot(heli->transform().forward(), toPlayer), 0.99f) << "faces the player";
    }
    heli->ReduceEnemyHeliHealth(MissileMover::kHeliDamage);
    const eng::Vec3 downed = heli->transform().position();
    run(0.3);
    EXPECT_LT((heli->transform().position() - downed).length(), 0.01f);
}

TEST_F(HeliRange, NothingFiresAfterAGameOver) {
    setUpAt(50);
    // Set before the first frame runs, so the count of attempts must stay at 0 outright.
    gm->gameOver = true;
    run(4);
    EXPECT_EQ(heli->aimingAttempts(), 0);
}

}  // namespace

namespace {

// The on-screen sticks of the test city, touched as a finger would.
TEST_F(GunmenMission, TheSticksWalkThePlayerAndTurnTheCamera) {
    auto& ui = world->service<eng::Ui>();
    eng::Rect move = comp<eng::UiRect>("CombatHUD/MoveStick")->screenRect();
    eng::Rect aim = comp<eng::UiRect>("CombatHUD/AimStick")->screenRect();
    eng::Entity* player = at("Player");
    auto* cam = comp<eng::FollowCamera>("MainCamera");
    const eng::Vec3 start = player->transform().position();
    const float yaw = cam->yaw;
    // Pointers 0 and 1 are two fingers held down together, so both sticks have to work at the same
    // time.
    ui.pointerDown(0, move.center());
    ui.pointerMove(0, move.center() + eng::Vec2{0, move.height / 2});  // full tilt forward
    ui.pointerDown(1, aim.center());
    ui.pointerMove(1, aim.center() + eng::Vec2{aim.width / 2, 0});  // full tilt right
    run(1);
    ui.pointerUp(0, move.center());
    ui.pointerUp(1, aim.center());
    EXPECT_GT(cam->yaw - yaw, 10) << "the aim stick turns the camera";
    EXPECT_GT((player->transform().position() - start).length(), 2) << "the movement stick walks the player";
    // Measured from the moment of release: 0.2 allows a short slide, where half a second of
    // walking at 5 m/s would make 2.5.
    const eng::Vec3 stopped = player->transform().position();
    run(0.5);
    EXPECT_LT((player->transform().position() - stopped).length(), 0.2) << "let go, it stops";
}

}  // namespace
