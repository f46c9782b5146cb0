/*
 * Exercises the round trip between game and host: ClientIdeSystem::Control sends a method and
 * parameter, and answer() plays the host's reply into the ClientIdeMessage receiver. Video and
 * privacy text each have a single slot (Action, ActionString), while shortcut, channel and picture
 * listeners wait in queues served oldest first. A listener is used up by the answer that serves
 * it. The channel record outlives answers and can be partly updated by a faulty one. sent() and
 * logs() empty their records when read, so the order of reads matters.
 */
#include "host/bridge/client_ide_system.h"

#include <gtest/gtest.h>

#include "host/bridge/channel_answer.h"
#include "host/host_fixture.h"
#include "platform/pictures/test_pictures.h"
#include "platform/scene/scenes.h"

using Sent = std::vector<std::pair<std::string, std::string>>;

// GoogleTest finds this overload by argument-dependent lookup and prints the record as JSON when a
// comparison fails, instead of raw bytes.
void PrintTo(const ChannelObj& c, std::ostream* os) {
    *os << channelToJson(c).dump();
}

TEST_F(HostTest, ReceiverWakesOnceAndSurvivesSceneLoads) {
    // Waking happens in the fixture's setup, so its calls and logs are checked through the copies
    // kept there.
    EXPECT_EQ(wakeSent_, (Sent{{"onReady", ""}}));
    EXPECT_TRUE(logged(wakeLogs_, "赋值自身instance"));
    EXPECT_EQ(ClientIdeMessage::Instance(), receiver_);

    eng::Entity* second = world_->create("AnotherReceiver");
    second->add<ClientIdeMessage>();
    // The duplicate is gone from the world after this frame, and the first receiver stays the
    // instance.
    world_->runFrame(eng::World::kHeadlessStep);
    EXPECT_TRUE(logged(logs(), "销毁自身"));
    EXPECT_EQ(world_->findByName("AnotherReceiver"), nullptr);
    // The discarded duplicate must not announce onReady a second time.
    EXPECT_TRUE(sent().empty());

    world_->scenes().switchNow("Menu");
    EXPECT_EQ(ClientIdeMessage::Instance(), receiver_);
    bool watched = false;
    // A full request and answer after the scene switch shows that the surviving receiver still
    // gets messages, not merely that the pointer is unchanged.
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [&](bool ok) { watched = ok; });
    answer("callMsg", "1");
    EXPECT_TRUE(watched);
}

TEST_F(HostTest, VideoRequestIsAnsweredOnce) {
    int calls = 0;
    bool result = false;
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [&](bool ok) {
        ++calls;
        result = ok;
    });
    // The true argument puts Test in front of the command name; the parameter goes out unchanged.
    EXPECT_EQ(sent(), (Sent{{"TestADShowVideo", "FreeHP"}}));
    EXPECT_TRUE(logged(
        logs(),
        "<color=#fbff00> ============== Cell: TestADShowVideo , parame: FreeHP ============ </color>"));
    answer("callMsg", "");  // an empty text leaves it waiting
    EXPECT_EQ(calls, 0);
    // The first of these answers empties the slot, so the second finds no listener and calls stays
    // at 1.
    answer("callMsg", "done");
    answer("callMsg", "done");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result);
}

