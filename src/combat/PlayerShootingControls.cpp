/*
 * Turns held fire and weapon-button input into shots, ammunition counts, aim help, effects and
 * camera movement for the player's three weapons. Each frame handles weapon changes first, then
 * sets the firing state and turns the player to the camera, and only then tries a shot and
 * refreshes the ammunition labels. A shot is a ray from the camera, with a fallback search for a
 * gunman near the line. Ammunition lives in the saved preferences, while rate and damage are
 * copied from the drawn weapon's stats component, so a weapon has to be drawn through
 * ActivateWeapon before those values fit it.
 */
#include "combat/PlayerShootingControls.h"

#include "combat/ShakeObject.h"
#include "combat/damage_routing.h"
#include "core/language/language.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/kits/character.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

namespace {
// Indexed by weapon slot: onFrame hands the position in this list straight to ActivateWeapon, so
// the order must match the weapons list.
constexpr const char* kWeaponButtons[] = {"Weapon0", "Weapon1", "Weapon2"};

// The armoury's stats component on a weapon object, found by what it offers.
eng::Component* statsOn(eng::Entity* weapon) {
    // Null is accepted and gives null, so callers can pass an empty slot. Otherwise the first
    // component with a "SetWeaponPreferences" operation wins, whatever its type.
    if (!weapon) return nullptr;
    for (auto& c : weapon->components())
        if (const eng::TypeInfo* t = c->typeInfo(); t && t->findOp("SetWeaponPreferences")) return c.get();
    return nullptr;
}

// Reads a field by its described name, going through its JSON form. A missing or non-numeric field
// gives the fallback. The component must have type info, which statsOn has already made sure of
// for the ones passed here.
float floatField(eng::Component& c, const char* name, float otherwise) {
    const eng::FieldInfo* f = c.typeInfo()->findField(name);
    if (!f) return otherwise;
    eng::Json v = f->write(c);
    return v.is_number() ? v.get<float>() : otherwise;
}
}  // namespace

// Null means there is no such weapon, and CheckAmmo relies on that to tell "nothing drawn" from
// "drawn but empty".
const char* PlayerShootingControls::ammoKey(int weaponIndex) {
    switch (weaponIndex) {
        case kRifle:
            return game::keys::RifleAmmo.name.data();
        case kLauncher:
            return game::keys::MissileAmmo.name.data();
        case kMachineGun:
            return game::keys::MachineGunAmmo.name.data();
        default:
            return nullptr;
    }
}

std::string PlayerShootingControls::outOfAmmoText() {
    return LanguageManager::mLanguage == Language::Chinese
               ? "子弹不足!请补充子弹!"
               : "Ammo have not enough! Please provide additional bullets!";
}

void PlayerShootingControls::onLoad() {
    // The aim's list of gunmen, sized and its lists learnt now rather than at the first shot.
    capsules_.reserve(64);
    world().findAllInto(capsules_);
    // Only the contents go; the storage stays for assistedHit to refill.
    capsules_.clear();
}

void PlayerShootingControls::onStart() {
    anime_ = entity().get<eng::Animator>();
}

// An index outside the list, an empty slot and a hidden weapon all count as not active, so callers
// need no checks of their own.
bool PlayerShootingControls::weaponActive(int i) const {
    eng::Entity* w =
        i >= 0 && static_cast<size_t>(i) < weapons.size() ? weapons[static_cast<size_t>(i)].get() : nullptr;
    return w && w->activeInTree();
}

void PlayerShootingControls::setShown(const eng::Ref<eng::Entity>& e, bool on) {
    if (e) e->setActive(on);
}

void PlayerShootingControls::flash(int weaponIndex, bool on) {
    setShown(bulletShells, on);
    // The machine gun has the second sprite and every other weapon the first. A shorter sprite
    // list simply shows less.
    size_t slot = weaponIndex == kMachineGun ? 1 : 0;
    if (slot < bulletsprite.size()) setShown(bulletsprite[slot], on);
}

void PlayerShootingControls::shakeCamera(float power, float duration) {
    if (auto* shake = mainCam ? mainCam->get<ShakeObject>() : nullptr) shake->ShakeCamera(power, duration);
}

