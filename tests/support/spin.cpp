/*
 * Turns the object each frame by its rate times the frame's length, on the game's clock or the
 * real one.
 */
#include "tests/support/spin.h"

#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void Spin::onFrame() {
    auto& c = world().clock();
    float dt = static_cast<float>(realTime ? c.unscaledDt() : c.dt());
    transform().rotate(degreesPerSecond * dt);
    // Summed, so it runs past 360 and counts back after Reverse: 90 a second gives 450 after 5 s.
    turnedY_ += degreesPerSecond.y * dt;
}

void Spin::describe(Describe<Spin>& d) {
    d.field("degreesPerSecond", &Spin::degreesPerSecond);
    d.field("realTime", &Spin::realTime);
    d.property("turnedY", &Spin::TurnedY);
    d.op("Reverse", &Spin::Reverse);
    d.op("SetRate", &Spin::SetRate);
    d.op("TurnedY", &Spin::TurnedY);
}

ENG_COMPONENT(Spin)

}  // namespace eng
