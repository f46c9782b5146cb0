#pragma once
// The language mission texts are shown in. The front end's language setting
// decides it once at start; mission play only reads it.
namespace game {

enum class Language { English = 0, Chinese = 1 };

Language currentLanguage();
void setCurrentLanguage(Language l);

}  // namespace game
