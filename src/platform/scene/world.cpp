/*
 * Runs one world: it owns the active scene and the kept objects, and drives components, services,
 * delayed calls and routines from runFrame. Work asked for by game code is mostly queued or
 * marked, then carried out at a fixed point of the frame, so that a hook can add or cancel things
 * while a list is being walked. Components reach the frame through registerComponent, which puts
 * them in the type lists, the hook lists and the start queue. Removal goes the other way through
 * runRemovals near the end of the frame. Shutdown ends the objects first; the services are
 * destroyed after them.
 */
#include "platform/scene/world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/wall_clock.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "platform/storage/prefs.h"

namespace eng {
namespace {
// The newest world still alive. Each world remembers the one before it, so worlds that overlap
// have to go in the reverse order of their making for this to stay right.
World* g_current = nullptr;
// Larger than any index, so the range check on slot_ in unregisterComponent fails for a component
// already taken out.
constexpr size_t kNoSlot = static_cast<size_t>(-1);

void safeCall(const char* what, const std::function<void()>& fn) {
    // A throwing call is a bug in that call; it is logged and the frame goes on.
    try {
        // An empty function throws std::bad_function_call, which derives from std::exception, so a
        // call scheduled without one is logged here as well.
        fn();
    } catch (const std::exception& e) {
        logError(what, " failed: ", e.what());
    }
}
}  // namespace

// Members are built in the order the class declares them. Resources and SceneManager are handed
// this world when only the members declared before them exist, so their constructors must not
// reach for the scene, the services or the component lists.
World::World(ContentFolders content)
    : content_(std::move(content)),
      resources_(std::make_unique<Resources>(*this)),
      scenes_(std::make_unique<SceneManager>(*this)),
      wallClock_(std::make_unique<WallClock>()),
      active_(std::make_unique<Scene>()) {
    active_->name = "Untitled";
    kept_.name = "Kept";
    RoutineFrames::prime();
    // Lists that change through play, with room for a busy scene: a frame that adds
    // to them allocates nothing.
    constexpr size_t kRoom = 128;
    routines_.reserve(kRoom);
    spareRoutines_.reserve(kRoom);
    // Routines take their Running records from these before any new one is made, so the first
    // sixteen alive at once cost no allocation for the record.
    for (int i = 0; i < 16; ++i)
        spareRoutines_.push_back(std::make_unique<Running>());
    scheduled_.reserve(kRoom);
    dueOrder_.reserve(kRoom);
    removals_.reserve(kRoom);
    dueRemovals_.reserve(kRoom);
    unstarted_.reserve(kRoom);
    startScratch_.reserve(kRoom);
    // The destructor puts this world back as the current one.
    previousCurrent_ = g_current;
    g_current = this;
}

// Numbers are given out once per process and shared by all worlds; each world keeps its own table
// indexed by them. The counter is atomic because service types may be asked for first on different
// threads.
size_t World::newServiceSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

void World::remember(size_t slot, Service* s) {
    // Not while the services go: one that went must not be found through its slot.
    if (servicesGoing_) return;
    // Slots are numbered across all service types, so the table may have to grow past types this
    // world never made; those entries stay null.
    if (serviceSlots_.size() <= slot) serviceSlots_.resize(slot + 1, nullptr);
    serviceSlots_[slot] = s;
}

World::~World() {
    // Objects go while every service still exists, because removal hooks may call on them.
    shutdown();
    servicesGoing_ = true;
    serviceSlots_.clear();
    // Services go in the reverse order of their making: later ones may use earlier ones.
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
        // The map is keyed by type, not by age, so the entry to erase is found by its pointer.
        // Clearing the map in one go would destroy the services in type order instead.
        for (auto s = services_.begin(); s != services_.end(); ++s)
            if (s->second.get() == *it) {
                services_.erase(s);
                break;
            }
    }
    // Left alone when a newer world is current, since that one still needs the pointer.
    if (g_current == this) g_current = previousCurrent_;
}

World* World::current() {
    return g_current;
}

PrefStore& World::prefs() {
    // Made on first request, so a program that calls setPrefs beforehand never gets the in-memory
    // store.
    if (!prefs_) prefs_ = PrefStore::inMemory();
    return *prefs_;
}

