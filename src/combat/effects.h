#pragma once
// Pieces of the impact effects: a burst of particles when the effect
// appears, and a part of it that goes before the rest; dust the vehicles
// raise from the ground.
#include <optional>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class ParticleBurst : public eng::Component {
  public:
    int count = 10;
    void onStart() override;
    static void describe(eng::Describe<ParticleBurst>& d);
};

class RemoveAfter : public eng::Component {
  public:
    float seconds = 1;
    void onStart() override;
    static void describe(eng::Describe<RemoveAfter>& d);
};

// Dust off the ground under something that moves over it (wheels, tracks) or
// blows down on it (a rotor). The particle emitter on this object runs at
// `perSpeed` particles a second for each metre a second its parent moves
// faster than `minSpeed`, up to `maxRate`; with `washRate` the emitter is also
// put on the ground straight below and runs at that rate while the parent is
// airborne within `washHeight` of it.
class GroundDust : public eng::Component {
  public:
    float perSpeed = 3;
    float minSpeed = 2;
    float maxRate = 60;
    float washRate = 0;
    float washHeight = 12;
    float rate() const { return rate_; }
    void onFrame() override;
    static void describe(eng::Describe<GroundDust>& d);

  private:
    std::optional<eng::Vec3> last_;
    float rate_ = 0;
};
