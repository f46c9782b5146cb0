#pragma once
// The data of one mission, on its root under the director's Levels.
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class LevelStats : public eng::Component {
  public:
    // Each marker's object name is the index in the director's otherVehicles
    // of the vehicle placed there; the scene load rejects any other name.
    std::vector<eng::Ref<eng::Entity>> otherVehiclePos;
    std::vector<eng::Ref<eng::Entity>> levelObjectives;
    int levelPoints = 0;
    float levelTime = 0;
    // For mission 7 it has two children, the two parts of the intro.
    eng::Ref<eng::Entity> levelAnim;
    float animLength = 0;

    static void describe(eng::Describe<LevelStats>& d);
};
