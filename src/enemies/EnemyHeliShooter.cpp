/*
 * Keeps an enemy helicopter facing the player and fires its rockets after a delay. onFixedStep
 * refreshes target, heading and playerPos; onFrame counts the reload down, tests the range with
 * that playerPos and calls FireMissile. FireMissile casts a ray from the mount to measure a
 * distance, and RocketFlight waits in proportion to it before it spawns the rocket.
 * ReduceEnemyHeliHealth works apart from this and ends in the removal.
 */
#include "enemies/EnemyHeliShooter.h"

#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

void EnemyHeliShooter::onFixedStep() {
    GameManager1* gm = GameManager1::instance.get();
    target = gm ? gm->activePlayer.get() : nullptr;
    eng::Entity* t = target.get();
    if (!t) return;
    transform().lookAt(t->transform().position());
    playerPos = t->transform().position() - transform().position();
}

void EnemyHeliShooter::onFrame() {
    // Counts down even while the helicopter waits, so it can fire as soon as the player comes into
    // range.
    if (_curRocketReload > 0) _curRocketReload -= static_cast<float>(world().clock().dt());
    // Without a player to aim at, while the intro plays or once play has ended, the helicopter only waits.
    GameManager1* gm = GameManager1::instance.get();
    if (!target || (gm && (gm->gameOver || gm->introPlaying()))) {
        isInRange = false;
        return;
    }
    isInRange = playerPos.lengthSquared() < maxRange;
    if (isInRange) FireMissile();
}

void EnemyHeliShooter::FireMissile() {
    if (_curRocketReload > 0) return;
    eng::Entity* pivot = WeaponsPivot.empty() ? nullptr : WeaponsPivot.front().get();
    // Without a mount no attempt is counted and no reload is spent.
    if (!pivot) return;
    ++attempts_;
    eng::Transform& p = pivot->transform();
    auto& physics = world().service<eng::Physics>();
    eng::QueryFilter f;
    f.ignore = &entity();  // the helicopter's own hull is not a target
    if (auto hit = physics.castRay(p.position(), p.forward(), eng::kNoLimit, f)) {
        float d = (hit->point - p.position()).length();
        // A hit 50 units away launches after 0.9 seconds. The reload starts now, not at the
        // launch, so at 200 units the wait of 3.6 seconds outlasts a reload of 3 and two launches
        // can be pending together.
        startRoutine(RocketFlight(hit->point, &hit->entity(), d * kSecondsPerUnit));
    }
    // A miss costs a full reload too.
    _curRocketReload = RocketReloadTime;
}

eng::Routine EnemyHeliShooter::RocketFlight(eng::Vec3, eng::Entity*, float time) {
    co_await eng::GameSeconds{time};
    // The mount is looked up again because it may be gone after the wait. The rocket takes its
    // position and heading from this moment; the point aimed at earlier only set the delay.
    eng::Entity* pivot = WeaponsPivot.empty() ? nullptr : WeaponsPivot.front().get();
    if (!pivot || rocket.empty()) co_return;
    try {
        world().resources().instantiate(rocket.path, pivot->transform().position(),
                                        pivot->transform().rotation());
        ++launched_;
    } catch (const std::exception& e) {
        eng::logError("enemy helicopter: ", e.what());
    }
}

void EnemyHeliShooter::ReduceEnemyHeliHealth(float damage) {
    heliHealth -= damage;
    if (heliHealth > 0) return;
    // 50 less a hit of 100 is stored as 0, not -50.
    heliHealth = 0;
    // A hit in the last half second only postpones the director's re-check.
    if (GameManager1* gm = GameManager1::instance.get()) gm->updateSubObjective();
    world().remove(&entity(), 0.5);
}

void EnemyHeliShooter::describe(eng::Describe<EnemyHeliShooter>& d) {
    d.field("rocket", &EnemyHeliShooter::rocket);
    d.field("RocketReloadTime", &EnemyHeliShooter::RocketReloadTime);
    d.field("WeaponsPivot", &EnemyHeliShooter::WeaponsPivot);
    d.field("maxRange", &EnemyHeliShooter::maxRange);
    d.field("heliHealth", &EnemyHeliShooter::heliHealth);
    d.field("target", &EnemyHeliShooter::target);
    d.field("playerPos", &EnemyHeliShooter::playerPos);
    d.field("_curRocketReload", &EnemyHeliShooter::_curRocketReload);
    d.field("isInRange", &EnemyHeliShooter::isInRange);
    d.property("rocketsLaunched", &EnemyHeliShooter::rocketsLaunched);
    d.property("aimingAttempts", &EnemyHeliShooter::aimingAttempts);
    d.op("ReduceEnemyHeliHealth", &EnemyHeliShooter::ReduceEnemyHeliHealth);
    d.op("FireMissile", &EnemyHeliShooter::FireMissile);
}

ENG_COMPONENT(EnemyHeliShooter)
