#pragma once
// The world: the loaded scene and the kept objects, the clock, the scheduler,
// the services, and the frame loop in its fixed order:
//   1 host messages  2 input  3 fixed steps (hooks, physics, callbacks)
//   4 start hooks, frame hooks  5 delayed calls, routines, tweens
//   6 late hooks  7 removals, a pending scene switch  8 drawing (desktop only)
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/base/clock.h"
#include "platform/scene/content_folders.h"
#include "platform/scene/entity.h"
#include "platform/scene/routine.h"

namespace eng {

class Resources;
class SceneManager;
struct OpInfo;
class PrefStore;
class WallClock;

// Points in the frame where services do their work.
enum class Stage {
    HostMessages,  // 1
    Input,         // 2
    Physics,       // 3, once per fixed step after the fixed hooks
    AfterFrame,    // 4, after the frame hooks
    Tweens,        // 5, after delayed calls and routines
    Late,          // 6, after the late hooks
    EndOfFrame,    // 7, after removals and the scene switch
    Draw,          // 8
};

class Service {
  public:
    virtual ~Service() = default;
    virtual void onStage(Stage) {}
    // A service about to lose its world's objects (world shutdown).
    virtual void onShutdown() {}
};

struct Scene {
    std::string name;
    int buildIndex = -1;
    nlohmann::json settings;  // the scene file's "settings" block (sky, fog, ...) for the renderer
    std::vector<std::unique_ptr<Entity>> roots;
};

class World {
  public:
    explicit World(ContentFolders content = defaultContentDir());
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // The world being run (the last one made and not yet gone); for process-wide services.
    static World* current();
    static std::filesystem::path defaultContentDir();
    // The first content folder; look files up through content(), which searches them all.
    const std::filesystem::path& contentDir() const { return content_.primary(); }
    const ContentFolders& content() const { return content_; }

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Resources& resources() { return *resources_; }
    SceneManager& scenes() { return *scenes_; }
    // The preference store; an in-memory one until the program gives its own.
    PrefStore& prefs();
    void setPrefs(std::unique_ptr<PrefStore> store);
    // The device wall clock; once set, it runs with the loop's real time.
    WallClock& wallClock() { return *wallClock_; }