TEST_F(HostTest, NewerVideoRequestReplacesTheWaitingOne) {
    std::vector<std::pair<int, bool>> calls;
    // There is one video slot, so the second request overwrites this listener, which is dropped
    // without being called.
    ClientIdeSystem::Control("ADShowVideo", "Coins", true, [&](bool ok) { calls.emplace_back(1, ok); });
    ClientIdeSystem::Control("ADShowVideo", "Draws", true, [&](bool ok) { calls.emplace_back(2, ok); });
    // callFail reports false. Only listener 2 hears it, and the repeated answer finds the slot
    // empty.
    answer("callFail", "closed");
    answer("callFail", "closed");
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{2, false}}));

    // A video request with no listener empties the slot as well.
    ClientIdeSystem::Control("ADShowVideo", "Lucky bag rain", [&](bool ok) { calls.emplace_back(3, ok); });
    // Without this clearing, the answer to the new request would be delivered to listener 3, which
    // asked for another video. The count therefore stays at the one earlier call.
    ClientIdeSystem::Control("ADShowVideo", "Random props");
    answer("callMsg", "ok");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HostTest, ListenerMayAskAgainFromItsOwnCall) {
    std::vector<bool> calls;
    // The slot has to be emptied before the listener runs. Emptying it afterwards would erase the
    // request made from inside the call, and the second answer would be lost.
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [&](bool ok) {
        calls.push_back(ok);
        ClientIdeSystem::Control("ADShowVideo", "FreeTime", true,
                                 [&](bool again) { calls.push_back(again); });
    });
    // This failure reaches the outer listener, which registers the inner one; the callMsg that
    // follows then reports true to the inner one.
    answer("callFail", "x");
    answer("callMsg", "y");
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

TEST_F(HostTest, RequestFormsSendTheirCommandAndParameter) {
    int videoCalls = 0;
    // Put in the slot first, so the end of the test can tell whether any other request form
    // disturbed it.
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [&](bool) { ++videoCalls; });
    sent();
    ClientIdeSystem::Control("ADShowNative", "103", true);
    ClientIdeSystem::Control("onReqOperate", 3);
    ClientIdeSystem::Control("ADShowQuit");
    ClientIdeSystem::Control("ADShowNative", "102");
    // A lone bool is the test flag, not the parameter: both bool calls send an empty text, and
    // only true adds the Test prefix.
    ClientIdeSystem::Control("TestADInterstitial", false);
    ClientIdeSystem::Control("ADShowNative", true);
    // Audio commands join name, flag and two numbers with underscores. The enum form fills in
    // zeros for the numbers, so this call and the numeric command 2 below send the same text.
    ClientIdeSystem::Control(ClientIde::PlaySound, "x", true);
    ClientIdeSystem::IS_AUDIO_CLIENT(2, "x", true, 0, 0);
    // Omitted values fall back to an empty name, true and zeros. SetMusic with false therefore
    // sends _false_0_0 and PauseSound sends _true_0_0.
    ClientIdeSystem::Control(ClientIde::StopSound, "Sounds/Button");
    ClientIdeSystem::Control(ClientIde::SetMusic, false);
    ClientIdeSystem::Control(ClientIde::PauseSound);
    ClientIdeSystem::IS_AUDIO_CLIENT(1, "Music/Menu", false, 1.5f, 0.25f);
    // Commands 0 and 9 together add a single entry, one with an empty method name.
    ClientIdeSystem::IS_AUDIO_CLIENT(0, "x", true, 0, 0);
    ClientIdeSystem::IS_AUDIO_CLIENT(9, "x", true, 0, 0);
    EXPECT_EQ(sent(), (Sent{{"TestADShowNative", "103"},
                            {"onReqOperate", "3"},
                            {"ADShowQuit", ""},
                            {"ADShowNative", "102"},
                            {"TestADInterstitial", ""},
                            {"TestADShowNative", ""},
                            {"PlaySound", "x_true_0_0"},
                            {"PlaySound", "x_true_0_0"},
                            {"StopSound", "Sounds/Button_true_0_0"},
                            {"OpenMusic", "_false_0_0"},
                            {"PauseSound", "_true_0_0"},
                            {"PlayMusic", "Music/Menu_false_1.5_0.25"},
                            {"", "x_true_0_0"}}));
    auto lines = logs();
    EXPECT_TRUE(logged(lines, "audio command 9"));
    EXPECT_FALSE(logged(lines, "Cell: PlaySound"));  // audio commands write no request line
    // None of these requests touched the waiting video listener.
    answer("callMsg", "ok");
    EXPECT_EQ(videoCalls, 1);
}

