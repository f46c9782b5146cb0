/*
 * Picks the language tag afresh on each call: the process-wide override first, then the
 * environment, where a variable set to nothing counts as unset.
 */
#include "platform/device/device_lang.h"

#include <cstdlib>

namespace eng {
namespace {
std::string& override() {
    static std::string tag;
    return tag;
}
}  // namespace

std::string deviceLanguageTag() {
    if (!override().empty()) return override();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return {};
}

void setDeviceLanguageOverride(std::string_view tag) {
    override() = tag;
}

}  // namespace eng
