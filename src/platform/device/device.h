#pragma once
// What the game asks of the device: the system language, the never-sleep
// setting and the screen size. The desktop app and the console set these from
// the window and the command line; headless runs keep the defaults.
#include <optional>
#include <string>
#include <string_view>

#include "platform/scene/world.h"

namespace eng {

enum class SystemLanguage { English, Chinese };

// Chinese when the language part of the tag (before the region, encoding or
// variant) is a Chinese code: "zh", "zh_CN.UTF-8", "zh_TW", "zh-Hant", "yue_HK";
// English for anything else, "C" and "" included.
SystemLanguage languageFromLocale(std::string_view locale);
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

    // From eng::deviceLanguageTag(), the one source of the device language.
    SystemLanguage language() const;
    std::string locale() const;
    // --lang en|zh, for the whole process; returns false (and changes nothing) for any other text.
    bool overrideLanguage(std::string_view option);
    void clearLanguageOverride();

    bool neverSleep() const { return neverSleep_; }
    void setNeverSleep(bool on) { neverSleep_ = on; }

    ScreenSize screenSize() const { return screen_; }
    // Sizes below one pixel are refused: layout divides by them.
    bool setScreenSize(int width, int height);
    // Bumped on every change, so layout caches can tell a resize.
    unsigned screenRevision() const { return revision_; }

  private:
    bool neverSleep_ = false;
    ScreenSize screen_;
    unsigned revision_ = 0;
};

}  // namespace eng
