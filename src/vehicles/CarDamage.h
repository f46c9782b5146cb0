#pragma once
// The health of a destructible car (tag "car"). The first blow that takes it
// to zero or below blows it up once: explosion, wreck clip, collider off,
// detached from its group, the director asked to re-check the objective, and
// the car removed 3 s later. Later blows only lower the number.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class CarDamage : public eng::Component {
  public:
    float health = 40;
    eng::TemplateRef blast;
    bool useAnimation = true;
    bool dead = false;

    void ReduceCarHealth(float damage);
    static void describe(eng::Describe<CarDamage>& d);
};
