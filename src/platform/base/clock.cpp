#include "platform/base/clock.h"

#include <algorithm>

namespace eng {

void Clock::beginFrame(double realStep) {
    realStep = std::max(0.0, realStep);
    realStep_ = realStep;
    realTime_ += realStep;
    unscaledDt_ = std::min(realStep, kMaxFrameStep);
    dt_ = unscaledDt_ * timeScale_;
    time_ += dt_;
    smoothDt_ += (dt_ - smoothDt_) * 0.2;
    accumulator_ += dt_;
    fixedThisFrame_ = 0;
    ++frames_;
}

bool Clock::takeFixedStep() {
    // A small tolerance keeps 0.02 s steps from missing by one float ulp.
    if (accumulator_ + 1e-9 < fixedDt_ || fixedThisFrame_ >= kMaxFixedStepsPerFrame) {
        inFixed_ = false;
        return false;
    }
    accumulator_ -= fixedDt_;
    fixedTime_ += fixedDt_;
    ++fixedThisFrame_;
    inFixed_ = true;
    return true;
}

void Clock::endFixedSteps() {
    inFixed_ = false;
    // Time the cap did not let through is dropped, not carried into later frames.
    if (fixedThisFrame_ >= kMaxFixedStepsPerFrame) accumulator_ = std::min(accumulator_, fixedDt_);
}

}  // namespace eng
