#pragma once
// A scene object: a name, tag, layer, active flag, a transform, ordered children
// and its components. Objects are owned by their parent (or their scene when
// they are a root) and removed only at the end of a frame.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/base/handle.h"
#include "platform/scene/component.h"
#include "platform/scene/transform.h"

namespace eng {

class World;
class Resources;
struct Scene;
struct TemplatePool;

// dynamic_cast for component types, with the answer for each concrete type
// remembered: lookups run per element and per frame, and a failing cast walks
// the whole class tree.
template <class T>
T* componentAs(Component* c) {
    if constexpr (!std::is_base_of_v<Component, T> || std::is_same_v<Component, T>) {
        return dynamic_cast<T*>(c);
    } else {
        if (!c) return nullptr;
        constexpr size_t kTypes = 24;
        thread_local std::pair<const std::type_info*, bool> known[kTypes];
        thread_local size_t count = 0;
        const std::type_info* type = &typeid(*c);
        for (size_t i = 0; i < count; ++i)
            if (known[i].first == type) return known[i].second ? static_cast<T*>(c) : nullptr;
        T* t = dynamic_cast<T*>(c);
        if (count < kTypes) known[count++] = {type, t != nullptr};
        return t;
    }
}

class Entity {
  public:
    Entity(World& world, std::string name);
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    ~Entity();

    World& world() const { return world_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // The object's own flag, and whether it and all its parents are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInTree() const { return activeInTree_; }
    void setActive(bool on);

    // Hierarchy.
    Entity* parent() const { return parent_; }
    // Moves this object under a new parent (null: a root of its scene). With
    // keepWorld the world position, rotation and scale stay as they were.
    void setParent(Entity* newParent, bool keepWorld = true);
    size_t childCount() const { return children_.size(); }
    // Room for `more` children beyond those it has, for objects parented to it in play.
    void reserveChildren(size_t more) { children_.reserve(children_.size() + more); }
    Entity* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    const std::vector<std::unique_ptr<Entity>>& children() const { return children_; }
    size_t siblingIndex() const;
    void setSiblingIndex(size_t index);
    void moveToLast();
    // A path relative to this object: "A/B" names child A's child B; first match wins.
    Entity* find(std::string_view path) const;
    Entity* findChild(std::string_view name) const;
    // Names from the root down, joined by "/".
    std::string path() const;
    bool isDescendantOf(const Entity& other) const;
    Entity* root();

    // Counts the changes anywhere in this object's subtree: transforms,
    // activation, parents and order, components, their enabled flags and the
    // authored fields written through the type table. Caches of what a subtree
    // lays out (the UI) compare it instead of walking the subtree.
    uint64_t treeRevision() const { return treeRevision_; }
    // Counts a change of this object in its own and every ancestor's revision.
    void noteChange() {
        for (Entity* e = this; e; e = e->parent_)
            ++e->treeRevision_;
    }

    // Components.
    template <class T, class... Args>
    T* add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    Component* addByTypeName(std::string_view typeName);
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !c->removed_) return t;
        return nullptr;
    }
    // Calls f for each component of type T, in order, without building a list.
    template <class T, class F>
    void forEachOf(F&& f) const {
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !c->removed_) f(*t);
    }
    template <class T>
    std::vector<T*> getAll() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !c->removed_) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* getInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInTree_) return nullptr;
        if (auto* t = get<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->getInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collect<T>(out, includeInactive);
        return out;
    }
    // The same into a list the caller keeps.
    template <class T>
    void getAllInChildrenInto(std::vector<T*>& out, bool includeInactive = false) const {
        out.clear();
        collect<T>(out, includeInactive);
    }
    template <class T>
    T* getInParent() const {
        for (const Entity* e = this; e; e = e->parent_)
            if (auto* t = e->get<T>()) return t;
        return nullptr;
    }
    // The first component whose registered type is typeName or derives from it.
    Component* getByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Removes one component at the end of the frame.
    void removeComponent(Component* c);

    const std::shared_ptr<Lifeline>& lifeline() const { return life_; }
    bool removalPending() const { return removePending_; }

  private:
    friend class World;
    friend class Component;
    friend class TreeBuilder;
    friend class TemplatePools;
    friend class Resources;
    void attach(std::unique_ptr<Component> c);
    void refreshActive(bool parentActive);
    void deliverEnable(Component& c);
    void deliverDisable(Component& c);
    std::unique_ptr<Entity> detach();
    template <class T>
    void collect(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInTree_) return;
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !c->removed_) out.push_back(t);
        for (auto& ch : children_)
            ch->collect<T>(out, includeInactive);
    }

    World& world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInTree_ = false;  // false until placed in a world tree
    bool removePending_ = false;
    bool kept_ = false;
    Scene* scene_ = nullptr;        // roots only
    TemplatePool* pool_ = nullptr;  // a pooled copy's root: where it goes back when removed
    Entity* parent_ = nullptr;
    uint64_t treeRevision_ = 0;
    // Where it last stood among its siblings (or its scene's roots): the world's tree-order sort checks it
    // before it searches, so finding a type's components in tree order stays linear in their number.
    mutable uint32_t siblingHint_ = 0;
    Transform transform_{*this};
    std::vector<std::unique_ptr<Entity>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Lifeline> life_ = std::make_shared<Lifeline>();
};

using EntityHandle = Handle<Entity>;

}  // namespace eng
