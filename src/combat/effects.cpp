/*
 * Both components act once, in onStart: one emits count particles if its object has an emitter,
 * the other schedules its whole object's removal after seconds.
 */
#include "combat/effects.h"

#include "platform/physics/particles.h"
#include "platform/scene/world.h"

void ParticleBurst::onStart() {
    if (auto* p = entity().get<eng::ParticleEmitter>()) p->emit(count);
}
void ParticleBurst::describe(eng::Describe<ParticleBurst>& d) {
    d.field("count", &ParticleBurst::count);
}

void RemoveAfter::onStart() {
    world().remove(&entity(), seconds);
}
void RemoveAfter::describe(eng::Describe<RemoveAfter>& d) {
    d.field("seconds", &RemoveAfter::seconds);
}

ENG_COMPONENT(ParticleBurst)
ENG_COMPONENT(RemoveAfter)
