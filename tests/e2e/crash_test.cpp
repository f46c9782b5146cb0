// The crash input log: a deliberate fault (the test-only probe, set off by the
// "Crash" button) leaves the last seconds of input and a copy of the store
// beside the data folder; --replay of that input dies of the same fault; the
// next start says where the log is.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"
#include "tests/test_content.h"

namespace {

struct Fault {
    const char* name;
    int signal;
};

class CrashLog : public ::testing::TestWithParam<Fault> {
  protected:
    std::filesystem::path dir = test::freshDir("crash");
    std::filesystem::path data = dir / "data";
    std::filesystem::path crash = dir / "data-crash";
    ~CrashLog() override {
        unsetenv("STEELCITY_TEST_CRASH");
        std::filesystem::remove_all(dir);
    }
};

TEST_P(CrashLog, TheLastInputAndTheStoreAreLeftAndTheReplayDiesTheSameWay) {
    const Fault f = GetParam();
    setenv("STEELCITY_TEST_CRASH", f.name, 1);
    {
        test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-01-02 03:04:05"}};
        ASSERT_EQ(c.ask("pref set Coins int 77"), "ok");
        ASSERT_EQ(c.ask("pref flush"), "ok");
        ASSERT_EQ(c.ask("scene ConsoleTest"), "ok \"ConsoleTest\"");
        c.ask("input axis Vertical 0.5");
        c.ask("frames 30");
        ASSERT_EQ(c.ask("input button Crash down"), "ok");
        EXPECT_EQ(c.ask("frames 5"), "<eof>") << "the probe ends the game";
        EXPECT_EQ(c.finish(), 128 + f.signal);
    }
    ASSERT_TRUE(std::filesystem::exists(crash / "input.jsonl"));
    ASSERT_TRUE(std::filesystem::exists(crash / "prefs.sqlite")) << "a copy of the store";
    std::ifstream in(crash / "input.jsonl");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"Coins\":{\"t\":\"int\",\"v\":77}"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("{\"f\":31,\"k\":\"button\",\"n\":\"Crash\",\"v\":1}"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"f\":32,\"k\":\"end\"}"), std::string::npos)
        << "died in the frame after the press";

    test::Ran r = test::runProgram(
        {STEELCITY_EXE, "--replay", (crash / "input.jsonl").string(), "--content", test::testContentDir()});
    EXPECT_EQ(r.code, 128 + f.signal) << r.output;

    // The next start tells once where the log is.
    unsetenv("STEELCITY_TEST_CRASH");
    for (int start = 0; start < 2; ++start) {
        test::ConsoleProcess c{{"--data", data.string()}};
        std::string log = c.ask("log");
        bool told = log.find((crash / "input.jsonl").string()) != std::string::npos;
        EXPECT_EQ(told, start == 0) << log;
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashLog,
                         ::testing::Values(Fault{"segv", SIGSEGV}, Fault{"abort", SIGABRT},
                                           Fault{"fpe", SIGFPE}, Fault{"exception", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
