#include "gameplay/hud/WeaponStats.h"

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "platform/scene/entity.h"

std::string WeaponStats::damageKey() const {
    return game::keys::weaponDamage(entity().name());
}

int WeaponStats::weaponNumber() const {
    const std::string& n = entity().name();
    return n.size() == 1 && n[0] >= '0' && n[0] <= '2' ? n[0] - '0' : -1;
}

// The authored value, before anything read from the store replaces it. An
// inactive weapon gets no creation hook, so this runs on first use instead.
void WeaponStats::captureBase() {
    if (baseCaptured_) return;
    baseCaptured_ = true;
    sceneDamage_ = weaponDamage;
}

void WeaponStats::onEnable() {
    if (!settled_) SetWeaponPreferences();
}

void WeaponStats::SetWeaponPreferences() {
    captureBase();
    if (!settled_) {
        settled_ = true;
        int w = weaponNumber();
        int level = w >= 0 ? game::prefs().getInt(game::keys::weaponUpgradeLevel(w)) : 0;
        weaponDamage = sceneDamage_ + static_cast<float>(level) * upgradeRate;
    }
    game::prefs().setFloat(damageKey(), weaponDamage);
    game::flushPrefs();
    GetWeaponDetails();
}

void WeaponStats::GetWeaponDetails() {
    captureBase();
    weaponDamage = game::prefs().getFloat(damageKey());
}

void WeaponStats::describe(eng::Describe<WeaponStats>& d) {
    d.field("weaponDamage", &WeaponStats::weaponDamage);
    d.field("upgradeRate", &WeaponStats::upgradeRate);
    d.field("fireRate", &WeaponStats::fireRate);
    d.op("SetWeaponPreferences", &WeaponStats::SetWeaponPreferences);
    d.op("GetWeaponDetails", &WeaponStats::GetWeaponDetails);
}

ENG_COMPONENT(WeaponStats)