TEST_F(HostTest, ShortcutAnswersAreQueuedInOrder) {
    std::vector<bool> got;
    ClientIdeSystem::Control("onInstallShortcut", [&](bool b) { got.push_back(b); });
    ClientIdeSystem::Control("onHasShortcutInstalled", "", [&](bool b) { got.push_back(b); });
    ClientIdeSystem::Control("isStartupByShortcut", [&](bool b) { got.push_back(b); });
    // All three requests share one queue, and the video slot stays free, so a shortcut answer
    // cannot reach a video listener or the reverse.
    EXPECT_EQ(receiver_->ActionBool.size(), 3u);
    EXPECT_FALSE(receiver_->Action);
    answer("callBool", "true");
    // Only the exact text true counts as true; True and yes both read as false and still use up
    // their listener.
    answer("callBool", "True");
    answer("callBool", "yes");
    answer("callBool", "true");  // nothing waits any more: dropped
    EXPECT_EQ(got, (std::vector<bool>{true, false, false}));

    // The shortcut rule does not apply with the test flag, and other names keep no listener.
    ClientIdeSystem::Control("onInstallShortcut", "", true, [&](bool b) { got.push_back(b); });
    // With neither container holding a listener, a later callBool or callMsg cannot run this
    // callback.
    ClientIdeSystem::Control("onVibrateShort", [&](bool b) { got.push_back(b); });
    EXPECT_TRUE(receiver_->ActionBool.empty());
    EXPECT_FALSE(receiver_->Action);
}

TEST_F(HostTest, PrivacyTextFillsTheTextSlot) {
    std::vector<std::string> got;
    ClientIdeSystem::Control("YinSiZhengCeVal", [&](const std::string& t) { got.push_back(t); });
    EXPECT_EQ(sent(), (Sent{{"YinSiZhengCeVal", ""}}));
    // The logged parameter is a descriptive text, while the one actually sent is empty.
    EXPECT_TRUE(logged(logs(), "Cell: YinSiZhengCeVal , parame: 隐私政策内容 ============ </color>"));
    // Unlike callMsg, an empty text is delivered here and empties the slot. The later answer is
    // therefore dropped and got keeps one empty string.
    answer("callYSVal", "");
    EXPECT_TRUE(logged(logs(), "没有接收到参数"));
    answer("callYSVal", "later");
    EXPECT_EQ(got, (std::vector<std::string>{""}));
}

TEST_F(HostTest, ThreeChannelRequestsOneAnswer) {
    std::vector<int> served;
    // i is captured by value, since the listeners run after the loop variable is gone.
    for (int i = 1; i <= 3; ++i)
        ClientIdeSystem::Control("onChannelInfo", [&, i](const ChannelObj&) { served.push_back(i); });
    EXPECT_EQ(sent(), (Sent{{"onChannelInfo", ""}, {"onChannelInfo", ""}, {"onChannelInfo", ""}}));
    answer("callChannel", R"({"channelName": "vivo"})");
    // One answer serves one request, even though all three asked the same question.
    EXPECT_EQ(served, (std::vector<int>{1}));
    EXPECT_EQ(receiver_->ActionCh.size(), 2u);
    // An empty answer also counts as an answer and moves the queue on by one.
    answer("callChannel", "");
    EXPECT_EQ(served, (std::vector<int>{1, 2}));
}

