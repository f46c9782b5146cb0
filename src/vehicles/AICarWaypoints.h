#pragma once
// A car that drives a closed loop of waypoints on its own: it turns smoothly
// toward the waypoint it approaches and pushes itself forward; within
// minDistance it takes the next one, after the last the first again. Its tyres
// hold it to its heading, it eases off into corners, and when it has stood
// still for stuckTime it backs up for backUpTime before it drives on.
#include <vector>

#include "platform/base/math.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class AICarWaypoints : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Entity>> waypoints;
    int num = 0;
    float minDistance = 5;
    float speed = 10;
    float rotationSpeed = 2;
    bool canMove = true;
    float grip = 6;       // per second: how fast sideways sliding dies out; 0 slides freely
    float stuckTime = 2;  // seconds standing still before it backs up; 0 never does
    float backUpTime = 1.5f;
    eng::Ref<eng::Body> rb;
    float dist = 0;
    eng::Quat targetRotation;

    void drive(float dt);
    static void describe(eng::Describe<AICarWaypoints>& d);

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    static constexpr float kStalledSpeed = 0.5f;  // m/s
    void holdToHeading(eng::Body& b, eng::Vec3 ahead, float dt);
    bool backing(const eng::Body& b, float dt);
    float stalled_ = 0;
    float backingLeft_ = 0;
};
