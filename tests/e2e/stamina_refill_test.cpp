// The main menu's stamina refill in the real program: a long absence fills the meter to
// its cap instead of dropping the refill, and a stamp ahead of the clock (the clock was
// set back) does not hold refills off.
#include <gtest/gtest.h>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

namespace {

class StaminaRefill : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("stamina");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-03-04 10:00:00"}};
    ~StaminaRefill() override { std::filesystem::remove_all(data); }

    int brawns() { return test::answerJson(c.ask("pref get Brawns"))["value"].get<int>(); }
    std::string stamp() { return test::answerJson(c.ask("pref get BrawnsTime"))["value"].get<std::string>(); }
};

TEST_F(StaminaRefill, TwelveHoursAwayFromAnEmptyMeterGiveTheCap) {
    ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
    c.ask("frames 2");
    // Spend the ten of the first run one play at a time, back in the menu after each.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(c.ask("click UICanvas/MainPanel/Form/PlayBtn"), "ok");
        c.ask("frames 300");
        ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
        c.ask("frames 2");
    }
    ASSERT_EQ(brawns(), 0);
    c.ask("clock advance 43200");
    c.ask("frames 2");
    EXPECT_EQ(brawns(), 10);
}

TEST_F(StaminaRefill, AStampAheadOfTheClockCountsAsNow) {
    ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
    c.ask("frames 2");
    ASSERT_EQ(c.ask("click UICanvas/MainPanel/Form/PlayBtn"), "ok");
    c.ask("frames 300");
    ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
    c.ask("frames 2");
    ASSERT_EQ(brawns(), 9);
    // The device clock goes back an hour: the stamp written at the first run is now ahead.
    c.ask("clock advance -3600");
    c.ask("frames 2");
    EXPECT_EQ(stamp().substr(0, 13), "2026-03-04 09") << "read as now, not left in the future";
    c.ask("clock advance 301");
    c.ask("frames 2");
    EXPECT_EQ(brawns(), 10);
}

}  // namespace
