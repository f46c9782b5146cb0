// Which colliders touch, step by step, and telling the components about it.
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/base/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/particles.h"
#include "platform/physics/physics.h"

namespace eng {
namespace {
// A new pair counts as touching from this separation down; once touching it
// stays so while Bullet keeps any contact point (about 2 cm of hysteresis).
constexpr float kTouchSlop = 0.005f;

// The smaller id fills the high half, so both orders give one key: (7, 3) and (3, 7) are both 3 ×
// 2^32 + 7. Sorting by key therefore sorts by lower id, then by higher.
uint64_t pairKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

template <class F>
void safeCall(const char* what, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // The exception ends here, so one failing component does not keep the others from being
        // told.
        logError(what, " failed: ", e.what());
    }
}

// Tells the components on a collider's object and, for a child collider, those
// on its body's object. Removal waits for the end of the frame, so walking the
// lists by index is safe while a call adds components or switches them off.
template <class F>
void tell(Collider& side, const char* what, F&& fn) {
    auto each = [&](Entity& e) {
        // The size is read again on each turn because a call may add components and grow the list.
        for (size_t i = 0; i < e.components().size(); ++i)
            if (Component* comp = e.components()[i].get(); comp->activeAndEnabled())
                safeCall(what, [&] { fn(*comp); });
    };
    Entity& own = side.entity();
    each(own);
    // The body is looked up after the first walk, so it is the owner as those calls left it. The
    // entity test keeps a collider on the body's own object from being told twice.
    if (Body* b = side.body(); b && &b->entity() != &own) each(b->entity());
}
}  // namespace

// Linear probing over slots that hold list index + 1, with 0 for empty. insert keeps at least half
// the slots empty, so the search always meets a match or a gap. The pointer returned goes stale
// with the next insert or eraseAt.
PairState* PairTable::find(uint64_t key) {
    if (list_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
        uint32_t s = slots_[i];
        if (s == 0) return nullptr;
        if (list_[s - 1].key == key) return &list_[s - 1];
    }
}

// The key must be present: empty slots are passed over and there is no exit for a missing key.
size_t PairTable::slotOf(uint64_t key) const {
    for (size_t i = home(key);; i = (i + 1) & mask_)
        if (slots_[i] != 0 && list_[slots_[i] - 1].key == key) return i;
}

void PairTable::rebuild(size_t capacity) {
    slots_.assign(capacity, 0);
    // Masking replaces the modulo only while the capacity is a power of two. It must also exceed
    // the list size, or the search for a free slot would not end.
    mask_ = capacity - 1;
    for (size_t n = 0; n < list_.size(); ++n) {
        size_t i = home(list_[n].key);
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = static_cast<uint32_t>(n + 1);
    }
}

void PairTable::reserve(size_t pairs) {
    list_.reserve(pairs);
    size_t capacity = 64;
    // Starts at 64 and doubles: 100 pairs need 200 slots, so the result is 256.
    while (capacity < pairs * 2)
        capacity *= 2;
    if (slots_.size() < capacity) rebuild(capacity);
}

// There is no check for duplicates; the caller must have had null from find for this key.
void PairTable::insert(PairState s) {
    list_.push_back(std::move(s));
    // Keeps the load at one half or less: with 64 slots the 33rd pair makes 66 > 64 and the table
    // grows to 128. The rebuild places the new pair too, since it is already in the list.
    if (slots_.empty() || list_.size() * 2 > slots_.size()) {
        rebuild(std::max<size_t>(64, slots_.size() * 2));
        return;
    }
    size_t i = home(list_.back().key);
    while (slots_[i] != 0)
        i = (i + 1) & mask_;
    slots_[i] = static_cast<uint32_t>(list_.size());
}

