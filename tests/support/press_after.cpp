#include "tests/support/press_after.h"

#include "platform/base/log.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void PressAfter::onFrame() {
    if (done_) return;
    waited_ += static_cast<float>(world().clock().dt());
    if (waited_ < seconds) return;
    done_ = true;
    Button* b = button.get();
    if (!b || !b->click())
        logError("\"", entity().path(), "\": no button to press, or it is not interactable");
}

void PressAfter::describe(Describe<PressAfter>& d) {
    d.field("button", &PressAfter::button);
    d.field("seconds", &PressAfter::seconds);
}

ENG_COMPONENT(PressAfter)

}  // namespace eng
