#pragma once
// The one place where gameplay code reaches the preference store: the
// world's, unless a test points it at another.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/storage/prefs.h"

namespace game {

eng::PrefStore& prefs();
// Null goes back to the world's store.
void usePrefs(eng::PrefStore* store);

// Flushes; the store itself logs why a flush failed.
bool flushPrefs();

// One purchase or reward: every write `change` makes (the wallet's flushes included)
// reaches the disk in one transaction, so a kill leaves the whole of it or none. An
// operation inside another joins the outer one. A failed flush is logged naming `what`
// and stays pending for the next flush; false then.
bool walletOp(std::string_view what, const std::function<void()>& change);

// Cash arithmetic has no cap, but a 32-bit key must not wrap round to a
// negative balance: sums stop at the ends of the range.
int32_t addCash(int32_t balance, int64_t amount);

}  // namespace game
