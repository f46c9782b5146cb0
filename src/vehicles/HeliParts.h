#pragma once
// What the helicopter carries besides its controller: a gun and alternating
// rocket pods on the legacy fire axes (their hits only push bodies), the
// spinning rotors, and the engine sound that follows the engine force.
#include <random>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class HeliController;

enum class RotorType { MainRotor = 0, TailRotor = 1 };
namespace eng {
template <>
struct EnumNames<RotorType> {
    static constexpr std::pair<const char*, RotorType> table[] = {{"MainRotor", RotorType::MainRotor},
                                                                  {"TailRotor", RotorType::TailRotor}};
};
}  // namespace eng

class HeliWeapons : public eng::Component {
  public:
    // 0 the gun, 1 the right rocket pod, 2 the left one; each with a sound and particles.
    std::vector<eng::Ref<eng::Entity>> WeaponsPivot;
    int Rockets = 20;
    int Bullets = 300;
    float RocketReloadTime = 1;
    float BulletReloadTime = 0.1f;
    float _curRocketReload = 0;
    float _curBulletReload = 0;
    bool _rightRocketSide = true;
    eng::Ref<eng::Entity> _heli;

    // One frame of the weapons with the fire axes given.
    void update(float dt, float fire1, float fire2);
    static void describe(eng::Describe<HeliWeapons>& d);

  protected:
    void onCreate() override;
    void onFrame() override;

  private:
    bool controlsOn() const;
    void shoot(eng::Entity* pivot, float pitchLo, float pitchHi);
    void pushLater(eng::Entity* pivot, float secondsPerMetre, float push, bool blast);
    std::mt19937 random_{7};
};

class HeliPropeller : public eng::Component {
  public:
    RotorType rotorType = RotorType::MainRotor;
    eng::Ref<eng::Entity> HeliBlades;
    float bladeRoationSpeed = 600;
    float _heliEngineForceValue = 0.5f;
    eng::Ref<eng::Entity> _heli;

    static void describe(eng::Describe<HeliPropeller>& d);

  protected:
    void onCreate() override;
    void onFixedStep() override;
};

class HeliSounds : public eng::Component {
  public:
    float _heliEngineForceValue = 0;
    eng::Ref<eng::Entity> _heli;

    static void describe(eng::Describe<HeliSounds>& d);

  protected:
    void onCreate() override;
    void onFrame() override;
};
