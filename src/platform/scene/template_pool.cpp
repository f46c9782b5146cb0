/*
 * Builds copies of a template ahead of play, lends them out and takes them back in the template's
 * state. prime() builds a prototype, a holder and the spares, all kept off the world's component
 * lists; take() enlists a spare and hands it over; retire() checks a returned tree against the
 * prototype, resets it, copies the authored fields in and stores it again. A copy finds its way
 * back through its pool_ pointer, which stays good while pools_ grows because each pool has its
 * own allocation. Paths found unfit are remembered in refused_ and not examined again.
 */
#include "platform/scene/template_pool.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {
namespace {
// Sizes the index arrays on the stack, so looking up a counterpart needs no heap. An object
// exactly 32 levels below the root is still found; one deeper gives null.
constexpr size_t kMostDepth = 32;

// Compares exact component types, their order and the child counts, but no values. reset() and
// copyFields() index copy, prototype and holder side by side without bounds checks, so this must
// hold before they run.
bool sameShape(const Entity& a, const Entity& b) {
    if (a.children().size() != b.children().size() || a.components().size() != b.components().size())
        return false;
    for (size_t i = 0; i < a.components().size(); ++i)
        if (typeid(*a.components()[i]) != typeid(*b.components()[i])) return false;
    for (size_t i = 0; i < a.children().size(); ++i)
        if (!sameShape(*a.children()[i], *b.children()[i])) return false;
    return true;
}

// The first component of the tree that cannot be set back to a fresh state, by type name.
std::string unreusable(const Entity& e) {
    for (auto& c : e.components()) {
        const TypeInfo* t = c->typeInfo();
        // A component without a registry entry has no table name, so its typeid name is reported.
        // `remake` is null for types that are abstract or have no default constructor.
        if (!t || !t->remake) return t ? t->name : typeid(*c).name();
    }
    for (auto& ch : e.children())
        if (std::string why = unreusable(*ch); !why.empty()) return why;
    return {};
}

// Describe::property() fills in no `trade`, so a readable field without one counts as computed. A
// read-only entry has no `read` and does not count, as content cannot set it.
bool isProperty(const TypeInfo* t, std::string_view field) {
    const FieldInfo* f = t ? t->findField(field) : nullptr;
    return f && f->read && !f->trade;
}

// A computed property that the template sets (a body's velocity): a copy made afresh
// would not have it, so such a template is not pooled. Empty when there is none.
std::string authoredProperty(Resources& res, const Json& object, int depth = 0) {
    // Both template references and child levels add to the depth, so templates that name each
    // other in a circle still end the search.
    if (!object.is_object() || depth > 16) return {};
    if (auto t = object.find("template"); t != object.end() && t->is_string())
        if (std::string why = authoredProperty(res, res.templateJson(t->get<std::string>()), depth + 1);
            !why.empty())
            return why;
    if (auto list = object.find("components"); list != object.end() && list->is_array())
        for (auto& block : *list) {
            auto type = block.find("type");
            if (type == block.end() || !type->is_string()) continue;
            const TypeInfo* t = TypeRegistry::find(type->get<std::string>());
            for (auto& [key, value] : block.items())
                if (isProperty(t, key)) return t->name + "." + key;
        }
    if (auto over = object.find("overrides"); over != object.end() && over->is_object())
        for (auto& [key, value] : over->items()) {
            // "Child/Path:Type.field"
            const size_t colon = key.rfind(':'), dot = key.rfind('.');
            if (colon == std::string::npos || dot == std::string::npos || dot < colon) continue;
            // For "Arm/Gun:Body.velocity" the colon is at 7 and the dot at 12, so the type is the
            // 4 characters from 8, "Body", and the field is "velocity".
            const TypeInfo* t = TypeRegistry::find(key.substr(colon + 1, dot - colon - 1));
            if (isProperty(t, key.substr(dot + 1))) return key;
        }
    if (auto kids = object.find("children"); kids != object.end() && kids->is_array())
        for (auto& child : *kids)
            if (std::string why = authoredProperty(res, child, depth + 1); !why.empty()) return why;
    return {};
}

// Child indices from `root` down to `x`; false when `x` is not in its tree.
bool pathFrom(const Entity* x, const Entity& root, size_t (&at)[kMostDepth], size_t& n) {
    n = 0;
    for (const Entity* e = x; e != &root; e = e->parent()) {
        // Running out of parents before meeting `root` means that `x` belongs to another tree.
        if (!e || !e->parent() || n == kMostDepth) return false;
        // Indices are stored deepest first: for child 2 of the root's child 0, `at` holds {2, 0},
        // and follow() reads it from the end, taking child 0 and then child 2.
        at[n++] = e->siblingIndex();
    }
    return true;
}

Entity* follow(Entity& root, const size_t (&at)[kMostDepth], size_t n) {
    Entity* e = &root;
    while (n > 0 && e)
        e = e->child(at[--n]);
    return e;
}
}  // namespace

