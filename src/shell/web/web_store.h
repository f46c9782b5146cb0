#pragma once
// The data folder of the page: the store's files live in the browser's IndexedDB (emscripten's
// IDBFS) and are copied into it after each flush. A flush counts as saved once the browser
// reports the copy done, not when SQLite commits to the in-memory file system.
#include <cstdint>
#include <string>

namespace eng {
class PrefStore;
}

namespace shell::web {

constexpr const char* kDataDir = "/data";

// Mounts the folder and reads the browser's copy into it; `ready(persistent)` runs once that
// is done (persistent false: the browser keeps nothing for this page, progress lasts while it
// stays open).
void loadStore(void (*ready)(bool persistent));

class StoreSync {
  public:
    // After a frame: starts a copy when the store has committed since the last one began.
    void afterFrame(const eng::PrefStore& prefs);
    // Now, whatever the last copy covered (the page is being hidden or closed).
    void now(const eng::PrefStore& prefs);
    // {"commits":N,"durable":M,"persistent":true}: M of the store's N flushes are in the browser.
    std::string state(const eng::PrefStore& prefs) const;
};

}  // namespace shell::web
