#pragma once
// The weapon and health of an enemy helicopter: it keeps turned to the player
// and, each reload while the player is in range, aims along its mount and
// launches one rocket after a delay that grows with the distance aimed at.
// The delayed launch is a routine of this component, so a helicopter removed
// during the wait launches nothing.
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/routine.h"
#include "platform/scene/types.h"

class EnemyHeliShooter : public eng::Component {
  public:
    static constexpr float kSecondsPerUnit = 0.018f;

    eng::TemplateRef rocket;
    float RocketReloadTime = 3;
    std::vector<eng::Ref<eng::Entity>> WeaponsPivot;  // only mount 0 is used
    float maxRange = 10000;                           // squared distance
    float heliHealth = 50;
    eng::Ref<eng::Entity> target;
    eng::Vec3 playerPos;
    float _curRocketReload = 0;
    bool isInRange = false;

    void ReduceEnemyHeliHealth(float damage);
    void FireMissile();
    eng::Routine RocketFlight(eng::Vec3 aimedPoint, eng::Entity* struck, float time);
    int rocketsLaunched() const { return launched_; }
    int aimingAttempts() const { return attempts_; }

    void onFixedStep() override;
    void onFrame() override;
    static void describe(eng::Describe<EnemyHeliShooter>& d);

  private:
    int launched_ = 0;
    int attempts_ = 0;
};
