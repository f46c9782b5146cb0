#pragma once
// The base of every behaviour attached to a scene object. Kept small on purpose:
// lifecycle hooks, an enabled flag, and the helpers for delayed calls and routines.
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/handle.h"

namespace eng {

class Entity;
class Transform;
class World;
struct TypeInfo;
class Routine;
class Collider;
struct Collision;
struct ParticleHit;

class Component {
  public:
    Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    Entity& entity() const { return *entity_; }
    Transform& transform() const;
    World& world() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool activeAndEnabled() const;
    // Counts a change of this component in its object's tree revision. The type
    // table's writes call it; code that writes a field that a layout reads
    // directly (rather than through a setter) calls it too.
    void noteChange();

    // The registered type of this component (null for an unregistered one).
    const TypeInfo* typeInfo() const;
    const std::shared_ptr<Lifeline>& lifeline() const { return life_; }

    // Delayed calls in game time by operation name (a registered operation without
    // arguments). They run even while the object is inactive and end with it.
    void invoke(std::string_view operation, double seconds);
    void invokeRepeating(std::string_view operation, double seconds, double interval);
    void cancelInvoke(std::string_view operation);
    void cancelAllInvokes();
    bool isInvoking(std::string_view operation) const;

    // Step-wise routines; the first segment runs at once. They end with the component.
    void startRoutine(Routine routine);
    void stopAllRoutines();

    // Engine hooks. Physics and particle callbacks are delivered after the step.
    // Once its scene or template is built, whether it is switched on or not: the place
    // for work that would otherwise fall on the first frame it is switched on in play.
    virtual void onLoad() {}
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    // The empty defaults note that the type has no such hook, so the loop stops calling it.
    virtual void onFrame() { noFrame_ = true; }
    virtual void onFixedStep() { noFixedStep_ = true; }
    virtual void onLateFrame() { noLateFrame_ = true; }
    virtual void onDisable() {}
    virtual void onRemove() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onParticleCollision(const ParticleHit&) {}

    // The next component made on this thread takes `life` as its lifeline instead of a
    // new one: a pooled component made afresh in place keeps its lifeline (and allocates nothing).
    static void adoptLifeline(std::shared_ptr<Lifeline> life);

  private:
    friend class Entity;
    friend class World;
    friend class TreeBuilder;
    friend class TemplatePools;
    friend class TypeRegistry;
    // A type's own resetForReuse() is followed by this: the hooks run again as for a new one.
    void restartLifecycle() {
        created_ = started_ = hooksOn_ = removed_ = false;
        type_ = nullptr;
    }
    Entity* entity_ = nullptr;
    std::shared_ptr<Lifeline> life_;
    mutable const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool hooksOn_ = false;  // onEnable delivered and not yet matched by onDisable
    bool removed_ = false;
    bool noFrame_ = false, noFixedStep_ = false, noLateFrame_ = false;
    size_t slot_ = static_cast<size_t>(-1);  // index in the world's component list
    size_t typeSlot_ = 0;                    // index in the world's list of its type
};

}  // namespace eng