// Replaces and destroys the store held so far, so references got earlier from prefs() must not be
// used afterwards. Given null, the next prefs() call makes an in-memory store.
void World::setPrefs(std::unique_ptr<PrefStore> store) {
    prefs_ = std::move(store);
}

std::filesystem::path World::defaultContentDir() {
    // The environment comes first, then the folder set at build time, then a path relative to the
    // working directory. A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("STEELCITY_CONTENT"); env && *env) return env;
#ifdef SC_CONTENT_DIR
    return SC_CONTENT_DIR;
#else
    return "content";
#endif
}

void World::shutdown() {
    if (shuttingDown_) return;
    // Set before any hook runs: from here on remove, schedule, scheduleOp and addRoutine do
    // nothing, so hooks cannot queue work that would never be run.
    shuttingDown_ = true;
    // Services hear of the shutdown in the order they were made, while the scene's objects still
    // exist.
    for (Service* s : serviceOrder_)
        s->onShutdown();
    auto destroyAll = [this](Scene& s) {
        // Each root leaves the list before its hooks run. The list is tested anew every time, so a
        // root that a removal hook creates here is destroyed too.
        while (!s.roots.empty()) {
            std::unique_ptr<Entity> e = std::move(s.roots.back());
            s.roots.pop_back();
            e->scene_ = nullptr;
            destroyTree(std::move(e));
        }
    };
    destroyAll(*active_);
    destroyAll(kept_);
    resources_->pools().clear();
    scheduled_.clear();
    routines_.clear();
    removals_.clear();
}

// Gives the list for the exact dynamic type, making it on first use. Lists are held by pointer and
// never dropped, so the addresses and list numbers that listsFor remembers stay good as more types
// appear.
World::TypeList& World::typeListOf(const Component& c) {
    auto [it, added] = typeListByType_.try_emplace(typeid(c), nullptr);
    if (added) {
        typeLists_.push_back(std::make_unique<TypeList>());
        it->second = typeLists_.back().get();
    }
    return *it->second;
}

// Only a root's scene_ is consulted, so the climb to the top is needed. A tree that was detached,
// or that belongs to a scene since swapped out, ends at a root with another scene_ and is passed
// over.
bool World::findable(const Component& c, bool includeInactive) const {
    const Entity* e = c.entity_;
    if (c.removed_ || !e) return false;
    if (!includeInactive && !e->activeInTree_) return false;
    while (e->parent_)
        e = e->parent_;
    return e->scene_ == active_.get() || e->scene_ == &kept_;
}

// Compares number by number from the root down. A root's own component {2,0,5} comes before one on
// its first child {2,1,0,0}, because 0 is less than 1 in the second place.
bool World::TreeKey::operator<(const TreeKey& o) const {
    return std::lexicographical_compare(at, at + length, o.at, o.at + o.length);
}

// Builds the key from the component upwards and turns it round at the end. The second component on
// the first child of root 2 collects 1, 0, 1, 2 and becomes {2,1,0,1}. A tree too deep for the
// array gets a length of kDepth + 1, which tells callers to walk the tree instead.
World::TreeKey World::treeKey(const Component& c) const {
    TreeKey k;
    uint32_t rev[TreeKey::kDepth];
    uint32_t n = 0;
    const Entity* e = c.entity_;
    auto indexIn = [](const std::vector<std::unique_ptr<Entity>>& list, const Entity* x) {
        // The index found last time is tried first and the list searched only when it no longer
        // fits. The hint may be out of date at any time, so it is checked against the pointer
        // before use.
        if (x->siblingHint_ < list.size() && list[x->siblingHint_].get() == x) return x->siblingHint_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == x) {
                x->siblingHint_ = static_cast<uint32_t>(i);
                return x->siblingHint_;
            }
        return static_cast<uint32_t>(list.size());
    };
    // An object's own components come before its children: they end in 0, a child counts from 1.
    auto& own = e->components_;
    rev[n++] = static_cast<uint32_t>(own.size());
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i].get() == &c) rev[0] = static_cast<uint32_t>(i);
    rev[n++] = 0;
    for (; e->parent_; e = e->parent_) {
        if (n == TreeKey::kDepth) {
            k.length = TreeKey::kDepth + 1;
            return k;
        }
        rev[n++] = indexIn(e->parent_->children_, e) + 1;
    }
    if (n == TreeKey::kDepth) {
        k.length = TreeKey::kDepth + 1;
        return k;
    }
    // Kept roots are numbered after the active ones: with three active roots, the first kept root
    // counts as 3. This matches the order roots() gives.
    rev[n++] = e->scene_ == &kept_ ? static_cast<uint32_t>(active_->roots.size()) + indexIn(kept_.roots, e)
                                   : indexIn(active_->roots, e);
    k.length = n;
    // Collected from leaf to root, while the comparison needs the root first.
    for (uint32_t i = 0; i < n; ++i)
        k.at[i] = rev[n - 1 - i];
    return k;
}

