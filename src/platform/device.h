#pragma once
// What the game asks of the device: the system language, the never-sleep
// setting and the screen size. The desktop app and the console set these from
// the window and the command line; headless runs keep the defaults.
#include <optional>
#include <string>
#include <string_view>

#include "platform/world.h"

namespace eng {

enum class SystemLanguage { English, Chinese };

// "zh", "zh_CN.UTF-8", "zh_TW", "zh-Hant" are Chinese; anything else (and "C") is English.
SystemLanguage languageFromLocale(std::string_view locale);
// The locale that decides messages: LC_ALL, then LC_MESSAGES, then LANG; empty when none is set.
std::string localeFromEnvironment();
// "en" or "zh" as given to --lang; nothing for any other text.
std::optional<SystemLanguage> parseLanguageOption(std::string_view text);

struct ScreenSize {
    int width = 1280;
    int height = 720;
    bool operator==(const ScreenSize&) const = default;
};

class Device : public Service {
  public:
    explicit Device(World&);

    SystemLanguage language() const { return override_ ? *override_ : fromSystem_; }
    SystemLanguage systemLanguage() const { return fromSystem_; }
    const std::string& locale() const { return locale_; }
    // --lang en|zh; returns false (and changes nothing) for any other text.
    bool overrideLanguage(std::string_view option);
    void clearLanguageOverride() { override_.reset(); }

    bool neverSleep() const { return neverSleep_; }
    void setNeverSleep(bool on) { neverSleep_ = on; }

    ScreenSize screenSize() const { return screen_; }
    // Sizes below one pixel are refused: layout divides by them.
    bool setScreenSize(int width, int height);
    // Bumped on every change, so layout caches can tell a resize.
    unsigned screenRevision() const { return revision_; }

  private:
    std::string locale_;
    SystemLanguage fromSystem_ = SystemLanguage::English;
    std::optional<SystemLanguage> override_;
    bool neverSleep_ = false;
    ScreenSize screen_;
    unsigned revision_ = 0;
};

}  // namespace eng