void PlayerShootingControls::onFrame() {
    auto& in = world().service<eng::Input>();
    // Runs before the fire check, so a weapon drawn in this frame is already the one that the code
    // below sees.
    for (int i = 0; i < 3; ++i)
        if (in.buttonDown(kWeaponButtons[i])) ActivateWeapon(i);

    eng::Animator* anim = anime_.get();
    // On the phone the fire button goes with the player's death; a key or a pad must not outlive it.
    GameManager1* gm = GameManager1::instance.get();
    const bool fire = in.button("Fire") && !(gm && gm->gameOver);
    if (fire) {
        if (weaponActive(kLauncher)) {
            // A new call every such frame, none cancelled: the rocket leaves a second after the press.
            invoke("bazookaGroundShooting", 1);
            if (anim) anim->setBool("BazookaShooting", true);
        } else {
            groundShooting = true;
            if (anim) anim->setBool("BulletShooting", true);
        }
        // Only the yaw is taken, so the player stays upright however far the camera tilts. It has
        // to happen before Shoot, because launchRocket pushes the rocket along the player's
        // forward direction.
        if (mainCam) camRot = mainCam->transform().eulerAngles().y;
        transform().setEulerAngles({0, camRot, 0});
    } else {
        groundShooting = false;
        if (anim) {
            anim->setBool("BulletShooting", false);
            anim->setBool("BazookaShooting", false);
        }
        setShown(bulletShells, false);
        for (auto& s : bulletsprite)
            setShown(s, false);
    }
    Shoot();
    // Comes after Shoot so that the labels already show the round spent in this frame.
    ShowAmmo();
}

void PlayerShootingControls::Shoot() {
    const double now = world().clock().time();
    // The stored time is the shot's time plus one fireRate, and this test adds another, so shots
    // lie two intervals apart. With a fireRate of 0.1, a shot at 10.0 stores 10.1 and the next one
    // needs a time past 10.2.
    if (groundShooting && now > static_cast<double>(nextFireTime) + fireRate) {
        nextFireTime = static_cast<float>(now);
        if (weaponActive(kLauncher)) {
            if (CheckAmmo()) {
                // The ray deals its damage at the moment of launch, without waiting for the rocket
                // object. The effect depends on the hit because spawnEffect uses hitPoint, which
                // after a miss still holds an earlier shot's point.
                bool hit = hitScan(game::keys::MissileAmmo.name.data());
                launchRocket();
                if (hit) spawnEffect(MissileEffect, {0, 90, 0}, 2);
            }
        } else if (weaponActive(kRifle) || weaponActive(kMachineGun)) {
            const int w = weaponActive(kRifle) ? kRifle : kMachineGun;
            if (CheckAmmo()) {
                shakeCamera(0.03f, 0.1f);
                if (hitScan(ammoKey(w))) spawnEffect(BulletEffect, {0, 45, 0}, 1);
                flash(w, true);
            } else {
                // With fire still held, the release branch in onFrame does not run, so an empty
                // weapon has to put its shells and sprite out here.
                flash(w, false);
            }
        }
        nextFireTime += fireRate;
    }
    playGunSound();
}

// Follows the held button and its own timer rather than the shots themselves, so sound and fire
// rate can be tuned apart. The timer works like the one in Shoot: the gap between sounds is twice
// fireRateSound.
void PlayerShootingControls::playGunSound() {
    const double now = world().clock().time();
    GameManager1* gm = GameManager1::instance.get();
    const bool fire = world().service<eng::Input>().button("Fire") && !(gm && gm->gameOver);
    if (!fire || !(now > static_cast<double>(nextFireTimeSound) + fireRateSound)) return;
    if (!CheckAmmo()) return;
    nextFireTimeSound = static_cast<float>(now);
    shakeCamera(0.01f, 0.1f);
    if (auto* a = entity().get<eng::AudioSource>()) a->play();
    nextFireTimeSound += fireRateSound;
}

// The shot starts at the camera and not at the muzzle, so it goes where the player looks. Without
// a camera there is no aim, and hitScan treats that as a miss.
std::optional<PlayerShootingControls::Aim> PlayerShootingControls::aim() const {
    if (!mainCam) return std::nullopt;
    const eng::Transform& cam = mainCam->transform();
    return Aim{cam.position(), cam.forward(), kRange, static_cast<eng::LayerMask>(layerMask)};
}

// Keeps one answer per frame and exact aim, so asking again costs no second cast. The returned
// reference points at the member and changes with the next differing request.
const PlayerShootingControls::AimResult& PlayerShootingControls::aimResult(const Aim& a) {
    const int64_t frame = world().clock().frameCount();
    if (frame == aimFrame_ && a.origin == aimKey_.origin && a.direction == aimKey_.direction &&
        a.range == aimKey_.range && a.layers == aimKey_.layers)
        return aimResult_;
    aimResult_.ray = world().service<eng::Physics>().castRay(a.origin, a.direction, a.range, a.layers);
    aimResult_.helped = assistedHit(a, aimResult_.ray);
    aimFrame_ = frame;
    aimKey_ = a;
    return aimResult_;
}

