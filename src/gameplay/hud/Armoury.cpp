// The armoury of the HUD controller: ammunition packs, upgrades, weapon
// unlocks and free cash for videos. Every purchase is one wallet operation,
// so it reaches the disk whole or not at all.
#include <array>
#include <string>
#include <string_view>

#include "core/language/language.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/pause_stack.h"
#include "gameplay/hud/UIManager.h"
#include "gameplay/hud/WeaponStats.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/scene/world.h"

using namespace game;

namespace {
constexpr int kUpgradePrice = 50000;
// Levels run from 0 to 3; a purchase is refused once the stored level is 3.
constexpr int kMaxUpgrades = 3;
// The health step used when no GameManager1 exists to supply its own.
constexpr float kDefaultHealthUpgrade = 20;

// One row per weapon: the store key of its ammunition, the price of a pack and the rounds it adds.
struct AmmoPack {
    std::string_view key;
    int price;
    int amount;
};
// The position is the weapon index used throughout: 0 rifle, 1 missiles, 2 machine gun. isWeapon
// takes its range from this table, so the order must match the weapon keys and the lists set on
// the component.
constexpr std::array<AmmoPack, 3> kPacks{{
    {keys::RifleAmmo.name, 5000, 50},
    {keys::MissileAmmo.name, 20000, 20},
    {keys::MachineGunAmmo.name, 20000, 200},
}};
constexpr std::array<int, 3> kCashPackages{10000, 20000, 30000};

// Has to hold before an index is cast to size_t and used on kPacks.
bool isWeapon(int w) {
    return w >= 0 && w < static_cast<int>(kPacks.size());
}

// Accepts null, so callers can pass an unset reference or a missing child directly.
void show(eng::Entity* e, bool on) {
    if (e) e->setActive(on);
}

void failedVideoNotice() {
    AdShow::AdAlert("观看完整视频才能获得奖励!", "Watch the full video to get rewarded!");
}
}  // namespace

// Looks in two places: first the path the shooting controls list for this weapon, then a child of
// the player whose name is the index. Returns null when the index is out of range, there is no
// player, or neither place has a WeaponStats, so callers must check.
WeaponStats* UIManager::weaponStats(int w) {
    if (!isWeapon(w)) return nullptr;
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* playerChar = gm ? gm->playerChar.get() : nullptr;
    if (!playerChar) return nullptr;
    // The weapon controller's list, when the player carries one.
    if (eng::Component* c = links::find(playerChar, "PlayerShootingControls")) {
        // The list is read through the type description and arrives as JSON, so each step checks
        // the shape before using it. A failure at any step falls through to the search by name.
        const eng::FieldInfo* f = c->typeInfo() ? c->typeInfo()->findField("weapons") : nullptr;
        eng::Json list = f && f->write ? f->write(*c) : eng::Json();
        if (list.is_array() && static_cast<size_t>(w) < list.size() &&
            list[static_cast<size_t>(w)].is_string()) {
            std::string path = list[static_cast<size_t>(w)].get<std::string>();
            // Entity references are written with a leading '@', which findPath is not given:
            // "@Player/Gun" becomes "Player/Gun".
            if (!path.empty() && path[0] == '@') path.erase(0, 1);
            if (eng::Entity* e = world().findPath(path))
                if (WeaponStats* s = e->get<WeaponStats>()) return s;
        }
    }
    // Weapon 2, for example, is matched by an object named exactly "2".
    const std::string name = std::to_string(w);
    for (WeaponStats* s : playerChar->getAllInChildren<WeaponStats>(true))
        if (s->entity().name() == name) return s;
    return nullptr;
}

void UIManager::ShowInventoryDialog() {
    // The hold stays until BackToGameplay pops the same name; changing one string without the
    // other would leave play stopped.
    PauseStack::Instance().push("InventoryDailog", 0);
    show(inventoryDailog.get(), true);
}

void UIManager::BackToGameplay() {
    playOnce(instructionSound);
    PauseStack::Instance().pop("InventoryDailog");
    show(inventoryDailog.get(), false);
}

// Returns true when the weapon is owned, the reverse of what the name suggests. The rifle, index
// 0, counts as owned without any stored key.
bool UIManager::isWeaponLocked(int gunIndex) {
    return gunIndex == 0 || prefs().getInt(keys::weaponLocked(gunIndex)) == 1;
}

void UIManager::BuyAmmo(int weaponIndex) {
    PlayButtonSound();
    // Ammunition is sold only for an owned weapon; otherwise the same button offers the weapon
    // itself for a video.
    if (!isWeaponLocked(weaponIndex)) {
        BuyWeapon(weaponIndex);
        return;
    }
    if (!isWeapon(weaponIndex)) {
        flushPrefs();
        return;
    }
    const AmmoPack& pack = kPacks[static_cast<size_t>(weaponIndex)];
    int cash = prefs().getInt(game::keys::Cash);
    // With 12000 cash a rifle pack goes through and leaves 7000 with 50 more rounds, while a
    // missile pack at 20000 opens the cash store instead.
    if (cash < pack.price) {
        show(noCashText.get(), true);
        // Found by name, so the op in describeArmoury must keep this spelling.
        invoke("DisableNoCashText", 2);
        ShowCashStoreDialog();
        flushPrefs();
    } else {
        walletOp("armoury", [&] {
            prefs().setInt(pack.key, addCash(prefs().getInt(pack.key), pack.amount));
            prefs().setInt(game::keys::Cash, cash - pack.price);
        });
    }
}

