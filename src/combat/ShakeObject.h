#pragma once
// Camera shake: each frame of the shake nudges the object within a circle.
// The nudges add up and are not undone; the follow camera places the camera
// again every frame, so on the main camera they only show as a jolt.
#include <cstdint>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class ShakeObject : public eng::Component {
  public:
    float shakeTimer = 0;
    float shakeAmount = 0;

    void ShakeCamera(float shakePower, float shakeDuration);
    void onFrame() override;
    static void describe(eng::Describe<ShakeObject>& d);

  private:
    float random01();
    uint32_t rng_ = 0x2545F491u;  // repeatable runs: the shake never changes what a shot hits
};
