#include "gameplay/mission/MissionEvents.h"

#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"
#include "platform/physics/physics.h"

void ObjectiveAnimation::onEnable() {
    cancelInvoke("Finished");
    invoke("Finished", length);
}

void ObjectiveAnimation::onDisable() {
    // A clip cut short (its objective hidden, the scene left) ends nothing.
    cancelInvoke("Finished");
}

void ObjectiveAnimation::Finished() {
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* running = gm ? gm->runningObjective() : nullptr;
    // Only the objective being played may be ended by its clip.
    if (!running || (&entity() != running && !entity().isDescendantOf(*running))) return;
    gm->StopAnimation();
}

void ObjectiveAnimation::describe(eng::Describe<ObjectiveAnimation>& d) {
    d.field("length", &ObjectiveAnimation::length);
    d.op("Finished", &ObjectiveAnimation::Finished);
}

void BackOnFoot::onEnable() {
    // The first showing is the scene start, where the director sets up itself.
    if (!shownOnce_) {
        shownOnce_ = true;
        return;
    }
    if (GameManager1* gm = GameManager1::instance.get()) gm->SetPlayer();
}

void BackOnFoot::describe(eng::Describe<BackOnFoot>&) {}

void TankHazard::onEntered(eng::Entity& other) {
    if (!activeAndEnabled()) return;
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* tank = gm ? gm->activePlayer.get() : nullptr;
    if (!game::links::isTank(tank)) return;
    if (&other != tank && !other.isDescendantOf(*tank)) return;
    gm->BlastPlayer();
}

void TankHazard::onTriggerEnter(eng::Collider& other) {
    onEntered(other.entity());
}

void TankHazard::describe(eng::Describe<TankHazard>&) {}

ENG_COMPONENT(ObjectiveAnimation)
ENG_COMPONENT(BackOnFoot)
ENG_COMPONENT(TankHazard)
