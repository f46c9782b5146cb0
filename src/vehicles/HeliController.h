#pragma once
// The player's helicopter: engine force with a take-off threshold, climb,
// descent and hover, yaw and forward flight from the virtual axes, a visible
// airframe that leans, self-levelling, speed and height limits, and missiles
// on "FireMissile". It starts disabled; boarding enables it.
#include <array>

#include "platform/scene/component.h"
#include "platform/base/math.h"
#include "platform/physics/physics.h"
#include "platform/scene/types.h"

class HeliController : public eng::Component {
  public:
    eng::Ref<eng::Entity> _heliPivot;
    bool EnableControls = true;
    bool MouseControl = false;
    float MaxHeight = 100;
    float MaxSpeed = 30;
    float moveSpeed = 10;
    float MaxAngle = 25;
    float _minAngle = 335;
    float MaxEngineForce = 2000;
    float CurEngineForce = 1300;
    float Acceleration = 1;
    float _curAcceleration = 1;
    float RotationSpeed = 1;
    float TiltSpeed = 1;
    float bodyTiltSpeed = 20;
    float bodyTiltBackSpeed = 2;
    float rayDistanceDown = 1.5f;
    float StabilizationForce = 1;
    eng::Ref<eng::Entity> copterBody;
    eng::Ref<eng::Entity> mainCam;
    eng::Ref<eng::Entity> bulletSpawnPoint;
    eng::TemplateRef missile;
    float missileRate = 2;
    std::array<float, 4> _input{};  // turn right, turn left, pitch forward, pitch back
    bool _anyInput = false;
    eng::Vec3 _lastPos;
    eng::Ref<eng::Body> _rigidbody;
    bool touchDown = false;
    float nextFireTime = 0;
    float _forceToTakeOff = 0;
    bool _takeOff = false;

    float GetEngineForceValue() const;
    void EngineSlowDown(float value);
    void RotateAround(float force);
    static float ClampAngle(float a);
    // A "FireMissile" press at the current game time; true when a missile left.
    bool fire();
    // One physics step of flight.
    void fly(float dt);
    // The player's inputs of one frame.
    void readInputs();

    static void describe(eng::Describe<HeliController>& d);

  protected:
    void onCreate() override;
    void onFrame() override;
    void onFixedStep() override;

  private:
    void engine(float dt);
    void turn(float dt);
    void forwardFlight(float dt);
    void level(float dt);
    void setSpin(eng::Vec3 target, float t);
};