// Records the component's index in both lists so that unregisterComponent can take it out without
// a search. It joins all three hook lists, whatever hooks it has; forEachComponent drops it from
// those it does not need.
void World::registerComponent(Component* c) {
    TypeList& list = typeListOf(*c);
    c->typeSlot_ = list.live.size();
    list.live.push_back(c);
    c->slot_ = components_.size();
    components_.push_back(c);
    for (HookList* h : {&fixedHooks_, &frameHooks_, &lateHooks_})
        h->members.push_back(c);
    unstarted_.emplace_back(c);
    startsDue_ = true;
    ++componentChanges_;
}

// Must run while the component is still whole: typeid in a base class destructor would name the
// base and miss the list.
void World::unregisterComponent(Component* c) {
    if (auto it = typeListByType_.find(typeid(*c)); it != typeListByType_.end()) {
        auto& live = it->second->live;
        if (c->typeSlot_ < live.size() && live[c->typeSlot_] == c) {
            // The last entry fills the gap and learns its new index. This changes the order within
            // the list, which is harmless because findAllInto sorts by tree position and findFirst
            // compares positions.
            live[c->typeSlot_] = live.back();
            live[c->typeSlot_]->typeSlot_ = c->typeSlot_;
            live.pop_back();
        }
    }
    // Blanked rather than erased, so that the slot_ of every later component stays right until
    // runFrame closes the gaps.
    if (c->slot_ < components_.size() && components_[c->slot_] == c) components_[c->slot_] = nullptr;
    c->slot_ = kNoSlot;
    componentsDirty_ = true;
    for (HookList* h : {&fixedHooks_, &frameHooks_, &lateHooks_})
        h->stale = true;
    // The list being walked is read before it is rebuilt.
    if (walking_)
        std::replace(walking_->members.begin(), walking_->members.end(), c, static_cast<Component*>(nullptr));
    ++componentChanges_;
}

Entity* World::create(std::string name, Entity* parent) {
    return place(std::make_unique<Entity>(*this, std::move(name)), parent);
}

Entity* World::place(std::unique_ptr<Entity> tree, Entity* parent) {
    // Counted here and not in placeAgain, which keeps pooled copies used again out of the count.
    ++placements_;
    return placeAgain(std::move(tree), parent);
}

Entity* World::placeAgain(std::unique_ptr<Entity> tree, Entity* parent) {
    // Taken now because the owning pointer is moved into a list below.
    Entity* raw = tree.get();
    raw->transform().touch();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(std::move(tree));
    } else {
        raw->scene_ = active_.get();
        active_->roots.push_back(std::move(tree));
    }
    raw->noteChange();
    // Comes after the tree is linked in, with the parent's state handed down: a tree placed under
    // an inactive parent starts inactive, and a root has nothing above it to switch it off.
    raw->refreshActive(parent ? parent->activeInTree_ : true);
    return raw;
}

// Only queues; runRemovals does the work. A negative delay counts as none, and only a removal
// without delay marks the object as pending at once. The handle lets the object go by another way
// in the meantime.
void World::remove(Entity* e, double delay) {
    if (!e || shuttingDown_) return;
    if (delay <= 0) e->removePending_ = true;
    removals_.push_back({Handle<Entity>(e), {}, clock_.time() + std::max(0.0, delay)});
}

void World::removeComponent(Component* c) {
    if (!c || shuttingDown_) return;
    removals_.push_back({{}, Handle<Component>(c), clock_.time()});
}

