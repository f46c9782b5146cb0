/*
 * Makes a mission's authored data available by name; the director reads its markers, objectives,
 * time limit and intro when a mission is accepted.
 */
#include "gameplay/mission/LevelStats.h"

void LevelStats::describe(eng::Describe<LevelStats>& d) {
    d.field("otherVehiclePos", &LevelStats::otherVehiclePos);
    d.field("levelObjectives", &LevelStats::levelObjectives);
    d.field("levelPoints", &LevelStats::levelPoints);
    d.field("levelTime", &LevelStats::levelTime);
    d.field("levelAnim", &LevelStats::levelAnim);
    d.field("animLength", &LevelStats::animLength);
}

ENG_COMPONENT(LevelStats)
