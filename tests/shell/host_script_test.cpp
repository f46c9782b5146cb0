/*
 * Parses small scripts that map a host command, with or without a parameter, to a reply, and then
 * asks them for answers. Asking changes the script's state: rules for the same request are used in
 * order and the last one repeats, so the order of calls in a test matters. A parse or load that
 * fails returns an empty result and leaves the reason in `error`.
 */
#include "shell/desktop/host_script.h"

#include <gtest/gtest.h>

#include "tests/platform/scene/core_fixture.h"

using shell::desk::HostScript;

namespace {

TEST(HostScript, AnswersInOrderAndRepeatsTheLast) {
    std::string error;
    auto s = HostScript::parse(
        "# a demo: the first video is watched, the next ones closed\n"
        "TestADShowVideo => callMsg ok\n"
        "TestADShowVideo => after 1.5 callFail closed\n"
        "CustomizeImg 2 => callImgArr {param}_QEL_\n"
        "CustomizeImg => none\n"
        "onChannelInfo * => callChannel {\"channelName\": \"oppo\", \"showExit\": true}\n",
        "demo.txt", error);
    ASSERT_TRUE(s) << error;
    auto a = s->answer("TestADShowVideo", "FreeHP");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->message, "callMsg");
    EXPECT_EQ(a->argument, "ok");
    EXPECT_EQ(a->delay, 0);
    // The second rule is also the last, so it serves the second request and the third.
    for (int i = 0; i < 2; ++i) {
        a = s->answer("TestADShowVideo", "Coins");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->message, "callFail");
        EXPECT_DOUBLE_EQ(a->delay, 1.5);
    }
    a = s->answer("CustomizeImg", "2");  // the rule for this page wins over the one for any
    ASSERT_TRUE(a);
    // {param} stands for the parameter of the request: "{param}_QEL_" asked with "2" gives
    // "2_QEL_".
    EXPECT_EQ(a->argument, "2_QEL_");
    a = s->answer("CustomizeImg", "1");
    ASSERT_TRUE(a);
    // A matched rule that says to stay silent. This is not the empty result at the end of the
    // test, which means that no rule covers the command.
    EXPECT_TRUE(a->none);
    a = s->answer("onChannelInfo", "");
    ASSERT_TRUE(a);
    // The star accepts the empty parameter, and the argument runs to the end of the line with its
    // spaces kept.
    EXPECT_EQ(a->argument, "{\"channelName\": \"oppo\", \"showExit\": true}");
    EXPECT_FALSE(s->answer("YinSiZhengCeVal", ""));
}

TEST(HostScript, NamesTheLineOfAMistake) {
    const std::pair<const char*, const char*> bad[] = {
        {"TestADShowVideo callMsg ok", "expected"},
        {"=> callMsg ok", "command is missing"},
        {"TestADShowVideo FreeHP extra => callMsg ok", "at most one parameter"},
        {"TestADShowVideo =>", "message is missing"},
        {"TestADShowVideo => after soon callMsg ok", "\"after\" takes seconds"},
        {"TestADShowVideo => after -1 callMsg ok", "\"after\" takes seconds"},
        {"TestADShowVideo => after 2", "message is missing"},
    };
    for (auto& [line, why] : bad) {
        std::string error;
        auto s = HostScript::parse(std::string("# fine\n\n") + line + "\n", "s.txt", error);
        EXPECT_FALSE(s) << line;
        // Users mend scripts by hand, so the message must give file and line as well as the
        // reason.
        EXPECT_NE(error.find("s.txt:3: "), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

TEST(HostScript, MissingFileIsAnError) {
    auto dir = test::freshDir("script");
    std::string missing = (dir / "none.txt").string();
    std::string error;
    EXPECT_FALSE(HostScript::load(missing, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
