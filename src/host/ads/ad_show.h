#pragma once
// The advert moments of the game. Each placement sends one request to the host
// at once; which advert the host shows for a placement number, and whether it
// honours the test flag, is the host's choice.
//
//   AdShow::AdWin();                                  // "TestADShowNative" "103"
//   AdShow::AdAlert("观看完整视频才能获得奖励!", "Watch the whole video to get the reward!");
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class AdShow {
  public:
    static void AdCom();          // common panels: "ADShowNative" 101
    static void AdPause();        // AdCom, then the interstitial
    static void AdLoad();         // a loading screen starts: 102
    static void AdLoadEnd();      // a loading screen ends: 144
    static void AdWin();          // test flag, 103
    static void AdLost();         // test flag, 104
    static void AdLevelChoose();  // 105
    static void AdHome();         // 106
    static void AdOther();        // reward panels: 107
    static void AdInGame();       // play resumes: 108
    static void AdInGamePause();  // an in-game dialog: 109
    static void AdStartToGame();  // the gameplay scene is in: 110
    static void AdQuit();
    static void AdLogout();
    static void AdYscl();  // the host shows the privacy policy
    static void AdMore();
    static void AdSideBar();
    static void AdVibShort();

    // The host shows a short notice in the current language.
    static void AdAlert(std::string_view chinese, std::string_view english);
    // The text of the current language; nothing is sent.
    static std::string AdFanYi(std::string_view chinese, std::string_view english);
    // Asks for the channel record; when it arrives, `action` runs if the
    // channel shows an exit dialog, else `exitAction`. The answer may come
    // after the asking panel is gone, so the actions must not assume it lives.
    static void AdQuitFrom(std::function<void()> action, std::function<void()> exitAction);
    // Whole calendar days (local time) from the date of `start` to the date of
    // `end`; times of day are dropped. Negative when end is the earlier day.
    static int AdDayDiff(std::chrono::system_clock::time_point start,
                         std::chrono::system_clock::time_point end);

    // "onReqOperate" with the type. A failing host call is logged, never
    // raised: the placement that follows it must still run.
    static void ReqOperate(int type);
};
