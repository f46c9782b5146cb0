#pragma once
// A mission spot: walking into its trigger offers its mission, in the
// player's language.
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class LevelSpot : public eng::Component {
  public:
    std::string MissionDesc;
    std::string MissionDesc_CN;
    int LinkedLevel = 0;  // child index of the director's Levels

    // Something entered the trigger; only the player counts.
    void onEntered(eng::Entity& other);
    void onTriggerEnter(eng::Collider& other) override;

    static void describe(eng::Describe<LevelSpot>& d);
};
