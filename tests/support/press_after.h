#pragma once
// Presses a button once, some seconds of game time after the scene starts, as a
// tap would: screen scripts reach a dialog's next step without a pointer. With
// `input` set it presses that virtual button instead, down for one frame, as a
// key would ("EnterCar").
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

namespace eng {

class PressAfter : public Component {
  public:
    Ref<Button> button;
    float seconds = 1;
    std::string input;

    void onFrame() override;
    static void describe(Describe<PressAfter>& d);

  private:
    float waited_ = 0;
    bool done_ = false;
    bool down_ = false;
};

}  // namespace eng
