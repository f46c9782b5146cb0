/*
 * Finds the label or picture to change and gives it the version for the language, both on enabling
 * and when the manager calls ChangLanguage.
 */
#include "core/language/language_components.h"

#include "platform/scene/entity.h"

ENG_COMPONENT(LanguageTextComponent)
ENG_COMPONENT(LanguageImageComponent)

eng::Label* LanguageTextComponent::label() {
    return mText ? mText.get() : entity().get<eng::Label>();
}

void LanguageTextComponent::ChangLanguage(Language language) {
    auto text = labelText(language, ChineseText, EnglishText);
    if (!text) return;
    if (eng::Label* l = label()) l->text = std::move(*text);
}

void LanguageTextComponent::onEnable() {
    // Overwrites ChineseText before ChangLanguage reads it. This runs on every enabling, so
    // authored lists that chain, a to b and b to c, move one step further each time.
    ChineseText = substituteSourceWord(ChineseText, TextArr, TextArr2);
    ChangLanguage(LanguageManager::mLanguage);
}

eng::Picture* LanguageImageComponent::picture() {
    return mImage ? mImage.get() : entity().get<eng::Picture>();
}

void LanguageImageComponent::ChangLanguage(Language language) {
    if (eng::Picture* p = picture())
        p->sprite = language == Language::Chinese ? ChineseSprite : EnglishSprite;
}

void LanguageImageComponent::onEnable() {
    ChangLanguage(LanguageManager::mLanguage);
}
