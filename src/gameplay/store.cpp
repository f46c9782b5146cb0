/*
 * Hands out the store set by usePrefs, which is borrowed and must outlive its use, or else an
 * in-memory one created on first need.
 */
#include "gameplay/store.h"

#include "platform/log.h"

namespace game {
namespace {
eng::PrefStore* g_store = nullptr;
}

eng::PrefStore& prefs() {
    if (g_store) return *g_store;
    static std::unique_ptr<eng::PrefStore> fallback = eng::PrefStore::inMemory();
    return *fallback;
}

void usePrefs(eng::PrefStore* store) {
    g_store = store;
}

bool flushPrefs(const char* after) {
    eng::FlushResult r = prefs().flush();
    if (!r.ok) eng::logError("the preference store could not be written after ", after, ": ", r.error);
    return r.ok;
}

}  // namespace game
