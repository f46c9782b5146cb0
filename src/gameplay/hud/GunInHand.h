#pragma once
// Puts the gun the player took from the front end's gun shop into his hand as
// the rifle: its damage and rate of fire on the rifle's stats (the armoury's
// upgrades add to them), its colour and length on the rifle's model, and its
// name on the rifle's weapon button. Chosen when the city is made, before the
// rifle is first drawn; the gun changes only in the menu.
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class GunInHand : public eng::Component {
  public:
    eng::Ref<eng::Entity> rifle;        // the weapon object with the rifle's WeaponStats
    eng::Ref<eng::Entity> model;        // the rifle's mesh
    eng::Ref<eng::Entity> buttonLabel;  // the rifle button's label, with its two languages
    std::string catalogue = "Shops/Guns";

    // The gun put in hand at creation, -1 when the authored rifle stayed.
    int gun() const { return gun_; }

    void onCreate() override;
    static void describe(eng::Describe<GunInHand>& d);

  private:
    int gun_ = -1;
};
