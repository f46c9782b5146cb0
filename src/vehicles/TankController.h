#pragma once
// The tank: wheel drive and steering from four held buttons, missiles on
// "FireMissile", and the mission lost 3 s after it tips over ("LostInvoke").
// TankSound pitches its engine by speed and turns ramming into damage to
// gunmen.
#include <vector>

#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/physics/physics.h"
#include "platform/scene/types.h"
#include "platform/physics/wheels.h"

class TankController : public eng::Component {
  public:
    std::vector<eng::Ref<eng::WheelCollider>> tankWheels;  // 0 and 1 steer, all drive
    eng::Ref<eng::Entity> mainCam;
    eng::Ref<eng::Entity> missleSpawnPoint;
    float missileRate = 2;
    float rotationSpeed = 1;
    float moveSpeed = 500;
    float steerAngle = 50;
    eng::TemplateRef missile;
    float missileSpeedAdjustment = 1;
    eng::Ref<eng::Body> rb;
    bool throttle = false, reverse = false, steerRight = false, steerLeft = false;
    eng::Ref<eng::Entity> spawnedMissile;
    float nextFireTime = 0;
    eng::Ref<eng::AudioSource> myAudio;
    bool TankBool = false;

    // A "FireMissile" press at the current game time; true when a missile left.
    bool fire();
    // The tip-over rule for one world rotation.
    static bool tipped(eng::Quat q);
    void LostInvoke();
    // The player drives this tank (or no director says otherwise).
    bool driven() const;
    static void describe(eng::Describe<TankController>& d);

  protected:
    void onEnable() override;
    void onFrame() override;
    void onFixedStep() override;
};

class TankSound : public eng::Component {
  public:
    eng::Ref<eng::Body> rb;
    float minPitch = 0.8f, maxPitch = 1.6f;
    float minVelocity = 0, maxVelocity = 15;
    eng::Ref<eng::AudioSource> myAudio;

    float pitchAt(float speed) const;
    // What a collision with a gunman costs it at the vehicle's speed (km/h, as
    // the vehicle kit reports it); 0 at 10 or less.
    static float rammingDamage(float speed) { return speed > 10 ? speed : 0; }
    float vehicleSpeed() const;
    static void describe(eng::Describe<TankSound>& d);

  protected:
    void onStart() override;
    void onFrame() override;
    void onCollisionEnter(const eng::Collision& c) override;
};
