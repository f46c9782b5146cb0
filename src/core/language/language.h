#pragma once
// The language of the run, Chinese or English, chosen once from the device's
// system language, and the rules by which labels show it. The label and
// picture components derive from LanguageSwitch and are switched on every
// scene load.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/types.h"

enum class Language { English = 0, Chinese = 1 };

namespace eng {
template <>
struct EnumNames<Language> {
    static constexpr std::pair<const char*, Language> table[] = {{"English", Language::English},
                                                                 {"Chinese", Language::Chinese}};
};
}  // namespace eng

std::string_view languageName(Language l);

// Chinese for any Chinese locale tag (zh, zh_CN.UTF-8, zh-Hant, zh_TW, ...), English for everything else.
Language languageForDevice(std::string_view localeTag);

// Authored Chinese labels that are replaced by their proper wording ("对" shows "确定").
std::string substituteSourceWord(const std::string& chineseText);
// The same with the lists of a label: a whole label equal to from[i] becomes to[i].
std::string substituteSourceWord(const std::string& chineseText, const std::vector<std::string>& from,
                                 const std::vector<std::string>& to);
// The six source words and their replacements, in order.
std::vector<std::string> sourceWords();
std::vector<std::string> replacementWords();

// "*" and the two characters backslash-n each become a line break.
std::string withLineBreaks(std::string_view text);
// The same into a string the caller keeps (its room is reused).
void withLineBreaksInto(std::string_view text, std::string& out);

// What a label shows in `language`: that version with its line breaks, or none
// when that version is not set (the label then keeps what it has).
std::optional<std::string> labelText(Language language, std::string_view chineseText,
                                     std::string_view englishText);

// A component whose content follows the language.
class LanguageSwitch : public eng::Component {
  public:
    enum class Kind { Picture, Text };
    virtual Kind languageKind() const = 0;
    virtual void ChangLanguage(Language language) = 0;
};

class LanguageManager : public eng::Component {
  public:
    static Language mLanguage;
    Language initLanguage = Language::Chinese;  // authored, not read

    // An instance is alive.
    static bool isLoad();

    // Applies mLanguage to every language component of the world, active or not: pictures first, then texts.
    void ChangLanguge();

    void onCreate() override;
    void onRemove() override;

    static void describe(eng::Describe<LanguageManager>& d) {
        d.field("initLanguage", &LanguageManager::initLanguage);
    }
};
