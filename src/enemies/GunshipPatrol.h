#pragma once
// The flight of an enemy helicopter: round an ellipse about where it was
// placed, laid out along its first heading (`radius` across, `depth` ahead; a
// depth of 0 is a strafe back and forth along one line), with a slow rise and
// fall. EnemyHeliShooter keeps turning it to the player; this moves it.
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class GunshipPatrol : public eng::Component {
  public:
    float radius = 12;      // metres across its first heading
    float depth = 12;       // metres along it
    float lapSeconds = 40;  // one time round
    float startAngle = 0;   // degrees round the ellipse at the start
    float bob = 1;          // metres up and down, twice a lap
    bool clockwise = false;

    // Where the flight puts it `seconds` after its start.
    eng::Vec3 placeAt(double seconds) const;
    eng::Vec3 centre() const { return centre_; }

    void onStart() override;
    void onFixedStep() override;
    static void describe(eng::Describe<GunshipPatrol>& d);

  private:
    eng::Vec3 centre_, across_, ahead_;
    double flown_ = 0;
};
