/*
 * Sends the game's requests through the world's HostLink to a desktop host and checks what comes
 * back to the receiver. A request goes in with send, the host answers at once or after time given
 * to update, and the answers land in got at the next frame, so a test runs a frame before it
 * looks. Video countdowns, notices and the shake move with the seconds passed to update, not with
 * frames. A test that talks to the host must call start first, because until then there is neither
 * bridge nor receiver. The channel file loader and base64 are checked directly, with no host
 * running.
 */
#include "shell/desktop/desktop_host.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/bridge/native_ad.h"
#include "platform/base/log.h"
#include "platform/device/host_bridge.h"
#include "tests/platform/scene/core_fixture.h"

using namespace shell::desk;

namespace {

// The world's host link with the desktop host as its bridge; what the host
// answers is what the game's receiver gets at the next frame.
class DesktopHostTest : public test::WorldTest {
  protected:
    // Message and argument of what the receiver was given, in order of delivery. It grows for the
    // whole test unless the test clears it, so the counts checked later include earlier answers.
    std::vector<std::pair<std::string, std::string>> got;
    // Not owned: the link holds the host as its bridge. Null until start has run.
    DesktopHost* host = nullptr;

    // Installs the host and the receiver. An empty hostDir becomes the host folder under the
    // fixture's content directory, where files made with write("host/...") are found.
    void start(DesktopHost::Config c = {}) {
        if (c.hostDir.empty()) c.hostDir = content / "host";
        auto& link = world->service<eng::HostLink>();
        auto h = std::make_unique<DesktopHost>(link, std::move(c));
        // The plain pointer must be taken before the move into the link, since h is null
        // afterwards.
        host = h.get();
        link.setBridge(std::move(h));
        link.setReceiver([this](const std::string& m, const std::string& a) { got.emplace_back(m, a); });
    }
    void send(const std::string& method, const std::string& param) {
        world->service<eng::HostLink>().send(method, param);
    }
    // Real seconds pass for the host; a frame delivers what it posted.
    void pass(double seconds) {
        // The host goes first, so that an answer falling due in this step is delivered by the
        // frame that follows and the test sees it in the same pass.
        host->update(seconds);
        frames(1);
    }
};

// With a three second video, 2.9 seconds leave it playing and 3.1 finish it. The single answer
// carries the parameter of the request, and the result has left the screen 1.5 seconds later.
TEST_F(DesktopHostTest, WatchedVideoAnswersAtTheEndOfTheCountdown) {
    DesktopHost::Config c;
    c.videoSeconds = 3;
    start(std::move(c));
    send("TestADShowVideo", "FreeHP");
    ASSERT_TRUE(host->video());
    EXPECT_TRUE(host->coversGame());
    pass(2.9);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(host->video()->phase, DesktopHost::VideoPhase::Playing);
    pass(0.2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "callMsg");
    EXPECT_EQ(got[0].second, "FreeHP");  // never empty: the game ignores an empty one
    EXPECT_EQ(host->video()->phase, DesktopHost::VideoPhase::Watched);
    pass(1.5);  // the result stays a moment, then the overlay goes
    EXPECT_FALSE(host->video());
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(DesktopHostTest, ClosingEarlyAnswersFailAndNothingElse) {
    start();
    send("ADShowVideo", "Lucky bag rain");
    pass(1);
    // The host works out the button for a given screen size, so the presses below must pass the
    // same 1280 by 720.
    PixelRect close = host->closeButton(1280, 720);
    // A press elsewhere is taken by the overlay but does not close it.
    EXPECT_TRUE(host->pointerDown({100, 100}, 1280, 720));
    EXPECT_EQ(host->video()->phase, DesktopHost::VideoPhase::Playing);
    EXPECT_TRUE(host->pointerDown({close.x + close.w / 2, close.y + close.h / 2}, 1280, 720));
    // No host time passes here: the press itself posts the failure, and a frame is enough to
    // deliver it.
    frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "callFail");
    EXPECT_EQ(host->video()->phase, DesktopHost::VideoPhase::Closed);
    // Time running on after the close must not add a callMsg to the callFail already given.
    pass(10);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_FALSE(host->video());
    EXPECT_FALSE(host->pointerDown({close.x + 1, close.y + 1}, 1280, 720));  // no overlay: the game's press
}

TEST_F(DesktopHostTest, ANewerVideoReplacesTheOlderWithoutAnsweringIt) {
    DesktopHost::Config c;
    c.videoSeconds = 2;
    start(std::move(c));
    send("TestADShowVideo", "FreeHP");
    pass(1.5);
    send("TestADShowVideo", "FreeTime");
    // 2.5 seconds after the first request its two second video would be over, but the second has
    // run for 1.0. The next pass brings the second to 2.1, and its answer is the single one.
    pass(1.0);
    EXPECT_TRUE(got.empty());  // the first would have answered here
    pass(1.1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(std::string("callMsg"), std::string("FreeTime")));
}

TEST_F(DesktopHostTest, ChannelParametersAnswerEveryRequest) {
    start();
    send("onChannelInfo", "");
    // Two equal requests within one frame must give two answers; they are not merged or dropped as
    // duplicates.
    send("onChannelInfo", "");
    frames(1);
    ASSERT_EQ(got.size(), 2u);
    auto j = nlohmann::json::parse(got[0].second);
    EXPECT_EQ(j["platform"], "Pc");
    EXPECT_TRUE(j["safeSize"].is_number_integer());
    EXPECT_EQ(got[1].second, got[0].second);
}

TEST_F(DesktopHostTest, ChannelFileIsCheckedKeyByKey) {
    std::string error;
    // The file opens with a // line, which plain JSON does not allow, so this also holds the
    // loader to accepting comments.
    write("ok.json",
          "// oppo hides the wheel\n{\"channelName\": \"oppo\", \"showExit\": true, \"safeSize\": 40}");
    auto ok = loadChannelFile((content / "ok.json").string(), error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(nlohmann::json::parse(*ok)["safeSize"], 40);

    // File text on the left, and on the right a part of the message it must produce: two values of
    // the wrong type, a document that is not an object, and a text cut short.
    const std::pair<const char*, const char*> bad[] = {
        {"{\"safeSize\": \"40\"}", "\"safeSize\" must be a integer"},
        {"{\"showExit\": 1}", "\"showExit\" must be a boolean"},
        {"[1, 2]", "one JSON object"},
        {"{\"mail\": ", "is not JSON"},
    };
    for (auto& [text, why] : bad) {
        write("bad.json", text);
        EXPECT_FALSE(loadChannelFile((content / "bad.json").string(), error)) << text;
        // A refusal has to name the file as well as the reason, so that whoever edits it knows
        // where to look.
        EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    EXPECT_FALSE(loadChannelFile((content / "absent.json").string(), error));
}

TEST_F(DesktopHostTest, PicturesComeFromHostFilesOrEmpty) {
    // The eight byte PNG signature plus three more bytes gives the eleven bytes that the expected
    // base64 below is built from.
    write("host/CustomizeImg2.png", std::string("\x89PNG\r\n\x1a\n", 8) + "xyz");
    // Lies in the content directory itself, one level above the host's folder, as something the
    // "../secret" request must not reach.
    write("secret.png", "do not send");
    start();
    send("CustomizeImg", "2");
    send("CustomizeImg", "1");
    send("CustomizeImg", "../secret");  // a parameter never becomes a path
    frames(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "callImgArr");
    EXPECT_EQ(got[0].second, "2_QEL_" + base64({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'x', 'y', 'z'}));
    EXPECT_EQ(got[1].second, "1_QEL_");  // the game then shows its built-in picture
    // The five character marker must be the very end of the answer: nothing follows it, so no
    // picture data was sent.
    EXPECT_EQ(got[2].second.find("_QEL_"), got[2].second.size() - 5);
}

TEST_F(DesktopHostTest, PrivacyTextAndNativeAdvertsComeFromHostFiles) {
    start();
    send("YinSiZhengCeVal", "");
    send("TestADShowNative", "103");
    frames(1);
    ASSERT_EQ(got.size(), 2u);  // no advert file: no advert, and the one shown before goes
    EXPECT_EQ(got[0], std::make_pair(std::string("callYSVal"), std::string()));
    EXPECT_EQ(got[1], std::make_pair(std::string("hideNavite"), std::string()));
    got.clear();
    // The host is already running when these files appear and the next requests see them, so their
    // content must not be fixed at start.
    write("host/privacy.txt", "隐私政策\n第一条");
    write("host/native.json", "{\"adId\": \"any\"}");
    // A file with the number of the request wins over the general native.json. 103 gets its own
    // file, while 7 has none and falls back to the general one.
    write("host/native_103.json", "{\"adId\": \"103\"}");
    send("YinSiZhengCeVal", "");
    send("TestADShowNative", "103");
    send("ADShowNative", "7");
    frames(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, "隐私政策\n第一条");
    EXPECT_EQ(got[1], std::make_pair(std::string("callNaviteData"), std::string("{\"adId\": \"103\"}")));
    EXPECT_EQ(got[2].second, "{\"adId\": \"any\"}");
}

TEST_F(DesktopHostTest, NoticesShakeAndQuit) {
    DesktopHost::Config c;
    c.noticeSeconds = 2;
    start(std::move(c));
    send("ADShowAlert", "请看完整视频 Please watch the whole video");
    send("onVibrateShort", "");
    EXPECT_EQ(host->notices(), std::vector<std::string>{"请看完整视频 Please watch the whole video"});
    // The shake still shows 0.05 seconds in and is exactly zero at 0.55. The notice, set to two
    // seconds, is gone at 2.55.
    host->update(0.05);
    EXPECT_GT(host->shake().length(), 0);
    host->update(0.5);
    EXPECT_EQ(host->shake().length(), 0);
    host->update(2);
    EXPECT_TRUE(host->notices().empty());
    EXPECT_FALSE(host->quitRequested());
    send("ADShowQuit", "");
    EXPECT_TRUE(host->quitRequested());
    // Runs a frame so that an answer posted by mistake would be delivered and seen in got.
    frames(1);
    EXPECT_TRUE(got.empty());  // none of these answer
}

TEST_F(DesktopHostTest, AScriptAnswersBeforeTheBuiltInBehaviour) {
    std::string error;
    DesktopHost::Config c;
    // The first rule delays its answer by half a second and the second gives none at all. A method
    // with no rule keeps the built-in behaviour.
    c.script = HostScript::parse(
        "TestADShowVideo => after 0.5 callFail skipped\n"
        "onChannelInfo => none\n",
        "demo", error);
    ASSERT_TRUE(c.script) << error;
    start(std::move(c));
    send("TestADShowVideo", "Coins");
    send("onChannelInfo", "");
    send("YinSiZhengCeVal", "");  // not in the script: the usual answer
    EXPECT_FALSE(host->video());
    // At 0.2 seconds the scripted failure is not yet due, so the unscripted privacy answer comes
    // first although it was requested last. At 0.6 seconds the failure has arrived, and the
    // silenced channel request has added nothing.
    pass(0.2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "callYSVal");
    pass(0.4);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::make_pair(std::string("callFail"), std::string("skipped")));
}

// The files shipped under content/host/ are what the game's own readers accept.
TEST_F(DesktopHostTest, TheShippedHostFilesSuitTheGame) {
    DesktopHost::Config c;
    // Points at the real content directory instead of the fixture's, so editing the shipped files
    // can make this test fail.
    c.hostDir = eng::World::defaultContentDir() / "host";
    start(std::move(c));
    send("ADShowNative", "106");  // the menu itself stays clear: no advert for it
    send("ADShowNative", "101");  // the common panels and the menu's advert entrance
    send("ADShowNative", "108");  // play resumes: the card goes
    send("YinSiZhengCeVal", "");
    frames(1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].first, "hideNavite");
    std::string why;
    auto ad = parseNativeAdData(got[1].second, &why);
    ASSERT_TRUE(ad) << why;
    EXPECT_EQ(ad->code, 200);
    EXPECT_FALSE(ad->adList.empty());
    EXPECT_EQ(got[2].first, "hideNavite");
    EXPECT_NE(got[3].second.find("隐私政策"), std::string::npos);
}

// A byte-exact check, independent of the game's own decoder.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length of the character: 0xe6 shifted right by
        // four is 0xe, so three bytes. A byte such as 0x81, which can only continue a character,
        // gives 0 and is refused.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        // Must come before the loop below, which would otherwise read past the end when the last
        // character is cut short.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

// Long Chinese parameters are shortened in the log; a cut inside a character,
// or a malformed byte passed through, would make the line unreadable.
TEST_F(DesktopHostTest, LogLinesStayValidUtf8WhateverTheGameSends) {
    start();
    // Empties the log of what start wrote, so that the count below covers just the requests of
    // this test.
    eng::Log::take();
    const std::string chinese = "恭喜成功获得新皮肤!";
    // Chinese characters take three bytes here. After 79 letters the first one fills bytes 79 to
    // 81, after 78 letters bytes 78 to 80, so a cut at byte 80 would split it after one byte or
    // after two. The last text holds bytes that are malformed from the start.
    for (const std::string& param :
         {std::string(79, 'a') + chinese, std::string(78, 'a') + chinese,
          chinese + chinese + chinese + chinese + chinese + chinese + chinese + chinese + chinese,
          std::string("bad \xff\xfe byte and a cut \xe6\x81")}) {
        send("ADShowSomething", param);
        send("CustomizeImg", param);
    }
    frames(1);
    int requests = 0;
    for (const std::string& line : eng::Log::take()) {
        EXPECT_TRUE(validUtf8(line)) << line;
        // The comparison adds one for a line that reports a request. Four parameters sent to two
        // methods make the eight expected below.
        requests += line.find("desktop host: request") != std::string::npos;
    }
    EXPECT_EQ(requests, 8);
    for (auto& [message, argument] : got)
        EXPECT_TRUE(validUtf8(argument)) << message;
}

TEST(Base64, EncodesEveryTailLength) {
    EXPECT_EQ(base64({}), "");
    EXPECT_EQ(base64({'f'}), "Zg==");
    EXPECT_EQ(base64({'f', 'o'}), "Zm8=");
    EXPECT_EQ(base64({'f', 'o', 'o'}), "Zm9v");
    // Four bytes are one full group and a tail of one, hence the two padding signs. The high bytes
    // also reach the "/" character, and the final zero byte must be encoded, not taken for an end.
    EXPECT_EQ(base64({0xff, 0xfe, 0xfd, 0x00}), "//79AA==");
}

}  // namespace

