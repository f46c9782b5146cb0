/*
 * Starts particle bursts, schedules objects for removal and drives dust from movement. The burst
 * and the removal each act once, at start. The dust runs per frame: it measures its parent's speed
 * from the position kept since the last frame, turns that into a rate, and may raise the rate when
 * a ray finds ground below.
 */
#include "combat/effects.h"

#include <algorithm>

#include "platform/physics/particles.h"
#include "platform/physics/physics.h"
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

void GroundDust::onFrame() {
    auto* emitter = entity().get<eng::ParticleEmitter>();
    eng::Entity* mover = entity().parent();
    const float dt = static_cast<float>(world().clock().dt());
    if (!emitter || !mover || dt <= 0) return;
    const eng::Vec3 at = mover->transform().position();
    // The first frame has no earlier position, so it counts as standing still.
    const float speed = last_ ? (at - *last_).length() / dt : 0;
    last_ = at;
    // With the defaults, 12 m/s gives (12 - 2) * 3 = 30 a second, 30 m/s gives 84 held at 60, and
    // below 2 m/s the negative result becomes 0.
    float rate = std::clamp((speed - minSpeed) * perSpeed, 0.0f, maxRate);
    if (washRate > 0) {
        eng::QueryFilter f;
        f.layers = eng::layerBit(0);
        // Keeps the ray from stopping at the vehicle's own body.
        if (auto* body = mover->getInParent<eng::Body>()) f.ignore = &body->entity();
        auto ground = world().service<eng::Physics>().castLine(at, at - eng::Vec3{0, washHeight, 0}, f);
        // Standing on its skids it blows nothing up; lifted off, the wash spreads below it.
        if (ground && at.y - ground->point.y > 1.5f) {
            transform().setPosition(ground->point + eng::Vec3{0, 0.2f, 0});
            rate = std::max(rate, washRate);
        }
    }
    rate_ = rate;
    emitter->rate = rate;
    emitter->emission = rate > 0;
    if (rate > 0 && !emitter->playing()) emitter->play();
}

void GroundDust::describe(eng::Describe<GroundDust>& d) {
    d.field("perSpeed", &GroundDust::perSpeed);
    d.field("minSpeed", &GroundDust::minSpeed);
    d.field("maxRate", &GroundDust::maxRate);
    d.field("washRate", &GroundDust::washRate);
    d.field("washHeight", &GroundDust::washHeight);
    d.property("rate", &GroundDust::rate);
}

ENG_COMPONENT(GroundDust)
ENG_COMPONENT(ParticleBurst)
ENG_COMPONENT(RemoveAfter)
