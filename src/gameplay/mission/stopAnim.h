#pragma once
// On a scripted moving actor: a "carstop" zone halts its animation, and the
// actor disappears 4 s later.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class stopAnim : public eng::Component {
  public:
    void onEntered(eng::Entity& other);
    void onTriggerEnter(eng::Collider& other) override;
    void Disappearplayer();

    static void describe(eng::Describe<stopAnim>& d);
};
