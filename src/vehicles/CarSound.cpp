/*
 * Lets the body's speed choose each frame between two sounds: above 2 the pitched engine is heard
 * and the idle object is off, at 2 or below the engine is muted and idle is on.
 */
#include "vehicles/CarSound.h"

void CarSound::onStart() {
    myAudio = entity().get<eng::AudioSource>();
    if (!rb) rb = entity().get<eng::Body>();
}

void CarSound::onFrame() {
    if (eng::Body* b = rb.get()) update(b->speed());
}

void CarSound::update(float speed) {
    eng::AudioSource* engine = myAudio.get();
    eng::Entity* idle = idleAudio.get();
    if (speed > 2) {
        if (engine) {
            // At speed 20 the pitch is 20 * 0.6 / 20 + 1 = 1.6.
            engine->setPitch(pitchAt(speed));
            engine->setMute(false);
        }
        if (idle) idle->setActive(false);
    } else {
        if (idle) idle->setActive(true);
        if (engine && !engine->mute()) engine->setMute(true);
    }
}

void CarSound::describe(eng::Describe<CarSound>& d) {
    d.field("idleAudio", &CarSound::idleAudio);
    d.field("rb", &CarSound::rb);
}

ENG_COMPONENT(CarSound)
