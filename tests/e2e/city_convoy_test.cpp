// The convoy is locked until its five instalments are paid: the bot pays what
// is still owed through the HUD's dialog, as a player does, and the store shows
// exactly those payments; without the cash for one it says so and pays nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"

using nlohmann::json;

namespace {

class CityConvoy : public ::testing::Test {
  protected:
    std::filesystem::path dir = test::freshDir("city-convoy");
    std::string data = (dir / "data").string();
    ~CityConvoy() override { std::filesystem::remove_all(dir); }

    int stored(test::ConsoleProcess& c, const std::string& key) {
        const std::string a = c.ask("pref get " + key);
        EXPECT_EQ(a.rfind("ok ", 0), 0u) << a;
        if (a.size() <= 3) return -1;
        const json v = json::parse(a.substr(3));
        return v["type"] == "absent" ? 0 : v["value"].get<int>();  // the game reads an absent key as 0
    }
};

TEST_F(CityConvoy, TheBotPaysWhatIsOwedThroughTheHudOrSaysWhyNot) {
    struct Case {
        int cash, paid;
        int code;
        std::string says;
        int cashAfter, paidAfter, open;
    } cases[] = {
        // Five owed, then the mission's pay of 100,000.
        {1500000, 0, 0, "won after", 100000, 5, 1},
        // Two still owed.
        {700000, 3, 0, "won after", 200000, 5, 1},
        // Not enough for one: nothing is paid and the mission stays shut.
        {299999, 0, 1, "less than 300000 cash", 299999, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cash) + " cash, " + std::to_string(k.paid) + " paid");
        std::filesystem::remove_all(data);
        {
            test::ConsoleProcess c{{"--data", data}};
            ASSERT_EQ(c.ask("pref set RiffleAmmo int 400"), "ok");
            ASSERT_EQ(c.ask("pref set Real_Cash int " + std::to_string(k.cash)), "ok");
            ASSERT_EQ(c.ask("pref set PaidInstallment int " + std::to_string(k.paid)), "ok");
            ASSERT_EQ(c.ask("pref flush"), "ok");
            ASSERT_EQ(c.ask("quit"), "ok");
            ASSERT_EQ(c.finish(), 0);
        }
        test::Ran r = test::runProgram({STEELCITY_EXE, "--autoplay", "6", "--scene", "GamePlay", "--data",
                                        data, "--now", "2026-01-02 03:04:05"});
        EXPECT_EQ(r.code, k.code) << r.output;
        EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
        test::ConsoleProcess c{{"--data", data}};
        EXPECT_EQ(stored(c, "Real_Cash"), k.cashAfter);
        EXPECT_EQ(stored(c, "PaidInstallment"), k.paidAfter);
        EXPECT_EQ(stored(c, "Level7Locked"), k.open);
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
}

// The whole of it, instalments and all, is inputs and taps: recorded, it replays to the same state.
TEST_F(CityConvoy, TheBotsWinRecordedReplaysToTheSameState) {
    const std::string recording = (dir / "convoy.jsonl").string();
    std::string hash;
    {
        test::ConsoleProcess c{{"--data", data, "--now", "2026-01-02 03:04:05", "--record", recording}};
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 400"), "ok");
        ASSERT_EQ(c.ask("pref set Real_Cash int 1500000"), "ok");
        ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
        const std::string a = c.ask("autoplay 6");
        ASSERT_EQ(a.rfind("ok ", 0), 0u) << a;
        EXPECT_EQ(json::parse(a.substr(3))["won"], true) << a;
        const std::string h = c.ask("hash");
        ASSERT_EQ(h.rfind("ok ", 0), 0u) << h;
        hash = json::parse(h.substr(3)).get<std::string>();
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    test::Ran r = test::runProgram({STEELCITY_EXE, "--replay", recording});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("state " + hash), std::string::npos) << r.output << "\nrecorded " << hash;
}

}  // namespace
