#pragma once
// Pieces of the impact effects: a burst of particles when the effect
// appears, and a part of it that goes before the rest.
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
