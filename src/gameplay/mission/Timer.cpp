/*
 * Counts down from the value given to StartTimer and splits the rest into minutes and seconds each
 * frame, until it falls below zero and onTimeUp is called.
 */
#include "gameplay/mission/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/world.h"

void Timer::StartTimer(float from) {
    stop = false;
    timeLeft = from;
    totalTime = from;
    if (timeSlider) timeSlider->setMaxValue(from);
}

void Timer::onFrame() {
    if (stop) return;
    timeLeft -= static_cast<float>(world().clock().dt());
    // 125.5 gives 2 minutes and 5 seconds. -0.01 floors to minute -1, which marks the end, while
    // exactly 0 still gives minute 0.
    minutes = std::floor(timeLeft / 60.0f);
    seconds = std::min(std::floor(std::fmod(timeLeft, 60.0f)), 59.0f);
    if (minutes < 0) {
        minutes = 0;
        seconds = 0;
        stop = true;
        if (onTimeUp) onTimeUp();
    }
    if (timeSlider) timeSlider->setValue(timeLeft);
}

void Timer::describe(eng::Describe<Timer>& d) {
    d.field("timeLeft", &Timer::timeLeft);
    d.field("stop", &Timer::stop);
    d.field("timeSlider", &Timer::timeSlider);
    d.field("minutes", &Timer::minutes);
    d.field("seconds", &Timer::seconds);
    d.field("totalTime", &Timer::totalTime);
    d.op("StartTimer", &Timer::StartTimer);
}

ENG_COMPONENT(Timer)
