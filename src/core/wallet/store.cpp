#include "core/wallet/store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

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

namespace {
// Tells a background write that failed, naming what it was for; `answered` is false only
// when the store answered failure at once (one playing from memory).
bool flushInBackground(eng::PrefStore& store, eng::PrefStore::Batch* batch, std::string_view what) {
    auto failedAtOnce = std::make_shared<bool>(false);
    auto called = std::make_shared<bool>(false);
    eng::PrefStore::FlushDone done = [name = std::string(what), failedAtOnce,
                                      called](const eng::PrefStore::FlushResult& r) {
        if (!r.ok) {
            if (!*called) *failedAtOnce = true;
            eng::logError(name, ": not saved yet: ", r.error);
        }
    };
    if (batch)
        batch->endInBackground(std::move(done));
    else
        (void)store.flushInBackground(std::move(done));
    *called = true;
    return !*failedAtOnce;
}
}  // namespace

// Play flushes often (each shot's ammunition): its answer holds nothing but a number, so
// handing it over allocates nothing. A late answer to an earlier flush marks no later call.
thread_local uint64_t t_flushing = 0;
thread_local bool t_failedAtOnce = false;
thread_local uint64_t t_flushes = 0;

bool flushPrefs() {
    const uint64_t id = ++t_flushes;
    const uint64_t outer = std::exchange(t_flushing, id);
    const bool outerFailed = std::exchange(t_failedAtOnce, false);
    (void)prefs().flushInBackground([id](const eng::PrefStore::FlushResult& r) {
        if (r.ok) return;
        if (t_flushing == id) t_failedAtOnce = true;
        eng::logError("progress: not saved yet: ", r.error);
    });
    const bool failed = std::exchange(t_failedAtOnce, outerFailed);
    t_flushing = outer;
    return !failed;
}

bool walletOp(std::string_view what, const std::function<void()>& change) {
    eng::PrefStore& store = prefs();
    eng::PrefStore::Batch batch(store);
    change();
    (void)store.flush();  // asks the batch's end to write, even when `change` flushed nothing itself
    return flushInBackground(store, &batch, what);
}

int32_t addCash(int32_t balance, int64_t amount) {
    int64_t sum = static_cast<int64_t>(balance) + amount;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace game
