#pragma once
// The one place where gameplay code reaches the preference store: the
// world's, unless a test points it at another.
#include <cstdint>

#include "platform/storage/prefs.h"

namespace game {

eng::PrefStore& prefs();
// Null goes back to the world's store.
void usePrefs(eng::PrefStore* store);

// Flushes; the store itself logs why a flush failed.
bool flushPrefs();

// Cash arithmetic has no cap, but a 32-bit key must not wrap round to a
// negative balance: sums stop at the ends of the range.
int32_t addCash(int32_t balance, int64_t amount);

}  // namespace game
