#pragma once
// Turns its object at a steady rate: scenery that shows the loop is running
// (signs, fans, the demo's props).
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class Spin : public Component {
  public:
    Vec3 degreesPerSecond{0, 90, 0};
    bool realTime = false;  // keeps turning while the game is paused

    void Reverse() { degreesPerSecond = -degreesPerSecond; }
    void SetRate(float x, float y, float z) { degreesPerSecond = {x, y, z}; }
    // Degrees turned about y since the start.
    float TurnedY() const { return turnedY_; }

    void onFrame() override;
    static void describe(Describe<Spin>& d);

  private:
    float turnedY_ = 0;
};

}  // namespace eng
