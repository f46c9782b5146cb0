/*
 * Answers language queries from the device language tag and tracks the screen size. The language
 * is not stored in Device: each query fetches the tag again, and an override is passed on through
 * setDeviceLanguageOverride().
 */
#include "platform/device/device.h"

#include <cctype>

#include "platform/base/log.h"
#include "platform/device/device_lang.h"

namespace eng {

SystemLanguage languageFromLocale(std::string_view locale) {
    std::string code;
    // Keeps the part before the first separator, in lower case: "zh-Hant" and "ZH_tw" both become
    // "zh". The whole code must then match, so "zhx" is English.
    for (char c : locale) {
        if (c == '_' || c == '-' || c == '.' || c == '@') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::string_view chinese : {"zh", "zho", "chi", "cmn", "yue"})
        if (code == chinese) return SystemLanguage::Chinese;
    return SystemLanguage::English;
}

std::optional<SystemLanguage> parseLanguageOption(std::string_view text) {
    if (text == "en") return SystemLanguage::English;
    if (text == "zh") return SystemLanguage::Chinese;
    return std::nullopt;
}

Device::Device(World&) {}

SystemLanguage Device::language() const {
    return languageFromLocale(deviceLanguageTag());
}

std::string Device::locale() const {
    return deviceLanguageTag();
}

bool Device::overrideLanguage(std::string_view option) {
    // Checked before anything is passed on, so a refused option leaves the current override in
    // place.
    if (!parseLanguageOption(option)) {
        logWarning("unknown language \"", option, "\" (expected en or zh); keeping the system language");
        return false;
    }
    setDeviceLanguageOverride(option);
    return true;
}

void Device::clearLanguageOverride() {
    setDeviceLanguageOverride("");
}

bool Device::setScreenSize(int width, int height) {
    if (width < 1 || height < 1) {
        logWarning("refused a screen size of ", width, "x", height, " pixels");
        return false;
    }
    // Repeating the current size is not a change: it succeeds and leaves the revision alone.
    if (screen_.width == width && screen_.height == height) return true;
    screen_ = {width, height};
    ++revision_;
    return true;
}

}  // namespace eng
