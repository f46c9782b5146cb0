// A whole run through the real executable from a fresh data folder: the boot
// flow to the main menu, play, a mission in the city won by the bot, the win panel, home,
// and the wallet as a fresh process reads it back. The test stands in for the
// host app: it answers the picture and channel requests the game sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

class BootRun : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("boot-data");
    ~BootRun() override { std::filesystem::remove_all(data); }
    test::ConsoleProcess start() {
        return test::ConsoleProcess(
            {"--data", data.string(), "--now", "2026-05-06 07:08:09", "--lang", "en"});
    }
    // Answers what the game asked the host since the last look, as a host without pictures of its own does.
    void answerHost(test::ConsoleProcess& c) {
        for (auto& request : test::answerJson(c.ask("host sent"))) {
            std::string method = request[0], parameter = request[1];
            if (method == "CustomizeImg") {
                ASSERT_EQ(c.ask("host send callImgArr " + parameter + "_QEL_"), "ok");
            } else if (method == "onChannelInfo") {
                ASSERT_EQ(c.ask("host send callChannel {}"), "ok");
            }
        }
    }
    // Runs `seconds`, answering the host every tenth of a second.
    void play(test::ConsoleProcess& c, double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            answerHost(c);
            c.ask("step 0.1");
        }
    }
    json panels(test::ConsoleProcess& c) { return test::answerJson(c.ask("panels")); }
};

TEST_F(BootRun, BootPlayWinAndGoHomeWithTheCashRaisedAndOneStaminaSpent) {
    {
        auto c = start();
        ASSERT_EQ(c.ask("scene VoPrivacyPolicy"), "ok \"Splash\"")
            << "the entry opens the title card at once";
        play(c, 1.2);
        ASSERT_EQ(test::answerJson(c.ask("scene")), "Start");
        EXPECT_EQ(panels(c)["StartPanel"], "shown");
        play(c, 3.6);
        ASSERT_EQ(test::answerJson(c.ask("scene")), "MainMenu");
        play(c, 0.3);
        EXPECT_EQ(panels(c)["MainPanel"], "shown");
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/MainPanel/Form/BrawnBox/Brawns Label.text")), "10/10");
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/MainPanel/Form/CoinBox/Coins Label.text")), "0");
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/MainPanel/Form/PlayBtn/Text Label.text")), "PLAY");

        // A player who has bought rounds for the rifle (the first run stocks 50).
        EXPECT_EQ(test::answerJson(c.ask("pref get RiffleAmmo"))["value"], 50);
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 400"), "ok");
        ASSERT_EQ(c.ask("click UICanvas/MainPanel/Form/PlayBtn"), "ok");
        play(c, 0.2);
        EXPECT_EQ(panels(c)["LoadPanel"], "shown");
        play(c, 3.6);
        ASSERT_EQ(test::answerJson(c.ask("scene")), "GamePlay");
        play(c, 0.6);
        EXPECT_EQ(panels(c), (json{{"GamePanel", "shown"}}));

        // The first mission of the city, played by the bot through the player's inputs.
        json won = test::answerJson(c.ask("autoplay 0"));
        ASSERT_TRUE(won["won"]) << won.dump();
        play(c, 4.5);
        ASSERT_EQ(panels(c)["WinPanel"], "shown");
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/WinPanel/Form/Window/Title Label.text")),
                  "Mission complete!");

        ASSERT_EQ(c.ask("click UICanvas/WinPanel/Form/Window/HomeBtn"), "ok");
        play(c, 4.4);
        ASSERT_EQ(test::answerJson(c.ask("scene")), "MainMenu");
        play(c, 0.3);
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/MainPanel/Form/CoinBox/Coins Label.text")), "5000");
        EXPECT_EQ(test::answerJson(c.ask("get UICanvas/MainPanel/Form/BrawnBox/Brawns Label.text")), "9/10");
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    auto c = start();
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"int\",\"value\":5000}");
    EXPECT_EQ(c.ask("pref get Brawns"), "ok {\"type\":\"int\",\"value\":9}");
    EXPECT_LT(test::answerJson(c.ask("pref get RiffleAmmo"))["value"].get<int>(), 400) << "rounds were fired";
}

}  // namespace
