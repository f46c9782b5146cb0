// What the host sends on its own reaches the shipped scenes: the lucky-bag operations it
// answers a scene's operation request with, its native advert data, and the channel
// record that shows or hides the menu's advert entrances.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

const std::string kMenu = "UICanvas/MainPanel/Form/";

// Each test gets its own empty data directory and its own running console program. A test sends
// host messages and taps as console lines, steps the program with "frames N" so that they take
// effect, then reads the scene back through the helpers below.
class HostOperations : public ::testing::Test {
  protected:
    // Must stay declared before the process: members are initialised in this order, and the
    // process takes its path from here.
    std::filesystem::path data = test::freshDir("host-operations");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-03-04 10:00:00"}};
    ~HostOperations() override { std::filesystem::remove_all(data); }

    // A panel missing from the answer reads as "absent", so one that was removed and one that
    // never opened look the same.
    std::string panel(const std::string& name) {
        json p = test::answerJson(c.ask("panels"));
        return p.value(name, std::string("absent"));
    }
    // The path is quoted inside the console line. An answer without the field counts as not
    // active, so false does not prove that the object exists.
    bool active(const std::string& path) {
        json f = test::answerJson(c.ask("find \"" + path + "\""));
        return f.value("activeInHierarchy", false);
    }
    json sent() { return test::answerJson(c.ask("host sent")); }
    // Each entry holds the method at index 0 and its parameter at index 1; with the default "*"
    // the parameter is not looked at.
    static int count(const json& traffic, const std::string& method, const std::string& parameter = "*") {
        int n = 0;
        for (auto& m : traffic)
            if (m[0] == method && (parameter == "*" || m[1] == parameter)) ++n;
        return n;
    }
    double timeScale() { return test::answerJson(c.ask("time"))["timeScale"].get<double>(); }
};

TEST_F(HostOperations, TheHostsLuckyBagOperationsOpenTheirScreensInTheMenuAndTheCity) {
    struct Case {
        const char* scene;
        const char* operation;
        const char* panel;
        const char* tag;
    };
    // The four cases share one process, so each must close its screen and restore the time scale
    // before the next scene loads.
    for (const Case& k : {Case{"MainMenu", "Lucky bag rain", "FDYPanel", "FDY"},
                          Case{"MainMenu", "Random props", "FDPanel", "FD"},
                          Case{"GamePlay", "Random props", "FDPanel", "FD"},
                          Case{"GamePlay", "Lucky bag rain", "FDYPanel", "FDY"}}) {
        SCOPED_TRACE(std::string(k.scene) + ", " + k.operation);
        ASSERT_EQ(c.ask(std::string("scene ") + k.scene), std::string("ok \"") + k.scene + "\"");
        c.ask("frames 90");
        // The scene asked for its operation; the host answers with the screen it wants shown.
        ASSERT_EQ(c.ask(std::string("host send callAcceptOperate ") + k.operation), "ok");
        c.ask("frames 40");
        EXPECT_EQ(panel(k.panel), "shown");
        // The game stands still while the screen is open, which is why the close button's delay
        // has to run on real time.
        EXPECT_EQ(timeScale(), 0);
        // The tag is a C string, so one side is made a std::string; a plain == would compare
        // pointers. For "FD" the expected answer is ok ["Operate/FD"].
        EXPECT_EQ(c.ask(std::string("objects ") + (k.tag == std::string("FD") ? "FDScene" : "FDYScene")),
                  "ok [\"Operate/" + std::string(k.tag) + "\"]");
        // Its close button shows after five seconds of real time; closing removes the tagged screen.
        c.ask("frames 360");
        // The two panels nest the button differently: FDPanel has a Window level under Form,
        // FDYPanel does not.
        const std::string close =
            std::string("UICanvas/") + k.panel +
            (k.panel == std::string("FDPanel") ? "/Form/Window/CloseBtn" : "/Form/CloseBtn");
        ASSERT_EQ(c.ask("click " + close), "ok");
        c.ask("frames 40");
        EXPECT_EQ(panel(k.panel), "absent");
        EXPECT_EQ(timeScale(), 1);
        EXPECT_EQ(c.ask(std::string("objects ") + (k.tag == std::string("FD") ? "FDScene" : "FDYScene")),
                  "ok []");
    }
    // An operation name the scene does not know is still acknowledged, but opens neither panel.
    // Both were closed by the loop, so a panel found now could only come from this message.
    ASSERT_EQ(c.ask("host send callAcceptOperate Something else"), "ok");
    c.ask("frames 5");
    EXPECT_EQ(panel("FDPanel"), "absent");
    EXPECT_EQ(panel("FDYPanel"), "absent");
}

