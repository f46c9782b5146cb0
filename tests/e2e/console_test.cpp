// The console, end to end: the real executable on the small ConsoleTest scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Sends text commands to a console process and checks the answers, which begin with "ok" or "err";
// this helper checks for "ok " and parses the JSON after it. One long test takes a single process
// through the commands in a fixed order, since later answers depend on frames, sounds and log
// lines left by earlier ones. Others start a second process on the same data folder to see what
// was saved, or write a small content folder with a broken scene and check both the error and the
// exit code.
json value(const std::string& answer) {
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    return answer.size() > 3 ? json::parse(answer.substr(3)) : json();
}

// Every process a test starts shares this one data folder, which is how a second start can find
// what the first one saved.
class Console : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("console-data");
    ~Console() override { std::filesystem::remove_all(data); }
    // The process is returned as a temporary, so it is built straight in the caller's variable. A
    // copy would hold the same pipes and process id, and its destructor would close and kill them
    // under the other one.
    test::ConsoleProcess start() {
        return test::ConsoleProcess({"--data", data.string(), "--now", "2026-01-02 03:04:05"});
    }
};

TEST_F(Console, AnswersEveryCommandOnATestScene) {
    auto c = start();
    EXPECT_EQ(c.ask("scene ConsoleTest"), "ok \"ConsoleTest\"");
    // Without an argument the command only reports the scene; it loads nothing and so adds no
    // frame to the count below.
    EXPECT_EQ(c.ask("scene"), "ok \"ConsoleTest\"");
    EXPECT_EQ(c.ask("scene 9"), "ok \"ConsoleTest\"");
    // 60 frames make a second, so 0.5 s is 30 frames, and the 0.01 s below is 0.6 of a frame.
    EXPECT_EQ(c.ask("step 0.5"), "ok 30");
    EXPECT_EQ(c.ask("step 0.01"), "ok 1") << "a part of a frame rounds up";
    EXPECT_EQ(c.ask("frames 3"), "ok 3");
    json t = value(c.ask("time"));
    EXPECT_EQ(t["frame"], 36) << "two scene loads of one frame each, then 30 + 1 + 3";
    // This time follows the frame count, 36 / 60 = 0.6 s, and not how long the test itself takes.
    EXPECT_NEAR(t["realTime"].get<double>(), 36 / 60.0, 1e-9);
    EXPECT_EQ(t["timeScale"], 1.0);

    EXPECT_EQ(c.ask("clock advance 60"), "ok");
    EXPECT_EQ(c.ask("clock set \"2026-05-06 07:08:09\""), "ok");
    EXPECT_EQ(c.ask("clock set \"not a time\"").rfind("err ", 0), 0u);

    EXPECT_EQ(c.ask("pref get Nothing"), "ok {\"type\":\"absent\"}");
    EXPECT_EQ(c.ask("pref set Real_Cash int 250"), "ok");
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"int\",\"value\":250}");
    // The name needs quotes because of its spaces; the value is the rest of the line, with the
    // double space kept.
    EXPECT_EQ(c.ask("pref set \"Agree to the privacy policy\" string yes, with  spaces"), "ok");
    EXPECT_EQ(c.ask("pref get \"Agree to the privacy policy\""),
              "ok {\"type\":\"string\",\"value\":\"yes, with  spaces\"}");
    EXPECT_EQ(c.ask("pref set Volume float 0.5"), "ok");
    EXPECT_EQ(c.ask("pref get Volume"), "ok {\"type\":\"float\",\"value\":0.5}");
    // A fraction is refused for an int and not cut down to 3.
    EXPECT_EQ(c.ask("pref set Bad int 3.5").rfind("err ", 0), 0u);
    // JSON has no inf or NaN: they are named, never shown as 0.
    for (const char* v : {"inf", "-inf", "nan"}) {
        EXPECT_EQ(c.ask(std::string("pref set Odd float ") + v), "ok");
        EXPECT_EQ(c.ask("pref get Odd"), std::string("ok {\"type\":\"float\",\"value\":\"") + v + "\"}");
    }
    EXPECT_EQ(c.ask("pref flush"), "ok");

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(value(c.ask("objects Spin")), (json{"Root/Spinner", "Root/Paused"}));
    // Its own flag is on, but something above it is off; `find` still reaches it.
    EXPECT_EQ(c.ask("find Root/Hidden/Inner"),
              "ok {\"exists\":true,\"active\":true,\"activeInHierarchy\":false}");
    // A missing object is a normal answer to `find`, while `get` on one is an error, as the list
    // of bad commands below shows.
    EXPECT_EQ(c.ask("find Root/Nope"), "ok {\"exists\":false}");
    EXPECT_EQ(value(c.ask("children Root")), (json{"Spinner", "Paused", "Hidden"}));

    EXPECT_EQ(value(c.ask("get Root/Spinner transform.position")), (json{1.0, 2.0, 3.0}));
    EXPECT_EQ(c.ask("set Root/Spinner transform.position [4, 5, 6]"), "ok");
    EXPECT_EQ(value(c.ask("get Root/Spinner transform.localPosition")), (json{4.0, 5.0, 6.0}));
    EXPECT_EQ(value(c.ask("get Root/Spinner Spin.degreesPerSecond")), (json{0.0, 90.0, 0.0}));
    // The rate goes from 60 to -60 by Reverse, then to 120 by SetRate, so one second must add 120
    // degrees to turnedY.
    EXPECT_EQ(c.ask("set Root/Spinner Spin.degreesPerSecond [0, 60, 0]"), "ok");
    EXPECT_EQ(c.ask("call Root/Spinner Spin.Reverse"), "ok");
    EXPECT_EQ(value(c.ask("get Root/Spinner Spin.degreesPerSecond")), (json{0.0, -60.0, 0.0}));
    EXPECT_EQ(c.ask("call Root/Spinner Spin.SetRate 0 120 0"), "ok");
    // Taken first because the spinner may have turned already in the frames run so far; only the
    // difference is checked.
    double before = value(c.ask("call Root/Spinner Spin.TurnedY")).get<double>();
    c.ask("step 1");
    EXPECT_NEAR(value(c.ask("get Root/Spinner Spin.turnedY")).get<double>() - before, 120.0, 0.01);
    EXPECT_EQ(c.ask("call Root/Spinner Spin.SetRate 1").rfind("err ", 0), 0u);

    EXPECT_EQ(c.ask("input button Fire down"), "ok");
    EXPECT_EQ(c.ask("input axis Horizontal 0.5"), "ok");
    EXPECT_EQ(c.ask("input key W down"), "ok");
    EXPECT_EQ(c.ask("input key W sideways").rfind("err ", 0), 0u);

    // Reading the sounds also empties the list, so each later `audio` shows just what was played
    // since this one.
    EXPECT_EQ(c.ask("audio"), "ok []");
    EXPECT_EQ(c.ask("click Canvas/Beep"), "ok");
    json played = value(c.ask("audio"));
    ASSERT_EQ(played.size(), 1u) << played.dump();
    EXPECT_EQ(played[0]["clip"], "Sounds/Button");
    EXPECT_EQ(played[0]["object"], "Canvas/Beep");
    EXPECT_EQ(c.ask("click Canvas/Off").rfind("err ", 0), 0u)
        << "a button that is not interactable was clicked";
    EXPECT_EQ(c.ask("click Canvas/Nowhere").rfind("err ", 0), 0u);
    // Neither refused click made a sound.
    EXPECT_EQ(c.ask("audio"), "ok []");

    EXPECT_EQ(c.ask("host sent"), "ok []");
    EXPECT_EQ(c.ask("host send callMsg watched"), "ok");
    // The message is looked for in the log after a frame has run.
    c.ask("frames 1");
    json log = value(c.ask("log"));
    bool heard = false;
    // Searched line by line, as the log may hold other lines too.
    for (auto& l : log)
        heard |= l.get<std::string>().find("callMsg") != std::string::npos;
    EXPECT_TRUE(heard) << log.dump();
    EXPECT_EQ(c.ask("log"), "ok []");

    // Each has one wrong part: the command, object, component, field, method, scene, a negative
    // time, or a value of the wrong type. The process must survive them all, since `quit` still
    // has to answer.
    for (const char* bad : {"frobnicate", "get Nowhere Spin.x", "get Root/Spinner Nope.x",
                            "get Root/Spinner Spin.nope", "call Root/Spinner Spin.Nope", "scene NoSuchScene",
                            "step -1", "set Root/Spinner Spin.degreesPerSecond \"fast\""})
        EXPECT_EQ(c.ask(bad).rfind("err ", 0), 0u) << bad;
    EXPECT_EQ(c.ask("quit"), "ok");
    EXPECT_EQ(c.finish(), 0);
}

