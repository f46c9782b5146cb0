#pragma once
// On the HUD's health bar: its range is the player's full health (100 plus the
// bought upgrades), so the bar starts full whatever the upgrades are.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class HealthBarRange : public eng::Component {
  public:
    void onCreate() override;
    static void describe(eng::Describe<HealthBarRange>& d);
};
