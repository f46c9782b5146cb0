#pragma once
// The missile the tank and the helicopter fire: one push along its forward
// when it starts, removed after Lifetime seconds or at its first contact,
// where it hurts what it struck by that object's tag.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class VehicleMissileMover : public eng::Component {
  public:
    int Lifetime = 5;
    float Speed = 80;
    float damage = 10;
    eng::TemplateRef collisionEffect;
    bool spent = false;  // a contact has been handled

    // The damage operation a tag calls and its amount; empty for a tag that takes none.
    static std::pair<std::string_view, float> damageFor(std::string_view tag, float damage);
    static void describe(eng::Describe<VehicleMissileMover>& d);

  protected:
    void onStart() override;
    void onCollisionEnter(const eng::Collision& c) override;
};