void World::keep(Entity* e) {
    if (!e) return;
    // Only roots can be kept, so a child is first lifted out of its parent. The parent stays
    // behind and is not kept.
    if (e->parent_) e->setParent(nullptr, true);
    if (e->kept_) return;
    std::unique_ptr<Entity> self = e->detach();
    if (!self) return;
    e->kept_ = true;
    e->scene_ = &kept_;
    kept_.roots.push_back(std::move(self));
}

std::vector<Entity*> World::roots() const {
    std::vector<Entity*> out;
    out.reserve(active_->roots.size() + kept_.roots.size());
    for (auto& r : active_->roots)
        out.push_back(r.get());
    for (auto& r : kept_.roots)
        out.push_back(r.get());
    return out;
}

Entity* World::findPath(std::string_view path) const {
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    size_t slash = path.find('/');
    // For "/A/B/C" the leading slash is dropped, first is "A" and rest is "B/C".
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (Entity* r : roots()) {
        if (r->name() != first) continue;
        // Roots may share a name, so one without the rest of the path does not end the search.
        if (Entity* e = r->find(rest)) return e;
    }
    return nullptr;
}

namespace {
void collectTag(Entity* e, std::string_view tag, std::vector<Entity*>& out) {
    // An inactive object hides its whole subtree, so the walk stops here.
    if (!e->activeInTree()) return;
    if (e->tag() == tag) out.push_back(e);
    for (auto& c : e->children())
        collectTag(c.get(), tag, out);
}
}  // namespace

Entity* World::findByName(std::string_view name, bool includeInactive) const {
    return searchRoots(includeInactive, [&](Entity& x) { return x.name() == name; });
}

Entity* World::findWithTag(std::string_view tag) const {
    return searchRoots(false, [&](Entity& x) { return x.tag() == tag; });
}

std::vector<Entity*> World::findAllWithTag(std::string_view tag) const {
    std::vector<Entity*> out;
    for (Entity* r : roots())
        collectTag(r, tag, out);
    return out;
}

template <class F>
void World::forEachComponent(HookList& hooks, bool Component::*without, F&& f) {
    std::vector<Component*>& list = hooks.members;
    // Rebuilt from components_, which keeps the order of registration. A component registered
    // while the list was stale is in both, and clearing first keeps it from being called twice.
    if (hooks.stale) {
        list.clear();
        for (Component* c : components_)
            if (c && !(c->*without)) list.push_back(c);
        hooks.stale = false;
    }
    // Components added during the pass wait for the next one.
    walking_ = &hooks;
    // The length is fixed before the walk. Hooks may append to the list and move its storage, so
    // it is read by index and not by iterator.
    size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i];
        if (!c || c->*without) {
            // The entry is only skipped now; the next pass rebuilds the list without it.
            hooks.stale = true;
            continue;
        }
        // activeAndEnabled(), read in place: this runs for every such component several times a frame.
        if (c->enabled_ && !c->removed_ && c->entity_ && c->entity_->activeInTree_) f(*c);
    }
    walking_ = nullptr;
}

