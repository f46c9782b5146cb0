#pragma once
// Damage is handed on by tag alone: the tag of the struck object names an
// operation ("Enemy" -> ReduceEnemyHealth, ...), and the first component on the
// struck body's object (then the collider's own object) whose type declares it
// takes the amount. Combat therefore includes none of its targets.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/base/math.h"

namespace eng {
class Collider;
class Component;
class Entity;
}  // namespace eng

namespace game::combat {

// The operation a damage tag calls; empty for a tag that takes no damage.
std::string_view damageOperation(std::string_view tag);

// What was struck, as a shot sees it: the collider's object and its body's object.
struct Struck {
    eng::Entity* object = nullptr;  // the collider's own object
    eng::Entity* root = nullptr;    // its body's object, or the object itself when static
    // The object whose tag counts: the collider's own when it carries a damage tag, else the root.
    eng::Entity* tagged() const;
};
Struck struckBy(eng::Collider& c);

// Who fired: the HUD marks the player's own hits and nobody else's.
enum class Shooter { Other, Player };

// One blow an owner took, as the HUD hears of it.
struct DamageReport {
    eng::Entity* target = nullptr;  // the tagged object struck
    std::string_view tag;
    float amount = 0;
    bool killed = false;  // this blow took its owner from alive to down
    Shooter shooter = Shooter::Other;
    std::optional<eng::Vec3> from;  // where the blow came from, when the shot knows
};

// Deals `amount` when the struck tag is one of `tags`; true when an owner took it.
// A tagged object without an owner takes nothing and is logged once.
bool dealDamage(const Struck& s, std::initializer_list<std::string_view> tags, float amount,
                Shooter shooter = Shooter::Other, std::optional<eng::Vec3> from = std::nullopt);
// The same for one named tag, whatever the struck object's tag ("heli" always takes 100).
// "Player" hurts only through what the player is: the director's active player (on foot or
// the vehicle driven); a parked vehicle with the player's tag takes nothing.
bool dealDamageAs(const Struck& s, std::string_view tag, float amount, Shooter shooter = Shooter::Other,
                  std::optional<eng::Vec3> from = std::nullopt);

// Every blow taken is told to the listeners while `listener` lives.
void listenToDamage(eng::Component& listener, std::function<void(const DamageReport&)> heard);
// Where a moving shot came from: a little way back along its flight.
eng::Vec3 cameFrom(eng::Vec3 at, eng::Vec3 velocity);

}  // namespace game::combat
