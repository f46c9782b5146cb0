#pragma once
// What the shops and reward panels share: rewarded videos that pay only when
// watched to the end, the batch that lands a purchase's writes in one flush,
// and the refresh of the main menu's labels after the wallet changed.
#include <functional>
#include <string_view>

#include "platform/storage/prefs.h"

namespace front {

// Asks the host for a rewarded video naming the reward ("ADShowVideo" with the test
// flag). `paid` runs only when the host reports the video watched, `failed` otherwise.
// The answer can come after the asking panel is gone: neither may assume it lives.
void rewardVideo(std::string_view reward, std::function<void()> paid, std::function<void()> failed);

// Ends a batch of writes that belong together; a failed flush is logged naming `what`
// and stays pending for the next flush.
void endBatch(eng::PrefStore::Batch& batch, std::string_view what);

// The coin (stamina) labels of every panel standing that shows one: the main menu,
// the shops. No panel is made for it.
void refreshCoins();
void refreshBrawn();

// The catalogue's key of an item: the prefix followed by the decimal id.
std::string itemKey(std::string_view prefix, int id);

}  // namespace front