    // Services are made on first use and live as long as the world.
    // Each type is looked up by name once; after that through its slot.
    template <class S>
    S& service() {
        static const size_t slot = newServiceSlot();
        if (slot < serviceSlots_.size() && serviceSlots_[slot]) return *static_cast<S*>(serviceSlots_[slot]);
        auto it = services_.find(typeid(S));
        if (it != services_.end()) {
            remember(slot, it->second.get());
            return static_cast<S&>(*it->second);
        }
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        serviceOrder_.push_back(s.get());
        services_.emplace(typeid(S), std::move(s));
        remember(slot, &ref);
        return ref;
    }
    template <class S>
    S* findService() {
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    // Objects. New roots go to the active scene.
    Entity* create(std::string name, Entity* parent = nullptr);
    // Places a tree built apart (content, templates) into the world and activates it.
    Entity* place(std::unique_ptr<Entity> tree, Entity* parent = nullptr);
    // The same for a pooled copy used again: no new build, so not a placement.
    Entity* placeAgain(std::unique_ptr<Entity> tree, Entity* parent = nullptr);
    // Trees placed since the world began (created objects, instantiated templates):
    // building one allocates, so the allocation checks count those frames apart.
    uint64_t placements() const { return placements_; }
    // Removal is carried out at the end of the frame once `delay` game seconds have passed.
    void remove(Entity* e, double delay = 0);
    void removeComponent(Component* c);
    // Keeps a root object (its whole tree) across scene loads.
    void keep(Entity* e);
    bool isKept(const Entity* e) const { return e && const_cast<Entity*>(e)->root()->kept_; }

    // Roots of the active scene, then the kept roots.
    std::vector<Entity*> roots() const;
    Scene& activeScene() { return *active_; }
    // "A/B/C" from a root of the active scene or a kept root; first match wins.
    Entity* findPath(std::string_view path) const;
    Entity* findByName(std::string_view name, bool includeInactive = false) const;
    Entity* findWithTag(std::string_view tag) const;
    std::vector<Entity*> findAllWithTag(std::string_view tag) const;
    // The first active object with `tag` that `accept` takes, in tree order; builds no list.
    template <class F>
    Entity* findWithTag(std::string_view tag, F&& accept) const;
    // Components of a type (or deriving from it) in tree order, found through the
    // world's lists by type rather than by walking the tree.
    template <class T>
    std::vector<T*> findAll(bool includeInactive = false) const {
        std::vector<T*> out;
        findAllInto(out, includeInactive);
        return out;
    }
    // The same into a list the caller keeps, so that a frame need not allocate.
    template <class T>
    void findAllInto(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* findFirst(bool includeInactive = false) const;

    // Runs one frame of the loop with the given real step in seconds.
    void runFrame(double realStep);

    // Where the last frame's time went, in seconds, while timing is on (the developer overlay).
    struct FrameTimes {
        double hooks = 0;       // the components' hooks, delayed calls and routines
        double stages[8] = {};  // each Stage's services, by its number
        double total = 0;
    };
    void setTiming(bool on) { timing_ = on; }
    bool timing() const { return timing_; }
    const FrameTimes& frameTimes() const { return times_; }
    bool inFrame() const { return inFrame_; }
    // Headless runs use this real step so that a run is repeatable.
    static constexpr double kHeadlessStep = 1.0 / 60.0;

    // Scheduler (used through Component::invoke and startRoutine).
    void schedule(Component& c, std::string name, double delay, double interval,
                  std::function<void()> fn = {});
    // The same for one of the component's own operations without arguments (an invoke):
    // held by the operation's entry in the type table, so that arming one allocates nothing.
    void scheduleOp(Component& c, const OpInfo& op, double delay, double interval);
    void cancelScheduled(const Component& c, std::string_view name);
    void cancelAllScheduled(const Component& c);
    bool isScheduled(const Component& c, std::string_view name) const;
    void addRoutine(Component& c, Routine r);
    void stopRoutines(const Component& c);
    size_t routineCount() const;

    // Called by the scene manager when it replaces the active scene.
    std::unique_ptr<Scene> swapActiveScene(std::unique_ptr<Scene> next);
    void destroyTree(std::unique_ptr<Entity> e);

    size_t componentCount() const { return components_.size(); }
    // Moves whenever a component is added or removed: a list kept from findAll is stale once it has.
    uint64_t componentChanges() const { return componentChanges_; }

  private:
    friend class Entity;
    friend class Component;
    friend class TemplatePools;
    void registerComponent(Component* c);
    // Switches a tree off and runs its removal hooks; nothing can reach it after.
    void endTree(Entity& e);
    void unregisterComponent(Component* c);
    void runStage(Stage s);
    void runDueCalls();
    void runRoutines();
    void runRemovals();
    void shutdown();
    // The components that may have one hook, in the order of components_: those found without it drop out.
    struct HookList {
        std::vector<Component*> members;
        bool stale = false;  // holds removed components or ones without the hook
    };
    HookList fixedHooks_, frameHooks_, lateHooks_;
    HookList* walking_ = nullptr;
    template <class F>
    void forEachComponent(HookList& hooks, bool Component::*without, F&& f);

    // Live components by their exact type.
    struct TypeList {
        std::vector<Component*> live;
    };
    // Which type lists hold a type asked for, learnt as the lists get members.
    struct TypeMatch {
        size_t seen = 0;              // lists looked at so far
        std::vector<TypeList*> yes;   // lists of that type or a derived one
        std::vector<size_t> unknown;  // lists that were empty when looked at
    };
    TypeList& typeListOf(const Component& c);
    template <class T>
    const std::vector<TypeList*>& listsFor() const;
    // Whether a component is reachable from the roots (and active unless asked).
    bool findable(const Component& c, bool includeInactive) const;
    // Its place in the tree walk: root, child indices, component index.
    struct TreeKey {
        static constexpr size_t kDepth = 24;
        uint32_t at[kDepth];
        uint32_t length = 0;  // kDepth + 1: too deep to say
        bool operator<(const TreeKey& o) const;
    };
    TreeKey treeKey(const Component& c) const;
    // The first object of the active scene, then of the kept one, that `match` takes.
    template <class F>
    Entity* searchRoots(bool includeInactive, F&& match) const;
    mutable std::vector<TreeKey> sortKeys_;
    mutable std::vector<uint32_t> sortOrder_;

    struct Scheduled {
        Handle<Component> owner;
        std::string name;
        double due = 0;
        double interval = -1;  // < 0: once
        uint64_t order = 0;
        std::function<void()> fn;
        const OpInfo* op = nullptr;  // called instead of fn; its name is the call's name
        bool cancelled = false;
        std::string_view label() const;
    };
    struct Running {
        Handle<Component> owner;
        Routine routine;
        bool stopped = false;
    };
    struct PendingRemoval {
        Handle<Entity> entity;
        Handle<Component> component;
        double due = 0;
    };

    ContentFolders content_;
    Clock clock_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<WallClock> wallClock_;
    std::unique_ptr<Scene> active_;
    Scene kept_;
    std::map<std::type_index, std::unique_ptr<Service>> services_;
    std::vector<Service*> serviceOrder_;
    std::vector<Service*> serviceSlots_;  // by slot; null for a slot of another type or not made
    static size_t newServiceSlot();
    void remember(size_t slot, Service* s);
    std::vector<Component*> components_;  // every live component; null where one was removed
    std::vector<std::unique_ptr<TypeList>> typeLists_;
    std::map<std::type_index, TypeList*> typeListByType_;
    mutable std::map<std::type_index, TypeMatch> typeMatches_;
    bool componentsDirty_ = false;
    uint64_t componentChanges_ = 0;
    std::vector<Handle<Component>> unstarted_;  // components whose start has not run, in order
    std::vector<Handle<Component>> startScratch_;
    bool startsDue_ = false;  // something was registered or switched on since the last start pass
    std::vector<Scheduled> scheduled_;
    uint64_t scheduleOrder_ = 0;
    std::vector<std::unique_ptr<Running>> routines_;  // stable: a routine may start another while it runs
    std::vector<std::unique_ptr<Running>> spareRoutines_;  // finished, kept to be used again
    std::vector<PendingRemoval> removals_;
    uint64_t placements_ = 0;
    // Kept between frames so that a frame allocates nothing for them.
    std::vector<PendingRemoval> dueRemovals_;
    std::vector<std::pair<double, uint64_t>> dueOrder_;
    bool inFrame_ = false;
    bool timing_ = false;
    FrameTimes times_;
    bool shuttingDown_ = false;
    bool servicesGoing_ = false;
    World* previousCurrent_ = nullptr;
};

template <class F>
Entity* World::searchRoots(bool includeInactive, F&& match) const {
    auto search = [&](auto& self, Entity& e) -> Entity* {
        if (!includeInactive && !e.activeInTree()) return nullptr;
        if (match(e)) return &e;
        for (auto& c : e.children())
            if (Entity* f = self(self, *c)) return f;
        return nullptr;
    };
    for (const Scene* s : {static_cast<const Scene*>(active_.get()), &kept_})
        for (auto& r : s->roots)
            if (Entity* f = search(search, *r)) return f;
    return nullptr;
}

template <class F>
Entity* World::findWithTag(std::string_view tag, F&& accept) const {
    return searchRoots(false, [&](Entity& e) { return e.tag() == tag && accept(e); });
}

template <class T>
const std::vector<World::TypeList*>& World::listsFor() const {
    TypeMatch& m = typeMatches_[typeid(T)];
    auto decide = [&m](TypeList* l) {
        if (l->live.empty()) return false;
        if (dynamic_cast<T*>(l->live.front())) m.yes.push_back(l);
        return true;
    };
    std::erase_if(m.unknown, [&](size_t i) { return decide(typeLists_[i].get()); });
    for (; m.seen < typeLists_.size(); ++m.seen)
        if (!decide(typeLists_[m.seen].get())) m.unknown.push_back(m.seen);
    return m.yes;
}

template <class T>
void World::findAllInto(std::vector<T*>& out, bool includeInactive) const {
    out.clear();
    auto as = [](Component* c) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c);
    };
    for (TypeList* l : listsFor<T>())
        for (Component* c : l->live)
            if (findable(*c, includeInactive)) out.push_back(as(c));
    if (out.size() < 2) return;
    // Sorted by tree position in scratch lists the world keeps, so a standing frame does not allocate.
    std::vector<TreeKey>& keys = sortKeys_;
    std::vector<uint32_t>& order = sortOrder_;
    keys.resize(out.size());
    order.resize(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        keys[i] = treeKey(*out[i]);
        order[i] = static_cast<uint32_t>(i);
        if (keys[i].length > TreeKey::kDepth) {  // deeper than a key holds: walk the tree instead
            out.clear();
            for (Entity* r : roots())
                r->collect<T>(out, includeInactive);
            return;
        }
    }
    std::sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    // The sorted order is a permutation of out: follow each cycle once, in place.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i || order[i] == UINT32_MAX) continue;
        T* first = out[i];
        size_t at = i;
        while (order[at] != i) {
            size_t from = order[at];
            out[at] = out[from];
            order[at] = UINT32_MAX;
            at = from;
        }
        out[at] = first;
        order[at] = UINT32_MAX;
    }
}

template <class T>
T* World::findFirst(bool includeInactive) const {
    T* best = nullptr;
    TreeKey bestKey;
    for (TypeList* l : listsFor<T>())
        for (Component* c : l->live) {
            if (!findable(*c, includeInactive)) continue;
            T* t;
            if constexpr (std::is_base_of_v<Component, T>)
                t = static_cast<T*>(c);
            else
                t = dynamic_cast<T*>(c);
            TreeKey k = treeKey(*c);
            if (k.length > TreeKey::kDepth) goto walk;
            if (!best || k < bestKey) {
                best = t;
                bestKey = k;
            }
        }
    return best;
walk:
    for (Entity* r : roots())
        if (T* t = r->getInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace eng