// When `x` is the root itself the path is empty and the result is `toRoot`.
Entity* counterpartIn(const Entity* x, const Entity& fromRoot, Entity& toRoot) {
    size_t at[kMostDepth], n = 0;
    if (!x || !pathFrom(x, fromRoot, at, n)) return nullptr;
    return follow(toRoot, at, n);
}

// Matches by position in the owner's list and does not compare types. The field copier casts the
// result to the reference's type, so it relies on both trees having the same shape.
Component* counterpartIn(const Component* x, const Entity& fromRoot, Entity& toRoot) {
    if (!x) return nullptr;
    const Entity& owner = x->entity();
    Entity* there = counterpartIn(&owner, fromRoot, toRoot);
    if (!there) return nullptr;
    const auto& list = owner.components();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == x)
            return i < there->components().size() ? there->components()[i].get() : nullptr;
    return nullptr;
}

// clear() hands the trees to the world, so the world must still be usable when this runs.
TemplatePools::~TemplatePools() {
    clear();
}

// May be called again for the same path: the first call decides whether there is a pool and sets
// it up, later ones only top up the spares.
void TemplatePools::prime(std::string_view path) {
    if (refused_.find(path) != refused_.end()) return;
    TemplatePool* pool = poolOf(path);
    Resources& res = world_.resources();
    if (!pool) {
        const Json& j = res.templateJson(path);
        auto k = j.find("pool");
        if (k == j.end()) {
            refused_.emplace(std::string(path), true);
            return;
        }
        if (!k->is_number_integer() || k->get<long long>() < 1 || k->get<long long>() > kMostCopies)
            throw ContentError(
                std::string(path) + ".json", "", "pool",
                cat("expected a number of copies from 1 to ", kMostCopies, ", got ", k->dump()));
        auto made = std::make_unique<TemplatePool>();
        pool = made.get();
        pool->path = std::string(path);
        // Set, with the pool already in the map, before anything is built: a prime() for the same
        // path reached during the build then returns early instead of building without end.
        pool->priming = true;
        pools_.emplace(pool->path, std::move(made));
        pool->prototype = res.buildApart(path);
        // Two checks are needed: the built tree shows which component types cannot be remade,
        // while only the JSON shows which computed properties were authored.
        std::string why = unreusable(*pool->prototype);
        if (why.empty()) why = authoredProperty(res, j);
        if (!why.empty()) {
            logWarning("\"", path, "\" asks for a pool, but ", why,
                       " cannot be set back for reuse: it is built for every use");
            world_.destroyTree(std::move(pool->prototype));
            pools_.erase(pools_.find(path));
            refused_.emplace(std::string(path), true);
            return;
        }
        pool->holder = res.buildApart(path);
        delist(*pool->prototype);
        delist(*pool->holder);
        pool->size = static_cast<size_t>(k->get<long long>());
        // retire() keeps copies beyond `size` too, so there is room for twice as many before the
        // vector must grow: 16 for a pool of 8.
        pool->spare.reserve(pool->size * 2);
        pool->priming = false;
    }
    if (pool->priming) return;
    pool->priming = true;
    // Only spares count here, not copies out in play: with size 8 and 5 spare, three more are
    // built.
    while (pool->spare.size() < pool->size) {
        std::unique_ptr<Entity> copy = res.buildApart(path);
        delist(*copy);
        copy->pool_ = pool;
        pool->spare.push_back(std::move(copy));
    }
    pool->priming = false;
}

TemplatePool* TemplatePools::poolOf(std::string_view path) {
    auto it = pools_.find(path);
    return it == pools_.end() ? nullptr : it->second.get();
}

