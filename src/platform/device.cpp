/*
 * Works out the device language and tracks the screen size. The environment is read once, at
 * construction, so later changes to it have no effect. An accepted option is stored beside the
 * system language, which lets clearing it bring the system's choice back.
 */
#include "platform/device.h"

#include <cctype>
#include <cstdlib>

#include "platform/log.h"

namespace eng {

SystemLanguage languageFromLocale(std::string_view locale) {
    if (locale.size() < 2) return SystemLanguage::English;
    bool zh = std::tolower(static_cast<unsigned char>(locale[0])) == 'z' &&
              std::tolower(static_cast<unsigned char>(locale[1])) == 'h';
    // "zh" must be the whole language part: "zhx" is not Chinese.
    bool ends =
        locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.' || locale[2] == '@';
    return zh && ends ? SystemLanguage::Chinese : SystemLanguage::English;
}

std::string localeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return {};
}

std::optional<SystemLanguage> parseLanguageOption(std::string_view text) {
    if (text == "en") return SystemLanguage::English;
    if (text == "zh") return SystemLanguage::Chinese;
    return std::nullopt;
}

// locale_ must stay declared before fromSystem_: members are built in declaration order, and the
// second reads the first.
Device::Device(World&) : locale_(localeFromEnvironment()), fromSystem_(languageFromLocale(locale_)) {}

bool Device::overrideLanguage(std::string_view option) {
    auto lang = parseLanguageOption(option);
    if (!lang) {
        logWarning("unknown language \"", option, "\" (expected en or zh); keeping the system language");
        return false;
    }
    override_ = lang;
    return true;
}

bool Device::setScreenSize(int width, int height) {
    if (width < 1 || height < 1) {
        logWarning("refused a screen size of ", width, "x", height, " pixels");
        return false;
    }
    // An unchanged size succeeds without raising the revision, so layout caches stay valid.
    if (screen_.width == width && screen_.height == height) return true;
    screen_ = {width, height};
    ++revision_;
    return true;
}

}  // namespace eng
