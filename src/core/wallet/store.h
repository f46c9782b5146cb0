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

// Flushes in the background (the game loop never waits for the disk): the values are on
// disk once the store says so, in the order flushed. A write that fails is logged, stays
// pending for the next flush and is told by the store's notice; false only when the store
// answered failure at once (one that plays from memory).
bool flushPrefs();

// One purchase or reward: every write `change` makes (the wallet's flushes included)
// reaches the disk in one transaction, written in the background as flushPrefs() is, so a
// kill leaves the whole of it or none and the player sees it at once. An operation inside
// another joins the outer one. A failed write is logged naming `what` and stays pending
// for the next flush; false when it failed at once.
bool walletOp(std::string_view what, const std::function<void()>& change);

// Cash arithmetic has no cap, but a 32-bit key must not wrap round to a
// negative balance: sums stop at the ends of the range.
int32_t addCash(int32_t balance, int64_t amount);

}  // namespace game
