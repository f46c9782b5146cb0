// Physical shots: one push, a lifetime, and damage handed on by the struck tag.
#include <gtest/gtest.h>

#include "combat/damage_routing.h"
#include "combat/movers.h"
#include "platform/physics/particles.h"
#include "platform/scene/content.h"
#include "tests/combat/combat_fixture.h"

namespace {

using test::DamageLog;
using test::Range;

// Adds a way to launch a template directly, without the player's weapons, so a test picks the
// start point and the damage itself.
class Shots : public Range {
  protected:
    // A shot from the game's templates, fired along +z from `at`.
    eng::Entity* fire(const char* templ, eng::Vec3 at, float damage = -1) {
        eng::Entity* e = world->resources().instantiate(templ, at, eng::Quat{});
        // A negative damage keeps the amount set in the template, while 0 counts as a real value
        // and is written. The write comes before the first frame, so the shot never flies with the
        // old amount.
        if (damage >= 0) e->getInChildren<ProjectileMover>()->damage = damage;
        return e;
    }
};

TEST_F(Shots, HelicoptersTakeAHundredFromARocketWhateverItsDamage) {
    DamageLog* heli = target("heli", {0, 1, 15}, {2, 3, 1}, 0);  // as the tank's rocket meets one
    // Held by handle and not by pointer, because the rocket is removed during the run and the
    // handle then tests false.
    eng::EntityHandle rocket = fire("Weapons/HeliRocket", {0, 1, 5}, 10);
    run(1);
    EXPECT_EQ(heli->taken, std::vector<float>{100});
    EXPECT_FALSE(rocket) << "removed at the contact";
}

TEST_F(Shots, EachKindHurtsOnlyItsTags) {
    struct Case {
        const char* templ;
        const char* tag;
        std::vector<float> taken;
    };
    // An empty list means the tag must receive nothing. The 7 is the damage passed to fire(), so
    // its arrival shows that the shot's own amount was handed on.
    const Case cases[] = {
        {"Weapons/HeliRocket", "Enemy", {7}},     {"Weapons/HeliRocket", "car", {7}},
        {"Weapons/BazookaMissile", "Enemy", {7}}, {"Weapons/BazookaMissile", "car", {}},
        {"Weapons/BazookaMissile", "heli", {}},   {"Weapons/EnemyBullet", "Enemy", {}},
        {"Weapons/EnemyBullet", "car", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " on " + c.tag);
        DamageLog* t = target(c.tag, {0, 1, 15}, {2, 3, 1}, 0);
        eng::EntityHandle shot = fire(c.templ, {0, 1, 5}, 7);
        run(0.5);
        EXPECT_EQ(t->taken, c.taken);
        EXPECT_FALSE(shot) << "a shot never outlives its contact";
        // The next target is created at the same spot, so this one is removed, and a frame run,
        // before the next case begins.
        world->remove(&t->entity());
        frames(1);
    }
}

// The vehicles carry the player's tag: a parked one is cover, the one driven is the player.
TEST_F(Shots, AVehicleWithThePlayersTagHurtsThePlayerOnlyWhileDriven) {
    eng::Entity* tank = world->create("Tank");
    tank->setTag("Player");
    tank->transform().setPosition({0, 1, 15});
    tank->add<eng::Body>()->kinematic = true;
    tank->add<eng::BoxCollider>()->size = {3, 2, 1};
    eng::Entity* turret = world->create("Turret", tank);  // a struck part counts as its vehicle
    turret->add<eng::BoxCollider>()->size = {1, 1, 1};
    // The turret's near face is at 15 - 2 - 0.5 = 12.5, ahead of the tank's at 14.5, so a rocket
    // coming from z = 5 meets the turret first. The turret is given no tag of its own, so the hit
    // has to be traced to the tank.
    turret->transform().setLocalPosition({0, 0, -2});
    world->service<eng::Physics>().syncTransforms();
    // Later checks are differences from this reading, so they do not depend on the starting
    // health.
    const float full = gm->playerHealth;
    ASSERT_GT(full, 7);

    fire("Weapons/HeliRocket", {0, 1, 5}, 7);
    run(0.5);
    EXPECT_EQ(gm->playerHealth, full) << "parked";

    // Only activePlayer changes between the two rockets, so it alone decides whether the tank's
    // tag counts as the player.
    gm->activePlayer = tank;
    fire("Weapons/HeliRocket", {0, 1, 5}, 7);
    run(0.5);
    EXPECT_EQ(gm->playerHealth, full - 7) << "driven";

    gm->activePlayer = player;
    // This shot starts behind the player and flies along +z into his capsule, well short of the
    // tank. Its 5 adds to the earlier 7, hence 12 in all.
    fire("Weapons/EnemyBullet", {0, 1, -3}, 5);
    run(0.3);
    EXPECT_EQ(gm->playerHealth, full - 12) << "the player on foot still takes his own hits";
}

TEST_F(Shots, ThePlayersRocketExplodesOnWhatItCannotHurt) {
    DamageLog* car = target("car", {0, 1, 15});
    fire("Weapons/BazookaMissile", {0, 1, 5});
    eng::Entity* blast = nullptr;
    // Checked frame by frame so that the effect's position is read as soon as it appears. The 60
    // frames bound the wait if no explosion comes.
    for (int i = 0; i < 60 && !blast; ++i) {
        frames(1);
        blast = world->findByName("MissileEffect");
    }
    ASSERT_NE(blast, nullptr);
    // The car is 1 deep and centred at z = 15, so its near face is at 14.5.
    EXPECT_NEAR(blast->transform().position().z, 14.5f, 1.0f) << "at the rocket, by the car";
    EXPECT_TRUE(car->taken.empty());
}

TEST_F(Shots, AnEnemyBulletGrazingAWallIsStoppedThere) {
    // The wall's edge clips the bullet's path; the player stands behind it.
    eng::Entity* wall = world->create("Wall");
    // The wall is 1 wide and centred at x = 0.5, so it spans x from 0 to 1 and its edge lies
    // exactly on the bullet's line at x = 0.
    wall->transform().setPosition({0.5f, 1, 10});
    wall->add<eng::BoxCollider>()->size = {1, 4, 0.5f};
    player->transform().setPosition({0, 0, 20});
    world->service<eng::Physics>().syncTransforms();
    frames(1);
    const float health = gm->playerHealth;
    eng::EntityHandle bullet = fire("Weapons/EnemyBullet", {0, 1, 2});
    run(1);
    EXPECT_FALSE(bullet);
    EXPECT_EQ(gm->playerHealth, health);

    // The same shot with the wall switched off is the control: it proves the bullet would have
    // reached the player. fire() is given no damage here, so the loss of 2 is the template's own.
    wall->setActive(false);
    fire("Weapons/EnemyBullet", {0, 1, 2});
    run(1);
    EXPECT_EQ(gm->playerHealth, health - 2) << "without the wall the same shot hurts";
}

TEST_F(Shots, LifetimeRemovesAMissileThatHitsNothing) {
    // At a height of 50 the rocket meets nothing, which leaves the lifetime as the only thing that
    // can end it.
    eng::EntityHandle m = fire("Weapons/HeliRocket", {0, 50, 0});
    m->get<MissileMover>()->Lifetime = 3;
    // The two runs bracket the lifetime of 3: the missile is still there at 2.9 and gone by 3.1.
    run(2.9);
    EXPECT_TRUE(m);
    run(0.2);
    EXPECT_FALSE(m);
}

TEST_F(Shots, ATaggedObjectWithoutItsOwnerTakesNothingAndIsReportedOnce) {
    eng::Entity* fake = world->create("FakeGunman");
    // The tag promises a gunman, but no component here offers the damage operation that goes with
    // it.
    fake->setTag("Enemy");
    fake->transform().setPosition({0, 1, 15});
    fake->add<eng::BoxCollider>()->size = {2, 2, 1};
    world->service<eng::Physics>().syncTransforms();
    // Discards what was logged during setup, so that the count below covers only the two shots.
    eng::Log::take();
    fire("Weapons/HeliRocket", {0, 1, 5});
    run(0.5);
    fire("Weapons/HeliRocket", {0, 1, 5});
    run(0.5);
    int reports = 0;
    // Two rockets strike the same object, yet only one line may name it.
    for (const std::string& line : eng::Log::take())
        reports += line.find("FakeGunman") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST_F(Shots, ADeadlyZoneKillsThePlayerOnContact) {
    eng::Entity* zone = world->create("Water");
    zone->add<eng::BoxCollider>()->trigger = true;
    zone->add<DestroyPlayer>();
    zone->transform().setPosition({0, 0.5f, 3});
    frames(2);
    // The player starts away from the zone and is moved in only after it has run for two frames,
    // so the contact begins here.
    player->transform().setPosition({0, 0, 3});
    frames(3);
    EXPECT_TRUE(gm->gameOver);
}

TEST_F(Shots, ParticleBulletsHurtOncePerContactReport) {
    DamageLog* car = target("car", {0, 1, 6}, {4, 4, 1});
    eng::Entity* gun = world->create("Gun");
    gun->transform().setPosition({0, 1, 0});
    auto* em = gun->add<eng::ParticleEmitter>();
    em->collide = true;
    // With a rate of 0 the emitter releases nothing by itself. The single particle comes from
    // emit(1) below, so one entry of 3 means one contact was counted once.
    em->rate = 0;
    em->speed = 30;
    gun->add<BulletScript>()->damage = 3;
    frames(1);
    em->emit(1);
    run(0.5);
    EXPECT_EQ(car->taken, std::vector<float>{3});
}

}  // namespace