TEST_F(HostOperations, TheMenusAdvertEntranceShowsTheHostsNativeAdvertUntilItIsClosed) {
    ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
    c.ask("frames 30");
    EXPECT_EQ(count(sent(), "showIconNavtive", "0_100"), 1) << "the menu asks for its icon advert";
    ASSERT_EQ(c.ask("click " + kMenu + "AdIconBtn"), "ok");
    EXPECT_EQ(count(sent(), "ADShowNative", "101"), 1);
    // The tap only sends the request; the advert stays hidden until the host's data arrives.
    EXPECT_FALSE(active("ADCanvasInfo/NativeAd"));

    // The outer braces of adList make an array holding one advert object. dump() without an indent
    // writes it all on one line, as a console command needs.
    const json ad = {{"code", 200},
                     {"adList",
                      {{{"adId", "card-7"},
                        {"title", "A new city"},
                        {"source", "Publisher"},
                        {"clickBtnTxt", "More"},
                        {"creativeType", 5}}}},
                     {"config", {{"closeBtnWidth", 60}, {"closeBtnHeight", 60}}}};
    ASSERT_EQ(c.ask("host send callNaviteData " + ad.dump()), "ok");
    c.ask("frames 2");
    EXPECT_TRUE(active("ADCanvasInfo/NativeAd"));
    EXPECT_EQ(test::answerJson(c.ask("get ADCanvasInfo/NativeAd/AdTextGroup/AdTitle Label.text")),
              "A new city");
    // The reports carry the adId from the host's data, so card-7 here shows that the answer was
    // read through.
    EXPECT_EQ(count(sent(), "reportAdShow", "card-7"), 1);

    ASSERT_EQ(c.ask("click ADCanvasInfo/NativeAd/AdBtn"), "ok");
    EXPECT_EQ(count(sent(), "reportAdClick", "card-7"), 1);
    ASSERT_EQ(c.ask("click ADCanvasInfo/NativeAd/AdCloseBtn"), "ok");
    EXPECT_FALSE(active("ADCanvasInfo/NativeAd"));
    EXPECT_EQ(count(sent(), "reportAdclose", "card-7"), 1);
    ASSERT_EQ(c.ask("click " + kMenu + "PlayBtn"), "ok") << "nothing is left over the menu";
}

TEST_F(HostOperations, TheChannelHidesTheWheelOnOppoAndShowsTheAdvertEntranceWithIconAdverts) {
    struct Case {
        const char* channel;
        bool wheel, entrance;
    };
    for (const Case& k : {Case{R"({"channelName": "oppo_rpk", "showAdIcon": true})", false, true},
                          Case{R"({"channelName": "vivo", "showAdIcon": false})", true, false}}) {
        SCOPED_TRACE(k.channel);
        // A fresh start: the switches ask for the record once, when the menu is made.
        const std::filesystem::path own = data / (k.wheel ? "vivo" : "oppo");
        test::ConsoleProcess p({"--data", own.string()});
        ASSERT_EQ(p.ask("scene MainMenu"), "ok \"MainMenu\"");
        p.ask("frames 2");
        // Counted before any answer is sent, so the loop below gives exactly as many answers as
        // there were requests.
        const int asked = count(test::answerJson(p.ask("host sent")), "onChannelInfo");
        EXPECT_GE(asked, 2);
        // One answer per request, as the host gives them.
        for (int i = 0; i < asked; ++i)
            p.ask(std::string("host send callChannel ") + k.channel);
        p.ask("frames 2");
        // The fixture's active() asks its own process, so this case's process needs its own
        // lookup.
        auto shown = [&](const std::string& path) {
            return test::answerJson(p.ask("find \"" + path + "\"")).value("activeInHierarchy", false);
        };
        EXPECT_EQ(shown(kMenu + "TurnBtn"), k.wheel);
        EXPECT_EQ(shown(kMenu + "AdIconBtn"), k.entrance);
    }
}

}  // namespace