// A helped hit comes before the plain ray, which may have met a wall or a car beside the gunman.
std::optional<eng::RayHit> PlayerShootingControls::shotHit(const Aim& a) {
    const AimResult& r = aimResult(a);
    return r.helped ? r.helped : r.ray;
}

std::optional<eng::RayHit> PlayerShootingControls::assistedHit(const Aim& a,
                                                               const std::optional<eng::RayHit>& ray) {
    // How far off the line a gunman may stand and still be hit: a little, and more the farther he is.
    constexpr float kNear = 0.4f, kPerMetre = 0.015f;
    auto isGunman = [](const eng::Entity& e) { return e.compareTag("Enemy"); };
    // The plain ray already strikes a gunman, so no help is needed and shotHit falls back to that
    // ray.
    if (ray && ray->collider && isGunman(*game::combat::struckBy(*ray->collider).tagged()))
        return std::nullopt;
    // A zero direction would divide by zero below. The unit length also makes the dot product
    // further down a true distance.
    const float length = a.direction.length();
    if (length <= 0) return std::nullopt;
    const eng::Vec3 dir = a.direction * (1 / length);
    // The search through the world is repeated only when its component count of changes has moved.
    // The list holds bare pointers, so it must not be used past such a change.
    if (capsulesAt_ != world().componentChanges()) {
        world().findAllInto(capsules_, true);
        capsulesAt_ = world().componentChanges();
    }
    eng::CapsuleCollider* best = nullptr;
    eng::Vec3 bestCentre;
    float bestOff = 0;
    for (eng::CapsuleCollider* c : capsules_) {
        // Enabled state, activity and tag are tested afresh for each shot, not remembered with the
        // list.
        if (!c->enabled() || !c->entity().activeInTree() || !isGunman(c->entity())) continue;
        const eng::Vec3 centre = c->transform().transformPoint(c->center);
        const eng::Vec3 to = centre - a.origin;
        // Splits the way to the gunman into a part along the aim and a part across it. For a
        // centre 10 ahead and 0.5 aside, the limit is 0.4 + 0.015 * 10 = 0.55, so he counts; at 5
        // ahead the limit is 0.475 and he does not. Anyone behind the camera or past the range is
        // dropped, and on a tie the earlier one in the list stays.
        const float along = eng::dot(to, dir);
        if (along <= 0 || along > a.range) continue;
        const float off = (to - dir * along).length();
        if (off > kNear + kPerMetre * along || (best && off >= bestOff)) continue;
        best = c;
        bestCentre = centre;
        bestOff = off;
    }
    if (!best) return std::nullopt;
    // Only a gunman in plain view: the line to him meets him before anything else.
    std::optional<eng::RayHit> seen =
        world().service<eng::Physics>().castLine(a.origin, bestCentre, a.layers);
    // If something else is met first there is no help at all; the next nearest gunman is not
    // tried.
    if (seen && seen->collider == best) return seen;
    return std::nullopt;
}

// Returns true for whatever collider the layers let through, not just enemies, so walls get an
// impact effect too. Callers must run CheckAmmo first, since the count is lowered here with no
// floor: from 0 it would go to -1.
bool PlayerShootingControls::hitScan(const char* key) {
    bool hit = false;
    if (std::optional<Aim> a = aim()) {
        if (auto h = shotHit(*a)) {
            hit = true;
            hitPoint = h->point;
            game::combat::dealDamage(game::combat::struckBy(*h->collider), {"Enemy", "car"}, weaponDamage,
                                     game::combat::Shooter::Player);
        }
    }
    // A miss still spends the round.
    auto& p = game::prefs();
    p.setInt(key, p.getInt(key) - 1);
    return hit;
}

// A template that fails to load is logged and goes no further, so the shot that asked for it still
// counts.
void PlayerShootingControls::spawnEffect(const eng::TemplateRef& t, eng::Vec3 euler, double life) {
    if (t.empty()) return;
    try {
        eng::Entity* fx = world().resources().instantiate(t.path, hitPoint, eng::Quat::euler(euler));
        world().remove(fx, life);
    } catch (const std::exception& e) {
        eng::logError("weapons: ", e.what());
    }
}

