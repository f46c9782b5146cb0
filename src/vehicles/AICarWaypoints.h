#pragma once
// A car that drives a closed loop of waypoints on its own: it turns smoothly
// toward the waypoint it approaches and pushes itself forward; within
// minDistance it takes the next one, after the last the first again.
#include <vector>

#include "platform/scene/component.h"
#include "platform/base/math.h"
#include "platform/physics/physics.h"
#include "platform/scene/types.h"

class AICarWaypoints : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Entity>> waypoints;
    int num = 0;
    float minDistance = 5;
    float speed = 10;
    float rotationSpeed = 2;
    bool canMove = true;
    eng::Ref<eng::Body> rb;
    float dist = 0;
    eng::Quat targetRotation;

    void drive(float dt);
    static void describe(eng::Describe<AICarWaypoints>& d);

  protected:
    void onStart() override;
    void onFrame() override;
};
