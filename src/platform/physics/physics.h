#pragma once
// Rigid bodies, colliders, triggers, contact callbacks and queries, on Bullet.
//
// A collider belongs to the nearest enabled Body on its own object or above it;
// that body is the "root" a hit or a contact reports. A collider without a body
// is static. Once per fixed step the service copies moved objects into the
// simulation, steps it, copies the bodies back to their objects and then calls
// the components on the objects involved (and on the body's object when the
// collider sits on a child).
//
// Colliders and bodies switched on or off take effect at once. Moves, shape and
// layer changes reach the simulation at the next step, or at syncTransforms().
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {

class Body;
class Collider;
class WheelCollider;
class ParticleEmitter;
struct ColliderCore;
struct BodyCore;
struct PhysicsImpl;

using LayerMask = uint32_t;
constexpr int kLayerCount = 32;
constexpr LayerMask layerBit(int layer) {
    return layer >= 0 && layer < kLayerCount ? 1u << layer : 0u;
}
constexpr LayerMask kAllLayers = 0xffffffffu;
// Layer 2 holds what queries pass unless they name it (markers, effects).
constexpr LayerMask kQueryDefaultLayers = kAllLayers & ~layerBit(2);
// A query length without limit.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// Queries pass triggers unless asked: a shot or a probe should not stop at an
// invisible zone.
enum class TriggerHits { Ignore, Include };

enum class ForceKind {
    Force,           // newtons, taken over the next step
    Acceleration,    // the same, ignoring mass
    Impulse,         // at once: the velocity changes by impulse / mass
    VelocityChange,  // at once, ignoring mass
};
template <>
struct EnumNames<ForceKind> {
    static constexpr std::pair<const char*, ForceKind> table[] = {
        {"Force", ForceKind::Force},
        {"Acceleration", ForceKind::Acceleration},
        {"Impulse", ForceKind::Impulse},
        {"VelocityChange", ForceKind::VelocityChange}};
};

// Per-axis locks; authored as true (all three), false, or [x, y, z].
struct AxisLock {
    bool x = false, y = false, z = false;
    bool any() const { return x || y || z; }
    bool operator==(const AxisLock&) const = default;
};
template <>
struct FieldCodec<AxisLock> {
    static void read(const Json& j, AxisLock& v, LoadContext& c);
    static Json write(const AxisLock& v) { return Json::array({v.x, v.y, v.z}); }
};

struct QueryFilter {
    LayerMask layers = kQueryDefaultLayers;
    TriggerHits triggers = TriggerHits::Ignore;
    const Entity* ignore = nullptr;  // passes the colliders on this object and below it
};

struct RayHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Body* body = nullptr;    // null for a static collider
    Entity& entity() const;  // the collider's object
    Entity& root() const;    // the body's object; the collider's own for a static one
};

struct ContactPoint {
    Vec3 point;
    Vec3 normal;           // from the other side towards the side told
    float separation = 0;  // negative while they overlap
};