void PlayerShootingControls::launchRocket() {
    if (bazookaMissile.empty() || !mainCam) return;
    eng::Entity* at = bulletSpawnPoint_.get();
    // Without a known muzzle the rocket starts from the player's own position.
    eng::Vec3 from = at ? at->transform().position() : transform().position();
    try {
        eng::Entity* rocket =
            world().resources().instantiate(bazookaMissile.path, from, mainCam->transform().rotation());
        if (auto* b = rocket->get<eng::Body>())
            b->addForce(transform().forward() * 5.0f, eng::ForceKind::Impulse);
        world().remove(rocket, 2);
    } catch (const std::exception& e) {
        eng::logError("weapons: ", e.what());
    }
}

// More than a query: with a weapon active and no rounds left it also raises the message. With no
// weapon active it returns false silently.
bool PlayerShootingControls::CheckAmmo() {
    const char* key = nullptr;
    for (int i = 0; i < 3 && !key; ++i)
        if (weaponActive(i)) key = ammoKey(i);
    if (!key) return false;
    if (game::prefs().getInt(key) > 0) return true;
    // Asked again in every frame "Fire" stays held without ammunition; it goes a while after the last.
    if (msgPanel) msgPanel->setActive(true);
    if (msgText) msgText->text = outOfAmmoText();
    // Without the cancel, the hide call from an earlier frame would close the panel while the
    // message is still being asked for.
    cancelInvoke("HideMessage");
    invoke("HideMessage", kMessageSeconds);
    return false;
}

void PlayerShootingControls::HideMessage() {
    if (msgPanel) msgPanel->setActive(false);
}

void PlayerShootingControls::ShowAmmo() {
    auto& p = game::prefs();
    if (RiffleAmmo) RiffleAmmo->text = std::to_string(p.getInt(game::keys::RifleAmmo));
    if (MissileAmmo) MissileAmmo->text = std::to_string(p.getInt(game::keys::MissileAmmo));
    if (MachineGunAmmo) MachineGunAmmo->text = std::to_string(p.getInt(game::keys::MachineGunAmmo));
}

// Works as a toggle, so changing weapons takes two calls: with slot 0 drawn, a call for slot 2
// only holsters, and a second one draws slot 2. Holstering comes before the index check and
// therefore works with any index.
void PlayerShootingControls::ActivateWeapon(int weaponIndex) {
    auto& p = game::prefs();
    if (RealgunBool) {
        // While a weapon is drawn any weapon button holsters it.
        p.setInt(game::keys::GunDrawn, 0);
        game::flushPrefs();
        setShown(fireButton, false);
        for (auto& w : weapons)
            setShown(w, false);
        RealgunBool = false;
        return;
    }
    // Refused before anything is changed, so a bad index leaves the drawn flag, the preferences
    // and the fire button as they were.
    if (weaponIndex < 0 || static_cast<size_t>(weaponIndex) >= weapons.size() ||
        !weapons[static_cast<size_t>(weaponIndex)]) {
        eng::logWarning("weapons: no weapon object at index ", weaponIndex);
        return;
    }
    RealgunBool = true;
    p.setInt(game::keys::GunDrawn, 1);
    game::flushPrefs();
    setShown(fireButton, true);
    for (size_t i = 0; i < weapons.size(); ++i)
        setShown(weapons[i], static_cast<int>(i) == weaponIndex);
    eng::Entity* drawn = weapons[static_cast<size_t>(weaponIndex)].get();
    // Called before SetWeaponDamage, so that whatever this operation changes in the stats or
    // stored values is what gets read there.
    if (eng::Component* stats = statsOn(drawn))
        stats->typeInfo()->findOp("SetWeaponPreferences")->call(*stats, {});
    SetWeaponDamage(weaponIndex);
    // The weapon's first child serves as the muzzle for launchRocket, so the order of children in
    // the weapon object matters.
    bulletSpawnPoint_ = drawn->child(0);
}

void PlayerShootingControls::SetWeaponDamage(int weaponIndex) {
    if (weaponIndex < 0 || static_cast<size_t>(weaponIndex) >= weapons.size()) return;
    eng::Entity* w = weapons[static_cast<size_t>(weaponIndex)].get();
    if (eng::Component* stats = statsOn(w)) {
        // The current values are the fallbacks: a stats component lacking one of these fields
        // leaves the previous weapon's number in force.
        fireRate = floatField(*stats, "fireRate", fireRate);
        weaponDamage = floatField(*stats, "weaponDamage", weaponDamage);
        return;
    }
    // Without its stats the weapon still deals what the armoury stored for it.
    if (w) {
        eng::logWarning("weapons: \"", w->path(), "\" has no weapon stats; using the stored damage");
        weaponDamage = game::prefs().getFloat(game::keys::weaponDamage(w->name()));
    }
}

