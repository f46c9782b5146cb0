/*
 * Takes its object out of the world at most once, since a pending removal ends the call, then has
 * the director re-check the sub-objective.
 */
#include "gameplay/mission/MissionTarget.h"

#include "gameplay/mission/GameManager1.h"
#include "platform/scene/world.h"

void MissionTarget::Destroy() {
    if (entity().removalPending()) return;
    world().remove(&entity());
    if (GameManager1* gm = GameManager1::instance.get()) gm->updateSubObjective();
}

void MissionTarget::describe(eng::Describe<MissionTarget>& d) {
    d.op("Destroy", &MissionTarget::Destroy);
}

ENG_COMPONENT(MissionTarget)
