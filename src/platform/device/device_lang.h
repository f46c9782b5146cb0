#pragma once
// The device's system language as a locale tag ("zh_TW.UTF-8", "ja_JP", "en").
// On the desktop it comes from the environment; `--lang` overrides it.
#include <string>
#include <string_view>

namespace eng {

// The override when one is set, else the first non-empty of LC_ALL, LC_MESSAGES
// and LANG; empty when none is set.
std::string deviceLanguageTag();
// An empty tag removes the override.
void setDeviceLanguageOverride(std::string_view tag);

}  // namespace eng
