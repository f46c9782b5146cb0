#include "gameplay/hud/WeaponStats.h"

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "platform/scene/entity.h"

// Made at load, not each time a weapon is drawn in play; again only if it was renamed.
void WeaponStats::makeKeys() const {
    if (!damageKey_.empty() && keyName_ == entity().name()) return;
    keyName_ = entity().name();
    damageKey_ = game::keys::weaponDamage(keyName_);
    const int w = weaponNumber();
    upgradeKey_ = w >= 0 ? game::keys::weaponUpgradeLevel(w) : std::string();
}

const std::string& WeaponStats::damageKey() const {
    makeKeys();
    return damageKey_;
}

void WeaponStats::onLoad() {
    makeKeys();
}

int WeaponStats::weaponNumber() const {
    const std::string& n = entity().name();
    // The name must be a single character, so "1" gives 1 while "10" and "3" give -1.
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
        makeKeys();
        int level = upgradeKey_.empty() ? 0 : game::prefs().getInt(upgradeKey_);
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