// The points of one touch. Bullet keeps at most four per pair, so they live in
// place: telling a collision allocates nothing.
class ContactList {
  public:
    static constexpr size_t kCapacity = 4;
    void push_back(const ContactPoint& p) {
        if (size_ < kCapacity) points_[size_++] = p;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ContactPoint& front() const { return points_[0]; }
    ContactPoint& operator[](size_t i) { return points_[i]; }
    const ContactPoint& operator[](size_t i) const { return points_[i]; }
    ContactPoint* begin() { return points_.data(); }
    ContactPoint* end() { return points_.data() + size_; }
    const ContactPoint* begin() const { return points_.data(); }
    const ContactPoint* end() const { return points_.data() + size_; }

  private:
    std::array<ContactPoint, kCapacity> points_{};
    size_t size_ = 0;
};

// A collision as told to one side.
struct Collision {
    Collider* collider = nullptr;  // the other side's collider
    Body* body = nullptr;          // its body; null when it is static
    Entity* entity = nullptr;      // its collider's object
    Collider* ownCollider = nullptr;
    ContactList contacts;  // at least one
    // This side's velocity minus the other's, just before the step that met.
    Vec3 relativeVelocity;
    float relativeSpeed() const { return relativeVelocity.length(); }
    Entity& root() const;  // the other body's object, or the other collider's
};

// The shape of a collider in its object's units, before the object's scale.
class MeshCollider;
struct ShapeSpec {
    enum class Kind { Box, Sphere, Capsule, Mesh } kind = Kind::Box;
    Vec3 size{1, 1, 1};                  // box
    float radius = 0.5f;                 // sphere, capsule
    float height = 2;                    // capsule, end to end
    int axis = 1;                        // capsule: 0 x, 1 y, 2 z
    const MeshCollider* mesh = nullptr;  // mesh
    uint64_t revision = 0;               // mesh: changes whenever its data does
    bool operator==(const ShapeSpec&) const = default;
};

class Collider : public Component {
  public:
    Vec3 center;  // offset of the shape in the object's space
    bool trigger = false;
    float friction = 0.5f;
    float bounciness = 0;

    Collider();
    ~Collider() override;
    virtual ShapeSpec shape() const = 0;
    // The body this collider is part of, or null when it is static.
    Body* body() const;
    Entity& root() const;

    static void describe(Describe<Collider>& d);
    ColliderCore& core() const { return *core_; }
    // A new collider's state for a pooled copy (off the simulation); its lists keep their room.
    void resetForReuse();

  protected:
    void onEnable() override;
    void onDisable() override;

  private:
    std::unique_ptr<ColliderCore> core_;
};

class BoxCollider : public Collider {
  public:
    Vec3 size{1, 1, 1};
    ShapeSpec shape() const override;
    static void describe(Describe<BoxCollider>& d);
};

class SphereCollider : public Collider {
  public:
    float radius = 0.5f;
    ShapeSpec shape() const override;
    static void describe(Describe<SphereCollider>& d);
};

enum class Axis { X, Y, Z };
template <>
struct EnumNames<Axis> {
    static constexpr std::pair<const char*, Axis> table[] = {{"X", Axis::X}, {"Y", Axis::Y}, {"Z", Axis::Z}};
};

class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2;  // end to end, at least twice the radius
    Axis direction = Axis::Y;
    ShapeSpec shape() const override;
    static void describe(Describe<CapsuleCollider>& d);
};

// A static triangle mesh: ground, ramps, terrain. It never belongs to a body
// (a moving body needs boxes, spheres and capsules); it stays where its object is.
class MeshCollider : public Collider {
  public:
    const std::vector<Vec3>& vertices() const { return vertices_; }   // in the object's space
    const std::vector<int>& triangles() const { return triangles_; }  // three vertex indices each
    void setVertices(std::vector<Vec3> v);
    void setTriangles(std::vector<int> t);
    ShapeSpec shape() const override;
    static void describe(Describe<MeshCollider>& d);
    // Its mesh is set in code: a pooled copy is made afresh instead.
    void resetForReuse() = delete;

  private:
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
    uint64_t revision_ = 1;
};

class Body : public Component {
  public:
    float mass = 1;
    // The velocity is multiplied by 1 / (1 + drag × step) every fixed step.
    float drag = 0;
    // The same rule for the angular velocity.
    float angularDrag = 0.05f;
    bool useGravity = true;
    // Moved by its object's transform, not by forces; pushes what it meets.
    bool kinematic = false;
    AxisLock freezeRotation;  // world axes
    AxisLock freezePosition;  // world axes
    // Shifts the centre of mass from the volume-weighted centre of the colliders.
    Vec3 centerOfMassOffset;
    // Sweeps fast motion so that thin walls and triggers are not stepped over.
    bool continuous = false;

    Body();
    ~Body() override;

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    // Radians per second about world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);
    float speed() const { return velocity().length(); }
    Vec3 pointVelocity(Vec3 worldPoint) const;
    Vec3 worldCenterOfMass() const;

