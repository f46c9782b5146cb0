/*
 * Folds a world into one number by walking each object tree depth first, parent before children,
 * then the stored preferences and the clock. The hash depends on order, so roots, components,
 * fields, children and keys must come in the same order for two runs to match.
 */
#include "platform/scene/state_hash.h"

#include "platform/scene/types.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"

namespace eng {
namespace {

void hashComponent(const Component& c, StateHash& h) {
    h.value(c.enabled());
    for (const TypeInfo* t = c.typeInfo(); t; t = t->base) {
        h.text(t->name);
        for (const FieldInfo& f : t->fields) {
            if (!f.write) continue;
            h.text(f.name);
            try {
                // The replace handler substitutes invalid UTF-8, which would otherwise make dump()
                // throw.
                h.text(f.write(c).dump(-1, ' ', false, Json::error_handler_t::replace));
            } catch (const std::exception&) {
                h.text("?");
            }
        }
    }
}

void hashTree(const Entity& e, StateHash& h) {
    h.text(e.path());
    h.value(e.activeSelf());
    Vec3 p = e.transform().position();
    Quat q = e.transform().rotation();
    // Raw float bytes are hashed, so -0 and 0 differ here although they compare equal.
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
        h.value(f);
    for (auto& c : e.components())
        hashComponent(*c, h);
    for (auto& c : e.children())
        hashTree(*c, h);
}

}  // namespace

uint64_t stateHash(World& world) {
    StateHash h;
    for (Entity* root : world.roots())
        hashTree(*root, h);
    PrefStore& prefs = world.prefs();
    for (const std::string& key : prefs.keys()) {
        h.text(key);
        PrefValue v = prefs.get(key);
        h.value(v.type), h.value(v.i), h.value(v.f), h.text(v.s);
    }
    h.value(world.clock().frameCount());
    h.value(world.clock().time());
    return h.h;
}

}  // namespace eng