TEST_F(Console, FlushedPrefsAreThereForTheNextProcess) {
    {
        auto c = start();
        c.ask("pref set Real_Cash int 77");
        c.ask("pref flush");
        // Set after the flush and never flushed, so the next process must not find it: ending the
        // input does not save it.
        c.ask("pref set Unflushed int 1");
        EXPECT_EQ(c.finish(), 0) << "end of input ends with exit 0";
    }
    auto c = start();
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"int\",\"value\":77}");
    EXPECT_EQ(c.ask("pref get Unflushed"), "ok {\"type\":\"absent\"}");
    // Losing an unflushed value is no damage, so the player is told nothing.
    EXPECT_EQ(c.ask("pref notices"), "ok []");
}

TEST_F(Console, ADamagedStoreIsRestoredAndThePlayersNoticeIsThere) {
    {
        auto c = start();
        c.ask("pref set Real_Cash int 77");
        EXPECT_EQ(c.ask("pref flush"), "ok");
        EXPECT_EQ(c.ask("quit"), "ok");  // quitting refreshes the backup
        EXPECT_EQ(c.finish(), 0);
    }
    // Written only after finish() has waited for the first process, so no process has the store
    // open while it is overwritten.
    std::ofstream(data / "prefs.sqlite", std::ios::trunc) << "scribbled over";
    auto c = start();
    EXPECT_EQ(c.ask("pref get Real_Cash"), "ok {\"type\":\"int\",\"value\":77}");
    json notices = value(c.ask("pref notices"));
    ASSERT_EQ(notices.size(), 1u) << notices.dump();
    EXPECT_NE(notices[0].get<std::string>().find("restored from the backup"), std::string::npos);
}

