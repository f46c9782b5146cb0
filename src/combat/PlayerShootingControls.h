#pragma once
// The on-foot player's three weapons: drawn and holstered by the HUD's weapon
// buttons, fired while "Fire" is held, hits decided by a ray from the camera.
// The counts live in the preference store; the drawn weapon's damage and rate
// come from the stats component on its object, reached by operation name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class PlayerShootingControls : public eng::Component {
  public:
    static constexpr int kRifle = 0, kLauncher = 1, kMachineGun = 2;
    static constexpr double kMessageSeconds = 2;
    static constexpr float kRange = 1000;
    // While firing the camera closes in to this distance; it goes back kAimHoldSeconds after the last shot.
    static constexpr float kAimDistance = 1;
    static constexpr double kAimHoldSeconds = 0.25;

    eng::Ref<eng::Entity> mainCam;
    eng::TemplateRef bazookaMissile;
    eng::Ref<eng::Entity> playerUperBody;
    int layerMask = 513;  // layers 0 and 9: the world and the enemies, never the player
    float camRot = 0;
    bool groundShooting = false;
    eng::Vec3 hitPoint;
    eng::Ref<eng::Entity> bulletShells;
    std::vector<eng::Ref<eng::Entity>> bulletsprite;  // muzzle flashes: 0 rifle, 1 machine gun
    eng::TemplateRef BulletEffect;
    eng::TemplateRef MissileEffect;
    float fireRate = 0;
    float weaponDamage = 0;
    eng::Ref<eng::Label> RiffleAmmo, MissileAmmo, MachineGunAmmo;
    std::vector<eng::Ref<eng::Entity>> weapons;
    eng::Ref<eng::Entity> fireButton;
    float nextFireTime = 0;
    float fireRateSound = 0.2f;
    float nextFireTimeSound = 0;
    bool RealgunBool = false;
    // The message panel and its text; shown when a weapon runs dry.
    eng::Ref<eng::Entity> msgPanel;
    eng::Ref<eng::Label> msgText;

    void ActivateWeapon(int weaponIndex);
    void SetWeaponDamage(int weaponIndex);
    bool CheckAmmo();
    void ShowAmmo();
    void Shoot();
    void bazookaGroundShooting() { groundShooting = true; }
    void changeCameraPos();
    void HideMessage();

    // The hit-scan of one shot: spends a round of `ammoKey`; true when the ray hit.
    bool hitScan(const char* ammoKey);
    // Where a shot would go now: from the main camera along its forward; empty without a camera.
    struct Aim {
        eng::Vec3 origin, direction;
        float range = kRange;
        eng::LayerMask layers = 0;
    };
    std::optional<Aim> aim() const;
    // What a shot along `a` strikes: the ray's own hit, or a gunman it only just misses whom the shooter can
    // see (a gunman at 50 m is a few pixels on a phone; the help grows with the distance).
    std::optional<eng::RayHit> shotHit(const Aim& a);
    // The gunman that help alone gives a shot along `a`, if any.
    std::optional<eng::RayHit> assistedHit(const Aim& a, const std::optional<eng::RayHit>& ray);
    // The ray's hit and the help's along `a`, worked out once a frame for the crosshair and the shot alike.
    struct AimResult {
        std::optional<eng::RayHit> ray, helped;
    };
    const AimResult& aimResult(const Aim& a);
    // The follow distance the camera goes back to; negative while it is not closed in.
    float restDistance() const { return restDistance_; }
    eng::Entity* bulletSpawnPoint() const { return bulletSpawnPoint_.get(); }
    static const char* ammoKey(int weaponIndex);
    static std::string outOfAmmoText();

    void onLoad() override;
    void onStart() override;
    void onFrame() override;
    void onLateFrame() override;
    void onFixedStep() override { changeCameraPos(); }
    void onDisable() override;
    static void describe(eng::Describe<PlayerShootingControls>& d);

  private:
    // Every capsule in tree order, taken again only when the world's components change.
    std::vector<eng::CapsuleCollider*> capsules_;
    uint64_t capsulesAt_ = UINT64_MAX;
    int64_t aimFrame_ = -1;
    Aim aimKey_;
    AimResult aimResult_;
    bool weaponActive(int i) const;
    void setShown(const eng::Ref<eng::Entity>& e, bool on);
    void flash(int weaponIndex, bool on);
    void shakeCamera(float power, float duration);
    void spawnEffect(const eng::TemplateRef& t, eng::Vec3 euler, double life);
    void launchRocket();
    void playGunSound();

    void restoreCamera();

    eng::Handle<eng::Animator> anime_;
    float restDistance_ = -1;
    double lastAim_ = 0;
    eng::Handle<eng::Entity> bulletSpawnPoint_;
};
