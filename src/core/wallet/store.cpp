#include "core/wallet/store.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/world.h"

namespace game {
namespace {
eng::PrefStore* g_store = nullptr;
}

eng::PrefStore& prefs() {
    if (g_store) return *g_store;
    if (eng::World* w = eng::World::current()) return w->prefs();
    // No world (a tool, a test of the wallet alone): a store that forgets.
    static std::unique_ptr<eng::PrefStore> fallback = eng::PrefStore::inMemory();
    return *fallback;
}

void usePrefs(eng::PrefStore* store) {
    g_store = store;
}

bool flushPrefs() {
    return prefs().flush().ok;
}

bool walletOp(std::string_view what, const std::function<void()>& change) {
    eng::PrefStore& store = prefs();
    eng::PrefStore::Batch batch(store);
    change();
    (void)store.flush();  // asks the batch's end to write, even when `change` flushed nothing itself
    eng::PrefStore::FlushResult r = batch.end();
    if (!r.ok) eng::logError(what, ": not saved yet: ", r.error);
    return r.ok;
}

int32_t addCash(int32_t balance, int64_t amount) {
    int64_t sum = static_cast<int64_t>(balance) + amount;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace game