TEST_F(HostTest, EmptyChannelAnswerServesTheStoredParameters) {
    std::vector<ChannelObj> got;
    ClientIdeSystem::Control("onChannelInfo", [&](const ChannelObj& c) { got.push_back(c); });
    answer("callChannel", "");
    ASSERT_EQ(got.size(), 1u);
    // No channel answer has arrived yet, so the stored record still equals a default one.
    EXPECT_EQ(got[0], ChannelObj{});
    EXPECT_EQ(got[0].initChannel, Channel::Null);
    EXPECT_EQ(got[0].platform, Platform::Null);
    EXPECT_TRUE(logged(logs(), "使用默认参数"));

    // Kept between answers; an answer with nobody waiting still updates them.
    answer("callChannel", R"({"channelName": "oppo", "safeSize": 40})");
    // Asked after the oppo answer was stored, so the empty answer below must deliver the stored
    // values, oppo and 40, rather than defaults.
    ClientIdeSystem::Control("onChannelInfo", [&](const ChannelObj& c) { got.push_back(c); });
    answer("callChannel", "");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].initChannel, Channel::oppo);
    EXPECT_EQ(got[1].safeSize, 40);
}

TEST_F(HostTest, ChannelAnswerFromJson) {
    std::vector<ChannelObj> got;
    ClientIdeSystem::Control("onChannelInfo", [&](const ChannelObj& c) { got.push_back(c); });
    // The entrance text is split at underscores into true, x and false. The unreadable x is logged
    // and becomes false without stopping the answer, giving {true, false, false}.
    answer("callChannel", R"({"channelName": "oppo", "showExit": true, "entrance": "true_x_false"})");
    ASSERT_EQ(got.size(), 1u);
    ChannelObj expected;
    expected.initChannel = Channel::oppo;
    expected.showExit = true;
    expected.entranceArr = {true, false, false};
    EXPECT_EQ(got[0], expected);
    auto lines = logs();
    // Exactly one complaint: the two readable pieces must not be logged.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](auto& l) { return l.find("无法将字符串 'x' 转换为布尔值") != std::string::npos; }),
        1);
}

TEST_F(HostTest, FaultyChannelAnswerStopsAtTheFault) {
    answer("callChannel", R"({"channelName": "huawei", "mail": "old@x", "moreGames": true, "showMail": true,
                              "platform": "Android", "AGE": 12})");
    std::vector<ChannelObj> got;
    // This one listener waits through all the cases, since a faulty answer must not use it up.
    ClientIdeSystem::Control("onChannelInfo", [&](const ChannelObj& c) { got.push_back(c); });

    // The message and the values the record must hold after it, given the starting record set in
    // the loop.
    struct Case {
        const char* json;
        Channel channel;
        const char* mail;
        bool moreGames;
        Platform platform;
    };
    // Keys are read channelName, mail, moreGames, ysclBtn, showMail, showAdIcon,
    // showExit, showLogout, platform, showSideCard, safeSize, entrance, SCIauthor,
    // SCInumber, AGE: those before the fault change, the rest (AGE here) do not.
    const Case cases[] = {
        {R"({"channelName": "vivo", "mail": 5, "moreGames": false})", Channel::vivo, "old@x", true,
         Platform::Android},
        {R"({"channelName": "nope", "mail": "a@b"})", Channel::huawei, "old@x", true, Platform::Android},
        {R"({"channelName": "xiaomi", "mail": "n@m", "moreGames": "yes"})", Channel::xiaomi, "n@m", true,
         Platform::Android},
        {R"({"channelName": "honor", "mail": "h@h", "platform": "Symbian"})", Channel::honor, "h@h", false,
         Platform::Android},
        {R"({"channelName": "honor", "safeSize": 1.5})", Channel::honor, "", false, Platform::Null},
        {R"({"channelName": "honor", "AGE": 99999999999})", Channel::honor, "", false, Platform::Null},
        {R"(["channelName", "vivo"])", Channel::huawei, "old@x", true, Platform::Android},
        {R"({"channelName": "vivo")", Channel::huawei, "old@x", true, Platform::Android},
        {R"({"channelName": "vivo", "channelName": 3})", Channel::huawei, "old@x", true, Platform::Android},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ChannelObj before;
        before.initChannel = Channel::huawei;
        before.mail = "old@x";
        before.moreGames = true;
        before.platform = Platform::Android;
        before.AGE = 12;
        // Faulty answers leave partial changes behind, so each case starts from the same record.
        receiver_->channel = before;
        answer("callChannel", c.json);
        EXPECT_TRUE(got.empty());  // no listener served
        EXPECT_EQ(receiver_->channel.initChannel, c.channel);
        EXPECT_EQ(receiver_->channel.mail, c.mail);
        EXPECT_EQ(receiver_->channel.moreGames, c.moreGames);
        EXPECT_EQ(receiver_->channel.platform, c.platform);
        // AGE is read last, so no fault may let it change, not even its own.
        EXPECT_EQ(receiver_->channel.AGE, 12);
    }
}

