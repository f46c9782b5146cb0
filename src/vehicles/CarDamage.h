#pragma once
// The health of a destructible car (tag "car"). The first blow that takes it
// to zero or below blows it up once: explosion, wreck clip, collider off,
// detached from its group, the director asked to re-check the objective, and
// the car removed 3 s later. Later blows only lower the number. The body stops
// where it blew up, and an optional wreck is left on the ground in its place.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class CarDamage : public eng::Component {
  public:
    float health = 40;
    eng::TemplateRef blast;
    bool useAnimation = true;
    eng::TemplateRef wreck;    // left standing where the car blew up; none when empty
    float wreckLifetime = 30;  // seconds; 0 keeps it for good
    bool dead = false;

    void ReduceCarHealth(float damage);
    static void describe(eng::Describe<CarDamage>& d);

  private:
    void leaveWreck();
};