void World::runStage(Stage s) {
    if (timing_) {
        auto t0 = std::chrono::steady_clock::now();
        // By index, with the size read each time: a service may be made during the stage, which
        // grows this list, and it then takes part in the same stage.
        for (size_t i = 0; i < serviceOrder_.size(); ++i)
            serviceOrder_[i]->onStage(s);
        // Added up rather than set, because the physics stage can run several times in a frame.
        // runFrame clears the sums at its start.
        times_.stages[static_cast<int>(s)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return;
    }
    for (size_t i = 0; i < serviceOrder_.size(); ++i)
        serviceOrder_[i]->onStage(s);
}

void World::runFrame(double realStep) {
    std::chrono::steady_clock::time_point began;
    if (timing_) {
        times_ = {};
        began = std::chrono::steady_clock::now();
    }
    inFrame_ = true;
    // Tests the pointer instead of calling prefs(), which would create a store.
    if (prefs_) prefs_->poll();  // a background flush that finished is told to its caller here
    clock_.beginFrame(realStep);
    wallClock_->advanceReal(realStep);
    runStage(Stage::HostMessages);
    runStage(Stage::Input);

    // A component's start comes before its first fixed step as well as its first frame.
    // Only components that have not started are visited; inactive ones wait their turn.
    // Revisited only after something was switched on: inactive ones cost nothing while they wait.
    auto startPending = [this] {
        if (unstarted_.empty() || !startsDue_) return;
        // Cleared before the walk, so that a start hook that registers or switches on a component
        // sets it again and is seen by the next pass.
        startsDue_ = false;
        std::vector<Handle<Component>>& waiting = startScratch_;
        // The queue is swapped out because start hooks may add to it. What they add in the first
        // pass is started by the second, still before this frame's frame hooks.
        std::swap(waiting, unstarted_);
        unstarted_.clear();
        for (size_t i = 0; i < waiting.size(); ++i) {
            Component* c = waiting[i].get();
            if (!c || c->started_) continue;
            if (!c->activeAndEnabled()) {
                unstarted_.push_back(waiting[i]);
                continue;
            }
            // Set before the hook, so the component counts as started while its own start is
            // running.
            c->started_ = true;
            c->onStart();
        }
        waiting.clear();
    };
    startPending();
    // May run no step or several, depending on the time the clock has gathered.
    while (clock_.takeFixedStep()) {
        forEachComponent(fixedHooks_, &Component::noFixedStep_, [](Component& c) {
            if (c.started_ && !c.noFixedStep_) c.onFixedStep();
        });
        runStage(Stage::Physics);
    }
    clock_.endFixedSteps();

    // A second pass for components made or switched on during the fixed steps.
    startPending();
    forEachComponent(frameHooks_, &Component::noFrame_, [](Component& c) {
        if (c.started_ && !c.noFrame_) c.onFrame();
    });
    runStage(Stage::AfterFrame);

    runDueCalls();
    runRoutines();
    runStage(Stage::Tweens);

    forEachComponent(lateHooks_, &Component::noLateFrame_, [](Component& c) {
        if (c.started_ && !c.noLateFrame_) c.onLateFrame();
    });
    runStage(Stage::Late);

    // Removals come before the scene switch, and the gaps are closed after both, so one sweep
    // covers the components lost to either.
    runRemovals();
    scenes_->processPending();
    if (componentsDirty_) {
        std::erase(components_, nullptr);
        // Closing the gaps shifts entries, so each index is written again: [A, null, C] becomes
        // [A, C] and C moves from 2 to 1.
        for (size_t i = 0; i < components_.size(); ++i)
            components_[i]->slot_ = i;
        componentsDirty_ = false;
    }
    runStage(Stage::EndOfFrame);
    inFrame_ = false;
    runStage(Stage::Draw);
    if (timing_) {
        times_.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        double services = 0;
        for (double s : times_.stages)
            services += s;
        // Whatever the services did not use. With a total of 10 ms and 7 ms in the stages, 3 ms is
        // left, which also takes in starts, removals and the scene switch.
        times_.hooks = times_.total - services;
    }
}

void World::schedule(Component& c, std::string name, double delay, double interval,
                     std::function<void()> fn) {
    if (shuttingDown_) return;
    Scheduled s;
    s.owner = Handle<Component>(&c);
    s.name = std::move(name);
    s.due = clock_.time() + std::max(0.0, delay);
    s.interval = interval;
    // A unique, rising number: it finds the entry again after the list has moved, and settles the
    // order of calls due at the same time.
    s.order = scheduleOrder_++;
    s.fn = std::move(fn);
    scheduled_.push_back(std::move(s));
}

void World::scheduleOp(Component& c, const OpInfo& op, double delay, double interval) {
    if (shuttingDown_) return;
    Scheduled s;
    s.owner = Handle<Component>(&c);
    // Only the address is kept, so the operation's entry must outlive the scheduled call.
    s.op = &op;
    s.due = clock_.time() + std::max(0.0, delay);
    s.interval = interval;
    s.order = scheduleOrder_++;
    scheduled_.push_back(std::move(s));
}

std::string_view World::Scheduled::label() const {
    return op ? std::string_view(op->name) : std::string_view(name);
}

// Marks every call of that name for the component. Nothing is erased here because runDueCalls may
// be in the middle of a call; it sweeps the marked ones out when it ends.
void World::cancelScheduled(const Component& c, std::string_view name) {
    for (auto& s : scheduled_)
        if (s.owner.get() == &c && s.label() == name) s.cancelled = true;
}

void World::cancelAllScheduled(const Component& c) {
    for (auto& s : scheduled_)
        if (s.owner.get() == &c) s.cancelled = true;
}

bool World::isScheduled(const Component& c, std::string_view name) const {
    for (auto& s : scheduled_)
        if (!s.cancelled && s.owner.get() == &c && s.label() == name) return true;
    return false;
}

// Notes which calls are due, then looks each one up by number just before running it, since an
// earlier call may have cancelled it or moved the list. A call runs at most once a frame, even
// when several intervals have passed.
void World::runDueCalls() {
    double now = clock_.time();
    // Earliest first; calls scheduled by these calls wait for the next frame.
    std::vector<std::pair<double, uint64_t>>& order = dueOrder_;
    order.clear();
    for (auto& s : scheduled_)
        if (!s.cancelled && s.owner && s.due <= now) order.emplace_back(s.due, s.order);
    std::sort(order.begin(), order.end());
    auto find = [this](uint64_t id) {
        return std::find_if(scheduled_.begin(), scheduled_.end(), [id](auto& s) { return s.order == id; });
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const uint64_t id = order[i].second;
        auto it = find(id);
        if (it == scheduled_.end() || it->cancelled || !it->owner) continue;
        if (const OpInfo* op = it->op) {
            Component* target = it->owner.get();
            // The entry is updated before the call, because the call may grow the list and leave
            // the iterator invalid. An interval of zero or less means once.
            if (it->interval > 0)
                it->due += it->interval;
            else
                it->cancelled = true;
            safeCall(op->name.c_str(), [op, target] { op->call(*target, {}); });
            continue;
        }
        // Taken out for the call, which may schedule more and move the list; a
        // repeating call gets its function back afterwards and keeps its name on view.
        std::function<void()> fn;
        fn.swap(it->fn);
        const bool repeats = it->interval > 0;
        std::string name;
        if (repeats) {
            name = it->name;
            // Counted from the due time, not from now, so lateness does not add up: due at 2.0
            // with interval 0.5 and run at 2.1, it is next due at 2.5.
            it->due += it->interval;
        } else {
            name.swap(it->name);
            it->cancelled = true;
        }
        safeCall(name.c_str(), fn);
        if (!repeats) continue;
        // Searched for again because the call may have moved the list. If the call cancelled
        // itself, the entry is still here and goes in the sweep below.
        it = find(id);
        if (it != scheduled_.end()) it->fn.swap(fn);
    }
    std::erase_if(scheduled_, [](const Scheduled& s) { return s.cancelled || !s.owner; });
}

void World::addRoutine(Component& c, Routine r) {
    if (shuttingDown_) return;
    r.start(clock_);
    // A routine that finishes in its start never enters the list.
    if (r.done()) return;
    std::unique_ptr<Running> slot;
    if (!spareRoutines_.empty()) {
        slot = std::move(spareRoutines_.back());
        spareRoutines_.pop_back();
        *slot = Running{Handle<Component>(&c), std::move(r), false};
    } else {
        slot = std::make_unique<Running>(Running{Handle<Component>(&c), std::move(r), false});
    }
    routines_.push_back(std::move(slot));
}

void World::stopRoutines(const Component& c) {
    // Marked only: the routine that asks may be the one running now.
    for (auto& r : routines_)
        if (r->owner.get() == &c) r->stopped = true;
}

size_t World::routineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->stopped && r->owner) ++n;
    return n;
}

