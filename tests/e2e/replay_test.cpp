// Recording and replaying: a fight in the test city played through the
// console's inputs and clicks with --record, then --replay of the file must
// end in the same state, hash for hash.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"
#include "tests/test_content.h"

using nlohmann::json;

namespace {

// Plays a fight by reading positions and steering towards them, while the game records the inputs
// this produces; a second run then replays the file without any steering. The hash taken at the
// end of the fight must equal the one the replay prints, which is cut out as the 16 characters
// after "state ". Output without that word gives an empty string, so the comparison fails instead
// of the cut. The last test feeds in hand-written bad files and checks the exit code and the
// message.
std::string replayHash(const test::Ran& r) {
    auto at = r.output.find("state ");
    return at == std::string::npos ? std::string() : r.output.substr(at + 6, 16);
}

class Replay : public ::testing::Test {
  protected:
    std::filesystem::path dir = test::freshDir("replay");
    std::string recording = (dir / "run.jsonl").string();
    ~Replay() override { std::filesystem::remove_all(dir); }

    test::Ran replay(const std::string& file) {
        return test::runProgram({STEELCITY_EXE, "--replay", file, "--content", test::testContentDir()});
    }
};

// Walks with the movement axes until `done` says it is there, reading the player's position.
template <class Done>
void walk(test::ConsoleProcess& c, const char* axis, float v, Done done) {
    // The axis keeps its value from frame to frame, so it is set once here and must go back to 0
    // at the end.
    c.ask(std::string("input axis ") + axis + " " + std::to_string(v));
    // The cap ends a blocked walk after 600 frames, ten seconds at 1/60 s each. No failure is
    // raised here, so the caller's next check has to notice.
    for (int i = 0; i < 600; ++i) {
        json p = test::answerJson(c.ask("get Player transform.position"));
        if (done(p[0].get<float>(), p[2].get<float>())) break;
        c.ask("frames 1");
    }
    c.ask(std::string("input axis ") + axis + " 0");
}

// Steers the camera with the mouse axes, measuring again each frame, until yaw and pitch are both
// within 0.2 degrees of the point. Like `walk`, it gives up quietly at its frame cap.
void aimAt(test::ConsoleProcess& c, json point) {
    for (int i = 0; i < 300; ++i) {
        json cam = test::answerJson(c.ask("get MainCamera transform.position"));
        const float dx = point[0].get<float>() - cam[0].get<float>();
        const float dy = point[1].get<float>() - cam[1].get<float>();
        const float dz = point[2].get<float>() - cam[2].get<float>();
        // Yaw 0 looks along +z: a point 10 to the right and 10 ahead gives 45 degrees. Pitch is
        // negative for a point above the camera.
        const float yaw = std::atan2(dx, dz) * 57.29578f;
        const float pitch = -std::atan2(dy, std::hypot(dx, dz)) * 57.29578f;
        // Takes the short way round: from 10 to 350 is 340 degrees, which becomes -20.
        float dYaw = std::remainder(
            yaw - test::answerJson(c.ask("get MainCamera FollowCamera.yaw")).get<float>(), 360.0f);
        float dPitch = test::answerJson(c.ask("get MainCamera FollowCamera.pitch")).get<float>() - pitch;
        if (std::fabs(dYaw) < 0.2f && std::fabs(dPitch) < 0.2f) break;
        // Turns by half of what is left, at most 2, so the last turns shrink and don't swing past
        // the point: 10 degrees left gives 2, 1 degree gives 0.5.
        c.ask("input axis \"Mouse X\" " + std::to_string(std::clamp(dYaw / 2, -2.0f, 2.0f)));
        c.ask("input axis \"Mouse Y\" " + std::to_string(std::clamp(dPitch / 2, -2.0f, 2.0f)));
        c.ask("frames 1");
    }
    c.ask("input axis \"Mouse X\" 0");
    c.ask("input axis \"Mouse Y\" 0");
    c.ask("frames 1");
}

TEST_F(Replay, ARecordedFightReplaysToTheSameState) {
    std::string recordedHash;
    {
        test::ConsoleProcess c{
            {"--data", (dir / "data").string(), "--now", "2026-01-02 03:04:05", "--record", recording}};
        // The store before the first scene is the recording's start.
        ASSERT_EQ(c.ask("pref set RiffleAmmo int 200"), "ok");
        ASSERT_EQ(c.ask("scene MissionTest"), "ok \"MissionTest\"");
        // Round the vault's spot in front of the player, into the gunmen's spot.
        walk(c, "Horizontal", 1, [](float x, float) { return x > 4; });
        walk(c, "Vertical", 1, [](float, float z) { return z > 40; });
        walk(c, "Horizontal", -1, [](float x, float) { return x < 0.5f; });
        c.ask("frames 2");
        ASSERT_EQ(test::answerJson(c.ask("find HUD/Dialogs/MissionDailog"))["activeInHierarchy"], true);
        ASSERT_EQ(c.ask("click HUD/Dialogs/MissionDailog/Accept"), "ok");
        c.ask("step 1");
        c.ask("input button Weapon0 down");
        c.ask("frames 1");
        c.ask("input button Weapon0 up");
        for (const char* name : {"GunmanA", "GunmanB"}) {
            json at = test::answerJson(
                c.ask(std::string("get Missions/Mission1/Gunmen/") + name + " transform.position"));
            at[1] = 1.4f;
            aimAt(c, at);
            c.ask("input button Fire down");
            // Asked by bare name, because a dead gunman is detached from the Gunmen object and the
            // long path no longer leads to him. The cap allows 300 frames, five seconds of fire.
            for (int i = 0;
                 i < 300 && c.ask(std::string("get ") + name + " EnemyFireGrounded.dead") != "ok true"; ++i)
                c.ask("frames 1");
            c.ask("input button Fire up");
            EXPECT_EQ(c.ask(std::string("get ") + name + " EnemyFireGrounded.dead"), "ok true") << name;
        }
        // Covers the second that passes between the last death and the re-check of the objective.
        c.ask("step 2");
        EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.currentObjective")), 1)
            << "the gunmen are done";
        // Taken last, with no frame run after it, so that the recording ends in the state that was
        // hashed.
        recordedHash = test::answerJson(c.ask("hash")).get<std::string>();
        EXPECT_EQ(c.ask("quit"), "ok");
        EXPECT_EQ(c.finish(), 0);
    }
    test::Ran r = replay(recording);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(replayHash(r), recordedHash) << r.output;

    // The same file with one input changed ends elsewhere: the hash sees the fight.
    std::ifstream in(recording);
    std::string text((std::istreambuf_iterator<char>(in)), {}), changed = text;
    // Has to match the recorder's key order and number form to the letter. Only the first match is
    // replaced, and the assertion stops the test if there is none.
    const std::string walkOn = "\"n\":\"Vertical\",\"v\":1}";
    auto walk = changed.find(walkOn);
    ASSERT_NE(walk, std::string::npos);
    changed.replace(walk, walkOn.size(), "\"n\":\"Vertical\",\"v\":0.9}");  // a slower walk
    std::ofstream((dir / "changed.jsonl").string()) << changed;
    test::Ran other = replay((dir / "changed.jsonl").string());
    ASSERT_EQ(other.code, 0) << other.output;
    EXPECT_NE(replayHash(other), recordedHash);
}

TEST_F(Replay, ABadRecordingIsRefusedWithItsLineAndField) {
    std::ofstream(recording)
        << R"({"format":"steelcity-input","version":1,"step":0.016666666666666666,"now":"","lang":"en","prefs":{}})"
        << "\n"
        << R"({"f":0,"k":"scene","n":"MissionTest"})"
        << "\n"
        << R"({"f":3,"k":"axis","n":"Vertical","v":"fast"})"
        << "\n";
    test::Ran r = replay(recording);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("run.jsonl line 3, field \"v\": expected a number"), std::string::npos)
        << r.output;

    // Opening the file again empties it. The lines are well formed this time; only the scene's
    // name is unknown.
    std::ofstream(recording)
        << R"({"format":"steelcity-input","version":1,"step":0.016666666666666666,"now":"","lang":"en","prefs":{}})"
        << "\n"
        << R"({"f":0,"k":"scene","n":"NoSuchScene"})"
        << "\n";
    r = replay(recording);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("\"NoSuchScene\""), std::string::npos) << r.output;
}

}  // namespace
