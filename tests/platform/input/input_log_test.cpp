// The input journal: what is written reads back the same, a bad file is
// refused with its line and field, and only input from outside a frame is kept.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/input/input_journal.h"
#include "platform/input/input_log.h"
#include "platform/scene/component.h"
#include "platform/scene/world.h"

using namespace eng;

namespace {

const char* kHeader =
    R"({"format":"steelcity-input","version":1,"step":0.016666666666666666,"now":"2026-01-02 03:04:05","lang":"en","prefs":{"Coins":{"t":"int","v":3}}})";

// Reads from memory under a made-up file name, which the reader puts in front of its error
// messages.
std::optional<InputLog> read(const std::string& text, std::string& error) {
    std::istringstream in(text);
    return readInputLog(in, "run.jsonl", error);
}

TEST(InputLog, EveryKindOfEventReadsBackAsWritten) {
    std::vector<InputEvent> events = {
        {0, InputKind::Scene, "MissionTest", 0, 0, {}},
        {1, InputKind::Button, "Fire", 1, 0, {}},
        {1, InputKind::Axis, "Mouse X", 0.1f, 0, {}},  // a float that has no short decimal
        {2, InputKind::Key, "Quote\"And\\Slash", 0, 0, {}},
        {3, InputKind::MouseMove, "", 0, 0, {640.5f, 360}},
        {3, InputKind::MouseButton, "1", 1, 0, {}},
        {4, InputKind::PointerDown, "", 0, 3, {10, 20}},
        {4, InputKind::PointerMove, "", 0, 3, {12, 21}},
        {5, InputKind::PointerUp, "", 0, 3, {12, 21}},
        {6, InputKind::Tap, "", 0, -2, {1.0f / 3, 2}},
    };
    // The text is built as a recorded file would be: the header, one line per event with frames
    // that do not go back, then an end line.
    std::string text = std::string(kHeader) + "\n";
    for (auto& e : events)
        text += formatEvent(e.view()) + "\n";
    text += R"({"f":9,"k":"end"})"
            "\n";
    std::string error;
    auto log = read(text, error);
    ASSERT_TRUE(log) << error;
    // The end line sets this, not the last event, which is in frame 6.
    EXPECT_EQ(log->endFrame, 9);
    EXPECT_EQ(log->header.now, "2026-01-02 03:04:05");
    ASSERT_EQ(log->events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        const InputEvent &a = events[i], &b = log->events[i];
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.name, b.name);
        // Plain equality is meant here. 0.1f and 1.0f / 3 come back unchanged only if enough
        // digits are written.
        EXPECT_EQ(a.value, b.value);  // exactly: a replay must see the same bits
        EXPECT_EQ(a.pos.x, b.pos.x);
        EXPECT_EQ(a.pos.y, b.pos.y);
        if (a.kind == InputKind::PointerDown || a.kind == InputKind::Tap) {
            EXPECT_EQ(a.pointer, b.pointer);
        }
    }
}

