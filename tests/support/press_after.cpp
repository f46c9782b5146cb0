/*
 * Adds up game time until `seconds` have passed, then acts once: a named input goes down and is
 * let go on the next frame, otherwise the Button is clicked.
 */
#include "tests/support/press_after.h"

#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void PressAfter::onFrame() {
    // Comes before the done_ check, as done_ is set with the press; after it, the input would stay
    // down.
    if (down_) {
        world().service<Input>().releaseButton(input);
        down_ = false;
    }
    if (done_) return;
    waited_ += static_cast<float>(world().clock().dt());
    if (waited_ < seconds) return;
    done_ = true;
    if (!input.empty()) {
        world().service<Input>().pressButton(input);
        down_ = true;
        return;
    }
    Button* b = button.get();
    if (!b || !b->click())
        logError("\"", entity().path(), "\": no button to press, or it is not interactable");
}

void PressAfter::describe(Describe<PressAfter>& d) {
    d.field("button", &PressAfter::button);
    d.field("seconds", &PressAfter::seconds);
    d.field("input", &PressAfter::input);
}

ENG_COMPONENT(PressAfter)

}  // namespace eng
