#pragma once
// Game time (scaled, the pause mechanism) and real time, frame and fixed steps.
#include <cstdint>

namespace eng {

class Clock {
  public:
    // Game seconds since the world started; stands still at time scale 0.
    double time() const { return inFixed_ ? fixedTime_ : time_; }
    double realTime() const { return realTime_; }
    // The scaled step of this frame; inside fixed-step hooks, the fixed step.
    double dt() const { return inFixed_ ? fixedDt_ : dt_; }
    double unscaledDt() const { return unscaledDt_; }
    // The real step this frame was run with, before any clamping.
    double realStep() const { return realStep_; }
    double smoothDt() const { return smoothDt_; }
    double fixedDt() const { return fixedDt_; }
    void setFixedDt(double s) { fixedDt_ = s > 0 ? s : fixedDt_; }
    double timeScale() const { return timeScale_; }
    void setTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
    int64_t frameCount() const { return frames_; }
    int targetFrameRate() const { return targetFps_; }
    void setTargetFrameRate(int fps) { targetFps_ = fps; }
    bool inFixedStep() const { return inFixed_; }

    // A long frame (a stall, a debugger) is clamped so the game does not leap.
    static constexpr double kMaxFrameStep = 1.0 / 3.0;
    // Fixed steps per frame are capped so a slow frame cannot spiral.
    static constexpr int kMaxFixedStepsPerFrame = 8;

    void beginFrame(double realStep);
    // Takes one fixed step from the accumulated scaled time, if one is due.
    bool takeFixedStep();
    void endFixedSteps();

  private:
    double realStep_ = 0;
    double time_ = 0, realTime_ = 0, dt_ = 0, unscaledDt_ = 0, smoothDt_ = 1.0 / 60;
    double fixedDt_ = 0.02, fixedTime_ = 0, accumulator_ = 0;
    double timeScale_ = 1;
    int64_t frames_ = 0;
    int fixedThisFrame_ = 0;
    int targetFps_ = 60;
    bool inFixed_ = false;
};

}  // namespace eng