    void addForce(Vec3 force, ForceKind kind = ForceKind::Force);
    void addForceAt(Vec3 force, Vec3 worldPoint, ForceKind kind = ForceKind::Force);
    void addTorque(Vec3 torque, ForceKind kind = ForceKind::Force);
    // Pushes away from centre, falling off linearly to nothing at radius (0: no
    // fall-off). The push comes from upwardModifier below the centre, which
    // lifts what it throws. Distance is measured to the body's bounding box.
    void addExplosionForce(float strength, Vec3 centre, float radius, float upwardModifier = 0,
                           ForceKind kind = ForceKind::Force);

    bool sleeping() const;
    void sleep();
    void wakeUp();

    static void describe(Describe<Body>& d);
    BodyCore& core() const { return *core_; }
    // A new body's state for a pooled copy (off the simulation); its lists keep their room.
    void resetForReuse();

  protected:
    void onLoad() override;
    void onEnable() override;
    void onDisable() override;

  private:
    std::unique_ptr<BodyCore> core_;
};

class Physics : public Service {
  public:
    explicit Physics(World& world);
    ~Physics() override;

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // Which layers collide: content/physics/layers.json, {"ignore": [[a, b], ...]};
    // every pair not listed collides. A missing file means all collide.
    bool layersCollide(int a, int b) const;
    void setLayersCollide(int a, int b, bool collide);
    // Replaces the matrix from a file; throws ContentError and keeps the old one on a fault.
    void loadLayerMatrix(const std::filesystem::path& file);
    // The layers that a layer collides with.
    LayerMask collidesWith(int layer) const;

    // The closest hit along a ray; direction need not be unit length.
    std::optional<RayHit> castRay(Vec3 origin, Vec3 direction, float maxDistance = kNoLimit,
                                  const QueryFilter& filter = {});
    std::optional<RayHit> castRay(Vec3 origin, Vec3 direction, float maxDistance, LayerMask layers,
                                  TriggerHits triggers = TriggerHits::Ignore);
    // The closest hit on the segment from one point to another.
    std::optional<RayHit> castLine(Vec3 from, Vec3 to, const QueryFilter& filter = {});
    std::optional<RayHit> castLine(Vec3 from, Vec3 to, LayerMask layers,
                                   TriggerHits triggers = TriggerHits::Ignore);
    // The closest hit of a moving sphere; the distance is how far its centre travels.
    // A surface it starts touching stops it only if it moves into that surface.
    std::optional<RayHit> castSphere(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                     const QueryFilter& filter = {});
    // The same for an upright capsule (height end to end) centred on origin.
    std::optional<RayHit> castCapsule(Vec3 origin, float radius, float height, Vec3 direction,
                                      float maxDistance, const QueryFilter& filter = {});
    // Colliders touching a sphere, each once, in a repeatable order.
    std::vector<Collider*> collidersInSphere(Vec3 centre, float radius, const QueryFilter& filter = {});
    // Where an upright capsule overlaps colliders; normals push the capsule out.
    std::vector<ContactPoint> capsuleOverlaps(Vec3 centre, float radius, float height,
                                              const QueryFilter& filter = {});
    // The same into a list the caller keeps.
    void capsuleOverlaps(Vec3 centre, float radius, float height, const QueryFilter& filter,
                         std::vector<ContactPoint>& out);
    // Gives an explosion force to every body with a collider within radius; returns how many.
    int explode(float strength, Vec3 centre, float radius, float upwardModifier = 0,
                const QueryFilter& filter = {}, ForceKind kind = ForceKind::Force);

    // Copies every moved object into the simulation now rather than at the next step.
    void syncTransforms();
    // One fixed step: what the Physics stage does; benchmarks call it directly.
    void step(float seconds);
    uint64_t stepCount() const;

    void onStage(Stage s) override;
    void onShutdown() override;

    PhysicsImpl& impl() { return *impl_; }

  private:
    std::unique_ptr<PhysicsImpl> impl_;
};

}  // namespace eng