// Ownership and ammunition live in the store and are paid even when the
// answer comes after the armoury is gone: the player watched the video.
void UIManager::BuyWeapon(int buyWeaponIndex) {
    // The rifle is owned from the start, so only the other two can be won.
    if (buyWeaponIndex != 1 && buyWeaponIndex != 2) return;
    // The answer may come after this component is destroyed, so a handle is captured in place of
    // this and checked before the screen is touched.
    eng::Handle<UIManager> self(this);
    ClientIdeSystem::Control("ADShowVideo", "FreeGun", true, [self, buyWeaponIndex](bool watched) {
        if (!watched) {
            failedVideoNotice();
            return;
        }
        walletOp("armoury", [buyWeaponIndex] {
            prefs().setInt(keys::weaponLocked(buyWeaponIndex), 1);
            // The ammunition is set, not added to: 20 missiles for weapon 1 and 50 rounds for
            // weapon 2.
            prefs().setInt(kPacks[static_cast<size_t>(buyWeaponIndex)].key, buyWeaponIndex == 1 ? 20 : 50);
        });
        UIManager* ui = self.get();
        if (!ui) return;
        // The lock pictures have no entry for the rifle, so weapon 1 uses lockedSprite[0] and
        // weapon 2 uses lockedSprite[1].
        size_t mark = static_cast<size_t>(buyWeaponIndex - 1);
        if (mark < ui->lockedSprite.size()) show(ui->lockedSprite[mark].get(), false);
        if (WeaponStats* s = ui->weaponStats(buyWeaponIndex)) s->SetWeaponPreferences();
    });
}

void UIManager::WeaponUpgrade(int weaponIndex) {
    if (!isWeapon(weaponIndex) || !isWeaponLocked(weaponIndex)) return;
    int cash = prefs().getInt(game::keys::Cash);
    if (cash < kUpgradePrice) {
        playOnce(notEnoughMoney);
        ShowCashStoreDialog();
        return;
    }
    const std::string levelKey = keys::weaponUpgradeLevel(weaponIndex);
    int level = prefs().getInt(levelKey);
    // Level 2 can still be raised to 3; level 3 stops here before any money is taken.
    if (level > kMaxUpgrades - 1) return;
    WeaponStats* stats = weaponStats(weaponIndex);
    if (!stats) {
        // Without the weapon there is no step to add; taking the money would sell nothing.
        eng::logError("armoury: no weapon object \"", weaponIndex,
                      "\" with WeaponStats on the player; not sold");
        return;
    }
    walletOp("armoury", [&] {
        // The stored damage must hold this scene's value before the step is added.
        stats->SetWeaponPreferences();
        const std::string damageKey = keys::weaponDamage(std::to_string(weaponIndex));
        // Uses the cash read before the operation: 60000 at level 1 becomes 10000 at level 2, with
        // the damage raised by upgradeRate in the same operation.
        prefs().setInt(game::keys::Cash, cash - kUpgradePrice);
        prefs().setInt(levelKey, level + 1);
        prefs().setFloat(damageKey, prefs().getFloat(damageKey) + stats->upgradeRate);
    });
    // Called after the operation so that the marks show the level just stored.
    SetWeaponLevels();
    stats->GetWeaponDetails();
    playOnce(buyUpgrade);
}

void UIManager::UpgradeHealth() {
    int cash = prefs().getInt(game::keys::Cash);
    if (cash < kUpgradePrice) {
        playOnce(notEnoughMoney);
        ShowCashStoreDialog();
        return;
    }
    int level = prefs().getInt(game::keys::HealthLevel);
    if (level > kMaxUpgrades - 1) return;
    GameManager1* gm = GameManager1::instance.get();
    // Without a game manager the upgrade is still sold, with the default step of 20, and only the
    // stored values change.
    float step = gm ? gm->HealthUpgrade : kDefaultHealthUpgrade;
    walletOp("armoury", [&] {
        prefs().setInt(game::keys::Cash, cash - kUpgradePrice);
        prefs().setInt(game::keys::HealthLevel, level + 1);
        prefs().setFloat(game::keys::UpgradedHealth, prefs().getFloat(game::keys::UpgradedHealth) + step);
    });
    SetHealthLevels();
    if (gm) gm->SetPlayerHealth();
    playOnce(buyUpgrade);
}

void UIManager::ShowCashStoreDialog() {
    PlayButtonSound();
    show(cashStoreDialog.get(), true);
}

