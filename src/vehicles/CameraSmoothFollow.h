#pragma once
// The chase camera of the tank and the helicopter. Each object it can follow
// carries a CamStats record with the distance and height it wants; the camera
// reads it every time it is enabled, so set the target first.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class CamStats : public eng::Component {
  public:
    float distance = 0;
    float height = 0;
    float rotationDamping = 0;  // carried for the scene; the camera keeps its own
    float heightDamping = 0;
    static void describe(eng::Describe<CamStats>& d);
};

class CameraSmoothFollow : public eng::Component {
  public:
    eng::Ref<eng::Entity> target;
    float distance = 3;
    float height = 3;
    float damping = 5;
    bool smoothRotation = true;
    bool followBehind = true;
    float rotationDamping = 10;
    // How far in front of a wall between it and its target it stands: more than the near clip.
    float wallMargin = 0.4f;
    eng::Ref<CamStats> followStats;

    // Where the camera wants to be, in world space.
    eng::Vec3 wantedPosition() const;
    // One physics step of the chase.
    void follow(float dt);

    static void describe(eng::Describe<CameraSmoothFollow>& d);

  protected:
    void onEnable() override;
    void onFixedStep() override;
};
