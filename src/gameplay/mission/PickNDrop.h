#pragma once
// A drop point of a driving objective. Reached in a car, it brakes the car
// onto the point, plays the drop-off scene when the objective is named "0",
// and advances the objective; it works once.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class PickNDrop : public eng::Component {
  public:
    void onEntered(eng::Entity& other);
    void onTriggerEnter(eng::Collider& other) override;
    void DelayUpdateObjective();

    static void describe(eng::Describe<PickNDrop>& d);

  private:
    eng::Handle<eng::Entity> car_;
};
