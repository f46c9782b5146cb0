/*
 * Keeps one program-wide language value, English until the setter replaces it.
 */
#include "gameplay/language.h"

namespace game {
namespace {
Language g_language = Language::English;
}

Language currentLanguage() {
    return g_language;
}
void setCurrentLanguage(Language l) {
    g_language = l;
}

}  // namespace game
