#pragma once
// Physical shots: each gets one push when it starts, is removed after its
// lifetime, and on its first contact hands damage on by the struck tag and is
// removed. Which tags each kind handles is fixed by the kind.
#include "combat/damage_routing.h"
#include "platform/scene/component.h"
#include "platform/physics/particles.h"
#include "platform/scene/types.h"

class ProjectileMover : public eng::Component {
  public:
    int Lifetime = 0;  // seconds
    float Speed = 80;
    float damage = 10;
    eng::TemplateRef collisionEffect;

    bool spent() const { return spent_; }
    void onStart() override;
    static void describe(eng::Describe<ProjectileMover>& d);

  protected:
    // Removes the shot; false when an earlier contact of the same step already did.
    bool spend();
    void explode(eng::Vec3 at, eng::Quat rotation);

  private:
    bool spent_ = false;
};

// The player's bullet, a trigger: hurts gunmen.
class MoverBullet : public ProjectileMover {
  public:
    void onTriggerEnter(eng::Collider& other) override;
    static void describe(eng::Describe<MoverBullet>& d);
};

// A gunman's bullet, a trigger: hurts the player.
class EnemyBulletMover : public ProjectileMover {
  public:
    void onTriggerEnter(eng::Collider& other) override;
    static void describe(eng::Describe<EnemyBulletMover>& d);
};

// The rocket of enemy helicopters and of the tank: the only shot that hurts
// both the player and helicopters (always 100 to a helicopter).
class MissileMover : public ProjectileMover {
  public:
    static constexpr float kHeliDamage = 100;
    void onCollisionEnter(const eng::Collision& c) override;
    static void describe(eng::Describe<MissileMover>& d);
};

// The player's rocket: explodes on whatever it meets, hurts gunmen only.
class BazookaMissileMover : public ProjectileMover {
  public:
    BazookaMissileMover() { damage = 100; }
    void onCollisionEnter(const eng::Collision& c) override;
    static void describe(eng::Describe<BazookaMissileMover>& d);
};

// Bullets as colliding particles: every contact report is one hit.
class BulletScript : public eng::Component {
  public:
    float damage = 0;
    eng::Ref<eng::ParticleEmitter> hitEffect;  // moved to the hit and played; optional

    void onParticleCollision(const eng::ParticleHit& hit) override;
    static void describe(eng::Describe<BulletScript>& d);
};

// A zone that kills the player outright, as a solid or as a trigger.
class DestroyPlayer : public eng::Component {
  public:
    static constexpr float kDamage = 1000;
    void onCollisionEnter(const eng::Collision& c) override;
    void onTriggerEnter(eng::Collider& other) override;
    static void describe(eng::Describe<DestroyPlayer>& d);
};
