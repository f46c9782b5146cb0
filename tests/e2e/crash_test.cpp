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

// A run longer than the window: the log keeps the last 30 s, starts with the
// scene the console loaded before them, and still replays to the crash.
TEST(CrashLogWindow, ALongRunKeepsTheLastThirtySecondsAndTheirScene) {
    std::filesystem::path dir = test::freshDir("crash-window");
    setenv("STEELCITY_TEST_CRASH", "segv", 1);
    {
        test::ConsoleProcess c{{"--data", (dir / "data").string()}};
        ASSERT_EQ(c.ask("scene ConsoleTest"), "ok \"ConsoleTest\"");
        c.ask("input axis Vertical 0.25");  // 45 s before the crash: dropped
        c.ask("step 15");
        c.ask("input axis Horizontal 0.5");  // 30 s before: dropped
        c.ask("step 20");
        c.ask("input axis Vertical 0.75");  // 10 s before: kept
        c.ask("step 10");
        c.ask("input button Crash down");
        EXPECT_EQ(c.ask("frames 1"), "<eof>");
        EXPECT_EQ(c.finish(), 128 + SIGSEGV);
    }
    std::ifstream in(dir / "data-crash" / "input.jsonl");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    unsetenv("STEELCITY_TEST_CRASH");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("\"from\":2101"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], R"({"f":0,"k":"scene","n":"ConsoleTest"})");
    EXPECT_EQ(lines[2], R"({"f":2101,"k":"axis","n":"Vertical","v":0.75})");
    EXPECT_EQ(lines[3], R"({"f":2701,"k":"button","n":"Crash","v":1})");
    setenv("STEELCITY_TEST_CRASH", "segv", 1);
    test::Ran r = test::runProgram({STEELCITY_EXE, "--replay", (dir / "data-crash" / "input.jsonl").string(),
                                    "--content", test::testContentDir()});
    unsetenv("STEELCITY_TEST_CRASH");
    EXPECT_EQ(r.code, 128 + SIGSEGV) << r.output;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashLog,
                         ::testing::Values(Fault{"segv", SIGSEGV}, Fault{"abort", SIGABRT},
                                           Fault{"fpe", SIGFPE}, Fault{"exception", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
