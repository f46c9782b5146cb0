// The steelcity program with its window, under a virtual X server: what a
// player sees in landscape and portrait, what a player hears, and a run with
// no display at all.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "platform/audio.h"
#include "shell/desktop/png_io.h"
#include "tests/platform/core_fixture.h"
#include "tests/shell/run_process.h"

namespace {

const std::string kExe = STEELCITY_EXE;
const std::string kContent = DESKTOP_CONTENT;

class AppTest : public ::testing::Test {
  protected:
    std::filesystem::path dir = test::freshDir("app");
    ~AppTest() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::vector<std::string> game(std::vector<std::string> more) {
        std::vector<std::string> a = {kExe, "--data", (dir / "data").string(), "--content", kContent};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    void SetUp() override {
        if (!test::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh installs it)";
    }
    // Keeps a copy for the docs when SC_SCREENS_DIR names a folder.
    static void keep(const std::filesystem::path& file, const std::string& name) {
        if (const char* d = std::getenv("SC_SCREENS_DIR"); d && *d)
            std::filesystem::copy_file(file, std::filesystem::path(d) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

struct Rgb {
    int r, g, b;
};
Rgb at(const eng::Image& p, int x, int yFromTop) {
    const uint8_t* q = &p.rgba[(static_cast<size_t>(yFromTop) * p.width + x) * 4];
    return {q[0], q[1], q[2]};
}
bool near(Rgb a, Rgb b, int tol = 24) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
int countNear(const eng::Image& p, int x0, int y0, int x1, int y1, Rgb c, int tol = 40) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += near(at(p, x, y), c, tol);
    return n;
}

struct Layout {
    const char* name;
    int w, h;
};

TEST_F(AppTest, ScreenshotsShowTheTestSceneInLandscapeAndPortrait) {
    for (Layout l : {Layout{"landscape", 1280, 720}, Layout{"portrait", 720, 1280}}) {
        SCOPED_TRACE(l.name);
        auto png = dir / (std::string(l.name) + ".png");
        auto r = test::runUnderXvfb(
            game({"--scene", "DesktopTest", "--size", std::to_string(l.w) + "x" + std::to_string(l.h),
                  "--screenshot", png.string(), "--frames", "20"}));
        ASSERT_EQ(r.code, 0) << r.output;
        std::string error;
        auto p = shell::desk::readPng(png, error);
        ASSERT_TRUE(p) << error;
        ASSERT_EQ(p->width, l.w);
        ASSERT_EQ(p->height, l.h);
        // The canvas keeps 1 unit to a pixel at both sizes; elements hang from their corners.
        const int bottom = l.h;
        // The button's face, beside its label.
        EXPECT_TRUE(near(at(*p, l.w / 2 - 140, bottom - 222), {0x2d, 0x7d, 0xd2})) << r.output;
        // The slider at 65%: filled at a third of its length, empty near its end.
        EXPECT_TRUE(near(at(*p, 28 + 100, bottom - 57), {0xf3, 0x9c, 0x12}));
        EXPECT_FALSE(near(at(*p, 28 + 280, bottom - 57), {0xf3, 0x9c, 0x12}));
        // The badge picture: its gold star at the centre, its red disc near the rim.
        EXPECT_TRUE(near(at(*p, l.w - 92, bottom - 100), {250, 210, 40}, 40));
        EXPECT_TRUE(near(at(*p, l.w - 92 - 48, bottom - 100), {150, 30, 35}, 40));
        // Text: white ink in the title and the briefing, Chinese and English alike.
        EXPECT_GT(countNear(*p, 20, 20, 240, 92, {255, 255, 255}), 200) << "no title text";
        EXPECT_GT(countNear(*p, 30, 110, 450, 150, {240, 240, 240}), 150) << "no Chinese line";
        EXPECT_GT(countNear(*p, 30, 160, 450, 240, {240, 240, 240}), 150) << "no English lines";
        // The scene: sky above, primitives and fog below; a flat frame would fail here.
        std::set<int> colours;
        for (int y = 0; y < l.h; y += 3)
            for (int x = 0; x < l.w; x += 3) {
                Rgb c = at(*p, x, y);
                colours.insert(c.r << 16 | c.g << 8 | c.b);
            }
        EXPECT_GT(colours.size(), 800u);
        keep(png, std::string("desktop_") + l.name + ".png");
    }
}

TEST_F(AppTest, TheWaveFileHoldsTheButtonSoundWhereItPlayed) {
    // The scene switches the button sound on one second in; the run lasts about 2.5 s.
    auto wav = dir / "mix.wav";
    auto r =
        test::runUnderXvfb(game({"--scene", "DesktopSound", "--audio-out", wav.string(), "--frames", "150"}));
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    eng::AudioClip mix;
    std::string error;
    ASSERT_TRUE(eng::parseWav(bytes.data(), bytes.size(), mix, error)) << error;
    ASSERT_GT(mix.length(), 2.0) << "the file covers the whole run";
    auto peak = [&](double from, double to) {
        int top = 0;
        size_t a = static_cast<size_t>(from * mix.sampleRate) * mix.channels;
        size_t b = std::min(mix.samples.size(), static_cast<size_t>(to * mix.sampleRate) * mix.channels);
        for (size_t i = a; i < b; ++i)
            top = std::max(top, std::abs(static_cast<int>(mix.samples[i])));
        return top;
    };
    EXPECT_LT(peak(0, 0.7), 50) << "sound before the cue";
    EXPECT_GT(peak(0.8, 1.8), 3000) << "no button sound after the cue";
    EXPECT_LT(peak(mix.length() - 0.4, mix.length()), 50) << "sound after the clip ended";
}

TEST_F(AppTest, WithoutADisplayTheHeadlessDemoRuns) {
    auto r =
        test::runProgram(game({"--scene", "DesktopTest", "--frames", "5"}), {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("headless"), std::string::npos) << r.output;
    // Asked for a picture or a sound file, it says it cannot rather than end as if it had.
    for (const char* option : {"--screenshot", "--audio-out"}) {
        auto no =
            test::runProgram(game({"--scene", "DesktopTest", "--frames", "5", option, (dir / "x").string()}),
                             {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(no.code, 2) << no.output;
        EXPECT_NE(no.output.find("need the desktop app"), std::string::npos) << no.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    }
}

TEST_F(AppTest, TheGameBootsThroughTheStartPanelToTheMainMenu) {
    // The game's own content, from its first scene, as tools/run.sh starts it.
    std::vector<std::string> args = {kExe, "--data", (dir / "game").string(), "--frames", "400"};
    auto headless = test::runProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(headless.code, 0) << headless.output;
    EXPECT_NE(headless.output.find("headless run through VoPrivacyPolicy -> Splash -> Start -> MainMenu"),
              std::string::npos)
        << headless.output;
    EXPECT_NE(headless.output.find("ended in scene \"MainMenu\""), std::string::npos) << headless.output;

    auto shot = dir / "menu.png";
    args.insert(args.end(), {"--screenshot", shot.string()});
    auto window = test::runUnderXvfb(args);
    ASSERT_EQ(window.code, 0) << window.output;
    EXPECT_NE(window.output.find("scene \"MainMenu\" loaded"), std::string::npos) << window.output;
    // Without a sound card, one warning says so; the audio libraries' own pages stay out.
    if (window.output.find("no sound device") != std::string::npos) {
        EXPECT_EQ(window.output.find("ALSA lib"), std::string::npos) << window.output;
        EXPECT_EQ(window.output.find("AL lib:"), std::string::npos) << window.output;
    }
    std::string error;
    auto p = shell::desk::readPng(shot, error);
    ASSERT_TRUE(p) << error;
    // The play button: a wide green bar at the bottom centre.
    EXPECT_GT(countNear(*p, 520, 580, 760, 640, Rgb{0x2F, 0xA6, 0x5A}), 5000);
}

TEST_F(AppTest, FilesNamedOnTheCommandLineAreChecked) {
    std::ofstream(dir / "channel.json") << "{\"safeSize\": \"wide\"}";
    std::ofstream(dir / "script.txt") << "TestADShowVideo callMsg\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--channel", (dir / "channel.json").string()}, "\"safeSize\" must be a integer"},
        {{"--channel", (dir / "none.json").string()}, "none.json"},
        {{"--host-script", (dir / "script.txt").string()}, "script.txt:1:"},
        {{"--audio-out", (dir / "no" / "such" / "dir.wav").string()}, "dir.wav"},
        {{"--screenshot", (dir / "shot.png").string(), "--frames", "0"}, "N must be 1 or more"},
    };
    for (const Case& c : cases) {
        auto args = game({"--scene", "DesktopTest", "--frames", "2"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = test::runUnderXvfb(args);
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

}  // namespace
