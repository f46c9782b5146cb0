/*
 * Gives a missile its launch push and its end. At the start it books its own removal and takes one
 * impulse along its forward. The first contact then settles everything: the struck tag picks the
 * damage, the damage is routed as the player's, an effect is placed and the missile is removed.
 * The spent flag keeps later contacts out.
 */
#include "vehicles/VehicleMissileMover.h"

#include "combat/damage_routing.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

void VehicleMissileMover::onStart() {
    world().remove(&entity(), Lifetime);
    if (auto* b = entity().get<eng::Body>())
        b->addForce(transform().forward() * Speed, eng::ForceKind::Impulse);
}

std::pair<std::string_view, float> VehicleMissileMover::damageFor(std::string_view tag, float amount) {
    if (tag == "Enemy") return {"ReduceEnemyHealth", amount};
    if (tag == "Player") return {"ReducePlayerHealth", amount};
    if (tag == "car") return {"ReduceCarHealth", amount};
    // Helicopters always lose the same share, whatever the missile carries.
    if (tag == "heli") return {"ReduceEnemyHeliHealth", 100};
    return {{}, 0};
}

void VehicleMissileMover::onCollisionEnter(const eng::Collision& c) {
    // Several contacts can arrive in one step; only the first one counts.
    if (spent) return;
    spent = true;
    eng::Entity& other = *c.entity;
    eng::Entity& root = c.root();
    // An untagged part is judged by its root: a bare collider under a root tagged Enemy takes the
    // Enemy damage, while a part with a tag of its own keeps that one.
    const std::string& tag = other.compareTag("Untagged") ? root.tag() : other.tag();
    auto [op, amount] = damageFor(tag, damage);
    // The same routing as every other shot: by tag, to the struck body's owner (the player's to the
    // director).
    if (!op.empty())
        game::combat::dealDamageAs({&other, &root}, tag, amount, game::combat::Shooter::Player,
                                   game::combat::cameFrom(transform().position(), transform().forward()));
    if (!collisionEffect.empty()) {
        try {
            // Without a contact point the effect appears where the missile is.
            eng::Vec3 at = c.contacts.empty() ? transform().position() : c.contacts.front().point;
            eng::Entity* fx =
                world().resources().instantiate(collisionEffect.path, at, transform().rotation());
            // The effect has its own 2 s to live, since the missile is gone well before that.
            world().remove(fx, 2);
        } catch (const eng::ContentError& e) {
            eng::logError("vehicles: the missile's explosion could not be made: ", e.what());
        }
    }
    world().remove(&entity());
}

void VehicleMissileMover::describe(eng::Describe<VehicleMissileMover>& d) {
    d.field("Lifetime", &VehicleMissileMover::Lifetime);
    d.field("Speed", &VehicleMissileMover::Speed);
    d.field("damage", &VehicleMissileMover::damage);
    d.field("collisionEffect", &VehicleMissileMover::collisionEffect);
}

ENG_COMPONENT(VehicleMissileMover)
