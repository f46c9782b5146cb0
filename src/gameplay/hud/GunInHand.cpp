/*
 * Looks up the gun chosen in the shop and writes its figures over the authored rifle when the
 * component is created. The saved choice gives an id, the catalogue gives that id's inHand object,
 * and small readers turn its values into usable numbers or strings. Damage and rate are required
 * and checked before anything is written; colour, length and button names are extras. On failure
 * the rifle stays as authored and gun() stays -1.
 */
#include "gameplay/hud/GunInHand.h"

#include <cmath>
#include <optional>

#include "core/language/language.h"
#include "core/language/language_components.h"
#include "core/wallet/store.h"
#include "frontend/shop_panels.h"
#include "gameplay/hud/WeaponStats.h"
#include "gameplay/mission/kit_links.h"
#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

ENG_COMPONENT(GunInHand)

namespace {
// A positive finite number at `key` of `o`, else nothing.
std::optional<float> positive(const eng::Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    const float v = it->get<float>();
    // A fireRate of 0 or -2 counts as missing, just like an absent key, so callers need only one
    // test.
    return std::isfinite(v) && v > 0 ? std::optional<float>(v) : std::nullopt;
}

std::string text(const eng::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first item with the id decides: if it has no inHand object the answer is null, even when a
// later item repeats the id. The pointer reaches into `all` and is good only as long as that JSON
// is.
const eng::Json* gunEntry(const eng::Json& all, int id) {
    auto items = all.find("items");
    if (items == all.end() || !items->is_array()) return nullptr;
    for (const eng::Json& it : *items)
        if (it.is_object() && it.value("id", -1) == id) {
            auto hand = it.find("inHand");
            return hand != it.end() && hand->is_object() ? &*hand : nullptr;
        }
    return nullptr;
}
}  // namespace

void GunInHand::onCreate() {
    const int id = front::gunInHand(game::prefs());
    const eng::Json* entry = nullptr;
    try {
        entry = gunEntry(world().resources().templateJson(catalogue), id);
    } catch (const eng::ContentError& e) {
        eng::logError("player: the gun catalogue \"", catalogue, "\" cannot be read: ", e.what());
        return;
    }
    const auto damage = entry ? positive(*entry, "damage") : std::nullopt;
    const auto rate = entry ? positive(*entry, "fireRate") : std::nullopt;
    eng::Entity* weapon = rifle.get();
    auto* stats = weapon ? weapon->get<WeaponStats>() : nullptr;
    // Past this test `entry` cannot be null, since damage is read only through it; the lines below
    // dereference it on that ground.
    if (!damage || !rate || !stats) {
        eng::logError("player: gun ", id,
                      " has no damage and rate in hand, or there is no rifle; the rifle stays");
        return;
    }
    // Before the rifle's first draw, which takes the damage as its base for the upgrades.
    stats->weaponDamage = *damage;
    stats->fireRate = *rate;
    gun_ = id;
    if (eng::Entity* m = model.get()) {
        if (std::string colour = text(*entry, "color"); !colour.empty())
            game::links::setField(m, "MeshRenderer", "color", colour);
        if (auto length = positive(*entry, "length")) {
            // Only z changes: a scale of (1, 1, 1) with a length of 1.4 becomes (1, 1, 1.4).
            eng::Vec3 s = m->transform().localScale();
            m->transform().setLocalScale({s.x, s.y, *length});
        }
    }
    const std::string en = text(*entry, "button"), zh = text(*entry, "buttonCh");
    eng::Entity* label = buttonLabel.get();
    // With only one of the names given the label keeps its authored pair, so the two languages
    // cannot name different guns.
    if (auto* words = label ? label->get<LanguageTextComponent>() : nullptr;
        words && !en.empty() && !zh.empty()) {
        words->EnglishText = en;
        words->ChineseText = zh;
        words->ChangLanguage(LanguageManager::mLanguage);
    }
}

void GunInHand::describe(eng::Describe<GunInHand>& d) {
    d.field("rifle", &GunInHand::rifle);
    d.field("model", &GunInHand::model);
    d.field("buttonLabel", &GunInHand::buttonLabel);
    d.field("catalogue", &GunInHand::catalogue);
    d.property("gun", &GunInHand::gun);
}
