#pragma once
// What the shops and reward panels share: rewarded videos that pay only when
// watched to the end, and the refresh of the main menu's labels after the
// wallet changed. A purchase's writes land together through game::walletOp.
#include <functional>
#include <string_view>

namespace front {

// Asks the host for a rewarded video naming the reward ("ADShowVideo" with the test
// flag). `paid` runs only when the host reports the video watched, `failed` otherwise.
// The answer can come after the asking panel is gone: neither may assume it lives.
void rewardVideo(std::string_view reward, std::function<void()> paid, std::function<void()> failed);

// The coin (stamina) labels of every panel standing that shows one: the main menu,
// the shops. No panel is made for it.
void refreshCoins();
void refreshBrawn();

// The catalogue's key of an item: the prefix followed by the decimal id.
std::string itemKey(std::string_view prefix, int id);

}  // namespace front
