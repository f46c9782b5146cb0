#pragma once
// Plays a character's movement on its animator: the bools "Walk" and "Run"
// (names configurable) from the character motor's report after each step.
#include <string>

#include "platform/animation/animation.h"
#include "platform/kits/character.h"

namespace eng {

class MotionAnimation : public Component, public MotionReceiver {
  public:
    std::string walkParam = "Walk";
    std::string runParam = "Run";
    float walkFrom = 0.05f;  // of run speed
    float runFrom = 0.6f;

    void onCharacterMotion(const CharacterMotion& motion) override;
    static void describe(Describe<MotionAnimation>& d);

  private:
    Animator* animator();
    Handle<Component> animator_;
};

}  // namespace eng
