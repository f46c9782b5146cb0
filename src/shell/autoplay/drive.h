#pragma once
// The driving plans' hands: walking a way over the navigation points, getting
// into a car by its door, driving it along the roads, getting out, and
// shooting moving cars. Each is a small state machine a step ticks once a
// frame; each fills the frame's control record and nothing else.
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "shell/autoplay/bot.h"

namespace bot {

// The car the player drives, once it answers the pedals; null on foot, while
// boarding, in the tank or the helicopter.
eng::Entity* drivenCar(const Context& ctx);

// On foot, along a way over the walkers' points, re-planned when blocked.
class Walker {
  public:
    Step::Status walk(Context& ctx, eng::Vec3 goal, PlayerControl& c, float near);

  private:
    void plan(Context& ctx, eng::Vec3 goal);
    std::vector<eng::Vec3> route_;
    eng::Vec3 goal_{};
    size_t next_ = 0;
    float closest_ = 1e30f;
    int sinceProgress_ = 0;
    int replans_ = 0;
};

// To the car's door, face it, press EnterCar, and wait out the door's
// sequence; done once the car answers the pedals.
class Boarding {
  public:
    Step::Status tick(Context& ctx, eng::Entity& car, PlayerControl& c);

  private:
    enum class Phase { Walk, Face, Wait };
    Phase phase_ = Phase::Walk;
    Walker walker_;
    int frames_ = 0;
    int tries_ = 0;
};

// Stops the car and presses ExitCar; done once the player stands beside it.
class Leaving {
  public:
    Step::Status tick(Context& ctx, eng::Entity& car, PlayerControl& c);

  private:
    int sincePress_ = -1;
};

enum class DriveGoal {
    PassThrough,  // a drop point: it stops the car itself
    Stop,         // stop on the spot
};

// Drives along the roads' points on the right-hand lane, slowing for corners
// and for whatever moves ahead, backing out when stuck.
class Driver {
  public:
    Step::Status drive(Context& ctx, eng::Entity& car, eng::Vec3 goal, PlayerControl& c, DriveGoal kind);

  private:
    void plan(Context& ctx, eng::Entity& car, eng::Vec3 goal);
    float allowedSpeed(eng::Vec3 at, DriveGoal kind) const;  // km/h
    std::vector<eng::Vec3> route_;                           // route_[0] is where the car stood
    eng::Vec3 goal_{};
    size_t leg_ = 0;
    int stuck_ = 0;
    int reversing_ = 0;
    int waiting_ = 0;
    int replans_ = 0;
    float reverseSteer_ = 0;
    bool backingRound_ = false;
};

// Shoots the objective's cars with the rifle from where the player stands,
// one at a time, each only while the line of fire reaches it.
class Marksman {
  public:
    Step::Status tick(Context& ctx, eng::Entity& objective, PlayerControl& c);

  private:
    int drawWait_ = 0;
    eng::Handle<eng::Entity> target_;
};

}  // namespace bot