void World::runRoutines() {
    // Routines added during this loop wait for the next frame. The reference below stays valid
    // when the list grows, because each record has its own allocation.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        Running& r = *routines_[i];
        if (r.stopped || !r.owner) {
            r.stopped = true;
            continue;
        }
        if (r.routine.tick()) r.stopped = true;
    }
    // The finished ones go to the spares, their frames back to the pool.
    size_t kept = 0;
    for (size_t i = 0; i < routines_.size(); ++i) {
        std::unique_ptr<Running>& r = routines_[i];
        if (r->stopped || !r->owner) {
            r->routine = Routine();
            r->owner.reset();
            // Emptied first, so a spare holds neither a finished routine nor its owner.
            spareRoutines_.push_back(std::move(r));
        } else if (kept++ != i) {
            // Moves the survivors down in order: with A, B, C and B stopped, C goes from 2 to 1
            // and the list is cut to two.
            routines_[kept - 1] = std::move(r);
        }
    }
    routines_.resize(kept);
}

void World::runRemovals() {
    // Removal hooks may remove more; those due now go in the same frame.
    std::vector<PendingRemoval>& due = dueRemovals_;
    // The bound keeps hooks that go on removing things from holding the frame for ever; what is
    // left after sixteen rounds waits for the next frame.
    for (int round = 0; round < 16 && !removals_.empty(); ++round) {
        double now = clock_.time();
        due.clear();
        size_t kept = 0;
        for (size_t i = 0; i < removals_.size(); ++i) {
            // Due entries move to their own list before any hook runs, so hooks can add to
            // removals_ freely.
            if (removals_[i].due <= now)
                due.push_back(std::move(removals_[i]));
            else if (kept++ != i)
                removals_[kept - 1] = std::move(removals_[i]);
        }
        removals_.erase(removals_.begin() + static_cast<std::ptrdiff_t>(kept), removals_.end());
        if (due.empty()) break;
        for (auto& r : due) {
            if (Component* c = r.component.get()) {
                Entity& e = c->entity();
                // The order matters: disable, then the removal hook, then the marks that make
                // handles and lookups pass it by, and the erase last because it destroys the
                // component.
                if (c->hooksOn_) e.deliverDisable(*c);
                if (c->created_) safeCall("a removal hook", [c] { c->onRemove(); });
                c->removed_ = true;
                c->life_->alive = false;
                unregisterComponent(c);
                auto& list = e.components_;
                auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
                if (it != list.end()) list.erase(it);
                e.noteChange();
            } else if (Entity* e = r.entity.get()) {
                Entity* copy = e;
                // Climbs to the nearest object that came from a pool, the object itself included.
                while (copy && !copy->pool_)
                    copy = copy->parent_;
                if (copy && copy != e) {
                    // A part of a pooled copy waits, switched off, for the copy to go back whole.
                    e->removePending_ = false;
                    e->setActive(false);
                    continue;
                }
                std::unique_ptr<Entity> self = e->detach();
                if (self && self->pool_) {
                    endTree(*self);
                    // Gives back the tree if the pool does not take it, and it is then destroyed
                    // below.
                    self = resources_->pools().retire(std::move(self));
                }
                if (self) destroyTree(std::move(self));
            }
        }
        due.clear();
    }
}

