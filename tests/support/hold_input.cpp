/*
 * Counts game time and walks one way through stage_ 0, 1 and 2, pressing or setting the input once
 * and undoing it once.
 */
#include "tests/support/hold_input.h"

#include "platform/input/input.h"
#include "platform/scene/world.h"

namespace eng {

void HoldInput::onFrame() {
    if (stage_ == 2) return;
    waited_ += static_cast<float>(world().clock().dt());
    auto& in = world().service<Input>();
    auto set = [&](bool on) {
        if (!button.empty())
            on ? in.pressButton(button) : in.releaseButton(button);
        else if (!axis.empty())
            in.setAxis(axis, on ? value : 0);
    };
    if (stage_ == 0 && waited_ >= from) {
        set(true);
        stage_ = 1;
        return;  // held for at least the next frame
    }
    // With the defaults, from 1 and until -1, this already holds on the frame after the press, so
    // the input is down for one frame.
    if (stage_ == 1 && waited_ >= until) {
        set(false);
        stage_ = 2;
    }
}

void HoldInput::describe(Describe<HoldInput>& d) {
    d.field("button", &HoldInput::button);
    d.field("axis", &HoldInput::axis);
    d.field("value", &HoldInput::value);
    d.field("from", &HoldInput::from);
    d.field("until", &HoldInput::until);
}

ENG_COMPONENT(HoldInput)

}  // namespace eng
