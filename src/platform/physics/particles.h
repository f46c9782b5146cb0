#pragma once
// Particle emitters: particles that move, fall, die of age and, when asked,
// collide with colliders. Collisions are told to the components on the
// emitter's object after each physics step, one report per collider struck,
// with the intersection points of that step. Drawing them is the renderer's
// business: it reads particles().
#include <cstdint>
#include <vector>

#include "platform/physics/physics.h"

namespace eng {

class ParticleEmitter;

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0.1f;
    Color color;
};

struct ParticleContact {
    Vec3 point;  // where the particle met the surface
    Vec3 normal;
    Vec3 velocity;  // the particle's, as it struck
};

struct ParticleHit {
    ParticleEmitter* emitter = nullptr;
    Collider* collider = nullptr;           // what was struck
    Body* body = nullptr;                   // its body; null when static
    Entity* entity = nullptr;               // the struck collider's object
    std::vector<ParticleContact> contacts;  // this step's, at least one
    Vec3 point() const { return contacts.front().point; }
    Entity& root() const;
};

class ParticleEmitter : public Component {
  public:
    bool playOnEnable = true;  // each time its object is switched on
    bool looping = true;
    float duration = 5;    // seconds of one emission cycle
    bool emission = true;  // emission by rate on or off; emit() works either way
    float rate = 10;       // particles per second while playing
    float lifetime = 1;
    float speed = 5;
    float size = 0.1f;
    Color color;
    float spreadAngle = 0;  // half-angle of the cone about the object's forward, degrees
    float stretch = 0;      // drawn as a streak this many seconds of its motion long (tracers, sparks)
    float gravityScale = 0;
    int maxParticles = 1000;
    bool collide = false;
    LayerMask collisionLayers = kQueryDefaultLayers;
    bool dieOnHit = true;
    float bounce = 0;  // share of the speed kept when a particle bounces off
    int seed = 1;      // particles repeat from run to run

    void play();
    void stop(bool clearParticles);
    void emit(int count);
    void clear();
    bool playing() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Called by the physics service: one fixed step, then the hits found in it.
    void simulate(Physics& physics, float dt);
    void deliverHits();

    static void describe(Describe<ParticleEmitter>& d);
    // Back to a new emitter's state for a pooled copy; its lists keep their room.
    void resetForReuse();

  protected:
    void onLoad() override;
    void onEnable() override;
    void onDisable() override;

  private:
    void reserveRoom();
    void spawn();
    float random01();
    void stopOp() { stop(false); }

    struct PendingHit {
        Handle<Collider> collider;
        std::vector<ParticleContact> contacts;
    };
    std::vector<Particle> particles_;
    // Entries past liveHits_ are kept with their room, so that hits allocate nothing once warm.
    std::vector<PendingHit> hits_;
    static constexpr size_t kHitRoom = 4;
    size_t liveHits_ = 0;
    std::vector<Handle<Component>> told_;
    Physics* physics_ = nullptr;
    uint32_t rng_ = 0;
    int seededWith_ = 0;
    float cycle_ = 0;
    float owed_ = 0;
    bool playing_ = false;
};

}  // namespace eng
