#pragma once
// A car's engine sound, pitched by speed, and its idle sound below walking pace.
#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/physics/physics.h"
#include "platform/scene/types.h"

class CarSound : public eng::Component {
  public:
    eng::Ref<eng::Entity> idleAudio;  // plays while active
    eng::Ref<eng::AudioSource> myAudio;
    eng::Ref<eng::Body> rb;

    // Engine pitch at a speed above idle.
    static float pitchAt(float speed) { return speed * 0.6f / 20 + 1; }
    void update(float speed);

    static void describe(eng::Describe<CarSound>& d);

  protected:
    void onStart() override;
    void onFrame() override;
};
