/*
 * Picks Chinese or English from the device's locale tag when the manager is created, and pushes
 * that choice to the language components each time a scene loads. The choice sits in one static
 * value, English until onCreate sets it, which components can also read on their own. The free
 * functions need no manager: they swap whole source words for their replacements and turn
 * line-break marks into real breaks.
 */
#include "core/language/language.h"

#include <array>

#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/device/device_lang.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

ENG_COMPONENT(LanguageManager)

Language LanguageManager::mLanguage = Language::English;

namespace {

// Matched against whole strings, so "加载" becomes "加载中" while "加载中" stays. No replacement is itself
// a source word, so substituting twice changes nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSourceWords = {{
    {"对", "确定"},
    {"不", "取消"},
    {"加载", "加载中"},
    {"戏", "开始"},
    {"附件", "配件"},
    {"范围", "开始射击"},
}};

eng::Handle<LanguageManager>& instance() {
    static eng::Handle<LanguageManager> h;
    return h;
}

}  // namespace

std::string_view languageName(Language l) {
    return l == Language::Chinese ? "Chinese" : "English";
}

Language languageForDevice(std::string_view tag) {
    return eng::languageFromLocale(tag) == eng::SystemLanguage::Chinese ? Language::Chinese
                                                                        : Language::English;
}

std::string substituteSourceWord(const std::string& chineseText) {
    for (auto& [source, replacement] : kSourceWords)
        if (chineseText == source) return std::string(replacement);
    return chineseText;
}

std::string substituteSourceWord(const std::string& chineseText, const std::vector<std::string>& from,
                                 const std::vector<std::string>& to) {
    // Authored lists of unequal length: a word without its replacement stays as it is.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (chineseText == from[i]) return to[i];
    return chineseText;
}

std::vector<std::string> sourceWords() {
    std::vector<std::string> out;
    for (auto& w : kSourceWords)
        out.emplace_back(w.first);
    return out;
}

std::vector<std::string> replacementWords() {
    std::vector<std::string> out;
    for (auto& w : kSourceWords)
        out.emplace_back(w.second);
    return out;
}

std::string withLineBreaks(std::string_view text) {
    std::string out;
    withLineBreaksInto(text, out);
    return out;
}

// A mark of one or two characters gives one, so the input's length is room enough: the six
// characters a*b\nc become five. A backslash at the very end is copied as it is. `text` must not
// view `out`, which is cleared before the reading starts.
void withLineBreaksInto(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '*') {
            out += '\n';
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
}

std::optional<std::string> labelText(Language language, std::string_view chineseText,
                                     std::string_view englishText) {
    std::string_view chosen = language == Language::Chinese ? chineseText : englishText;
    if (chosen.empty()) return std::nullopt;
    return withLineBreaks(chosen);
}

bool LanguageManager::isLoad() {
    return instance().get() != nullptr;
}

void LanguageManager::ChangLanguge() {
    eng::logInfo("=======================", languageName(mLanguage));
    auto all = world().findAll<LanguageSwitch>(true);
    for (auto kind : {LanguageSwitch::Kind::Picture, LanguageSwitch::Kind::Text})
        for (LanguageSwitch* s : all)
            if (s->languageKind() == kind) s->ChangLanguage(mLanguage);
}

void LanguageManager::onCreate() {
    // A second manager removes its own entity and leaves before adding a listener, so a scene load
    // does not run the sweep twice.
    if (isLoad() && instance().get() != this) {
        world().remove(&entity());
        return;
    }
    instance() = eng::Handle<LanguageManager>(this);
    world().keep(&entity());
    mLanguage = languageForDevice(eng::deviceLanguageTag());
    world().scenes().addLoadedListener(lifeline(), [this](eng::Scene&) { ChangLanguge(); });
}

void LanguageManager::onRemove() {
    // A removed duplicate is not the registered instance and must leave the handle alone, or
    // isLoad() would turn false while the first still lives.
    if (instance().get() == this) instance().reset();
}
