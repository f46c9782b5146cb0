/*
 * Keeps the object tree and the component hooks in step. Owning pointers move between a parent's
 * children_ and a scene's roots, and parent_ or scene_ says which of the two lists holds an
 * object. activeInTree_ caches the parent's state combined with activeSelf_; refreshActive pushes
 * a change down the tree through deliverEnable and deliverDisable, whose per-component flags stop
 * a hook from being repeated. Attaching, reordering and detaching also bump the revision of the
 * object concerned and its ancestors.
 */
#include "platform/scene/entity.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {

Entity::Entity(World& world, std::string name) : world_(world), name_(std::move(name)) {}

Entity::~Entity() {
    // The Lifeline is shared and can outlive the object, so it is marked first: a holder that
    // looks during the unregistering below already sees the object as gone.
    life_->alive = false;
    for (auto& c : components_)
        if (c->slot_ != static_cast<size_t>(-1)) world_.unregisterComponent(c.get());
}

// The back pointer and the list entry are in place before registration and hooks, so onCreate can
// already reach its entity and find itself through get. On an inactive object the hooks wait for
// refreshActive.
void Entity::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->entity_ = this;
    components_.push_back(std::move(c));
    noteChange();
    world_.registerComponent(raw);
    if (activeInTree_) deliverEnable(*raw);
}

Component* Entity::addByTypeName(std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::find(typeName);
    if (!t || !t->make) return nullptr;
    auto c = t->make();
    Component* raw = c.get();
    attach(std::move(c));
    return raw;
}

Component* Entity::getByTypeName(std::string_view typeName) const {
    for (auto& c : components_) {
        // A removed component stays in the list until the end of the frame, so lookups have to
        // pass over it.
        if (c->removed_) continue;
        const TypeInfo* t = c->typeInfo();
        if (t && t->isA(typeName)) return c.get();
    }
    return nullptr;
}

void Entity::removeComponent(Component* c) {
    world_.removeComponent(c);
}

// onCreate runs once, on the first activation, even when enabled_ is false; onEnable also needs
// enabled_. Both flags are set before their hook runs, so a hook that re-enters here does not
// trigger itself again.
void Entity::deliverEnable(Component& c) {
    if (c.removed_ || !activeInTree_) return;
    world_.startsDue_ = true;
    if (!c.created_) {
        c.created_ = true;
        c.onCreate();
    }
    // onCreate may have switched things off again.
    if (c.enabled_ && !c.hooksOn_ && activeInTree_ && !c.removed_) {
        c.hooksOn_ = true;
        c.onEnable();
    }
}

void Entity::deliverDisable(Component& c) {
    // Only a component that received onEnable gets onDisable, which keeps the two paired.
    if (!c.hooksOn_) return;
    c.hooksOn_ = false;
    c.onDisable();
}

void Entity::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // An unchanged value means the children were already computed against it, so the walk can
    // stop. Switching on a child of an inactive parent ends here: false && true is still false.
    if (now == activeInTree_) return;
    activeInTree_ = now;
    // Indices, not iterators: a hook may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (now)
            deliverEnable(c);
        else
            deliverDisable(c);
        if (activeInTree_ != now) return;  // a hook switched this object again; that call finished the work
    }
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->refreshActive(activeInTree_);
}

void Entity::setActive(bool on) {
    if (on != activeSelf_) noteChange();
    activeSelf_ = on;
    // A root in a scene counts as having an active parent. An object with neither parent nor scene
    // stays inactive and just records its flag.
    bool placed = parent_ ? parent_->activeInTree_ : scene_ != nullptr;
    refreshActive(placed);
}

// Hands the owning pointer to the caller, or null when the object is in no list. activeInTree_
// keeps its old value, so whoever places the object again must call refreshActive.
std::unique_ptr<Entity> Entity::detach() {
    std::vector<std::unique_ptr<Entity>>* list = nullptr;
    if (parent_)
        list = &parent_->children_;
    else if (scene_)
        list = &scene_->roots;
    if (!list) return nullptr;
    auto it = std::find_if(list->begin(), list->end(), [this](auto& p) { return p.get() == this; });
    if (it == list->end()) return nullptr;
    std::unique_ptr<Entity> self = std::move(*it);
    list->erase(it);
    if (parent_) parent_->noteChange();
    parent_ = nullptr;
    scene_ = nullptr;
    transform_.touch();
    return self;
}

