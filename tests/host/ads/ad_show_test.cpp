/*
 * Checks the messages that AdShow's calls hand to the host and what happens when the host answers.
 * Most calls only send, so their tests compare the recorded name and parameter pairs. The quit
 * decision also leaves a callback with the receiver, which a later channel answer runs. The day
 * difference is plain date arithmetic and needs no host at all.
 */
#include "host/ads/ad_show.h"

#include "core/language/language.h"
#include "host/ads_fixture.h"
#include "platform/base/wall_clock.h"

TEST_F(AdsTest, EveryPlacementSendsItsRequest) {
    struct Case {
        const char* name;
        void (*show)();
        Sent want;
    };
    // Each row lists the complete traffic of one call, in order. AdPause is the one that sends two
    // messages: the native advert's request first, then the interstitial's.
    const Case cases[] = {
        {"AdCom", AdShow::AdCom, {{"ADShowNative", "101"}}},
        {"AdPause", AdShow::AdPause, {{"ADShowNative", "101"}, {"TestADInterstitial", ""}}},
        {"AdLoad", AdShow::AdLoad, {{"ADShowNative", "102"}}},
        {"AdLoadEnd", AdShow::AdLoadEnd, {{"ADShowNative", "144"}}},
        {"AdWin", AdShow::AdWin, {{"TestADShowNative", "103"}}},
        {"AdLost", AdShow::AdLost, {{"TestADShowNative", "104"}}},
        {"AdLevelChoose", AdShow::AdLevelChoose, {{"ADShowNative", "105"}}},
        {"AdHome", AdShow::AdHome, {{"ADShowNative", "106"}}},
        {"AdOther", AdShow::AdOther, {{"ADShowNative", "107"}}},
        {"AdInGame", AdShow::AdInGame, {{"ADShowNative", "108"}}},
        {"AdInGamePause", AdShow::AdInGamePause, {{"ADShowNative", "109"}}},
        {"AdStartToGame", AdShow::AdStartToGame, {{"ADShowNative", "110"}}},
        {"AdQuit", AdShow::AdQuit, {{"ADShowQuit", ""}}},
        {"AdLogout", AdShow::AdLogout, {{"onLogout", ""}}},
        {"AdYscl", AdShow::AdYscl, {{"YinSiZhengCe", ""}}},
        {"AdMore", AdShow::AdMore, {{"ADShowMoreExciting", ""}}},
        {"AdSideBar", AdShow::AdSideBar, {{"onShowSideCardView", ""}}},
        {"AdVibShort", AdShow::AdVibShort, {{"onVibrateShort", ""}}},
    };
    for (const Case& c : cases) {
        c.show();
        // Reading the record also empties it, so each row sees its own messages alone, and an
        // extra one fails just as a missing one does.
        EXPECT_EQ(sent(), c.want) << c.name;
    }
    // None of them leaves a listener waiting.
    EXPECT_FALSE(receiver_->Action);
    EXPECT_TRUE(receiver_->ActionCh.empty());
}

TEST_F(AdsTest, NoticesAndTextsFollowTheLanguage) {
    {
        LanguageScope zh(Language::Chinese);
        AdShow::AdAlert("观看完整视频才能获得奖励!", "Watch the whole video!");
        EXPECT_EQ(AdShow::AdFanYi("子弹", "Ammo"), "子弹");
    }
    {
        LanguageScope en(Language::English);
        AdShow::AdAlert("观看完整视频才能获得奖励!", "Watch the whole video!");
        EXPECT_EQ(AdShow::AdFanYi("子弹", "Ammo"), "Ammo");
    }
    // Read after both blocks, the record holds exactly two alerts, one per language. AdFanYi
    // therefore only returns a text and sends nothing.
    EXPECT_EQ(sent(), (Sent{{"ADShowAlert", "观看完整视频才能获得奖励!"},
                            {"ADShowAlert", "Watch the whole video!"}}));
}

// Two requests wait at once and each answer serves one, oldest first: showExit true runs the first
// request's dialog, false the second's quit. Nothing runs before an answer arrives.
TEST_F(AdsTest, QuitDecisionWaitsForTheChannelRecord) {
    std::vector<std::string> ran;
    AdShow::AdQuitFrom([&] { ran.push_back("dialog"); }, [&] { ran.push_back("quit"); });
    AdShow::AdQuitFrom([&] { ran.push_back("dialog"); }, [&] { ran.push_back("quit"); });
    EXPECT_EQ(sent(), (Sent{{"onChannelInfo", ""}, {"onChannelInfo", ""}}));
    EXPECT_TRUE(ran.empty());
    answer("callChannel", R"({"showExit": true})");
    answer("callChannel", R"({"showExit": false})");
    EXPECT_EQ(ran, (std::vector<std::string>{"dialog", "quit"}));
}

TEST(AdDayDiff, CalendarDaysWithTheTimeOfDayDropped) {
    eng::Log::setEcho(false);
    struct Case {
        const char* start;
        const char* end;
        int days;
    };
    // Only the dates count, not the hours between. 28 February 12:00 to 1 March 08:00 is 44 hours,
    // yet it gives 2 because 29 February lies between. An end before the start gives a negative
    // number.
    const Case cases[] = {
        {"2024-05-01 23:59:00", "2024-05-02 00:01:00", 1},  // two minutes, across midnight
        {"2024-05-01 00:00:00", "2024-05-01 23:59:59", 0},  // the same day
        {"2024-05-02 00:01:00", "2024-05-01 23:59:00", -1},
        {"2024-02-28 12:00:00", "2024-03-01 08:00:00", 2},  // leap year
        {"2023-12-31 22:00:00", "2024-01-07 01:00:00", 7},
    };
    for (const Case& c : cases) {
        auto start = eng::WallClock::parse(c.start), end = eng::WallClock::parse(c.end);
        // Both parses must succeed before the values are dereferenced below.
        ASSERT_TRUE(start && end);
        EXPECT_EQ(AdShow::AdDayDiff(*start, *end), c.days) << c.start << " to " << c.end;
    }
    // Drops what was logged meanwhile and turns the echo back on, as the log's state is shared
    // with the tests that follow.
    eng::Log::take();
    eng::Log::setEcho(true);
}