// Feeds malformed or oversized messages to the receiver while a channel, a picture and a text
// listener wait. Each must be logged, leave the stored record equal to its earlier value and serve
// nobody.
TEST_F(HostTest, HostileTextChangesNothing) {
    ChannelObj before;
    before.initChannel = Channel::wx;
    before.showAdIcon = true;
    receiver_->channel = before;
    int channelCalls = 0, pictureCalls = 0, textCalls = 0;
    ClientIdeSystem::Control("onChannelInfo", [&](const ChannelObj&) { ++channelCalls; });
    ClientIdeSystem::Control("CustomizeImg", 1, [&](eng::ImagePtr) { ++pictureCalls; });
    ClientIdeSystem::Control("YinSiZhengCeVal", [&](const std::string&) { ++textCalls; });
    // Clears the lines from the requests, so that each case proves its own log output.
    logs();

    // A parser that recurses once per level could exhaust the stack at 100,000 levels. The object
    // form below checks the same depth through keys.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string deepObject;
    for (int i = 0; i < 100000; ++i)
        deepObject += "{\"a\":";
    deepObject += "1" + std::string(100000, '}');
    // 50u << 20 is 52,428,800 characters. The JSON is well formed, so size alone has to get it
    // refused.
    std::string huge = R"({"channelName": "vivo", "mail": ")" + std::string(50u << 20, 'm') + "\"}";
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and cannot continue it.
    std::string brokenUtf8 = "{\"channelName\": \"vivo\", \"mail\": \"\xC3\x28\"}";
    struct Case {
        const char* message;
        std::string argument;
    };
    const Case cases[] = {
        {"callChannel", deep},
        {"callChannel", deepObject},
        {"callChannel", "{\"x\": " + deep + "}"},
        {"callChannel", huge},
        {"callChannel", brokenUtf8},
        {"callImgArr", "1_QEL_" + std::string(50u << 20, 'A')},
        {"callImgArr", "1_QEL_\xF0\x28\x8C\x28"},
        {"callYSVal", std::string(50u << 20, 'y')},
        {"callYSVal", "\xED\xA0\x80"},  // a surrogate
        {"callNaviteData", deep},
        {"callMsg\xFF", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        answer(c.message, c.argument);
        // Reading the log also empties it, so a silent case cannot pass on the previous one's
        // line.
        EXPECT_FALSE(logs().empty());
        EXPECT_EQ(receiver_->channel, before);
    }
    EXPECT_EQ(channelCalls, 0);
    EXPECT_EQ(pictureCalls, 0);
    EXPECT_EQ(textCalls, 0);
    // Besides not being called, the three listeners must still be waiting for a proper answer.
    EXPECT_EQ(receiver_->ActionCh.size(), 1u);
    EXPECT_EQ(receiver_->ActionIMG.size(), 1u);
    EXPECT_TRUE(receiver_->ActionString);

    // A switch list longer than any channel has is a fault of the answer: one
    // log line, not one per piece, and the abort rule as for any faulty key.
    answer("callChannel", R"({"channelName": "vivo", "entrance": ")" + std::string(100000, '_') + "\"}");
    // The 100,000 underscores would split into 100,001 pieces, so logging each would flood the
    // log.
    EXPECT_EQ(logs().size(), 1u);
    // channelName is read before entrance, so it has already changed when the fault stops the
    // answer.
    EXPECT_EQ(receiver_->channel.initChannel, Channel::vivo);
    EXPECT_EQ(channelCalls, 0);
}