void Entity::setParent(Entity* newParent, bool keepWorld) {
    if (newParent == parent_ && (newParent || scene_)) return;
    // A cycle would leave the branch owning itself, and the loops in path and root would never
    // end.
    if (newParent && (newParent == this || newParent->isDescendantOf(*this))) {
        logError("cannot move \"", path(), "\" under its own descendant \"", newParent->path(), "\"");
        return;
    }
    // World values depend on the parent chain, so they are read before detach cuts it. The same
    // goes for the scene, which only the root stores.
    Vec3 wp = transform_.position();
    Quat wr = transform_.rotation();
    Vec3 ws = transform_.lossyScale();
    bool wasKept = kept_;
    Scene* oldScene = root()->scene_;
    std::unique_ptr<Entity> self = detach();
    if (!self) return;
    kept_ = false;
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(std::move(self));
    } else {
        // A root stays in the scene it was in (kept objects stay kept).
        Scene* target = wasKept || !oldScene ? oldScene : &world_.activeScene();
        if (!target) target = &world_.activeScene();
        kept_ = wasKept;
        scene_ = target;
        target->roots.push_back(std::move(self));
    }
    if (keepWorld) {
        transform_.setPosition(wp);
        transform_.setRotation(wr);
        // Local scale is the wanted world scale divided by the parent's, per axis: 6 under a
        // parent of 2 becomes 3. A zero parent axis cannot be divided by, so the world value is
        // stored unchanged.
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one();
        transform_.setLocalScale(
            {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    transform_.touch();  // a new chain above it
    // Hooks may run here, so this comes last, when links and transform already describe the new
    // place.
    refreshActive(parent_ ? parent_->activeInTree_ : true);
}

size_t Entity::siblingIndex() const {
    const auto* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots : nullptr;
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this) return i;
    return 0;
}

// The index is the position after the move: in [A, B, C], moving A to 2 erases it to give [B, C],
// then inserts at 2 to give [B, C, A]. Larger values are clamped to the last place, which
// moveToLast relies on.
void Entity::setSiblingIndex(size_t index) {
    auto* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots : nullptr;
    if (!list) return;
    size_t from = siblingIndex();
    index = std::min(index, list->size() - 1);
    auto self = std::move((*list)[from]);
    list->erase(list->begin() + static_cast<long>(from));
    list->insert(list->begin() + static_cast<long>(index), std::move(self));
    if (from != index) noteChange();
}

void Entity::moveToLast() {
    setSiblingIndex(static_cast<size_t>(-1));
}

Entity* Entity::findChild(std::string_view n) const {
    for (auto& c : children_)
        if (c->name_ == n) return c.get();
    return nullptr;
}

// An empty path or "." gives this object, ".." above the root gives null, and "A//B" equals "A/B".
// There is no backtracking: the first child named A is followed even when only a later A has a B.
Entity* Entity::find(std::string_view p) const {
    const Entity* cur = this;
    while (!p.empty()) {
        size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent_;
        } else {
            cur = cur->findChild(part);
        }
        if (!cur) return nullptr;
    }
    return const_cast<Entity*>(cur);
}

std::string Entity::path() const {
    std::string p = name_;
    for (const Entity* e = parent_; e; e = e->parent_)
        p = e->name_ + "/" + p;
    return p;
}

bool Entity::isDescendantOf(const Entity& other) const {
    for (const Entity* e = parent_; e; e = e->parent_)
        if (e == &other) return true;
    return false;
}

Entity* Entity::root() {
    Entity* e = this;
    while (e->parent_)
        e = e->parent_;
    return e;
}

}  // namespace eng