namespace {

TEST_F(DesktopHostTest, TheMenuSendsTheOperationsAndTheNativeAdvertAsAHostWould) {
    start();
    const int w = 1280, h = 720;
    // Asks the host for the entry's rectangle at each call, so the test presses the middle of an
    // entry without knowing the menu's layout.
    auto centre = [&](size_t i) {
        PixelRect r = host->menuEntryRect(i, w, h);
        return eng::Vec2{r.x + r.w / 2, r.y + r.h / 2};
    };
    EXPECT_FALSE(host->pointerDown(centre(0), w, h)) << "a closed menu takes no press";

    const size_t rain = *host->findEntry("Lucky bag rain");
    // Found in lower case, though the operation sent to the game is spelled "Random props", as
    // checked below.
    const size_t props = *host->findEntry("random props");
    host->toggleMenu();
    EXPECT_TRUE(host->pointerDown(centre(rain), w, h));
    EXPECT_FALSE(host->menuOpen());
    // Picking an entry has closed the menu, so it must be opened again before the second press.
    host->toggleMenu();
    EXPECT_TRUE(host->pointerDown(centre(props), w, h));
    frames(1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(std::string("callAcceptOperate"), std::string("Lucky bag rain")));
    EXPECT_EQ(got[1], std::make_pair(std::string("callAcceptOperate"), std::string("Random props")));

    // A press beside the entries closes the menu and reaches nothing.
    host->toggleMenu();
    EXPECT_TRUE(host->pointerDown({5, 5}, w, h));
    EXPECT_FALSE(host->menuOpen());

    const size_t native = *host->findEntry("native advert");
    // pick reports whether anything was sent. It works with the menu closed, as it is here, and
    // succeeds once the advert file exists.
    EXPECT_FALSE(host->pick(native)) << "no advert file";
    write("host/native_101.json", "{\"code\": 200}");
    EXPECT_TRUE(host->pick(native));
    frames(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], std::make_pair(std::string("callNaviteData"), std::string("{\"code\": 200}")));
    EXPECT_FALSE(host->findEntry("no such thing"));
}

}  // namespace