TEST_F(Console, AContentErrorEndsTheProgramWithTheMessage) {
    auto content = test::freshDir("console-content");
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes/build.json") << R"({"scenes": ["Broken"]})";
    // `speed` is the mistake here; the answer must name the file, the object and the field.
    std::ofstream(content / "scenes/Broken.json")
        << R"({"objects": [{"name": "A", "components": [{"type": "Spin", "speed": 1}]}]})";
    // Passing --content keeps ConsoleProcess from adding the tests' own content folder.
    test::ConsoleProcess c({"--data", data.string(), "--content", content.string()});
    std::string answer = c.ask("scene Broken");
    EXPECT_EQ(answer.rfind("err ", 0), 0u);
    EXPECT_NE(answer.find("scenes/Broken.json"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"A\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("Spin.speed"), std::string::npos) << answer;
    EXPECT_NE(c.finish(), 0);
    std::filesystem::remove_all(content);
}

TEST_F(Console, HelpGivesEveryCommandItsUseAndPathsMayBeWrittenAsReferences) {
    auto c = start();
    json uses = value(c.ask("help"));
    for (const char* command : {"help",    "quit",   "scene",    "step", "frames",  "time", "clock", "pref",
                                "objects", "find",   "children", "get",  "set",     "call", "input", "host",
                                "click",   "panels", "audio",    "ray",  "overlap", "log"}) {
        bool found = false;
        // The space or colon after the name stops a longer word from passing for the command.
        for (auto& u : uses)
            found |= u.get<std::string>().rfind(std::string(command) + " ", 0) == 0 ||
                     u.get<std::string>().rfind(std::string(command) + ":", 0) == 0;
        EXPECT_TRUE(found) << command;
        // A bare `quit` would end the process in the middle of the loop, and `help` has been asked
        // already.
        if (std::string(command) != "quit" && std::string(command) != "help") {
            // A command without its arguments may well fail, but not as an unknown one.
            EXPECT_NE(c.ask(command).rfind("err unknown command", 0), 0u) << command;
        }
    }

    EXPECT_NE(c.ask("jump").find("help lists the commands"), std::string::npos);

    // A reference as `get` prints one names the same object.
    ASSERT_EQ(c.ask("scene ConsoleTest"), "ok \"ConsoleTest\"");
    EXPECT_EQ(c.ask("find @Root/Hidden/Inner"), c.ask("find Root/Hidden/Inner"));
    EXPECT_EQ(value(c.ask("children @Root")), (json{"Spinner", "Paused", "Hidden"}));
    EXPECT_EQ(c.ask("set @Root/Spinner transform.position [7, 8, 9]"), "ok");
    EXPECT_EQ(value(c.ask("get @Root/Spinner transform.position")), (json{7.0, 8.0, 9.0}));
    EXPECT_EQ(c.ask("click @Canvas/Beep"), "ok");
    EXPECT_EQ(c.ask("find @"), "ok {\"exists\":false}") << "a lone @ names nothing";
}

TEST_F(Console, DamagedScenesEndTheProgramWithAnErrorNamingTheFileNeverASignal) {
    std::string deep = R"({"objects": [)";
    // Each turn opens an object and an array, 40000 levels in all, and the next loop closes them
    // again. The JSON is well formed, so only its depth can be at fault; unbounded recursion over
    // it could overflow the stack.
    for (int i = 0; i < 20000; ++i)
        deep += R"({"name": "C", "children": [)";
    for (int i = 0; i < 20000; ++i)
        deep += "]}";
    deep += "]}";
    // A name that is a number, a coordinate too large for a double, and the deep nesting.
    const std::string scenes[] = {R"({"objects": [{"name": 0.5}]})",
                                  R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", deep};
    for (const std::string& scene : scenes) {
        auto content = test::freshDir("console-content");
        std::filesystem::create_directories(content / "scenes");
        std::ofstream(content / "scenes/build.json") << R"({"scenes": ["Broken"]})";
        std::ofstream(content / "scenes/Broken.json") << scene;
        test::ConsoleProcess c({"--data", data.string(), "--content", content.string()});
        std::string answer = c.ask("scene Broken");
        EXPECT_EQ(answer.rfind("err content error in scenes/Broken.json", 0), 0u) << answer;
        // A death by signal would give 128 plus its number, such as 139 for SIGSEGV, so exactly 1
        // shows that the program ended by itself.
        EXPECT_EQ(c.finish(), 1);
        std::filesystem::remove_all(content);
    }
}

}  // namespace