void PlayerShootingControls::onLateFrame() {
    // The torso follows the camera's pitch while firing.
    if (!groundShooting || !playerUperBody || !mainCam) return;
    eng::Transform& bone = playerUperBody->transform();
    // Only the pitch comes from the camera; the bone keeps its own yaw and its roll is set to
    // zero.
    bone.setEulerAngles({mainCam->transform().eulerAngles().x, bone.eulerAngles().y, 0});
}

// Has to be called repeatedly, since the return to the old distance also happens in here, once
// kAimHoldSeconds have passed since the last call made while firing.
void PlayerShootingControls::changeCameraPos() {
    auto* cam = mainCam ? mainCam->get<eng::FollowCamera>() : nullptr;
    if (!cam) return;
    const double now = world().clock().time();
    if (groundShooting) {
        // A negative restDistance_ means the camera is not closed in. The distance is saved only
        // on the first firing call; saving it again would store kAimDistance as the resting
        // distance and the camera would never move back out.
        if (restDistance_ < 0) restDistance_ = cam->distance;
        cam->distance = kAimDistance;
        lastAim_ = now;
    } else if (restDistance_ >= 0 && now - lastAim_ >= kAimHoldSeconds) {
        restoreCamera();
    }
}

// Harmless to call twice, as the mark is cleared the first time. It is cleared even when the
// camera has gone.
void PlayerShootingControls::restoreCamera() {
    if (restDistance_ < 0) return;
    if (auto* cam = mainCam ? mainCam->get<eng::FollowCamera>() : nullptr) cam->distance = restDistance_;
    restDistance_ = -1;
}

void PlayerShootingControls::onDisable() {
    // Boarding a vehicle or dying mid-burst must not leave the camera closed in.
    restoreCamera();
}

void PlayerShootingControls::describe(eng::Describe<PlayerShootingControls>& d) {
    d.field("mainCam", &PlayerShootingControls::mainCam);
    d.field("bazookaMissile", &PlayerShootingControls::bazookaMissile);
    d.field("playerUperBody", &PlayerShootingControls::playerUperBody);
    d.field("layerMask", &PlayerShootingControls::layerMask);
    d.field("camRot", &PlayerShootingControls::camRot);
    d.field("groundShooting", &PlayerShootingControls::groundShooting);
    d.field("hitPoint", &PlayerShootingControls::hitPoint);
    d.field("bulletShells", &PlayerShootingControls::bulletShells);
    d.field("bulletsprite", &PlayerShootingControls::bulletsprite);
    d.field("BulletEffect", &PlayerShootingControls::BulletEffect);
    d.field("MissileEffect", &PlayerShootingControls::MissileEffect);
    d.field("fireRate", &PlayerShootingControls::fireRate);
    d.field("weaponDamage", &PlayerShootingControls::weaponDamage);
    d.field("RiffleAmmo", &PlayerShootingControls::RiffleAmmo);
    d.field("MissileAmmo", &PlayerShootingControls::MissileAmmo);
    d.field("MachineGunAmmo", &PlayerShootingControls::MachineGunAmmo);
    d.field("weapons", &PlayerShootingControls::weapons);
    d.field("fireButton", &PlayerShootingControls::fireButton);
    d.field("nextFireTime", &PlayerShootingControls::nextFireTime);
    d.field("fireRateSound", &PlayerShootingControls::fireRateSound);
    d.field("nextFireTimeSound", &PlayerShootingControls::nextFireTimeSound);
    d.field("RealgunBool", &PlayerShootingControls::RealgunBool);
    d.field("msgPanel", &PlayerShootingControls::msgPanel);
    d.field("msgText", &PlayerShootingControls::msgText);
    d.property("restDistance", &PlayerShootingControls::restDistance);
    d.op("ActivateWeapon", &PlayerShootingControls::ActivateWeapon);
    d.op("SetWeaponDamage", &PlayerShootingControls::SetWeaponDamage);
    d.op("CheckAmmo", &PlayerShootingControls::CheckAmmo);
    d.op("ShowAmmo", &PlayerShootingControls::ShowAmmo);
    d.op("Shoot", &PlayerShootingControls::Shoot);
    // onFrame passes this name to invoke as text, and CheckAmmo does the same with "HideMessage",
    // so a rename here must be made there as well.
    d.op("bazookaGroundShooting", &PlayerShootingControls::bazookaGroundShooting);
    d.op("changeCameraPos", &PlayerShootingControls::changeCameraPos);
    d.op("HideMessage", &PlayerShootingControls::HideMessage);
}

ENG_COMPONENT(PlayerShootingControls)
