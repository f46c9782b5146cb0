/*
 * Turns one control record per frame into virtual input by comparing it with the last one sent.
 * Presses of the frame before are released first, then come new presses, axes and held buttons,
 * and the screen tap goes last. last_ and pulsed_ hold what the game was last told, so these
 * inputs must go through here to stay in step.
 */
#include "shell/autoplay/control.h"

#include <string>

#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"

namespace bot {

// The first record sends its axes even at 0, which equals the starting last_ and would otherwise
// be skipped.
void ControlOutput::axis(const char* name, float now, float& last) {
    if (now == last && !first_) return;
    world_.service<eng::Input>().setAxis(name, now);
    last = now;
}

void ControlOutput::held(const char* name, bool now, bool& last) {
    if (now == last) return;
    auto& in = world_.service<eng::Input>();
    now ? in.pressButton(name) : in.releaseButton(name);
    last = now;
}

bool ControlOutput::apply(const PlayerControl& c, std::string* error) {
    auto& in = world_.service<eng::Input>();
    // Last frame's presses are let go first: each is one press and one release.
    static const char* const kPulses[] = {"Weapon0", "Weapon1",   "Weapon2",  "EnterCar",
                                          "ExitCar", "EnterTank", "EnterHeli"};
    for (size_t i = 0; i < std::size(kPulses); ++i)
        if (pulsed_[i]) in.releaseButton(kPulses[i]), pulsed_[i] = false;
    auto pulse = [&](size_t i, bool on) {
        if (!on) return;
        in.pressButton(kPulses[i]);
        pulsed_[i] = true;
    };
    // Pulse numbers are places in kPulses, so the two must change together; -1 draws nothing.
    if (c.drawWeapon >= 0 && c.drawWeapon <= 2) pulse(static_cast<size_t>(c.drawWeapon), true);
    pulse(3, c.enterCar);
    pulse(4, c.exitCar);
    pulse(5, c.enterTank);
    pulse(6, c.enterHeli);

    axis("Horizontal", c.moveX, last_.moveX);
    axis("Vertical", c.moveY, last_.moveY);
    axis("Mouse X", c.lookX, last_.lookX);
    axis("Mouse Y", c.lookY, last_.lookY);
    axis("Up/Down", c.upDown, last_.upDown);
    first_ = false;
    held("Fire", c.fire, last_.fire);
    held("FireMissile", c.fireMissile, last_.fireMissile);
    held("Throttle", c.throttle, last_.throttle);
    held("Reverse", c.reverse, last_.reverse);
    held("SteerLeft", c.steerLeft, last_.steerLeft);
    held("SteerRight", c.steerRight, last_.steerRight);

    // The click handlers run inside this call. A refused tap returns false with the frame's other
    // inputs already sent.
    if (eng::Entity* e = c.tap.get()) {
        eng::ClickResult r = world_.service<eng::Ui>().click(*e);
        if (!r.ok) {
            if (error) *error = r.error;
            return false;
        }
    }
    return true;
}

void ControlOutput::release() {
    PlayerControl idle;
    apply(idle, nullptr);
    apply(idle, nullptr);
}

}  // namespace bot
