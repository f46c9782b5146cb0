#include "platform/scene/types.h"

#include <map>
#include <mutex>

namespace eng {
namespace {
struct Entry {
    TypeInfo info;
    std::function<void(TypeInfo&)> describe;
    bool described = false;
    bool describing = false;
};
struct Registry {
    std::vector<std::unique_ptr<Entry>> entries;
    std::map<std::string, Entry*, std::less<>> byName;
    std::map<std::type_index, Entry*> byType;
};
Registry& registry() {
    static Registry r;
    return r;
}
void describeEntry(Entry& e) {
    if (e.described || e.describing) return;
    e.describing = true;
    if (e.describe) e.describe(e.info);
    e.describing = false;
    e.described = true;
}
void describeAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto& e : registry().entries)
            describeEntry(*e);
    });
}
}  // namespace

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
    describeAll();
    auto& r = registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : &it->second->info;
}

const TypeInfo* TypeRegistry::find(std::type_index type) {
    describeAll();
    auto& r = registry();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : &it->second->info;
}

std::vector<const TypeInfo*> TypeRegistry::all() {
    describeAll();
    std::vector<const TypeInfo*> out;
    for (auto& e : registry().entries)
        out.push_back(&e->info);
    return out;
}

}  // namespace eng
