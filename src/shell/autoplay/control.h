#pragma once
// What a player does in one frame, as one record: the bot fills it, and the
// record reaches the game only as the virtual inputs and screen taps a player's
// devices give, so the game cannot tell who plays.
#include <string>

#include "platform/base/handle.h"

namespace eng {
class World;
class Entity;
}  // namespace eng

namespace bot {

struct PlayerControl {
    float moveX = 0, moveY = 0;  // "Horizontal" / "Vertical": on foot, relative to the camera
    float lookX = 0, lookY = 0;  // "Mouse X" / "Mouse Y": degrees of turn asked this frame, scaled
    bool fire = false;           // "Fire" held
    bool fireMissile = false;    // "FireMissile" held
    int drawWeapon = -1;         // "Weapon0".."Weapon2" pressed this frame
    bool enterCar = false, exitCar = false, enterTank = false, enterHeli = false;   // pressed this frame
    bool throttle = false, reverse = false, steerLeft = false, steerRight = false;  // held
    float upDown = 0;                                                               // "Up/Down"
    eng::Handle<eng::Entity> tap;  // an on-screen button tapped this frame
};

// Turns each frame's record into input events: axes when they change, held
// buttons on press and release, one-frame presses as a press and a release.
class ControlOutput {
  public:
    explicit ControlOutput(eng::World& world) : world_(world) {}
    // False with the reason when a tap found nothing to press.
    bool apply(const PlayerControl& now, std::string* error);
    // Lets go of everything held.
    void release();

  private:
    void axis(const char* name, float now, float& last);
    void held(const char* name, bool now, bool& last);
    eng::World& world_;
    PlayerControl last_;
    bool pulsed_[8] = {};
    bool first_ = true;
};

}  // namespace bot
