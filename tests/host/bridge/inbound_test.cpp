/*
 * Checks the guards that inbound host text passes through before it is used: UTF-8 validation, log
 * clipping, a size-limited JSON parser and the parser for underscore-separated switches. Most
 * checks are tables of input and expected result, placed on the edge of a limit so that a shift by
 * one shows. The switch test also counts log lines, so it owns the shared log while it runs.
 */
#include "host/bridge/inbound.h"

#include <gtest/gtest.h>

#include "host/bridge/channel_answer.h"
#include "platform/base/log.h"

TEST(Inbound, Utf8Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"对确定", true},
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xC3\x28", false},          // bad continuation
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE4\xB8", false},          // cut short
        {"\x80", false},
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Inbound, ClipForLogCutsOnACharacter) {
    EXPECT_EQ(clipForLog("short"), "short");
    // The second character would end at byte 6, past the limit of 4, so the cut falls back to byte
    // 3 before the dots are added.
    EXPECT_EQ(clipForLog("对对对", 4), "对...");  // 3 bytes each: never half a character
    // With no limit given, 200 bytes are kept and three dots added.
    EXPECT_EQ(clipForLog(std::string(500, 'a')).size(), 203u);
}

TEST(Inbound, LimitedJsonRefusesHostileShapes) {
    std::string why;
    EXPECT_TRUE(parseLimitedJson(R"({"a": [1, 2, {"b": null}]})"));
    std::string deep64 = std::string(64, '[') + std::string(64, ']');
    std::string deep65 = std::string(65, '[') + std::string(65, ']');
    EXPECT_TRUE(parseLimitedJson(deep64));
    EXPECT_FALSE(parseLimitedJson(deep65, {}, &why));
    EXPECT_NE(why.find("deeper"), std::string::npos);
    // 100,000 deep: refused in the first pass, so no tree is built to recurse through.
    EXPECT_FALSE(parseLimitedJson(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_FALSE(parseLimitedJson(std::string(100000, '[')));
    // One byte over 2 MiB, though the value itself is a single digit: size counts before content.
    EXPECT_FALSE(parseLimitedJson(std::string(2u << 20, ' ') + "1"));
    std::string many = "[";
    for (int i = 0; i < 100001; ++i)
        many += "0,";
    many += "0]";
    JsonLimits roomy;
    // The text is only about 200 KB, so with 4 MiB allowed the refusal must come from its 100,002
    // elements.
    roomy.maxBytes = 4u << 20;
    EXPECT_FALSE(parseLimitedJson(many, roomy));
    EXPECT_FALSE(parseLimitedJson("{\"a\": \"\xC3\x28\"}"));
    EXPECT_FALSE(parseLimitedJson("{\"a\": 1} trailing"));
    EXPECT_FALSE(parseLimitedJson(""));
}

TEST(ChannelAnswer, EntranceWords) {
    eng::Log::setEcho(false);
    struct Case {
        const char* text;
        std::vector<bool> parsed;
        int errors;
    };
    const Case cases[] = {
        {"", {}, 0},
        {"true", {true}, 0},
        {"true_false_true", {true, false, true}, 0},
        {" TRUE _False", {true, false}, 0},
        {"true_x_false", {true, false, false}, 1},
        {"true_", {true, false}, 1},
        {"1_0", {false, false}, 2},
    };
    for (const Case& c : cases) {
        // Drains earlier lines so that the count below belongs to this case alone.
        eng::Log::take();
        EXPECT_EQ(parseEntrance(c.text), c.parsed) << c.text;
        EXPECT_EQ(static_cast<int>(eng::Log::take().size()), c.errors) << c.text;
    }
    eng::Log::setEcho(true);
}
