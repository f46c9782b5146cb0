/*
 * Holds the process-wide registry of component types, indexed by name and by C++ type. insert()
 * records a type with its describe callback, and lookups pass through describeEntry(), which fills
 * the table before handing it out. Registration takes no lock, so it must not overlap with lookups
 * on other threads.
 */
#include "platform/scene/types.h"

#include <atomic>
#include <map>
#include <mutex>

namespace eng {
namespace {
struct Entry {
    TypeInfo info;
    std::function<void(TypeInfo&)> describe;
    std::atomic<bool> described = false;
    bool describing = false;
};
struct Registry {
    // Each entry has its own allocation, so TypeInfo pointers handed out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Entry>> entries;
    std::map<std::string, Entry*, std::less<>> byName;
    std::map<std::type_index, Entry*> byType;
};
// Built on first call, so static initialisers in any translation unit can register types.
Registry& registry() {
    static Registry r;
    return r;
}
// A table is filled when its type is first looked up, not all of them at once: a start
// that meets forty types does not pay for the five hundred registered. Recursive, since
// a type's table asks for its base's.
void describeEntry(Entry& e) {
    // Pairs with the release store below: a thread that reads true also sees the filled table.
    if (e.described.load(std::memory_order_acquire)) return;
    static std::recursive_mutex m;
    std::lock_guard lock(m);
    // Another thread may have filled it while this one waited. The describing flag stops a type
    // that reaches itself through its bases from recursing forever.
    if (e.described.load(std::memory_order_relaxed) || e.describing) return;
    e.describing = true;
    if (e.describe) e.describe(e.info);
    e.describing = false;
    e.described.store(true, std::memory_order_release);
}
}  // namespace

// Needs no walk up the bases, since Describe::base() copies their fields into this table.
const FieldInfo* TypeInfo::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

bool TypeInfo::isA(std::string_view typeName) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t->name == typeName) return true;
    return false;
}

TypeInfo& TypeRegistry::insert(std::string name, std::type_index type,
                               std::function<void(TypeInfo&)> describe) {
    auto& r = registry();
    // Registering a type again keeps the first entry and ignores the new name and callback.
    if (auto it = r.byType.find(type); it != r.byType.end()) return it->second->info;
    auto e = std::make_unique<Entry>();
    e->info.name = name;
    e->info.type = type;
    e->describe = std::move(describe);
    Entry* raw = e.get();
    r.entries.push_back(std::move(e));
    r.byName[name] = raw;
    r.byType[type] = raw;
    return raw->info;
}

const TypeInfo* TypeRegistry::described(std::type_index type) {
    auto& r = registry();
    auto it = r.byType.find(type);
    if (it == r.byType.end()) return nullptr;
    describeEntry(*it->second);
    return &it->second->info;
}

const TypeInfo* TypeRegistry::find(std::string_view name) {
    auto& r = registry();
    auto it = r.byName.find(name);
    if (it == r.byName.end()) return nullptr;
    describeEntry(*it->second);
    return &it->second->info;
}

const TypeInfo* TypeRegistry::find(std::type_index type) {
    return described(type);
}

std::vector<const TypeInfo*> TypeRegistry::all() {
    std::vector<const TypeInfo*> out;
    for (auto& e : registry().entries) {
        describeEntry(*e);
        out.push_back(&e->info);
    }
    return out;
}

}  // namespace eng
