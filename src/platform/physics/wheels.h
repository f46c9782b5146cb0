#pragma once
// A wheel of a vehicle body: a suspension ray cast down from its object,
// driven, braked and steered. The wheels belong to the nearest body on their
// object or above it, which then drives as a vehicle.
//
// The wheel's object (plus center) marks the top of the suspension; the wheel
// hangs up to suspensionDistance below it when nothing presses it up.
#include <memory>

#include "platform/physics/physics.h"

namespace eng {

struct WheelState;

class WheelCollider : public Component {
  public:
    float radius = 0.4f;
    float suspensionDistance = 0.3f;
    float spring = 35000;  // newtons per metre of compression
    float damper = 4500;   // newtons per metre per second
    float grip = 1.5f;     // tyre friction: how hard it can push sideways and forwards
    // Where the side forces act: 0 at the centre of mass (no roll), 1 at the road.
    float rollInfluence = 0.1f;
    Vec3 center;
    float motorTorque = 0;  // newton metres; positive drives forward
    float brakeTorque = 0;  // newton metres; while it brakes the motor is idle
    float steerAngle = 0;   // degrees; positive turns right

    WheelCollider();
    ~WheelCollider() override;

    Body* body() const;
    bool grounded() const;
    Vec3 contactPoint() const;
    Vec3 contactNormal() const;
    float rpm() const;
    // 0 fully extended, 1 fully compressed.
    float compression() const;
    // The wheel centre and its turn (steering and spin), for drawing the wheel.
    Vec3 worldPosition() const;
    Quat worldRotation() const;

    static void describe(Describe<WheelCollider>& d);
    WheelState& state() const { return *state_; }

  protected:
    void onEnable() override;
    void onDisable() override;

  private:
    std::unique_ptr<WheelState> state_;
};

}  // namespace eng
