#pragma once
// Damage is handed on by tag alone: the tag of the struck object names an
// operation ("Enemy" -> ReduceEnemyHealth, ...), and the first component on the
// struck body's object (then the collider's own object) whose type declares it
// takes the amount. Combat therefore includes none of its targets.
#include <initializer_list>
#include <string_view>

namespace eng {
class Collider;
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

// Deals `amount` when the struck tag is one of `tags`; true when an owner took it.
// A tagged object without an owner takes nothing and is logged once.
bool dealDamage(const Struck& s, std::initializer_list<std::string_view> tags, float amount);
// The same for one named tag, whatever the struck object's tag ("heli" always takes 100).
// "Player" hurts only through what the player is: the director's active player (on foot or
// the vehicle driven); a parked vehicle with the player's tag takes nothing.
bool dealDamageAs(const Struck& s, std::string_view tag, float amount);

}  // namespace game::combat
