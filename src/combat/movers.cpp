/*
 * Moves shots and turns their contacts into damage. The shared base gives the push, schedules the
 * removal and holds the spent flag; the derived kinds supply the contact handler, which tests the
 * flag, deals damage by tag and then spends the shot. The particle bullets and the deadly zone
 * stand outside that base: they have no spent flag and deal damage on each contact reported to
 * them.
 */
#include "combat/movers.h"

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

using game::combat::cameFrom;
using game::combat::dealDamage;
using game::combat::dealDamageAs;
using game::combat::Shooter;
using game::combat::Struck;
using game::combat::struckBy;

namespace {
Struck struckIn(const eng::Collision& c) {
    return {c.entity, &c.root()};
}
}  // namespace

void ProjectileMover::onStart() {
    world().remove(&entity(), static_cast<double>(Lifetime));
    // Speed is an impulse, so the velocity depends on the mass: 80 on a body of mass 2 gives 40.
    // The shot must already face its flight direction when it starts. Without a body it gets no
    // push but still expires.
    if (auto* b = entity().get<eng::Body>())
        b->addForce(transform().forward() * Speed, eng::ForceKind::Impulse);
}

// The flag is needed because several contacts can arrive before the shot is gone; handlers check
// it first so that one shot deals damage once.
bool ProjectileMover::spend() {
    if (spent_) return false;
    spent_ = true;
    world().remove(&entity());
    return true;
}

void ProjectileMover::explode(eng::Vec3 at, eng::Quat rotation) {
    if (collisionEffect.empty()) return;
    // A failure to create the effect is logged and goes no further, so the calling handler still
    // reaches spend(). A created effect is removed after 2 seconds.
    try {
        world().remove(world().resources().instantiate(collisionEffect.path, at, rotation), 2);
    } catch (const std::exception& e) {
        eng::logError("projectile: ", e.what());
    }
}

void ProjectileMover::describe(eng::Describe<ProjectileMover>& d) {
    d.field("Lifetime", &ProjectileMover::Lifetime);
    d.field("Speed", &ProjectileMover::Speed);
    d.field("damage", &ProjectileMover::damage);
    d.field("collisionEffect", &ProjectileMover::collisionEffect);
}

void MoverBullet::onTriggerEnter(eng::Collider& other) {
    if (spent()) return;
    dealDamage(struckBy(other), {"Enemy"}, damage, Shooter::Player);
    spend();
}

void EnemyBulletMover::onTriggerEnter(eng::Collider& other) {
    // Whatever it touches stops it: a wall it grazes takes the bullet and nothing else happens.
    if (spent()) return;
    dealDamage(struckBy(other), {"Player"}, damage, Shooter::Other,
               cameFrom(transform().position(), transform().forward()));
    spend();
}

void MissileMover::onCollisionEnter(const eng::Collision& c) {
    if (spent()) return;
    Struck s = struckIn(c);
    eng::Vec3 from = cameFrom(transform().position(), transform().forward());
    dealDamage(s, {"Enemy", "Player", "car"}, damage, Shooter::Other, from);
    // The helicopter tag is left out of the list above because it takes the fixed 100, whatever
    // this missile's damage is set to.
    if (eng::Entity* t = s.tagged(); t && t->compareTag("heli")) dealDamageAs(s, "heli", kHeliDamage);
    explode(c.contacts.front().point, transform().rotation());
    spend();
}

void BazookaMissileMover::onCollisionEnter(const eng::Collision& c) {
    if (spent()) return;
    if (collisionEffect.empty())
        eng::logError("projectile: \"", entity().path(), "\" needs its collisionEffect");
    // With no effect set this returns at once, and the damage below is still dealt.
    explode(transform().position(), transform().rotation());
    dealDamage(struckIn(c), {"Enemy"}, damage, Shooter::Player);
    spend();
}

void MoverBullet::describe(eng::Describe<MoverBullet>& d) {
    d.base<ProjectileMover>();
}
void EnemyBulletMover::describe(eng::Describe<EnemyBulletMover>& d) {
    d.base<ProjectileMover>();
}
void MissileMover::describe(eng::Describe<MissileMover>& d) {
    d.base<ProjectileMover>();
}
void BazookaMissileMover::describe(eng::Describe<BazookaMissileMover>& d) {
    d.base<ProjectileMover>();
}

void BulletScript::onParticleCollision(const eng::ParticleHit& hit) {
    dealDamage({hit.entity, &hit.root()}, {"Enemy", "car"}, damage, Shooter::Player);
    if (eng::ParticleEmitter* fx = hitEffect.get()) {
        // One emitter serves all hits, so a later hit moves it away from the earlier one.
        fx->transform().setPosition(hit.point());
        fx->play();
    }
}

void BulletScript::describe(eng::Describe<BulletScript>& d) {
    d.field("damage", &BulletScript::damage);
    d.field("hitEffect", &BulletScript::hitEffect);
}

// The player's character is kinematic, and kinematic bodies report no
// collisions with static ones, so the zone also works as a trigger.
void DestroyPlayer::onCollisionEnter(const eng::Collision& c) {
    dealDamage(struckIn(c), {"Player"}, kDamage);
}
void DestroyPlayer::onTriggerEnter(eng::Collider& other) {
    dealDamage(struckBy(other), {"Player"}, kDamage);
}
void DestroyPlayer::describe(eng::Describe<DestroyPlayer>&) {}

ENG_COMPONENT(ProjectileMover)
ENG_COMPONENT(MoverBullet)
ENG_COMPONENT(EnemyBulletMover)
ENG_COMPONENT(MissileMover)
ENG_COMPONENT(BazookaMissileMover)
ENG_COMPONENT(BulletScript)
ENG_COMPONENT(DestroyPlayer)
