/*
 * Implements the part of a component that does not depend on its type: its lifeline, its enabled
 * state and its delayed calls. Hooks are delivered through the entity, while scheduling and
 * routines are handed to the world, so those calls need a component that is already attached.
 */
#include "platform/scene/component.h"

#include "platform/base/log.h"
#include "platform/scene/entity.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {
namespace {
// Per thread, so a lifeline set aside here cannot be taken by a component being built on another
// thread.
thread_local std::shared_ptr<Lifeline> g_adopted;
}

void Component::adoptLifeline(std::shared_ptr<Lifeline> life) {
    g_adopted = std::move(life);
}

// Takes the adopted lifeline if one is waiting and leaves the slot empty, so the next component
// gets its own.
Component::Component() : life_(g_adopted ? std::move(g_adopted) : std::make_shared<Lifeline>()) {
    g_adopted.reset();
}

Component::~Component() {
    // Others may still hold the lifeline; the flag tells them that the component is gone.
    life_->alive = false;
}

Transform& Component::transform() const {
    return entity_->transform();
}
World& Component::world() const {
    return entity_->world();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before attachment or after removal only the flag changes and no hook runs.
    if (!entity_ || removed_) return;
    entity_->noteChange();
    if (on)
        entity_->deliverEnable(*this);
    else
        entity_->deliverDisable(*this);
}

void Component::noteChange() {
    if (entity_) entity_->noteChange();
}

bool Component::activeAndEnabled() const {
    return enabled_ && !removed_ && entity_ && entity_->activeInTree();
}

const TypeInfo* Component::typeInfo() const {
    // Only a found type is cached; a null result is looked up again next time.
    if (!type_) type_ = TypeRegistry::find(typeid(*this));
    return type_;
}

void Component::invoke(std::string_view operation, double seconds) {
    // The negative interval marks a single call.
    invokeRepeating(operation, seconds, -1);
}

void Component::invokeRepeating(std::string_view operation, double seconds, double interval) {
    const TypeInfo* t = typeInfo();
    const OpInfo* op = t ? t->findOp(operation) : nullptr;
    // Checked now, so a wrong name is logged at the call that made it and nothing is scheduled.
    if (!op || op->arity != 0) {
        logError("cannot schedule \"", operation, "\" on ", t ? t->name : "an unregistered component",
                 ": no operation of that name without arguments");
        return;
    }
    world().scheduleOp(*this, *op, seconds, interval);
}

void Component::cancelInvoke(std::string_view operation) {
    world().cancelScheduled(*this, operation);
}
void Component::cancelAllInvokes() {
    world().cancelAllScheduled(*this);
}
bool Component::isInvoking(std::string_view operation) const {
    return world().isScheduled(*this, operation);
}

void Component::startRoutine(Routine routine) {
    world().addRoutine(*this, std::move(routine));
}
void Component::stopAllRoutines() {
    world().stopRoutines(*this);
}

}  // namespace eng
