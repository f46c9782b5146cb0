#pragma once
// Holds a virtual button (or sets an axis) from one moment of game time to
// another, as a player's key would: screen scenes draw a weapon, fire or board
// without a keyboard.
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class HoldInput : public Component {
  public:
    std::string button;  // a virtual button; empty: the axis below
    std::string axis;
    float value = 1;   // the axis's value while held
    float from = 1;    // seconds after the scene starts
    float until = -1;  // when it is let go; below `from`: one frame's press

    void onFrame() override;
    static void describe(Describe<HoldInput>& d);

  private:
    float waited_ = 0;
    int stage_ = 0;  // 0 waiting, 1 held, 2 let go
};

}  // namespace eng
