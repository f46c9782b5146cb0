/*
 * Watches each frame for the player's death on foot and then, once, hangs the weapon holder on the
 * hand bone or switches it off.
 */
#include "combat/WeaponsInHand.h"

#include "gameplay/mission/GameManager1.h"
#include "platform/scene/world.h"

namespace {
// Searches depth first, so a match deep inside an earlier child wins over a later sibling; e
// itself is not tested.
eng::Entity* below(eng::Entity& e, const std::string& name) {
    for (auto& c : e.children()) {
        if (c->name() == name) return c.get();
        if (eng::Entity* found = below(*c, name)) return found;
    }
    return nullptr;
}
}  // namespace

void WeaponsInHand::onFrame() {
    if (inHand) return;
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* held = weapons.get();
    if (!gm || !held || !gm->gameOver || gm->playerHealth > 0 || !gm->playerOnFoot()) return;
    inHand = true;
    if (eng::Entity* bone = below(entity(), hand))
        held->setParent(bone, true);
    else
        held->setActive(false);
}

void WeaponsInHand::describe(eng::Describe<WeaponsInHand>& d) {
    d.field("weapons", &WeaponsInHand::weapons);
    d.field("hand", &WeaponsInHand::hand);
    d.field("inHand", &WeaponsInHand::inHand);
}

ENG_COMPONENT(WeaponsInHand)
