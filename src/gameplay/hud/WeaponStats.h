#pragma once
// A weapon's damage and upgrade step, on each weapon object of the player.
// The damage lives in the preference store under "WeaponDamage" followed by
// the object's name; the weapon objects are named "0", "1" and "2", so that
// key is also the one the armoury's upgrades raise.
//
// The authored damage is the base. The first store of a scene writes the base
// plus "WeaponUpgradeLevel" of this weapon times `upgradeRate`, so upgrades
// bought in earlier scenes are kept rather than reset to the base.
#include <string>

#include "platform/scene/types.h"

class WeaponStats : public eng::Component {
  public:
    float weaponDamage = 0;
    float upgradeRate = 0;
    float fireRate = 0;

    // Stores this weapon's damage, flushes and reads it back.
    void SetWeaponPreferences();
    // weaponDamage := the stored damage.
    void GetWeaponDetails();

    const std::string& damageKey() const;
    // The weapon's number from its object's name, or -1 when it is not "0", "1" or "2".
    int weaponNumber() const;

    void onLoad() override;
    void onEnable() override;
    static void describe(eng::Describe<WeaponStats>& d);

  private:
    void captureBase();
    bool baseCaptured_ = false;
    float sceneDamage_ = 0;
    void makeKeys() const;
    mutable std::string damageKey_, upgradeKey_, keyName_;
    bool settled_ = false;  // the upgraded damage has been worked out this scene
};