void PairTable::eraseAt(size_t index) {
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    size_t hole = slotOf(list_[index].key);
    for (size_t j = (hole + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
        size_t h = home(list_[slots_[j] - 1].key);
        // An entry may stay only if its home lies after the hole and no later than j, going round
        // the end; otherwise a probe from its home would stop at the hole. With hole 5 and j 6,
        // home 6 stays and home 5 moves. With hole 62 and j 1 of 64, home 63 stays and home 60
        // moves.
        bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = 0;
    size_t last = list_.size() - 1;
    if (index != last) {
        // The last pair fills the gap, so its slot is pointed at the new index while list_[last]
        // still holds the key slotOf compares. List order therefore changes on erase.
        slots_[slotOf(list_[last].key)] = static_cast<uint32_t>(index + 1);
        list_[index] = std::move(list_[last]);
    }
    list_.pop_back();
}

// -------------------------------------------------------------- contacts

Collider* PhysicsImpl::colliderOf(const btCollisionObject* o, int childIndex) const {
    const ObjectInfo* info = infoOf(o);
    if (!info) return nullptr;
    if (info->collider) return info->collider;
    if (!info->body) return nullptr;
    const auto& parts = info->body->parts;
    if (parts.empty()) return nullptr;
    // Without a compound the body's shape is its sole part's own, so the child index means
    // nothing. In a compound, children were added in the order of parts, so the index matches.
    if (!info->body->compound) return parts[0];
    return childIndex >= 0 && static_cast<size_t>(childIndex) < parts.size() ? parts[childIndex] : nullptr;
}

// Must pick the same part as colliderOf; syncPartIds keeps the two lists in step. 0 means no
// collider.
uint32_t PhysicsImpl::colliderIdOf(const ObjectInfo& info, int childIndex) const {
    if (info.collider) return info.id;
    if (!info.body) return 0;
    const auto& ids = info.body->partIds;
    if (ids.empty()) return 0;
    if (!info.body->compound) return ids[0];
    return childIndex >= 0 && static_cast<size_t>(childIndex) < ids.size() ? ids[childIndex] : 0;
}

void PhysicsImpl::collectContacts() {
    const uint64_t now = steps;
    entered.clear();
    left.clear();
    size_t stillTouching = 0;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        // Bullet keeps a manifold while bounds overlap, even with no contact points in it.
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btManifoldPoint& first = m->getContactPoint(0);
        uint32_t id0 = static_cast<uint32_t>(o0->getUserIndex());
        uint32_t id1 = static_cast<uint32_t>(o1->getUserIndex());
        // tag() stores 0 when the object has no single collider. The child index of the first
        // point then names the part for the whole manifold.
        if (id0 == 0) {
            const ObjectInfo* i0 = infoOf(o0);
            id0 = i0 ? colliderIdOf(*i0, first.m_index0) : 0;
        }
        if (id1 == 0) {
            const ObjectInfo* i1 = infoOf(o1);
            id1 = i1 ? colliderIdOf(*i1, first.m_index1) : 0;
        }
        if (!id0 || !id1 || id0 == id1) continue;
        int f0 = o0->getUserIndex2(), f1 = o1->getUserIndex2();
        bool trigger = ((f0 | f1) & kTriggerFlag) != 0;
        // Solid contacts are told only when a dynamic body takes part.
        constexpr int kDynamic = static_cast<int>(ObjectKind::Dynamic);
        if (!trigger && kindOf(f0) != kDynamic && kindOf(f1) != kDynamic) continue;
        uint64_t key = pairKey(id0, id1);
        if (PairState* known = pairs.find(key)) {
            // Several manifolds can carry the same pair. Counting it once a step is what lets the
            // total be compared with the table size further down.
            if (known->seen != now) ++stillTouching;
            known->seen = now;
            continue;
        }
        // The closest point decides: separations 0.012 and 0.004 count as touching at 0.004. Known
        // pairs never get this far, so drifting apart to 0.015 does not end them.
        float minSep = first.getDistance();
        for (int j = 1; j < np; ++j)
            minSep = std::min(minSep, m->getContactPoint(j).getDistance());
        if (minSep > kTouchSlop) continue;
        Collider* c0 = colliderOf(o0, first.m_index0);
        Collider* c1 = colliderOf(o1, first.m_index1);
        if (!c0 || !c1) continue;
        // a is always the collider with the lower id, as in the key, whichever way round Bullet
        // listed the two.
        bool swap = id1 < id0;
        Collider* a = swap ? c1 : c0;
        Collider* b = swap ? c0 : c1;
        PendingEvent ev{
            trigger ? PendingEvent::Kind::TriggerEnter : PendingEvent::Kind::Collision, a, b, {}, {}, {}};
        if (!trigger) {
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                // Bullet's normal points from body 1 towards body 0; told from b towards a.
                Vec3 normal = toVec(p.m_normalWorldOnB);
                if (swap) normal = -normal;
                ev.contacts.push_back({(toVec(p.m_positionWorldOnA) + toVec(p.m_positionWorldOnB)) * 0.5f,
                                       normal, p.getDistance()});
            }
            auto velocity = [](Collider* c) {
                // The velocity saved by beforeStep, before the solver changed it, so listeners
                // learn the speed of the impact. A collider without a body counts as still.
                return c->core().owner ? c->core().owner->core().velocityBefore : Vec3{};
            };
            ev.velocityA = velocity(a);
            ev.velocityB = velocity(b);
        }
        // Stored as seen this step, so another manifold of the same pair takes the known branch
        // and raises no second event.
        pairs.insert(PairState{key, now, a, b, trigger});
        ++stillTouching;
        entered.emplace_back(key, std::move(ev));
    }
    // Pairs not seen this step have parted; skipped when every one was seen.
    if (stillTouching != pairs.size()) {
        auto& list = pairs.list();
        for (size_t i = 0; i < list.size();) {
            if (list[i].seen == now) {
                ++i;
                continue;
            }
            // Only triggers report an exit. A solid pair is just forgotten, so its next contact
            // counts as new.
            if (list[i].trigger)
                left.emplace_back(
                    list[i].key,
                    PendingEvent{PendingEvent::Kind::TriggerExit, list[i].a, list[i].b, {}, {}, {}});
            // i stays put because the last pair has moved into this place and is still to be
            // checked.
            pairs.eraseAt(i);
        }
    }
    // Manifold order is Bullet's; the order told is by collider ids, so runs repeat.
    auto byKey = [](auto& x, auto& y) { return x.first < y.first; };
    // A pair enters or leaves at most once a step, so keys are unique and a plain
    // sort (no buffer) gives the stable order.
    std::sort(left.begin(), left.end(), byKey);
    std::sort(entered.begin(), entered.end(), byKey);
    // Within a step all exits are queued ahead of all enters.
    for (auto& [k, e] : left)
        events.push_back(std::move(e));
    for (auto& [k, e] : entered)
        events.push_back(std::move(e));
}