TEST(InputLog, ABadFileNamesItsLineAndField) {
    const std::string h = std::string(kHeader) + "\n";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "run.jsonl line 1: empty"},
        {"not json\n", "run.jsonl line 1: not a JSON object"},
        {R"({"format":"other","version":1})"
         "\n",
         "line 1, field \"format\""},
        {R"({"format":"steelcity-input","version":7,"step":0.01,"now":"","lang":"en","prefs":{}})"
         "\n",
         "line 1, field \"version\": this game reads version 1, the file is version 7"},
        {R"({"format":"steelcity-input","version":1,"step":0,"now":"","lang":"en","prefs":{}})"
         "\n",
         "line 1, field \"step\""},
        {R"({"format":"steelcity-input","version":1,"step":0.01,"now":"","lang":"en","prefs":{"A":{"t":"int","v":"x"}}})"
         "\n",
         "line 1, field \"prefs.A\""},
        {h + R"({"f":1,"k":"button","n":"Fire","v":1})"
             "\n"
             R"({"f":"2","k":"button","n":"Fire","v":0})"
             "\n",
         "line 3, field \"f\": expected a whole number"},
        {h + R"({"f":5,"k":"button","n":"Fire","v":1})"
             "\n"
             R"({"f":4,"k":"button","n":"Fire","v":0})"
             "\n",
         "line 3, field \"f\": frames go back"},
        {h + R"({"f":-1,"k":"axis","n":"Vertical","v":1})"
             "\n",
         "line 2, field \"f\""},
        {h + R"({"f":1,"k":"jump"})"
             "\n",
         "line 2, field \"k\": not a kind of event"},
        {h + R"({"f":1,"k":"axis","v":1})"
             "\n",
         "line 2, field \"n\": missing"},
        {h + R"({"f":1,"k":"axis","n":")" + std::string(65, 'x') +
             R"(","v":1})"
             "\n",
         "line 2, field \"n\": longer than 64 bytes"},
        {h + R"({"f":1,"k":"axis","n":"Vertical","v":1e300})"
             "\n",
         "line 2, field \"v\""},
        {h + R"({"f":1,"k":"tap","p":-2,"x":1e9,"y":0})"
             "\n",
         "line 2, field \"x\""},
        {h + R"({"f":1,"k":"mousebutton","n":"7","v":1})"
             "\n",
         "line 2, field \"n\""},
        {h + R"({"f":3,"k":"end"})"
             "\n"
             R"({"f":4,"k":"axis","n":"Vertical","v":1})"
             "\n",
         "line 3: nothing may follow"},
        {h + std::string(InputLogLimits::kMaxLine + 10, ' ') + "\n", "line 2: longer than"},
    };
    for (const Case& c : cases) {
        // The trace is cut because the last case is a line longer than kMaxLine.
        SCOPED_TRACE(c.text.substr(0, 160));
        std::string error;
        EXPECT_FALSE(read(c.text, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Two limits apply: the ring holds 4 events, and of those only the last 30 seconds count. Six
// events at t = 0 to 50 leave frames 2 to 5, and frame 2 at t = 20 is then too old for a window
// that starts at 25.
TEST(InputLog, TheRingKeepsOnlyTheLastSecondsAndWritesThemAsLines) {
    InputRing ring(4, 30);
    for (int i = 0; i < 6; ++i)
        ring.add(InputEvent{i, InputKind::Axis, "Vertical", static_cast<float>(i), 0, {}}.view(), i * 10.0);
    EXPECT_EQ(ring.size(), 4u) << "the oldest fall out of a full ring";
    // At t = 55 the window starts at 25: frames 3, 4, 5 (t = 30, 40, 50).
    EXPECT_EQ(ring.firstKeptFrame(55), 3);
    std::string path = (std::filesystem::temp_directory_path() / "input-ring-XXXXXX").string();
    // mkstemp writes the final name into the buffer it is given, so path must be a writable string
    // and holds the real name afterwards.
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    int64_t first = -1;
    // Writes through an open descriptor and reports the first frame written, which must agree with
    // firstKeptFrame() for the same time.
    ASSERT_TRUE(ring.writeTo(fd, 55, &first));
    close(fd);
    EXPECT_EQ(first, 3);
    std::string error;
    std::ifstream in(path);
    // The ring writes event lines without a header, so one is put in front to let the normal
    // reader check them.
    std::string text = std::string(kHeader) + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    // The file is removed before the assertions, which could otherwise leave the test early and
    // leave it behind.
    std::remove(path.c_str());
    auto log = read(text, error);
    ASSERT_TRUE(log) << error;
    ASSERT_EQ(log->events.size(), 3u);
    EXPECT_EQ(log->events[0].frame, 3);
    EXPECT_EQ(log->events[2].value, 5.0f);
}

}  // namespace

namespace {

// Game code that presses a virtual button inside the frame, as an on-screen button does.
struct PressesInFrame : eng::Component {
    // Runs in every frame of the test below, so a journal that kept input from game code would
    // show FromGame in its lines.
    void onFrame() override { world().service<eng::Input>().pressButton("FromGame"); }
};

// Five frames are run, numbered 0 to 4. Input queued between frames belongs to the next one: the
// axis to frame 0, Fire to frame 2. A step line appears only where the step changes: at frame 2 to
// 0.021, not again at frame 3, and back to 1/60 at frame 4.
TEST(InputJournal, KeepsOutsideInputAndTheFramesStepsButNotWhatGameCodeQueues) {
    const std::string path = (std::filesystem::temp_directory_path() / "journal-test.jsonl").string();
    {
        // The world lives in its own block, so it is gone before the file is read back.
        eng::World w;
        auto& journal = w.service<eng::InputJournal>();
        std::string error;
        // Recording has to start before the first input is queued, or the axis line of frame 0
        // would be missing.
        ASSERT_TRUE(journal.record(path, error)) << error;
        w.create("Presser")->add<PressesInFrame>();
        auto& in = w.service<eng::Input>();
        in.setAxis("Vertical", 1);
        w.runFrame(1.0 / 60);
        w.runFrame(1.0 / 60);
        in.pressButton("Fire");
        w.runFrame(0.021);  // a slow frame of a window
        w.runFrame(0.021);
        w.runFrame(1.0 / 60);
        journal.finish();
    }
    std::string error;
    auto log = readInputLog(path, error);
    std::remove(path.c_str());
    ASSERT_TRUE(log) << error;
    // The end frame is the number of frames run, one past the last frame, 4.
    EXPECT_EQ(log->endFrame, 5);
    std::vector<std::string> seen;
    for (auto& e : log->events)
        seen.push_back(formatEvent(e.view()));
    // Comparing whole lines checks order and exact numbers together, and an extra line fails as
    // surely as a missing one. Within frame 2 the button comes before the step.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"({"f":0,"k":"axis","n":"Vertical","v":1})",
                        R"({"f":2,"k":"button","n":"Fire","v":1})",
                        R"({"f":2,"k":"step","s":0.021})",
                        R"({"f":4,"k":"step","s":0.016666666666666666})",
                    }));
}

}  // namespace
