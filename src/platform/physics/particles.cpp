/*
 * Emits particles, moves them once per fixed step and tells the emitter's sibling components what
 * they struck. Switching an emitter on puts it in the physics service's list, and Physics::step
 * then calls simulate, which ages, moves and collides the particles and groups contacts by
 * collider in hits_. Delivery is a separate pass that hands those groups to onParticleCollision,
 * so callbacks never run while particles are being moved. liveHits_ joins the two: simulate raises
 * it, deliverHits sets it back to zero.
 */
#include "platform/physics/particles.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/physics/internal.h"

namespace eng {

Entity& ParticleHit::root() const {
    return body ? body->entity() : *entity;
}

void ParticleEmitter::onLoad() {
    // Built with its template (pooled copies at load): its first switch-on in play finds its room made.
    reserveRoom();
}

void ParticleEmitter::reserveRoom() {
    // Room for a full emitter up front: a burst in the middle of play allocates nothing.
    const size_t most = static_cast<size_t>(std::clamp(maxParticles, 0, 4096));
    particles_.reserve(most);
    if (collide && hits_.empty()) {
        // Struck colliders a step, each with room for every particle: hits allocate nothing.
        hits_.resize(kHitRoom);
        for (auto& h : hits_)
            h.contacts.reserve(most);
    }
    told_.reserve(entity().components().size());
}

void ParticleEmitter::onEnable() {
    Physics& p = world().service<Physics>();
    physics_ = &p;
    p.impl().emitters.push_back(this);
    // Repeated here because maxParticles or collide may have changed since loading; the hit
    // entries are made only if there are none yet.
    reserveRoom();
    if (playOnEnable) play();
}

void ParticleEmitter::onDisable() {
    if (!physics_) return;
    auto& list = physics_->impl().emitters;
    for (auto& e : list)
        if (e == this) e = nullptr;
    physics_->impl().emittersGap = true;
    physics_ = nullptr;
    // The entries keep their room for the next time it is switched on.
    for (auto& h : hits_) {
        h.collider.reset();
        h.contacts.clear();
    }
    liveHits_ = 0;
}

// Expects onDisable to have run: this forgets physics_ without leaving the service's list. The
// zeroed rng_ makes the next spawn seed afresh, so a reused copy repeats its sequence.
void ParticleEmitter::resetForReuse() {
    particles_.clear();
    for (auto& h : hits_) {
        h.collider.reset();
        h.contacts.clear();
    }
    liveHits_ = 0;
    told_.clear();
    physics_ = nullptr;
    rng_ = 0;
    seededWith_ = 0;
    cycle_ = 0;
    owed_ = 0;
    playing_ = false;
}

void ParticleEmitter::play() {
    // Room for all it may hold at once, made once rather than while it emits.
    particles_.reserve(static_cast<size_t>(std::clamp(maxParticles, 0, 4096)));
    playing_ = true;
    cycle_ = 0;
    owed_ = 0;
}

// Without clearing, particles in flight keep moving until they age out, since simulate advances
// them whether or not it is playing.
void ParticleEmitter::stop(bool clearParticles) {
    playing_ = false;
    if (clearParticles) clear();
}

void ParticleEmitter::clear() {
    particles_.clear();
}

void ParticleEmitter::emit(int count) {
    for (int i = 0; i < count; ++i)
        spawn();
}

float ParticleEmitter::random01() {
    // xorshift32: small, and the same sequence on every machine.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result can be 0 but never reaches 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleEmitter::spawn() {
    // The limit is maxParticles itself; the 4096 clamp bounds only the room reserved, so a larger
    // limit can still allocate in play.
    if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
    if (seededWith_ != seed || rng_ == 0) {
        // Seed 0 would stick xorshift at zero; the multiply keeps every seed apart.
        rng_ = static_cast<uint32_t>(seed) * 2654435761u + 1;
        if (rng_ == 0) rng_ = 1;
        seededWith_ = seed;
    }
    // A direction within the cone, even over its solid angle.
    float cosMax = std::cos(clampf(spreadAngle, 0, 180) * kDegToRad);
    // Uniform in the cosine, which spreads directions evenly. At 60 degrees cosMax is 0.5, so a
    // draw of 0.5 gives c = 0.75; at 0 degrees c is 1, straight forward.
    float c = 1 - random01() * (1 - cosMax);
    float s = std::sqrt(std::max(0.0f, 1 - c * c));
    float phi = random01() * 2 * kPi;
    Vec3 local{s * std::cos(phi), s * std::sin(phi), c};
    Particle p;
    p.position = transform().position();
    p.velocity = transform().rotation() * local * speed;
    p.lifetime = lifetime;
    p.size = size;
    p.color = color;
    particles_.push_back(p);
}

void ParticleEmitter::simulate(Physics& physics, float dt) {
    if (playing_) {
        if (emission && rate > 0) {
            // Fractions carry over: rate 10 with dt 0.25 owes 2.5, spawns 2 and keeps 0.5, so the
            // next step spawns 3. Spawns refused by a full emitter are still paid off, leaving no
            // backlog.
            owed_ += rate * dt;
            while (owed_ >= 1) {
                owed_ -= 1;
                spawn();
            }
        }
        cycle_ += dt;
        if (cycle_ >= duration) {
            if (looping)
                cycle_ -= duration > 0 ? duration : cycle_;
            else
                playing_ = false;
        }
    }
    Vec3 g = physics.gravity() * gravityScale;
    QueryFilter filter;
    filter.layers = collisionLayers;
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity += g * dt;
        Vec3 next = p.position + p.velocity * dt;
        bool dead = false;
        if (collide) {
            if (auto hit = physics.castLine(p.position, next, filter)) {
                Handle<Collider> h(hit->collider);
                auto live = hits_.begin() + static_cast<std::ptrdiff_t>(liveHits_);
                // Searches live entries only, as those past liveHits_ may still hold a collider
                // from an earlier step.
                auto it = std::find_if(hits_.begin(), live, [&](auto& x) { return x.collider == h; });
                if (it == live) {
                    if (liveHits_ == hits_.size()) hits_.emplace_back();
                    it = hits_.begin() + static_cast<std::ptrdiff_t>(liveHits_++);
                    it->collider = h;
                    it->contacts.clear();
                }
                it->contacts.push_back({hit->point, hit->normal, p.velocity});
                if (dieOnHit) {
                    dead = true;
                } else {
                    Vec3 n = hit->normal;
                    // Mirrors about the surface, then scales: velocity (3, -4, 0) on normal (0, 1,
                    // 0) with bounce 0.5 becomes (1.5, 2, 0). The rest of the step's travel is
                    // dropped.
                    p.velocity = (p.velocity - n * (2 * dot(p.velocity, n))) * bounce;
                    next = hit->point + n * 1e-3f;
                }
            }
        }
        if (dead) continue;
        p.position = next;
        // Survivors slide down in place; kept never passes i, so no unread particle is
        // overwritten.
        particles_[kept++] = p;
    }
    particles_.resize(kept);
}

