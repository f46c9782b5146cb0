#pragma once
// The vehicle kit: a car controller over the wheels of a vehicle body, and a
// camera that chases the player's car.
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/wheels.h"

namespace eng {

enum class DriveWheels { Front, Rear, All };
template <>
struct EnumNames<DriveWheels> {
    static constexpr std::pair<const char*, DriveWheels> table[] = {
        {"Front", DriveWheels::Front}, {"Rear", DriveWheels::Rear}, {"All", DriveWheels::All}};
};

// Drives from the virtual buttons "Throttle", "Reverse", "SteerLeft" and
// "SteerRight" and from two axes. Pressing against the way the car rolls
// brakes. With canControl off it ignores input and brakes.
class CarController : public Component {
  public:
    // Front left, front right, then the others; empty: the wheels of its body, in order.
    std::vector<Ref<WheelCollider>> wheels;
    int steeringWheels = 2;  // the first ones steer
    DriveWheels drive = DriveWheels::All;
    float motorTorque = 1600;  // newton metres over the driven wheels
    float reverseTorque = 800;
    float brakeTorque = 6000;  // over all wheels
    // With no pedal pressed: rolling resistance and engine braking, about 0.8 m/s² on a
    // 1200 kg car with 0.35 m wheels, so a car let go of slows down as a car does.
    float rollingBrake = 330;
    float maxSteerAngle = 30;    // degrees
    float steerSpeed = 150;      // degrees per second; 0: at once
    float topSpeed = 120;        // km/h
    float reverseTopSpeed = 30;  // km/h
    bool canControl = true;
    bool useButtons = true;
    bool useAxes = true;
    std::string throttleAxis = "Vertical";
    std::string steerAxis = "Horizontal";

    // The size of the velocity in km/h.
    float speed() const;
    // Along the car's forward, km/h; negative when rolling backwards.
    float forwardSpeed() const;
    float steering() const { return steer_; }
    // The wheels it drives, in its order.
    const std::vector<WheelCollider*>& wheelList() const;

    static void describe(Describe<CarController>& d);

  protected:
    void onLoad() override;
    void onStart() override;
    void onFixedStep() override;

  private:
    void findWheels();
    std::vector<Handle<WheelCollider>> found_;  // when the wheels list is empty
    mutable std::vector<WheelCollider*> wheelScratch_;
    float steer_ = 0;
};

// Chases the player's car from behind and above, turning with its heading (not
// its roll), pulled in by walls.
class VehicleCamera : public Component {
  public:
    Ref<Entity> playerCar;
    float distance = 6;
    float height = 2.5f;
    float lookHeight = 1;       // the point looked at, above the car's position
    float followSharpness = 6;  // per second; 0: at once
    float turnSharpness = 4;    // per second; 0: at once
    bool avoidWalls = true;
    float wallMargin = 0.2f;
    LayerMask wallLayers = kQueryDefaultLayers;

    // Picks up playerCar as it is now and places the camera behind it at once.
    void refresh();

    static void describe(Describe<VehicleCamera>& d);

  protected:
    void onStart() override;
    void onLateFrame() override;

  private:
    void place(float dt);
    float heading_ = 0;
    bool placed_ = false;
};

}  // namespace eng
