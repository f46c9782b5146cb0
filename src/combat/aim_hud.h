#pragma once
// What the HUD tells of aiming: the crosshair where the active weapon's ray
// lands, markers for the player's own hits and kills, a short flash on what
// was struck, and cues round the screen's middle towards whoever hurt the
// player.
#include <string>
#include <vector>

#include "combat/damage_routing.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

// On a vehicle weapon's spawn point: its shots leave along the point's forward.
class PlayerShootingControls;

class AimMuzzle : public eng::Component {
  public:
    float range = 300;  // how far the shot flies before it is gone
    eng::LayerMask layers = eng::kQueryDefaultLayers;
    static void describe(eng::Describe<AimMuzzle>& d);
};

// On a HUD element anchored to its canvas's lower-left corner: placed every
// frame on the screen point where the active weapon's ray meets the world (or
// ends). On foot that is the hit-scan from the camera, shown while a weapon is
// drawn; in a vehicle it is the ray of its AimMuzzle.
class Crosshair : public eng::Component {
  public:
    eng::Ref<eng::Entity> camera;  // unset: the scene's main camera
    eng::Color idleColor{1, 1, 1, 0.9f};
    eng::Color targetColor{1, 0.25f, 0.2f, 1};  // while the ray rests on something that takes damage

    enum class Mode { None, OnFoot, Vehicle };
    Mode mode() const { return mode_; }
    std::string modeName() const;
    eng::Vec3 aimPoint() const { return aimPoint_; }
    eng::Vec2 screenPoint() const { return screenPoint_; }
    bool onTarget() const { return onTarget_; }

    void onLoad() override { muzzles_.reserve(8); }  // not at the first aim in play
    void onLateFrame() override;
    static void describe(eng::Describe<Crosshair>& d);

  private:
    struct Ray {
        eng::Vec3 origin, direction;
        float range = 0;
        eng::LayerMask layers = 0;
        const eng::Entity* ignore = nullptr;
    };
    bool findRay(Ray& out);
    void show(bool on);

    Mode mode_ = Mode::None;
    PlayerShootingControls* footShooter_ = nullptr;  // this frame's, while on foot
    eng::Vec3 aimPoint_;
    eng::Vec2 screenPoint_;
    bool onTarget_ = false;
    std::vector<AimMuzzle*> muzzles_;
};

// The player's own hits: `hit` shows a moment for a blow, `kill` a little
// longer for a blow that downed its target. Struck objects flash.
class HitMarker : public eng::Component {
  public:
    eng::Ref<eng::Entity> hit;
    eng::Ref<eng::Entity> kill;
    float hitSeconds = 0.15f;
    float killSeconds = 0.6f;
    float flashSeconds = 0.12f;
    eng::Color flashTint{1, 0.3f, 0.3f, 1};

    int hits() const { return hits_; }
    int kills() const { return kills_; }

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<HitMarker>& d);

  private:
    void heard(const game::combat::DamageReport& r);
    int hits_ = 0, kills_ = 0;
    double hitUntil_ = -1, killUntil_ = -1;
};

// Added to a struck object for its flash: tints what draws it, then puts the colours back.
class HitFlash : public eng::Component {
  public:
    void start(eng::Color tint, double seconds);
    bool flashing() const { return !saved_.empty(); }
    void onFrame() override;
    void onDisable() override { restore(); }
    static void describe(eng::Describe<HitFlash>& d);

  private:
    void restore();
    struct Saved {
        eng::Handle<eng::Component> renderer;
        eng::Color color;
    };
    std::vector<Saved> saved_;
    double until_ = 0;
};

// Cues round the screen's middle, child i pointing i * 360 / n degrees
// clockwise from straight ahead: a blow to the player lights the one towards
// where it came from, fading over `seconds`.
class DamageCues : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Picture>> cues;
    eng::Ref<eng::Entity> camera;  // whose heading "ahead" is; unset: the main camera
    float seconds = 1.2f;

    int lastCue() const { return lastCue_; }
    int cuesShown() const { return shown_; }
    // The cue for a source at `from` seen by a player at `at` looking along `forward`; -1 without cues.
    int cueFor(eng::Vec3 at, eng::Vec3 forward, eng::Vec3 from) const;

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<DamageCues>& d);

  private:
    void heard(const game::combat::DamageReport& r);
    std::vector<double> until_;
    int lastCue_ = -1;
    int shown_ = 0;
};
