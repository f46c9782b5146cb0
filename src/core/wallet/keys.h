#pragma once
// Preference keys that several parts of the game read or write. Each is named
// here once so a typo cannot split one value into two keys; keys that one
// component alone uses stay beside that component.
#include <string>
#include <string_view>

namespace game::keys {

inline constexpr std::string_view Cash = "Real_Cash";
inline constexpr std::string_view Brawns = "Brawns";
inline constexpr std::string_view BrawnsTime = "BrawnsTime";
inline constexpr std::string_view Levels = "TamselLevels";
inline constexpr std::string_view MusicVolume = "GameMusicValue";
inline constexpr std::string_view SoundVolume = "GameSoundValue";
inline constexpr std::string_view FirstTime = "Real_FirstTime";
inline constexpr std::string_view RifleAmmo = "RiffleAmmo";
inline constexpr std::string_view MissileAmmo = "MissileAmmo";
inline constexpr std::string_view MachineGunAmmo = "MachineGunAmmo";
inline constexpr std::string_view GunDrawn = "Real_GunBool";
inline constexpr std::string_view UpgradedHealth = "UpgradedHealth";
inline constexpr std::string_view HealthLevel = "HealthLevel";
inline constexpr std::string_view Level7Locked = "Level7Locked";
inline constexpr std::string_view PaidInstallment = "PaidInstallment";

// "WeaponLocked1", "WeaponLocked2": 1 = owned.
inline std::string weaponLocked(int weapon) {
    return "WeaponLocked" + std::to_string(weapon);
}
// "WeaponUpgradeLevel0".."2": upgrades bought for a weapon.
inline std::string weaponUpgradeLevel(int weapon) {
    return "WeaponUpgradeLevel" + std::to_string(weapon);
}
// "WeaponDamage" + the weapon object's name ("0", "1", "2").
inline std::string weaponDamage(std::string_view weaponName) {
    return "WeaponDamage" + std::string(weaponName);
}

// Ammunition key of a weapon index (0 rifle, 1 rocket launcher, 2 machine gun).
inline std::string_view ammo(int weapon) {
    switch (weapon) {
        case 0:
            return RifleAmmo;
        case 1:
            return MissileAmmo;
        default:
            return MachineGunAmmo;
    }
}

}  // namespace game::keys
