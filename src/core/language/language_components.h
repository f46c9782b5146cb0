#pragma once
// Authored labels and pictures in both languages. Each shows the version of
// LanguageManager::mLanguage when it is enabled and whenever a scene loads.
#include <string>
#include <vector>

#include "core/language/language.h"
#include "platform/pictures/image.h"
#include "platform/ui/ui.h"

class LanguageTextComponent : public LanguageSwitch {
  public:
    eng::Ref<eng::Label> mText;  // null: the label on this object
    std::string ChineseText, EnglishText;
    // A Chinese text equal to TextArr[i] is shown as TextArr2[i].
    std::vector<std::string> TextArr = sourceWords();
    std::vector<std::string> TextArr2 = replacementWords();

    Kind languageKind() const override { return Kind::Text; }
    // Shows that version with its line breaks; an unset version leaves the label as it is.
    void ChangLanguage(Language language) override;
    void onEnable() override;

    static void describe(eng::Describe<LanguageTextComponent>& d) {
        d.field("mText", &LanguageTextComponent::mText);
        d.field("ChineseText", &LanguageTextComponent::ChineseText);
        d.field("EnglishText", &LanguageTextComponent::EnglishText);
        d.field("TextArr", &LanguageTextComponent::TextArr);
        d.field("TextArr2", &LanguageTextComponent::TextArr2);
        d.op("ChangLanguage", &LanguageTextComponent::ChangLanguage);
    }

  private:
    eng::Label* label();
};

class LanguageImageComponent : public LanguageSwitch {
  public:
    eng::Ref<eng::Picture> mImage;  // null: the picture on this object
    eng::Sprite ChineseSprite, EnglishSprite;

    Kind languageKind() const override { return Kind::Picture; }
    void ChangLanguage(Language language) override;
    void onEnable() override;

    static void describe(eng::Describe<LanguageImageComponent>& d) {
        d.field("mImage", &LanguageImageComponent::mImage);
        d.field("ChineseSprite", &LanguageImageComponent::ChineseSprite);
        d.field("EnglishSprite", &LanguageImageComponent::EnglishSprite);
        d.op("ChangLanguage", &LanguageImageComponent::ChangLanguage);
    }

  private:
    eng::Picture* picture();
};
