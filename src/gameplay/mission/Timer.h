#pragma once
// The mission countdown on the director's object. It counts scaled game time,
// so a paused game does not lose time, and loses the mission in the first
// frame below zero (zero itself still counts as time left).
#include <functional>

#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class Timer : public eng::Component {
  public:
    float timeLeft = 300;
    bool stop = true;
    eng::Ref<eng::Slider> timeSlider;
    float minutes = 0;
    float seconds = 0;
    float totalTime = 0;
    // Told once when the countdown runs out; the director sets it.
    std::function<void()> onTimeUp;

    void StartTimer(float from);

    void onFrame() override;
    static void describe(eng::Describe<Timer>& d);
};
