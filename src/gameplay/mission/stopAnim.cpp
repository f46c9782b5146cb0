/*
 * Sets the animator's "stop" flag when an object tagged "carstop" enters, on the collider or its
 * root, and deactivates the actor through an invoke 4 seconds later.
 */
#include "gameplay/mission/stopAnim.h"

#include "gameplay/mission/kit_links.h"

void stopAnim::onEntered(eng::Entity& other) {
    if (!activeAndEnabled() || !other.compareTag("carstop")) return;
    game::links::setAnimBool(&entity(), "stop", true);
    invoke("Disappearplayer", 4);
}

void stopAnim::onTriggerEnter(eng::Collider& other) {
    onEntered(game::links::enteringObject(other, "carstop"));
}

void stopAnim::Disappearplayer() {
    entity().setActive(false);
}

void stopAnim::describe(eng::Describe<stopAnim>& d) {
    d.op("Disappearplayer", &stopAnim::Disappearplayer);
}

ENG_COMPONENT(stopAnim)
