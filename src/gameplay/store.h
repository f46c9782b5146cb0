#pragma once
// The one place where gameplay code reaches the preference store, so the
// world's store can be put behind it without touching the callers.
#include "gameplay/pref_store_stand_in.h"

namespace game {

eng::PrefStore& prefs();
// Points gameplay code at another store (a test's, the world's); null goes
// back to the process-wide default.
void usePrefs(eng::PrefStore* store);

// Flushes and logs a failure: a write that did not reach the disk is worth a
// line in the log even though play goes on.
bool flushPrefs(const char* after);

}  // namespace game
