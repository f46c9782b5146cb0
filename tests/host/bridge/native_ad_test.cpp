/*
 * Checks how native advert JSON becomes typed data and how host messages carry it to the scene
 * through HostHooks. The first two tests call the parser directly, for a full document and for
 * wrongly typed ones. The fixture tests post messages instead, first with no hooks installed and
 * then with recording ones. They compare the recorded calls and log lines, where the order of
 * messages fixes the order of events.
 */
#include "host/bridge/native_ad.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"

TEST(NativeAd, FilledByFieldName) {
    // The unknown key and the null "extra" must not fail the parse, so a host may send more than
    // the structs hold.
    auto d = parseNativeAdData(R"({
        "code": 200,
        "adList": [{"adId": "ad-1", "title": "T", "source": "S", "clickBtnTxt": "Go", "creativeType": 107,
                    "imgUrlList": ["", "https://x/y.png"], "interactionType": 1, "unknownKey": {"z": 1}},
                   {"adId": "ad-2"}],
        "config": {"closeBgBtn": true, "isTest": true, "closeBtnWidth": 30, "closeBtnHeight": 20,
                   "closePosX": 5, "closePosY": 7},
        "icon": {"type": 2, "horizontal": "right", "vertical": "top", "horizontal_num": 20, "vertical_num": 4},
        "extra": null
    })");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, 200);
    ASSERT_EQ(d->adList.size(), 2u);
    const QelNaviteAdItem& a = d->adList[0];
    EXPECT_EQ(a.adId, "ad-1");
    EXPECT_EQ(a.title, "T");
    EXPECT_EQ(a.source, "S");
    EXPECT_EQ(a.clickBtnTxt, "Go");
    EXPECT_EQ(a.creativeType, 107);
    EXPECT_EQ(a.interactionType, 1);
    // The empty address stays in the list, so positions match what the host sent.
    EXPECT_EQ(a.imgUrlList, (std::vector<std::string>{"", "https://x/y.png"}));
    EXPECT_TRUE(a.desc.empty());
    EXPECT_EQ(d->adList[1].adId, "ad-2");
    EXPECT_TRUE(d->config.closeBgBtn);
    EXPECT_TRUE(d->config.isTest);
    // Absent from the JSON, so the field keeps its default.
    EXPECT_FALSE(d->config.isTextBtn);
    EXPECT_EQ(d->config.closeBtnWidth, 30);
    EXPECT_EQ(d->config.closePosY, 7);
    EXPECT_EQ(d->icon.type, 2);
    EXPECT_EQ(d->icon.horizontal, "right");
    EXPECT_EQ(d->icon.horizontal_num, 20);

    // Written back by the same table, for the log.
    auto again = parseNativeAdData(toJson(*d).dump());
    ASSERT_TRUE(again);
    // Compared as JSON, which covers every field the table writes without listing them here.
    EXPECT_EQ(toJson(*again), toJson(*d));
}

TEST(NativeAd, WrongTypesRejectTheDocument) {
    // Types are not converted: a quoted number, a fraction, or 1 for a bool rejects the whole
    // document. 4294967296 is 2 to the power 32, one past what 32 bits hold, and would wrap to 0
    // if it were cut down. The last entry lacks its closing brace.
    const char* bad[] = {
        R"({"code": "200"})",
        R"({"code": 2.5})",
        R"({"code": 4294967296})",
        R"({"adList": {"adId": "x"}})",
        R"({"adList": [{"imgUrlList": [1]}]})",
        R"({"adList": [{"adId": 7}]})",
        R"({"config": {"isTest": 1}})",
        R"({"icon": []})",
        R"([])",
        R"("text")",
        R"({"code": 200)",
    };
    for (const char* text : bad) {
        std::string why;
        EXPECT_FALSE(parseNativeAdData(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
    // An empty object is valid, unlike the empty array above: every field is optional and keeps
    // its default.
    auto empty = parseNativeAdData("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, 0);
    EXPECT_TRUE(empty->adList.empty());
}

TEST_F(HostTest, NativeAdvertMessagesReachTheirCanvas) {
    auto& hooks = world_->service<HostHooks>();
    // No canvas in the scene yet.
    answer("callNaviteData", R"({"code": 200})");
    // Reading the log also empties it, so this check cannot be met by a line from a later or
    // earlier message.
    EXPECT_TRUE(logged(logs(), "请添加广告预制体"));
    answer("hideIconNavite", "");
    EXPECT_TRUE(logged(logs(), "请添加ICON广告预制体"));

    // The hooks below capture these locals by reference, so no message may be delivered once the
    // test body has returned.
    std::vector<QelNaviteAdData> shown;
    std::vector<std::string> events;
    hooks.showNativeAd = [&](const QelNaviteAdData& d) {
        shown.push_back(d);
        return true;
    };
    hooks.showIconAd = [&](const QelNaviteAdData& d) {
        shown.push_back(d);
        events.push_back("icon");
        return true;
    };
    hooks.setIconAdShown = [&](bool on) {
        events.push_back(on ? "icon on" : "icon off");
        return true;
    };
    hooks.hideAdMask = [&] {
        events.push_back("mask");
        return true;
    };
    hooks.acceptOperate = [&](const std::string& op) {
        events.push_back("operate " + op);
        return true;
    };
    hooks.privacyEntry = [&](bool jump) {
        events.push_back(jump ? "jump" : "privacy scene");
        return true;
    };

    answer("callNaviteData", R"({"code": 200, "adList": [{"creativeType": 107, "imgUrlList": [""]}]})");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].adList[0].creativeType, 107);
    // Taken once and kept, because a second logs() call would come back empty and the absence
    // check would pass for nothing.
    auto lines = logs();
    EXPECT_TRUE(logged(lines, "接受到调用命令================>"));
    EXPECT_FALSE(logged(lines, "请添加广告预制体"));

    answer("callNaviteData", R"({"code": "200"})");
    EXPECT_TRUE(logged(logs(), "原生加载失败"));
    answer("callIconNaviteData", "not json");
    EXPECT_TRUE(logged(logs(), "原生ICON加载失败"));
    // Still the one advert from before: neither malformed document reached a hook.
    EXPECT_EQ(shown.size(), 1u);

    answer("callIconNaviteData", R"({"code": 200, "icon": {"type": 2}})");
    answer("IconSetActive", "true");
    answer("IconSetActive", "True");
    answer("abMask", "");
    answer("callAcceptOperate", "Lucky bag rain");
    answer("callSHowPP", "jump");
    answer("callSHowPP", "other");
    // "True" with a capital gives "icon off", since only the exact word "true" turns the icon on.
    // In the same way only "jump" passes true to the privacy hook. The full advert leaves no entry
    // here because its hook records into shown alone.
    EXPECT_EQ(events, (std::vector<std::string>{"icon", "icon on", "icon off", "mask",
                                                "operate Lucky bag rain", "jump", "privacy scene"}));
}

TEST_F(HostTest, OpenPrivacyPolicyLoadsItsScene) {
    answer("OpenPrivacyPolicy", "");
    EXPECT_EQ(world_->scenes().activeName(), "VoPrivacyPolicy");
}
