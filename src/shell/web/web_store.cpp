/*
 * Mirrors the page's data folder to browser storage with asynchronous copies: one reads the stored
 * files in at start, later ones write them back. Each copy ends in an exported callback that
 * updates the flags and counters StoreSync consults before it starts another. No write-back begins
 * until the load callback has reported success.
 */
#include "shell/web/web_store.h"

#include <emscripten.h>

#include "platform/base/log.h"
#include "platform/storage/prefs.h"

#include <algorithm>

// clang-format off
EM_JS(void, scStoreMount, (const char* dir), {
    var d = UTF8ToString(dir);
    try {
        // mkdir throws when the folder already exists; the mount goes ahead either way.
        FS.mkdir(d);
    } catch (e) {
    }
    FS.mount(IDBFS, {}, d);
    FS.syncfs(
        true, function(err) { Module._steelcity_store_loaded(err ? 0 : 1); });
});
// clang-format on

// clang-format off
EM_JS(void, scStoreCopy, (), {
    FS.syncfs(
        false, function(err) { Module._steelcity_store_copied(err ? 0 : 1); });
});
// clang-format on

namespace shell::web {

namespace {
void (*onReady)(bool) = nullptr;
bool persistent = false;
bool inFlight = false;
bool again = false;    // asked while a copy was running
uint64_t started = 0;  // commits covered by the running copy
uint64_t durable = 0;  // commits the browser holds

void start(const eng::PrefStore& prefs) {
    inFlight = true;
    again = false;
    // Read before the copy begins, so a flush landing during it counts as newer: with started 5
    // and commits 6, afterFrame() starts another copy once this one ends.
    started = prefs.commits();
    scStoreCopy();
}
}  // namespace

void loadStore(void (*ready)(bool)) {
    onReady = ready;
    scStoreMount(kDataDir);
}

void StoreSync::afterFrame(const eng::PrefStore& prefs) {
    if (!persistent) return;
    if (inFlight) return;
    // A failed copy is tried again with the next flush, not every frame.
    if (again || prefs.commits() > started) start(prefs);
}

void StoreSync::now(const eng::PrefStore& prefs) {
    if (!persistent) return;
    if (inFlight)
        again = true;
    else
        start(prefs);
}

std::string StoreSync::state(const eng::PrefStore& prefs) const {
    return eng::cat("{\"commits\":", prefs.commits(), ",\"durable\":", durable,
                    ",\"persistent\":", persistent ? "true" : "false", "}");
}

}  // namespace shell::web

using namespace shell::web;

extern "C" EMSCRIPTEN_KEEPALIVE void steelcity_store_loaded(int ok) {
    persistent = ok != 0;
    if (!persistent)
        eng::logWarning("web: the browser gives this page no storage; progress lasts until the page closes");
    if (onReady) onReady(persistent);
}

extern "C" EMSCRIPTEN_KEEPALIVE void steelcity_store_copied(int ok) {
    inFlight = false;
    // On failure started stays advanced, which holds afterFrame() back until a newer commit or a
    // request noted in again.
    if (ok)
        durable = std::max(durable, started);
    else
        eng::logError("web: the browser did not take the saved game; trying again after the next flush");
}