const TemplatePool* TemplatePools::find(std::string_view path) const {
    auto it = pools_.find(path);
    return it == pools_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Entity> TemplatePools::take(std::string_view path) {
    TemplatePool* pool = poolOf(path);
    if (!pool || pool->spare.empty()) return nullptr;
    std::unique_ptr<Entity> copy = std::move(pool->spare.back());
    pool->spare.pop_back();
    enlist(*copy);
    ++pool->taken;
    return copy;
}

// Null means the pool kept the tree; a tree handed back is still the caller's to end.
std::unique_ptr<Entity> TemplatePools::retire(std::unique_ptr<Entity> tree) {
    TemplatePool* pool = tree ? tree->pool_ : nullptr;
    if (!pool || !pool->prototype || !sameShape(*tree, *pool->prototype)) {
        if (pool) ++pool->ended;
        return tree;
    }
    // The order matters: remaking would wipe fields copied earlier, and tellLoaded() has to find
    // the authored values in place.
    reset(*tree, *pool->prototype, *pool->holder, *pool->prototype, *tree);
    copyFields(*tree, *pool->prototype, *pool->prototype, *tree);
    tellLoaded(*tree);  // as a new build is
    pool->spare.push_back(std::move(tree));
    ++pool->returned;
    return nullptr;
}

void TemplatePools::reset(Entity& copy, const Entity& proto, Entity& holder, const Entity& protoRoot,
                          Entity& copyRoot) {
    copy.name_ = proto.name_;
    copy.tag_ = proto.tag_;
    copy.layer_ = proto.layer_;
    copy.activeSelf_ = proto.activeSelf_;
    copy.activeInTree_ = false;
    copy.removePending_ = false;
    copy.kept_ = false;
    copy.siblingHint_ = 0;
    // Going through the setters raises the transform's version when a value differs, so a pose
    // remembered by version is seen to be out of date.
    copy.transform_.setLocalPosition(proto.transform_.localPosition());
    copy.transform_.setLocalRotation(proto.transform_.localRotation());
    copy.transform_.setLocalScale(proto.transform_.localScale());
    copy.life_->alive = true;
    // The lifeline object is the same in each life, so the generation is what tells handles to the
    // last life from new ones.
    ++copy.life_->generation;
    for (size_t i = 0; i < copy.components_.size(); ++i) {
        Component& c = *copy.components_[i];
        const Component& p = *proto.components_[i];
        Component& h = *holder.components_[i];
        const TypeInfo* t = p.typeInfo();
        // Must come before the remake, which may construct the component again in place and lose
        // its slot_. The slot value -1 is also what lets enlist() register it next time.
        if (c.slot_ != static_cast<size_t>(-1)) world_.unregisterComponent(&c);
        // The holder keeps the field buffers while the component is made afresh, so
        // copying the template's values back finds their room and allocates nothing.
        for (const FieldInfo& f : t->fields)
            if (f.trade) f.trade(c, h);
        t->remake(c);
        // The remake may run the default constructor, which is not told the owner.
        c.entity_ = &copy;
        // The second trade brings the buffers back with the last life's values still in them;
        // copyFields() then overwrites those.
        for (const FieldInfo& f : t->fields)
            if (f.trade) f.trade(c, h);
        c.enabled_ = p.enabled_;
        c.life_->alive = true;
        ++c.life_->generation;
    }
    for (size_t i = 0; i < copy.children_.size(); ++i)
        reset(*copy.children_[i], *proto.children_[i], *holder.children_[i], protoRoot, copyRoot);
}

void TemplatePools::copyFields(Entity& copy, const Entity& proto, const Entity& protoRoot, Entity& copyRoot) {
    // After every part has its new life, so that references are taken to the new ones.
    for (size_t i = 0; i < copy.components_.size(); ++i) {
        Component& c = *copy.components_[i];
        const Component& p = *proto.components_[i];
        // Computed properties have no `copy` and are passed over. A reference to the prototype's
        // child 1 becomes one to this copy's child 1.
        for (const FieldInfo& f : p.typeInfo()->fields)
            if (f.copy) f.copy(c, p, protoRoot, copyRoot);
    }
    for (size_t i = 0; i < copy.children_.size(); ++i)
        copyFields(*copy.children_[i], *proto.children_[i], protoRoot, copyRoot);
}

// Components that already have a slot are skipped, so none is registered twice.
void TemplatePools::enlist(Entity& e) {
    for (auto& c : e.components_)
        if (c->slot_ == static_cast<size_t>(-1)) world_.registerComponent(c.get());
    for (auto& ch : e.children_)
        enlist(*ch);
}

void TemplatePools::delist(Entity& e) {
    for (auto& c : e.components_) {
        Component* raw = c.get();
        if (raw->slot_ != static_cast<size_t>(-1)) world_.unregisterComponent(raw);
        // A component may also be waiting in the world's list of unstarted ones, which is separate
        // from its slot, so it is taken out of both.
        std::erase_if(world_.unstarted_, [raw](const Handle<Component>& h) { return h.get() == raw; });
    }
    for (auto& ch : e.children_)
        delist(*ch);
}

// Trees are ended through destroyTree() rather than just dropped with their pointers. refused_ is
// left as it is.
void TemplatePools::clear() {
    for (auto& [path, pool] : pools_) {
        for (auto& copy : pool->spare)
            world_.destroyTree(std::move(copy));
        pool->spare.clear();
        if (pool->prototype) world_.destroyTree(std::move(pool->prototype));
        if (pool->holder) world_.destroyTree(std::move(pool->holder));
    }
    pools_.clear();
}

}  // namespace eng
