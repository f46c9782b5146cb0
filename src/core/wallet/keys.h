#pragma once
// Every key the game keeps in the preference store, in one table: its name, the
// type it is stored as, what a never-written key means and who writes it. Code
// names a key only through this table, so a typo cannot split one value into two
// keys and a reader of a saved store can tell every key in it.
#include <span>
#include <string>
#include <string_view>

namespace game::keys {

enum class Type { Int, Float, String };

struct Key {
    std::string_view name;  // a whole key, or the prefix of a family
    Type type;
    std::string_view absent;  // what the game makes of a key never written
    std::string_view owner;   // who writes it
    bool family = false;      // the name is followed by an id or a weapon's name

    constexpr operator std::string_view() const { return name; }
    // A member of a family: the prefix followed by the decimal id, or by a name.
    std::string at(int id) const { return std::string(name) + std::to_string(id); }
    std::string at(std::string_view suffix) const { return std::string(name) + std::string(suffix); }
};

// The wallet store and the values several rooms share.
inline constexpr Key Cash{"Real_Cash", Type::Int, "0 cash",
                          "BrawnManager, the armoury, the HUD's pay and instalments"};
inline constexpr Key Brawns{"Brawns", Type::Int, "0 stamina (10 from the first menu)", "BrawnManager"};
inline constexpr Key BrawnsTime{"BrawnsTime", Type::String, "no refill yet", "BrawnManager"};
inline constexpr Key Levels{"TamselLevels", Type::Int, "0 unlocked (1 from the first menu)", "BrawnManager"};
inline constexpr Key MusicVolume{"GameMusicValue", Type::Float, "silent (1 at every start)",
                                 "BrawnManager, BKMusic"};
inline constexpr Key SoundVolume{"GameSoundValue", Type::Float, "silent (1 at every start)",
                                 "BrawnManager, BKMusic"};
inline constexpr Key FirstTime{"Real_FirstTime", Type::Int, "the menu's first-run weapons not given",
                               "MenuScene"};
inline constexpr Key RifleAmmo{"RiffleAmmo", Type::Int, "no rounds", "the shops, the armoury, the rifle"};
inline constexpr Key MissileAmmo{"MissileAmmo", Type::Int, "no rockets",
                                 "the shops, the armoury, the launcher"};
inline constexpr Key MachineGunAmmo{"MachineGunAmmo", Type::Int, "no rounds",
                                    "the shops, the big gift, the armoury, the machine gun"};
inline constexpr Key GunDrawn{"Real_GunBool", Type::Int, "no weapon drawn",
                              "GameScene, PlayerShootingControls"};
inline constexpr Key UpgradedHealth{"UpgradedHealth", Type::Float, "100 once play starts",
                                    "GameManager1, the armoury"};
inline constexpr Key HealthLevel{"HealthLevel", Type::Int, "no health upgrade", "the armoury"};
inline constexpr Key Level7Locked{"Level7Locked", Type::Int, "the seventh mission shut", "UIManager (HUD)"};
inline constexpr Key PaidInstallment{"PaidInstallment", Type::Int, "no instalment paid", "UIManager (HUD)"};
// "WeaponLocked1", "WeaponLocked2": 1 = owned.
inline constexpr Key WeaponLocked{"WeaponLocked", Type::Int, "not owned", "MenuScene, the armoury", true};
// "WeaponUpgradeLevel0".."2": upgrades bought for a weapon.
inline constexpr Key WeaponUpgradeLevel{"WeaponUpgradeLevel", Type::Int, "no upgrade", "the armoury", true};
// "WeaponDamage" + the weapon object's name ("0", "1", "2").
inline constexpr Key WeaponDamage{"WeaponDamage", Type::Float, "the scene's damage",
                                  "WeaponStats, the armoury", true};

// The front end's own.
inline constexpr Key MenuFirstRun{"FirstTamselValue", Type::Int, "the menu's first-run values not set",
                                  "MainPanel"};
inline constexpr Key GunOwned{"TamselShootGun", Type::Int, "not owned (gun 0 always is)", "GunShopPanel",
                              true};
inline constexpr Key AmmoRowState{"RunItemSkin", Type::Int, "buyable", "ShopPanel", true};
inline constexpr Key AmmoWearState{"RunItemWear", Type::Int, "buyable", "ShopPanel (nothing writes it)",
                                   true};
inline constexpr Key AmmoChoice{"CurrentSkinNum", Type::Int, "row 0", "ShopPanel"};
inline constexpr Key SkinState{"BorikItemSkin", Type::Int, "not owned (0 owned, 1 bought, 2 worn)",
                               "SkinShopPanel", true};
inline constexpr Key SkinInUse{"CurrentBorikSkinNum", Type::Int, "skin 0", "SkinShopPanel"};
inline constexpr Key VideoSkinState{"MisArItemSkin", Type::Int, "locked (1 unlocked, 2 worn)",
                                    "UnlockSkinShopPanel", true};
inline constexpr Key VideoSkinInUse{"CurrentMisarSkinNum", Type::Int, "skin 0", "UnlockSkinShopPanel"};
inline constexpr Key GunInHand{"CurrentGunNum", Type::Int, "gun 0", "GunShopPanel"};
inline constexpr Key WearInUse{"CurrentWearNum", Type::Int, "none worn", "WearEquip (nothing writes it)"};
inline constexpr Key BigGiftTaken{"SummaGift", Type::Int, "not taken", "SummaGiftPanel"};
inline constexpr Key SignInCount{"checkDayCount", Type::Int, "never signed in", "SignPanel"};
inline constexpr Key SignInFirstDay{"checkDay", Type::String, "no week started", "SignPanel"};
inline constexpr Key SignInRecord{"CheckInRecord", Type::Int, "not signed (2 signed)", "SignPanel", true};
inline constexpr Key DrawTimes{"DrawTimes", Type::Int, "no draws left", "TurnPanel_New"};
inline constexpr Key AllDrawTimes{"AllDrawTimes", Type::Int, "no draw made", "TurnPanel_New"};
inline constexpr Key Pindo{"Pindo2", Type::Int, "the tenth draw lands on the top prize", "nothing writes it"};
// The box of a counted draw whose prize is not paid yet, plus one.
inline constexpr Key WheelUnpaid{"WheelUnpaidBox", Type::Int, "every draw paid", "TurnPanel_New"};
inline constexpr Key GridCell{"GirdBox", Type::Int, "covered (1 won)", "GirdPanel", true};

// The host's and the city's.
inline constexpr Key PrivacyConsent{"Agree to the privacy policy", Type::String, "not agreed",
                                    "VoPrivacyPolicy"};
inline constexpr Key CurrentLevel{"CurrentLevel", Type::Int, "level 0",
                                  "CarEnterAnimation (nothing writes it)"};
inline constexpr Key SuperCarBought{"super", Type::Int, "the super car locked",
                                    "CarEnterAnimation (nothing writes it)"};
inline constexpr Key SuperCarCoins{"coins", Type::Int, "0 shown in the car's buy dialog",
                                   "CarEnterAnimation (nothing writes it)"};

inline constexpr const Key* kAll[] = {
    &Cash,         &Brawns,         &BrawnsTime,      &Levels,         &MusicVolume,        &SoundVolume,
    &FirstTime,    &RifleAmmo,      &MissileAmmo,     &MachineGunAmmo, &GunDrawn,           &UpgradedHealth,
    &HealthLevel,  &Level7Locked,   &PaidInstallment, &WeaponLocked,   &WeaponUpgradeLevel, &WeaponDamage,
    &MenuFirstRun, &GunOwned,       &GunInHand,       &AmmoRowState,   &AmmoWearState,      &AmmoChoice,
    &SkinState,    &SkinInUse,      &VideoSkinState,  &VideoSkinInUse, &WearInUse,          &BigGiftTaken,
    &SignInCount,  &SignInFirstDay, &SignInRecord,    &DrawTimes,      &AllDrawTimes,       &Pindo,
    &WheelUnpaid,  &GridCell,       &PrivacyConsent,  &CurrentLevel,   &SuperCarBought,     &SuperCarCoins,
};

inline std::span<const Key* const> all() {
    return kAll;
}

// The table's entry for a stored key: the key itself or the family it belongs to; null
// for a key the game does not know.
inline const Key* find(std::string_view stored) {
    for (const Key* k : kAll) {
        if (!k->family && stored == k->name) return k;
        if (k->family && stored.size() > k->name.size() && stored.starts_with(k->name)) return k;
    }
    return nullptr;
}

inline std::string weaponLocked(int weapon) {
    return WeaponLocked.at(weapon);
}
inline std::string weaponUpgradeLevel(int weapon) {
    return WeaponUpgradeLevel.at(weapon);
}
inline std::string weaponDamage(std::string_view weaponName) {
    return WeaponDamage.at(weaponName);
}

// Ammunition key of a weapon index (0 rifle, 1 rocket launcher, 2 machine gun).
inline const Key& ammo(int weapon) {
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
