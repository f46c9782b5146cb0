/*
 * Checks that the language components bring the right words and pictures to the screen. A
 * LanguageTextComponent fills its label when it is enabled, and LanguageManager::ChangLanguge
 * later reaches the components already in the world, hidden ones included. The tests therefore
 * care about when an entity becomes active and when its fields are filled in.
 */
#include "core/language/language_components.h"

#include "host/ads_fixture.h"
#include "platform/device/device_lang.h"
#include "platform/pictures/image.h"

TEST_F(AdsTest, AuthoredLabelsShowTheirLanguage) {
    // Both texts are left empty in the file; each row below fills them in on the built tree.
    writeFile("UI/Label.json", R"({"name": "Label", "components": [
        {"type": "Label", "text": "authored"},
        {"type": "LanguageTextComponent", "ChineseText": "", "EnglishText": ""}]})");
    struct Case {
        const char* chinese;
        const char* english;
        Language language;
        const char* shown;
    };
    // 对 and 不 are source words, which are shown as 确定 and 取消. A star, or a backslash followed by
    // n, becomes a line break.
    const Case cases[] = {
        {"对", "OK", Language::Chinese, "确定"},
        {"不", "Cancel", Language::Chinese, "取消"},
        {"对", "OK", Language::English, "OK"},
        {"开始*游戏", "Start*Game", Language::Chinese, "开始\n游戏"},
        {"开始", "Start\\nGame", Language::English, "Start\nGame"},  // a literal backslash and n
        {"开始", "", Language::English, "authored"},                 // no English: the label keeps its text
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        std::unique_ptr<eng::Entity> tree = world_->resources().build("UI/Label");
        auto* t = tree->get<LanguageTextComponent>();
        // The texts go in between build and place. Placing enables the component, and that is when
        // it writes the label, so later values would come too late for the check.
        t->ChineseText = c.chinese;
        t->EnglishText = c.english;
        eng::Entity* e = world_->place(std::move(tree));  // enabled here
        EXPECT_EQ(e->get<eng::Label>()->text, c.shown) << c.chinese << " / " << c.english;
        world_->remove(e);
    }
    frames();
}

TEST_F(AdsTest, LanguageSwitchReachesHiddenLabelsAndPictures) {
    LanguageScope scope(Language::English);
    eng::Entity* text = world_->create("Text");
    // Made inactive before the components are added, so the text component has not been enabled
    // when the switch comes.
    text->setActive(false);
    auto* label = text->add<eng::Label>();
    auto* t = text->add<LanguageTextComponent>();
    t->ChineseText = "对";
    t->EnglishText = "OK";
    // A label elsewhere, named by the component.
    eng::Entity* other = world_->create("Other");
    auto* otherLabel = other->add<eng::Label>();
    eng::Entity* namer = world_->create("Named");
    // Kept inactive while the fields are filled, then activated once, so enabling finds the target
    // label and both texts in place.
    namer->setActive(false);
    auto* named = namer->add<LanguageTextComponent>();
    named->mText = otherLabel;
    named->ChineseText = "加载";
    named->EnglishText = "Loading";
    namer->setActive(true);
    EXPECT_EQ(otherLabel->text, "Loading");

    eng::Entity* pic = world_->create("Picture");
    auto* picture = pic->add<eng::Picture>();
    auto* img = pic->add<LanguageImageComponent>();
    img->ChineseSprite = eng::loadSprite(*world_, "Pictures/Page1");
    img->EnglishSprite = eng::loadSprite(*world_, "Pictures/Page2");
    img->ChangLanguage(Language::English);
    EXPECT_EQ(picture->sprite.path, "Pictures/Page2");

    // The manager takes the language from the device.
    eng::setDeviceLanguageOverride("zh_CN.UTF-8");
    // The manager picks its language while it is being added, so the override has to be set before
    // that. It can be cleared straight afterwards without changing the choice.
    eng::Entity* m = world_->create("Language");
    world_->keep(m);
    auto* manager = m->add<LanguageManager>();
    eng::setDeviceLanguageOverride("");
    ASSERT_EQ(LanguageManager::mLanguage, Language::Chinese);
    manager->ChangLanguge();
    EXPECT_EQ(label->text, "对");  // hidden: not yet enabled, so the source word is still as authored
    // This component has been enabled, so its source word 加载 is already replaced, unlike the
    // hidden label above.
    EXPECT_EQ(otherLabel->text, "加载中");
    EXPECT_EQ(picture->sprite.path, "Pictures/Page1");
    // Enabling the hidden label now swaps its source word 对 for 确定.
    text->setActive(true);
    EXPECT_EQ(label->text, "确定");
}