// Takes a tree already out of its parent or root list. The hooks run before the memory goes, while
// the whole tree can still be read.
void World::destroyTree(std::unique_ptr<Entity> e) {
    endTree(*e);
    e.reset();
}

void World::endTree(Entity& root) {
    // Disable the whole tree first, then removal hooks; then nothing can reach it.
    std::function<void(Entity&)> disable = [&](Entity& x) {
        x.activeInTree_ = false;
        // Indices, not iterators: a hook may add components or children, which can move the list.
        for (size_t i = 0; i < x.components_.size(); ++i)
            x.deliverDisable(*x.components_[i]);
        for (size_t i = 0; i < x.children_.size(); ++i)
            disable(*x.children_[i]);
    };
    std::function<void(Entity&)> finish = [&](Entity& x) {
        for (size_t i = 0; i < x.components_.size(); ++i) {
            Component& c = *x.components_[i];
            // The removed_ test keeps the hook from running again when a tree is ended twice, as
            // when a pool hands one back.
            if (c.created_ && !c.removed_) safeCall("a removal hook", [&c] { c.onRemove(); });
            c.removed_ = true;
            c.life_->alive = false;
        }
        for (size_t i = 0; i < x.children_.size(); ++i)
            finish(*x.children_[i]);
        x.life_->alive = false;
    };
    root.scene_ = nullptr;  // out of the tree: lookups by type pass it by
    disable(root);
    finish(root);
}

// The caller owns the old scene and sees to its objects. The new one must not be null, since
// active_ is used unchecked throughout. Lookups by type skip the old scene's objects at once, as
// their roots no longer name the active scene.
std::unique_ptr<Scene> World::swapActiveScene(std::unique_ptr<Scene> next) {
    std::unique_ptr<Scene> old = std::move(active_);
    active_ = std::move(next);
    return old;
}

}  // namespace eng