TEST_F(HostTest, PictureAnswers) {
    std::vector<eng::ImagePtr> got;
    auto listener = [&](eng::ImagePtr p) { got.push_back(std::move(p)); };
    ClientIdeSystem::Control("CustomizeImg", 2, listener);
    // The page can be given as a number or as text; both are sent as text.
    EXPECT_EQ(sent(), (Sent{{"CustomizeImg", "2"}}));
    EXPECT_TRUE(logged(logs(), "<color=#fbff11> ============== Cell: CustomizeImg , parame: 2"));

    // No image: the built-in picture of that page.
    answer("callImgArr", "2_QEL_");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    // The 7 by 5 size identifies the built-in picture of page 2; page 1 is recognised further down
    // by its width of 3.
    EXPECT_EQ(got[0]->width, 7);
    EXPECT_EQ(got[0]->height, 5);
    EXPECT_TRUE(logged(logs(), "没有自定义图片使用默认参数"));

    // A picture from the host, and text that is no picture (null).
    ClientIdeSystem::Control("CustomizeImg", "1", listener);
    ClientIdeSystem::Control("CustomizeImg", "3", listener);
    answer("callImgArr", "1_QEL_" + testpics::base64(testpics::png(9, 2)));
    // Valid base64 whose bytes are no picture still counts as an answer: the listener is served a
    // null pointer.
    answer("callImgArr", "3_QEL_" + testpics::base64({'n', 'o', 'p', 'e'}));
    ASSERT_EQ(got.size(), 3u);
    ASSERT_TRUE(got[1]);
    EXPECT_EQ(got[1]->width, 9);
    EXPECT_FALSE(got[2]);

    // Dropped with the listener left waiting.
    ClientIdeSystem::Control("CustomizeImg", 3, listener);
    // These have no separator, no readable page number, or a page outside 1 to 3. 3_QEL_ is
    // dropped as well: page 3 is accepted with picture data, as above, but has no built-in picture
    // to fall back on.
    for (const char* bad : {"3", "x_QEL_", "_QEL_", "3_QEL_", "0_QEL_", "4_QEL_", "-1_QEL_"})
        answer("callImgArr", bad);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(receiver_->ActionIMG.size(), 1u);
    // The waiting listener asked for page 3 yet is served page 1's picture. The number in the
    // answer selects the picture and is not matched against the request.
    answer("callImgArr", "1_QEL_");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3]->width, 3);
}

TEST_F(HostTest, UnknownMessageIsLoggedAndDropped) {
    answer("callSomethingElse", "x");
    EXPECT_TRUE(logged(logs(), "callSomethingElse"));
}

TEST_F(HostTest, ListenerThatThrowsDoesNotStopTheGame) {
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true,
                             [](bool) { throw std::runtime_error("bad listener"); });
    answer("callMsg", "ok");
    EXPECT_TRUE(logged(logs(), "bad listener"));
    // The slot is empty although the listener threw, so a later answer cannot run it again.
    EXPECT_FALSE(receiver_->Action);
}

TEST_F(HostTest, RequestsWithoutAReceiverAreStillSent) {
    world_->remove(&receiver_->entity());
    // The removal has taken effect after this frame, which the assertion on Instance() below
    // relies on.
    world_->runFrame(eng::World::kHeadlessStep);
    ASSERT_EQ(ClientIdeMessage::Instance(), nullptr);
    ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [](bool) {});
    // The missing receiver costs only the listener: the request still reaches the host, and a log
    // line reports that nobody can take the answer.
    EXPECT_EQ(sent(), (Sent{{"TestADShowVideo", "FreeHP"}}));
    EXPECT_TRUE(logged(logs(), "no host receiver"));
    answer("callMsg", "ok");  // nobody receives: logged by the link
    EXPECT_TRUE(logged(logs(), "no receiver"));
}