void ParticleEmitter::deliverHits() {
    const size_t n = liveHits_;
    for (size_t i = 0; i < n && i < hits_.size(); ++i) {
        PendingHit& h = hits_[i];
        Collider* c = h.collider.get();
        // Checked for every hit, because an earlier callback may have destroyed the collider or
        // switched this emitter off.
        if (!c || !activeAndEnabled()) continue;
        ParticleHit hit;
        hit.emitter = this;
        hit.collider = c;
        hit.body = c->body();
        hit.entity = &c->entity();
        // The report takes the contacts out, so a callback that disables the emitter cannot empty
        // the list being read.
        hit.contacts.swap(h.contacts);
        told_.clear();
        // Handles are copied first so that callbacks may add or remove components; one destroyed
        // meanwhile reads as null.
        for (auto& comp : entity().components())
            told_.emplace_back(comp.get());
        for (size_t k = 0; k < told_.size(); ++k) {
            Component* comp = told_[k].get();
            if (!comp || !comp->activeAndEnabled()) continue;
            try {
                comp->onParticleCollision(hit);
            } catch (const std::exception& e) {
                logError("a particle collision call failed: ", e.what());
            }
        }
        // Gives the buffer back to keep its room, indexing anew since h may dangle if hits_
        // changed during a callback.
        if (i < hits_.size()) hits_[i].contacts.swap(hit.contacts);
    }
    liveHits_ = 0;
    told_.clear();
}

void ParticleEmitter::describe(Describe<ParticleEmitter>& d) {
    d.field("playOnEnable", &ParticleEmitter::playOnEnable);
    d.field("looping", &ParticleEmitter::looping);
    d.field("duration", &ParticleEmitter::duration);
    d.field("emission", &ParticleEmitter::emission);
    d.field("rate", &ParticleEmitter::rate);
    d.field("lifetime", &ParticleEmitter::lifetime);
    d.field("speed", &ParticleEmitter::speed);
    d.field("size", &ParticleEmitter::size);
    d.field("color", &ParticleEmitter::color);
    d.field("spreadAngle", &ParticleEmitter::spreadAngle);
    d.field("stretch", &ParticleEmitter::stretch);
    d.field("gravityScale", &ParticleEmitter::gravityScale);
    d.field("maxParticles", &ParticleEmitter::maxParticles);
    d.field("collide", &ParticleEmitter::collide);
    d.field("collisionLayers", &ParticleEmitter::collisionLayers);
    d.field("dieOnHit", &ParticleEmitter::dieOnHit);
    d.field("bounce", &ParticleEmitter::bounce);
    d.field("seed", &ParticleEmitter::seed);
    d.property("playing", &ParticleEmitter::playing);
    d.property("particleCount", &ParticleEmitter::particleCount);
    d.op("Play", &ParticleEmitter::play);
    d.op("Stop", &ParticleEmitter::stopOp);
    d.op("Emit", &ParticleEmitter::emit);
    d.op("Clear", &ParticleEmitter::clear);
}
ENG_COMPONENT(ParticleEmitter)

}  // namespace eng
