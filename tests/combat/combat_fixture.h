#pragma once
// A small firing range on the game's own content: a director, a player with
// the three weapons, a camera looking down +z, and targets that record the
// damage they are handed by operation name, as the real owners would be.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "combat/PlayerShootingControls.h"
#include "combat/ShakeObject.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"

namespace test {

// Records every amount it is handed, under whichever damage operation its tag calls.
class DamageLog : public eng::Component {
  public:
    std::vector<float> taken;
    void take(float amount) { taken.push_back(amount); }
    static void describe(eng::Describe<DamageLog>& d) {
        d.op("ReduceEnemyHealth", &DamageLog::take);
        d.op("ReduceCarHealth", &DamageLog::take);
        d.op("ReduceEnemyHeliHealth", &DamageLog::take);
    }
};

// Stands in for the armoury's per-weapon stats: what the weapon controller reads by name.
class FakeWeaponStats : public eng::Component {
  public:
    float weaponDamage = 0;
    float fireRate = 0;
    int stored = 0;
    void SetWeaponPreferences() { ++stored; }
    static void describe(eng::Describe<FakeWeaponStats>& d) {
        d.field("weaponDamage", &FakeWeaponStats::weaponDamage);
        d.field("fireRate", &FakeWeaponStats::fireRate);
        d.op("SetWeaponPreferences", &FakeWeaponStats::SetWeaponPreferences);
    }
};

class Range : public ::testing::Test {
  protected:
    std::unique_ptr<eng::World> world = std::make_unique<eng::World>();
    GameManager1* gm = nullptr;
    eng::Entity* player = nullptr;
    eng::Entity* camera = nullptr;
    PlayerShootingControls* guns = nullptr;
    std::vector<FakeWeaponStats*> stats;

    Range() {
        player = world->create("Player");
        player->setTag("Player");
        player->setLayer(8);
        player->add<eng::Body>()->kinematic = true;
        auto* capsule = player->add<eng::CapsuleCollider>();
        capsule->radius = 0.3f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};

        eng::Entity* director = world->create("Director");
        gm = director->add<GameManager1>();
        gm->playerChar = player;

        camera = world->create("MainCamera");
        camera->transform().setPosition({0, 1.5f, -2});
        camera->add<ShakeObject>();

        guns = player->add<PlayerShootingControls>();
        guns->mainCam = camera;
        guns->bazookaMissile = {"Weapons/BazookaMissile"};
        guns->BulletEffect = {"Weapons/BulletEffect"};
        guns->MissileEffect = {"Weapons/MissileEffect"};
        for (int i = 0; i < 3; ++i) {
            eng::Entity* w = world->create(std::to_string(i), player);
            world->create("Spawn", w)->transform().setLocalPosition({0, 1.2f, 0.8f});
            auto* s = w->add<FakeWeaponStats>();
            s->weaponDamage = 25;
            s->fireRate = 0.1f;
            stats.push_back(s);
            w->setActive(false);
            guns->weapons.push_back(w);
        }
        for (const char* key : {"RiffleAmmo", "MissileAmmo", "MachineGunAmmo"})
            prefs().setInt(key, 100);
        run(0.5);  // past the first shot clock's interval
        eng::Log::take();
    }

    eng::PrefStore& prefs() { return world->prefs(); }
    eng::Input& input() { return world->service<eng::Input>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world->runFrame(eng::World::kHeadlessStep);
    }
    void run(double seconds) {
        frames(static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep - 1e-9)));
    }
    double now() { return world->clock().time(); }

    // A static box in the camera's line of fire, tagged, recording its damage.
    DamageLog* target(const std::string& tag, eng::Vec3 at = {0, 1.5f, 20}, eng::Vec3 size = {2, 3, 1},
                      int layer = 9) {
        eng::Entity* t = world->create("Target " + tag);
        t->setTag(tag);
        t->setLayer(layer);
        t->transform().setPosition(at);
        t->add<eng::BoxCollider>()->size = size;
        auto* log = t->add<DamageLog>();
        world->service<eng::Physics>().syncTransforms();
        return log;
    }
    void draw(int weapon) {
        guns->ActivateWeapon(weapon);
        frames(1);
    }
    void holdFire(bool on) {
        if (on)
            input().pressButton("Fire");
        else
            input().releaseButton("Fire");
    }
    int rounds(const char* key) { return prefs().getInt(key); }
    template <class T>
    size_t count() {
        return world->findAll<T>().size();
    }
};

}  // namespace test