// Cash lives in the store: a late answer still pays it.
void UIManager::BuyCashPackage(int packageNum) {
    PlayButtonSound();
    // Captures only the package number and no component, so the payment does not depend on this
    // object still existing.
    ClientIdeSystem::Control("ADShowVideo", "FreeCash", true, [packageNum](bool watched) {
        if (!watched) {
            failedVideoNotice();
            return;
        }
        if (packageNum < 0 || packageNum >= static_cast<int>(kCashPackages.size())) return;
        walletOp("armoury", [packageNum] {
            // The balance is read when the answer arrives, so cash earned or spent during the
            // video is kept. Package 1 adds 20000.
            prefs().setInt(game::keys::Cash, addCash(prefs().getInt(game::keys::Cash),
                                                     kCashPackages[static_cast<size_t>(packageNum)]));
        });
    });
}

// Leaves the pause stack alone: the hold taken by ShowInventoryDialog lasts until BackToGameplay.
void UIManager::BackToInventory() {
    PlayButtonSound();
    show(cashStoreDialog.get(), false);
    show(inventoryDailog.get(), true);
}

void UIManager::DisableNoCashText() {
    show(noCashText.get(), false);
}

// Only switches marks on: level 2 lights children 0 and 1 and leaves the third as it was. The loop
// stops at the shorter of the component's list and the weapon table, so a partly filled list is
// allowed.
void UIManager::SetWeaponLevels() {
    for (size_t w = 0; w < WeaponUpgradeLevel.size() && w < kPacks.size(); ++w) {
        eng::Entity* marks = WeaponUpgradeLevel[w].get();
        if (!marks) continue;
        int level = prefs().getInt(keys::weaponUpgradeLevel(static_cast<int>(w)));
        for (int m = 0; m < kMaxUpgrades && m < level; ++m)
            show(marks->child(static_cast<size_t>(m)), true);
    }
}

void UIManager::SetHealthLevels() {
    int level = prefs().getInt(game::keys::HealthLevel);
    // The index is compared as int because level is signed; a negative level then lights nothing.
    for (size_t i = 0; i < HealthUpgradeLevel.size() && static_cast<int>(i) < level; ++i)
        show(HealthUpgradeLevel[i].get(), true);
}

// Only shows buttons, for weapons already owned; it does not hide one that is showing.
void UIManager::ShowWeaponsButtons() {
    if (prefs().getInt(game::keys::weaponLocked(1)) == 1) show(missileBtn.get(), true);
    if (prefs().getInt(game::keys::weaponLocked(2)) == 1) show(machineGunBtn.get(), true);
}

void UIManager::UpdateInventoryInfo() {
    const char* prefix = LanguageManager::mLanguage == Language::Chinese ? "子弹: " : "Ammo: ";
    // Texts pair with kPacks by position, so the first label shows rifle rounds; extra labels are
    // left untouched.
    for (size_t i = 0; i < inventoryAmmoText.size() && i < kPacks.size(); ++i)
        setLabelText(inventoryAmmoText[i].get(), prefix + std::to_string(prefs().getInt(kPacks[i].key)));
    const std::string cash = std::to_string(prefs().getInt(game::keys::Cash));
    for (auto& t : AvailableCashText)
        setLabelText(t.get(), cash);
    // Lock pictures are only switched on here; BuyWeapon switches them off once the weapon is won.
    if (prefs().getInt(game::keys::weaponLocked(1)) == 0 && !lockedSprite.empty())
        show(lockedSprite[0].get(), true);
    if (prefs().getInt(game::keys::weaponLocked(2)) == 0 && lockedSprite.size() > 1)
        show(lockedSprite[1].get(), true);
}

// Makes the armoury's methods callable by name, which the delayed DisableNoCashText call relies
// on.
void UIManager::describeArmoury(eng::Describe<UIManager>& d) {
    d.op("ShowInventoryDialog", &UIManager::ShowInventoryDialog);
    d.op("BackToGameplay", &UIManager::BackToGameplay);
    d.op("BuyAmmo", &UIManager::BuyAmmo);
    d.op("BuyWeapon", &UIManager::BuyWeapon);
    d.op("isWeaponLocked", &UIManager::isWeaponLocked);
    d.op("WeaponUpgrade", &UIManager::WeaponUpgrade);
    d.op("UpgradeHealth", &UIManager::UpgradeHealth);
    d.op("ShowCashStoreDialog", &UIManager::ShowCashStoreDialog);
    d.op("BuyCashPackage", &UIManager::BuyCashPackage);
    d.op("BackToInventory", &UIManager::BackToInventory);
    d.op("DisableNoCashText", &UIManager::DisableNoCashText);
    d.op("SetWeaponLevels", &UIManager::SetWeaponLevels);
    d.op("SetHealthLevels", &UIManager::SetHealthLevels);
    d.op("ShowWeaponsButtons", &UIManager::ShowWeaponsButtons);
    d.op("UpdateInventoryInfo", &UIManager::UpdateInventoryInfo);
}