void PhysicsImpl::deliver() {
    // Swapped with a kept list: callbacks may queue new events while these are told.
    delivering.swap(events);
    events.clear();
    for (PendingEvent& e : delivering) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        // If either collider can no longer be reached the whole event is dropped, exits included.
        if (!a || !b) continue;
        switch (e.kind) {
            case PendingEvent::Kind::TriggerEnter:
                if (!a->activeAndEnabled() || !b->activeAndEnabled()) break;
                tell(*a, "a trigger-enter call", [&](Component& c) { c.onTriggerEnter(*b); });
                // The calls on a's side may have destroyed either collider, so both handles are
                // read again before b's side is told.
                if (e.b.get() && e.a.get())
                    tell(*b, "a trigger-enter call", [&](Component& c) { c.onTriggerEnter(*a); });
                break;
            case PendingEvent::Kind::TriggerExit:
                // A side switched off still lets the other know it left.
                if (a->activeAndEnabled())
                    tell(*a, "a trigger-exit call", [&](Component& c) { c.onTriggerExit(*b); });
                if (b->activeAndEnabled())
                    tell(*b, "a trigger-exit call", [&](Component& c) { c.onTriggerExit(*a); });
                break;
            case PendingEvent::Kind::Collision: {
                if (!a->activeAndEnabled() || !b->activeAndEnabled()) break;
                Collision toA;
                toA.collider = b;
                toA.body = b->body();
                toA.entity = &b->entity();
                toA.ownCollider = a;
                // Copied, because the same points are needed again below with their normals
                // reversed.
                toA.contacts = e.contacts;
                // Own velocity minus the other's: with a at (5, 0, 0) and b at rest, a is told (5,
                // 0, 0) and b (-5, 0, 0).
                toA.relativeVelocity = e.velocityA - e.velocityB;
                tell(*a, "a collision call", [&](Component& c) { c.onCollisionEnter(toA); });
                Collision toB;
                toB.collider = a;
                toB.body = a->body();
                toB.entity = &a->entity();
                toB.ownCollider = b;
                toB.contacts = e.contacts;
                // Each side gets normals that point towards itself.
                for (auto& p : toB.contacts)
                    p.normal = -p.normal;
                toB.relativeVelocity = e.velocityB - e.velocityA;
                tell(*b, "a collision call", [&](Component& c) { c.onCollisionEnter(toB); });
                break;
            }
        }
    }
    delivering.clear();
    // Entries can be null until compact() removes them. Particle hits are told after all contact
    // events.
    for (size_t i = 0; i < emitters.size(); ++i)
        if (ParticleEmitter* pe = emitters[i]) pe->deliverHits();
}

}  // namespace eng
