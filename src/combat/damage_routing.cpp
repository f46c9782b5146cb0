#include "combat/damage_routing.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace game::combat {
namespace {

// An object awaiting removal yields no owner, even if it has the operation.
eng::Component* ownerOf(eng::Entity* e, std::string_view op) {
    if (!e) return nullptr;
    for (auto& c : e->components())
        if (const eng::TypeInfo* t = c->typeInfo(); t && t->findOp(op) && !e->removalPending())
            return c.get();
    return nullptr;
}

// The vehicles carry the player's tag so that shots at them reach the one driving; a vehicle
// standing empty is only cover, and a shell on it must not hurt the player walking beside it.
bool carriesThePlayer(const GameManager1& gm, const eng::Entity* who) {
    const eng::Entity* active = gm.activePlayer.get();
    if (!active) return true;  // before the director has started: nothing to tell apart yet
    for (const eng::Entity* e = who; e; e = e->parent())
        if (e == active) return true;
    return false;
}

// Objects already reported as lacking their owner; a broken scene logs once, not once per shot.
bool firstComplaint(eng::Entity* e) {
    static std::vector<eng::Handle<eng::Entity>> told;
    // Handles of destroyed objects are dropped, so the list does not grow with every object ever
    // reported.
    std::erase_if(told, [](const eng::Handle<eng::Entity>& h) { return !h; });
    for (auto& h : told)
        if (h.get() == e) return false;
    told.emplace_back(e);
    return true;
}

// Down as its owner counts it: a "dead" flag where it keeps one, else a health at or below 0.
bool down(const eng::Component& c) {
    const eng::TypeInfo* t = c.typeInfo();
    if (const eng::FieldInfo* f = t->findField("dead")) {
        eng::Json v = f->write(c);
        if (v.is_boolean()) return v.get<bool>();
    }
    for (const char* name : {"playerHealth", "enemyHealth", "heliHealth", "health"})
        if (const eng::FieldInfo* f = t->findField(name)) {
            eng::Json v = f->write(c);
            if (v.is_number()) return v.get<float>() <= 0;
        }
    return false;
}

struct Listener {
    eng::Handle<eng::Component> owner;
    // Shared, so that the walk's copy of the list copies no function.
    std::shared_ptr<const std::function<void(const DamageReport&)>> heard;
};
std::vector<Listener>& listeners() {
    static std::vector<Listener> all;
    return all;
}

// Damage dealt while damage is told (a death that blasts its neighbours) nests; each
// depth keeps its own lists, so that a hit allocates nothing once they have grown.
constexpr int kKeptDepths = 4;
int g_depth = 0;
struct Nested {
    Nested() { ++g_depth; }
    ~Nested() { --g_depth; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
};

// Made before play: the first hit at a depth would otherwise grow them in a frame.
template <class T>
struct KeptLists {
    KeptLists() {
        for (auto& l : lists)
            l.reserve(1);
    }
    std::vector<T> lists[kKeptDepths];
};
KeptLists<Listener> g_keptListeners;
KeptLists<eng::Json> g_keptArgs;

void tell(const DamageReport& r) {
    auto& kept = g_keptListeners.lists;
    auto& all = listeners();
    // Only the outermost walk drops the gone: a nested one must not move the list under it.
    if (g_depth == 0) std::erase_if(all, [](const Listener& l) { return !l.owner; });
    // A listener may add another while it hears; the copy keeps the walk safe.
    std::vector<Listener> own;
    std::vector<Listener>& now = g_depth < kKeptDepths ? kept[g_depth] : own;
    now.assign(all.begin(), all.end());
    Nested nested;
    for (auto& l : now)
        if (eng::Component* c = l.owner.get(); c && c->activeAndEnabled()) (*l.heard)(r);
    now.clear();
}

bool call(eng::Component& c, std::string_view op, float amount) {
    auto& kept = g_keptArgs.lists;
    std::vector<eng::Json> own;
    std::vector<eng::Json>& args = g_depth < kKeptDepths ? kept[g_depth] : own;
    args.assign(1, eng::Json(amount));
    Nested nested;
    try {
        c.typeInfo()->findOp(op)->call(c, args);
        return true;
    } catch (const std::exception& err) {
        eng::logError("damage: ", op, " on \"", c.entity().path(), "\" failed: ", err.what());
        return false;
    }
}

}  // namespace

std::string_view damageOperation(std::string_view tag) {
    if (tag == "Enemy") return "ReduceEnemyHealth";
    if (tag == "car") return "ReduceCarHealth";
    if (tag == "heli") return "ReduceEnemyHeliHealth";
    if (tag == "Player") return "ReducePlayerHealth";
    return {};
}

eng::Entity* Struck::tagged() const {
    // An untagged collider on a body tagged "Enemy" gives the body; a collider tagged "car" gives
    // itself, whatever the body's tag.
    if (object && !damageOperation(object->tag()).empty()) return object;
    return root ? root : object;
}

Struck struckBy(eng::Collider& c) {
    return {&c.entity(), &c.root()};
}

void listenToDamage(eng::Component& listener, std::function<void(const DamageReport&)> heard) {
    listeners().push_back(
        {eng::Handle<eng::Component>(&listener),
         std::make_shared<const std::function<void(const DamageReport&)>>(std::move(heard))});
    // Listeners join as their objects start: room for the walks is made here, not at a hit.
    for (auto& l : g_keptListeners.lists)
        l.reserve(listeners().size());
}

eng::Vec3 cameFrom(eng::Vec3 at, eng::Vec3 velocity) {
    float speed = velocity.length();
    return speed > 1e-3f ? at - velocity * (10 / speed) : at;
}

bool dealDamageAs(const Struck& s, std::string_view tag, float amount, Shooter shooter,
                  std::optional<eng::Vec3> from) {
    std::string_view op = damageOperation(tag);
    if (op.empty()) return false;
    eng::Entity* who = s.tagged();
    if (!who) return false;
    eng::Component* owner = nullptr;
    if (tag == "Player") {
        // The player's health lives on the mission director, not on the struck body.
        GameManager1* gm = GameManager1::instance.get();
        if (gm && !carriesThePlayer(*gm, who)) return false;
        owner = gm;
    } else {
        owner = ownerOf(s.root, op);
        if (!owner) owner = ownerOf(s.object, op);
    }
    if (!owner) {
        if (firstComplaint(who))
            eng::logWarning("damage: \"", who->path(), "\" is tagged \"", tag, "\" but nothing on it has ",
                            op, "; it takes no damage");
        return false;
    }
    // Held across the call: an owner may take itself away as it dies.
    eng::Handle<eng::Entity> struck(who);
    eng::Handle<eng::Component> still(owner);
    const bool wasDown = down(*owner);
    if (!call(*owner, op, amount)) return false;
    if (eng::Entity* e = struck.get())
        tell({e, tag, amount, !wasDown && still && down(*still.get()), shooter, from});
    return true;
}

bool dealDamage(const Struck& s, std::initializer_list<std::string_view> tags, float amount, Shooter shooter,
                std::optional<eng::Vec3> from) {
    eng::Entity* who = s.tagged();
    if (!who) return false;
    for (std::string_view t : tags)
        if (who->compareTag(t)) return dealDamageAs(s, t, amount, shooter, from);
    return false;
}

}  // namespace game::combat
