#pragma once
// The scene events that call the director's StopAnimation, SetPlayer and
// BlastPlayer:
//   ObjectiveAnimation  on the actor of a scripted objective: when the clip
//                       has played for `length` seconds, StopAnimation.
//   BackOnFoot          on the player character: each time it is shown again
//                       after leaving a vehicle, SetPlayer.
//   TankHazard          a trigger zone (mines, deep water): the tank the
//                       player drives entering it is destroyed, BlastPlayer.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class ObjectiveAnimation : public eng::Component {
  public:
    float length = 5;

    void Finished();
    void onEnable() override;
    void onDisable() override;
    static void describe(eng::Describe<ObjectiveAnimation>& d);
};

class BackOnFoot : public eng::Component {
  public:
    void onEnable() override;
    static void describe(eng::Describe<BackOnFoot>& d);

  private:
    bool shownOnce_ = false;
};

class TankHazard : public eng::Component {
  public:
    void onEntered(eng::Entity& other);
    void onTriggerEnter(eng::Collider& other) override;
    static void describe(eng::Describe<TankHazard>& d);
};
