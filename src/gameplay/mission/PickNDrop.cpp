/*
 * Holds the player's car on the drop point under high drag, then advances the objective, at once
 * or after a 10 second scene. A trigger entry runs through onEntered to DelayUpdateObjective,
 * which puts the driving drag back; car_ carries the car from one to the other.
 */
#include "gameplay/mission/PickNDrop.h"

#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"
#include "platform/scene/world.h"

namespace {
constexpr float kBrakeDrag = 10.0f;
constexpr float kDrivingDrag = 0.5f;
constexpr double kDropOffSceneLength = 10.0;
}  // namespace

void PickNDrop::onEntered(eng::Entity& other) {
    if (!activeAndEnabled() || !other.compareTag("Player")) return;
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* car = gm ? gm->activePlayer.get() : nullptr;
    if (!game::links::isCar(car)) return;  // on foot, in the tank or the helicopter: nothing
    // Kept for the later step, which must restore the drag of this car even if the player controls
    // something else by then.
    car_ = car;
    game::links::setDrag(car, kBrakeDrag);
    car->transform().setPosition(transform().position());
    car->transform().setRotation(transform().rotation());
    eng::Entity* objective = gm->runningObjective();
    if (objective && objective->name() == "0") {
        if (UIManager* ui = gm->uiManRef.get()) ui->PlayPickDropAnim(0);
        invoke("DelayUpdateObjective", kDropOffSceneLength);
    } else {
        DelayUpdateObjective();
    }
    // The pending step still runs on the inactive object.
    entity().setActive(false);
}

void PickNDrop::onTriggerEnter(eng::Collider& other) {
    onEntered(game::links::enteringObject(other, "Player"));
}

void PickNDrop::DelayUpdateObjective() {
    // setDrag ignores null, so the objective still advances when the handle yields no car.
    game::links::setDrag(car_.get(), kDrivingDrag);
    if (GameManager1* gm = GameManager1::instance.get()) gm->updateObjective();
}

void PickNDrop::describe(eng::Describe<PickNDrop>& d) {
    d.op("DelayUpdateObjective", &PickNDrop::DelayUpdateObjective);
}

ENG_COMPONENT(PickNDrop)
