/*
 * Covers the way from a device's language tag to the words on a label. The free functions come
 * first: reading the tag from the override or the environment, mapping it to a Language, and
 * turning authored text into shown text. Then a LanguageManager runs in a headless world with fake
 * switches that note each call, to show what it reaches, in what order, and that the first choice
 * stands.
 */
#include "core/language/language.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host_fixture.h"
#include "platform/device/device_lang.h"
#include "platform/scene/scenes.h"

TEST(Language, DeviceLanguagePicksChineseOrEnglish) {
    struct Case {
        const char* tag;
        Language language;
    };
    // What counts is the first part of the tag as a whole word, in any case; script, region and
    // encoding after it do not matter. So zh and yue give Chinese, while zha gives English
    // although it begins with zh.
    const Case cases[] = {
        {"zh_TW.UTF-8", Language::Chinese},  // Traditional
        {"zh_CN.UTF-8", Language::Chinese},  // Simplified
        {"zh-Hant-HK", Language::Chinese},  {"zh", Language::Chinese},
        {"ZH_cn", Language::Chinese},       {"yue_HK", Language::Chinese},
        {"ja_JP.UTF-8", Language::English}, {"en_US.UTF-8", Language::English},
        {"zu_ZA", Language::English},       {"zha", Language::English},
        {"C", Language::English},           {"", Language::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageForDevice(c.tag), c.language) << c.tag;
}

TEST(Language, DeviceTagFromOverrideThenEnvironment) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // An optional keeps a variable that was unset apart from one set to an empty string, so the
    // loop at the end can put back exactly what was there.
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        unsetenv(n);
    }
    EXPECT_EQ(eng::deviceLanguageTag(), "");
    // The variables are set from the weakest to the strongest, so each new one has to win over
    // those already set.
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(eng::deviceLanguageTag(), "ja_JP.UTF-8");
    setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
    EXPECT_EQ(eng::deviceLanguageTag(), "zh_TW.UTF-8");
    setenv("LC_ALL", "", 1);  // set but empty: skipped
    EXPECT_EQ(eng::deviceLanguageTag(), "zh_TW.UTF-8");
    eng::setDeviceLanguageOverride("en");
    EXPECT_EQ(eng::deviceLanguageTag(), "en");
    // An empty override means none: the tag comes from the environment again.
    eng::setDeviceLanguageOverride("");
    EXPECT_EQ(eng::deviceLanguageTag(), "zh_TW.UTF-8");
    // The checks above are EXPECTs, so a failed one still gets here and the environment is
    // restored for the tests that follow.
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
}

TEST(Language, LabelRules) {
    EXPECT_EQ(substituteSourceWord("对"), "确定");
    EXPECT_EQ(substituteSourceWord("不"), "取消");
    EXPECT_EQ(substituteSourceWord("加载"), "加载中");
    EXPECT_EQ(substituteSourceWord("戏"), "开始");
    EXPECT_EQ(substituteSourceWord("附件"), "配件");
    EXPECT_EQ(substituteSourceWord("范围"), "开始射击");
    EXPECT_EQ(substituteSourceWord("对不"), "对不");  // whole labels only
    // 确定 is what 对 turns into, and it passes through unchanged.
    EXPECT_EQ(substituteSourceWord("确定"), "确定");

    struct Case {
        const char* in;
        const char* out;
    };
    // Each star makes a break of its own, so a**b gets two. Only a backslash followed by n counts:
    // backslash and t stay as they are, and so does a backslash at the very end, with nothing
    // after it to look at.
    const Case breaks[] = {
        {"开始*游戏", "开始\n游戏"}, {"Start\\nGame", "Start\nGame"},
        {"a**b", "a\n\nb"},          {"tab\\t", "tab\\t"},
        {"ends\\", "ends\\"},        {"", ""},
    };
    for (const Case& c : breaks)
        EXPECT_EQ(withLineBreaks(c.in), c.out) << c.in;

    EXPECT_EQ(labelText(Language::Chinese, "开始*游戏", "Start"), "开始\n游戏");
    EXPECT_EQ(labelText(Language::English, "开始", "Start\\nGame"), "Start\nGame");
    // An empty text gives no value instead of an empty string, and the other language is not
    // borrowed: 开始 is not shown to an English player, nor Start to a Chinese one.
    EXPECT_FALSE(labelText(Language::English, "开始", ""));  // the label keeps what it has
    EXPECT_FALSE(labelText(Language::Chinese, "", "Start"));
}

namespace {
// Stands in for the label and picture components that come with the UI.
class FakeSwitch : public LanguageSwitch {
  public:
    Kind kind = Kind::Text;
    // Not owned, and used without a check: it must be set before the first ChangLanguage call.
    std::vector<std::string>* journal = nullptr;
    Kind languageKind() const override { return kind; }
    void ChangLanguage(Language l) override {
        journal->push_back(entity().name() + ":" + std::string(languageName(l)));
    }
};
}  // namespace

TEST_F(HostTest, LanguageChosenOnceAndAppliedOnSceneLoads) {
    eng::setDeviceLanguageOverride("zh_TW");
    eng::Entity* m = world_->create("Language");
    m->add<LanguageManager>();
    EXPECT_EQ(LanguageManager::mLanguage, Language::Chinese);
    EXPECT_TRUE(LanguageManager::isLoad());

    std::vector<std::string> journal;
    world_->scenes().switchNow("Menu");
    // The journal is attached after the component was added, so entries come only from calls made
    // later, here by the manager.
    auto addSwitch = [&](const char* name, LanguageSwitch::Kind kind, bool active) {
        eng::Entity* e = world_->create(name);
        auto* s = e->add<FakeSwitch>();
        s->kind = kind;
        s->journal = &journal;
        e->setActive(active);
    };
    addSwitch("Label", LanguageSwitch::Kind::Text, true);
    addSwitch("Picture", LanguageSwitch::Kind::Picture, false);
    m->get<LanguageManager>()->ChangLanguge();
    // The picture comes first although it was created last and is inactive. The comparison covers
    // order and number, so a switch called twice would fail too.
    EXPECT_EQ(journal, (std::vector<std::string>{"Picture:Chinese", "Label:Chinese"}));
    EXPECT_TRUE(logged(logs(), "=======================Chinese"));

    // A second language object in a later scene removes itself; the language stays.
    eng::setDeviceLanguageOverride("ja_JP");
    world_->scenes().switchNow("Start");
    eng::Entity* second = world_->create("Language2");
    second->add<LanguageManager>();
    // The second object is looked for only after a frame has run, which gives its removal time to
    // take effect.
    world_->runFrame(eng::World::kHeadlessStep);
    EXPECT_EQ(world_->findByName("Language2"), nullptr);
    // The device now says ja_JP, which would give English, so a second choice would show here.
    EXPECT_EQ(LanguageManager::mLanguage, Language::Chinese);
    eng::setDeviceLanguageOverride("");
}

// Takes the ja_JP row of the table through the manager itself: a language that is not Chinese
// falls back to English.
TEST_F(HostTest, JapaneseDeviceRunsInEnglish) {
    eng::setDeviceLanguageOverride("ja_JP.UTF-8");
    world_->create("Language")->add<LanguageManager>();
    EXPECT_EQ(LanguageManager::mLanguage, Language::English);
    eng::setDeviceLanguageOverride("");
}
