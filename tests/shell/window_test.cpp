// Tests that draw into a real window. They need a display: under CI the
// XvfbRun test starts them under a virtual X server; with no display they skip.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/bridge/client_ide_message.h"
#include "host/bridge/client_ide_system.h"
#include "platform/device/host_bridge.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/desktop_host.h"
#include "shell/desktop/dev_overlay.h"
#include "shell/desktop/png_io.h"
#include "shell/desktop/renderer.h"
#include "shell/desktop/window.h"
#include "tests/platform/models/glb_fixture.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/shell/run_process.h"

using namespace shell::desk;

namespace {

struct Rgb {
    int r, g, b;
};
Rgb pixel(const eng::Image& p, int x, int yFromBottom) {
    const uint8_t* q = &p.rgba[(static_cast<size_t>(p.height - 1 - yFromBottom) * p.width + x) * 4];
    return {q[0], q[1], q[2]};
}
bool near(Rgb a, eng::Color c, int tol = 6) {
    return std::abs(a.r - std::lround(c.r * 255)) <= tol && std::abs(a.g - std::lround(c.g * 255)) <= tol &&
           std::abs(a.b - std::lround(c.b * 255)) <= tol;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!displayAvailable()) GTEST_SKIP() << "no display; XvfbRun.WindowTests runs these under Xvfb";
    }
};

TEST_F(WindowTest, TheRendererDrawsWhatTheListSays) {
    std::string error;
    auto window = Window::open({320, 240}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    DrawList list;
    list.light.sky = {0.2f, 0.4f, 0.6f, 1};
    list.light.fogColor = {0.7f, 0.7f, 0.75f, 1};
    list.light.fogStart = 50;
    list.light.fogEnd = 60;
    list.light.ambient = list.light.ground = {1, 1, 1, 1};  // full ambient: a face shows its own colour
    list.light.horizon = list.light.sky;
    list.light.color = {0, 0, 0, 1};
    list.view.eye = {0, 0, -5};
    const eng::Color red{0.8f, 0.1f, 0.1f, 1};
    list.meshes.push_back({Shape::Box, eng::Mat4::trs({0, 0, 0}, {}, {2, 2, 2}), red});
    // Far behind the fog's end: drawn, but in the fog's colour.
    list.meshes.push_back({Shape::Box, eng::Mat4::trs({-30, 0, 80}, {}, {20, 60, 1}), red});
    UiQuad q;
    q.rect = {260, 180, 40, 40};
    q.color = {0, 1, 0, 1};
    list.ui.push_back(UiItem::of(q));
    UiText t;
    t.text = "中文 Text";
    t.rect = {10, 10, 200, 40};
    t.color = {1, 1, 1, 1};
    list.ui.push_back(UiItem::of(t));
    r->draw(list, window->width(), window->height());
    eng::Image img = r->readPixels(window->width(), window->height());
    ASSERT_EQ(img.width, 320);
    EXPECT_TRUE(near(pixel(img, 160, 120), red));                 // the near box, in the middle
    EXPECT_TRUE(near(pixel(img, 300, 120), list.light.sky));      // nothing there: sky
    EXPECT_TRUE(near(pixel(img, 85, 120), list.light.fogColor));  // the far box, fogged
    EXPECT_TRUE(near(pixel(img, 280, 200), {0, 1, 0, 1}));        // the UI quad
    int ink = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            Rgb p = pixel(img, x, y);
            bool white = p.r > 200 && p.g > 200 && p.b > 200;
            bool inText = x >= 10 && x < 210 && y >= 10 && y < 50;
            (inText ? ink : outside) += white;
        }
    EXPECT_GT(ink, 60);
    EXPECT_EQ(outside, 0);
    EXPECT_GE(r->stats().glyphs, 6);
}

// Models: static meshes instanced in one draw, a skinned one moved by its joint matrices.
TEST_F(WindowTest, ModelsDrawInstancedAndSkinned) {
    std::string error;
    auto window = Window::open({320, 240}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    auto bytes = test::riggedGlb().bytes();
    auto model = std::make_shared<const eng::ModelData>(
        eng::parseModel(bytes.data(), bytes.size(), "Models/Rig", "Models/Rig.glb"));
    DrawList list;
    list.light.ambient = list.light.ground = {1, 1, 1, 1};
    list.light.color = {0, 0, 0, 1};
    list.view.eye = {0, 0, -5};
    const eng::Color green{0, 1, 0, 1};
    for (float y : {0.0f, -2.5f}) {  // the plain triangle twice, tinted green
        ModelDraw d;
        d.model = model;
        d.mesh = 1;
        d.world = eng::Mat4::trs({-3, y, 0}, {}, eng::Vec3::one());
        d.tint = green;
        list.models.push_back(d);
    }
    // The red skinned triangle hangs on the spine; its joint moves it 3 to the right.
    list.joints = {eng::Mat4{}, eng::Mat4::trs({3, 0, 0}, {}, eng::Vec3::one())};
    ModelDraw skinned;
    skinned.model = model;
    skinned.mesh = 0;
    skinned.jointsStart = 0;
    skinned.jointCount = 2;
    list.models.push_back(skinned);
    r->draw(list, window->width(), window->height());
    eng::Image img = r->readPixels(window->width(), window->height());
    EXPECT_TRUE(near(pixel(img, 264, 172), {1, 0, 0, 1}));    // where the joint put it
    EXPECT_TRUE(near(pixel(img, 147, 172), list.light.sky));  // not where it rests
    EXPECT_TRUE(near(pixel(img, 30, 172), green));
    EXPECT_TRUE(near(pixel(img, 30, 74), green));
    EXPECT_EQ(r->stats().modelMeshes, 3);
    EXPECT_EQ(r->stats().drawCalls, 3);  // one instanced, one skinned, then the sky
}

// What phones have: the same shaders compile and draw on an OpenGL ES 3.0 context.
TEST_F(WindowTest, TheRendererRunsOnOpenGlEs3) {
    std::string error;
    WindowOptions wo;
    wo.width = 160;
    wo.height = 120;
    wo.gles = true;
    auto window = Window::open(wo, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(std::string(Renderer::shaderPrelude()).rfind("#version 300 es", 0), 0u);
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    DrawList list;
    list.light.ambient = list.light.ground = {1, 1, 1, 1};
    list.light.color = {0, 0, 0, 1};
    list.view.eye = {0, 0, -5};
    list.meshes.push_back({Shape::Sphere, eng::Mat4::trs({}, {}, {3, 3, 3}), {0.1f, 0.7f, 0.3f, 1}});
    list.billboards.push_back({{-1, -0.5f, -2}, 0.3f, {1, 1, 1, 1}});
    // The skinned model shader too, on the right of the sphere.
    auto bytes = test::riggedGlb().bytes();
    ModelDraw skinned;
    skinned.model = std::make_shared<const eng::ModelData>(
        eng::parseModel(bytes.data(), bytes.size(), "Models/Rig", "Models/Rig.glb"));
    skinned.jointsStart = 0;
    skinned.jointCount = 2;
    list.joints = {eng::Mat4{}, eng::Mat4::trs({2.6f, -1.5f, 0}, {}, eng::Vec3::one())};
    list.models.push_back(skinned);
    UiText t;
    t.text = "中";
    t.rect = {0, 0, 40, 40};
    list.ui.push_back(UiItem::of(t));
    r->draw(list, window->width(), window->height());
    eng::Image img = r->readPixels(window->width(), window->height());
    EXPECT_TRUE(near(pixel(img, 95, 60), {0.1f, 0.7f, 0.3f, 1}));
    EXPECT_TRUE(near(pixel(img, 150, 60), list.light.sky));
    EXPECT_EQ(r->stats().modelMeshes, 1);
    int red = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 110; x < 160; ++x)
            red += near(pixel(img, x, y), {1, 0, 0, 1});
    EXPECT_GT(red, 20) << "the skinned triangle is not drawn";
    EXPECT_GE(r->stats().drawCalls, 4);
}

// With no language in LANG or LC_*, the language list of LANGUAGE still counts.
TEST(SystemLocale, ComesFromTheSystemsPreferredLanguages) {
    std::map<std::string, std::string> saved;
    for (const char* v : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        if (const char* x = std::getenv(v)) saved[v] = x;
    for (const char* v : {"LANG", "LC_ALL", "LC_MESSAGES"})
        unsetenv(v);
    setenv("LANGUAGE", "zh_TW:en", 1);
    EXPECT_EQ(systemLocale(), "zh_TW");
    unsetenv("LANGUAGE");
    EXPECT_EQ(systemLocale(), "");
    for (auto& [k, v] : saved)
        setenv(k.c_str(), v.c_str(), 1);
}

TEST(RendererMatrices, AgreeWithTheEngineCamera) {
    eng::World w;
    eng::Entity* e = w.create("Cam");
    auto* cam = e->add<eng::Camera>();
    cam->fieldOfView = 50;
    e->transform().setPosition({3, 4, -5});
    e->transform().setRotation(eng::Quat::euler({15, 30, 5}));
    View v;
    v.eye = e->transform().position();
    v.rotation = e->transform().rotation();
    v.fovY = 50;
    eng::Mat4 a = viewMatrix(v), b = cam->viewMatrix();
    eng::Mat4 pa = projectionMatrix(v, 1.5f), pb = cam->projectionMatrix(1.5f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << i;
        EXPECT_NEAR(pa.m[i], pb.m[i], 1e-4f) << i;
    }
}

// The rewarded video as a player meets it: the game asks through its host
// bridge, the overlay counts down or is closed with the mouse, and the game's
// listener hears true or false. Screens of both go to SC_SCREENS_DIR when set.
TEST_F(WindowTest, RewardedVideoWatchedAndClosedEarly) {
    eng::World world(DESKTOP_CONTENT);
    shell::Options o;
    std::string error;
    auto app = DesktopApp::open(world, o, error);
    ASSERT_TRUE(app) << error;
    world.scenes().switchNow("DesktopTest");
    // The game's receiver, and its video requests with a listener, as the HUD makes them.
    world.create("ClientIdeMessage")->add<ClientIdeMessage>();
    app->step(eng::World::kHeadlessStep);
    std::vector<bool> heard;
    auto watch = [&](const char* reward) {
        ClientIdeSystem::Control("ADShowVideo", reward, true,
                                 [&](bool watched) { heard.push_back(watched); });
    };
    auto shot = [&](const char* name) {
        const char* d = std::getenv("SC_SCREENS_DIR");
        if (!d || !*d) return;
        std::string err;
        EXPECT_TRUE(app->saveScreenshot((std::filesystem::path(d) / name).string(), err)) << err;
    };
    const double step = eng::World::kHeadlessStep;

    watch("FreeHP");
    int frames = 0;
    while (heard.empty() && frames < 600) {
        app->step(step);
        ++frames;
        if (frames == 150) shot("video_countdown.png");
        app->present();
    }
    ASSERT_EQ(heard, std::vector<bool>{true});
    EXPECT_NEAR(frames * step, 5.0, 0.1);  // answered at the end of the countdown, not before
    app->step(step);
    ASSERT_TRUE(app->host().video());
    EXPECT_EQ(app->host().video()->phase, DesktopHost::VideoPhase::Watched);
    shot("video_watched.png");
    app->present();
    for (int i = 0; i < 90; ++i)
        app->step(step);
    EXPECT_FALSE(app->host().video());

    watch("FreeTime");
    for (int i = 0; i < 60; ++i)
        app->step(step);
    // A real click: through SDL's queue, the input mapping and the overlay's close button.
    PixelRect close = app->host().closeButton(app->window().width(), app->window().height());
    int winW = 0, winH = 0;
    SDL_GetWindowSize(app->window().handle(), &winW, &winH);
    const float toPoints = static_cast<float>(winW) / static_cast<float>(app->window().width());
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>((close.x + close.w / 2) * toPoints);
        e.button.y =
            static_cast<int>((static_cast<float>(app->window().height()) - close.y - close.h / 2) * toPoints);
        SDL_PushEvent(&e);
    }
    app->step(step);
    app->step(step);
    ASSERT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(app->host().video()->phase, DesktopHost::VideoPhase::Closed);
    shot("video_closed.png");
    for (int i = 0; i < 400; ++i)
        app->step(step);
    EXPECT_EQ(heard.size(), 2u);  // the closed video never answers again
}

// CI has no display: run the window tests again under a virtual X server.
TEST(XvfbRun, WindowTests) {
    if (displayAvailable()) GTEST_SKIP() << "a display is here; the window tests ran directly";
    if (!test::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh installs it)";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto r = test::runUnderXvfb({self, "--gtest_filter=WindowTest.*"});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
}

}  // namespace

namespace {
void pressF1() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F1;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}
}  // namespace

TEST_F(WindowTest, F1ShowsAndHidesTheDeveloperOverlay) {
    eng::World world(DESKTOP_CONTENT);
    shell::Options o;
    std::string error;
    auto app = DesktopApp::open(world, o, error);
    ASSERT_TRUE(app) << error;
    world.scenes().switchNow("DesktopTest");
    const double step = eng::World::kHeadlessStep;
    auto frame = [&] {
        app->step(step);
        return app->renderer().readPixels(app->window().width(), app->window().height());
    };
    frame();
    eng::Image plain = frame();
    EXPECT_FALSE(world.timing()) << "the overlay is off until F1";

    pressF1();
    frame();
    eng::Image shown = frame();
    EXPECT_TRUE(app->overlay().visible());
    EXPECT_TRUE(world.timing());
    EXPECT_GT(world.frameTimes().total, 0);
    // Its frame window sits at the top left.
    int differing = 0;
    for (int y = shown.height - 120; y < shown.height - 20; y += 4)
        for (int x = 20; x < 300; x += 4) {
            Rgb a = pixel(shown, x, y), b = pixel(plain, x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_GT(differing, 100);
    if (const char* d = std::getenv("SC_SCREENS_DIR"); d && *d) {
        std::string err;
        EXPECT_TRUE(app->saveScreenshot((std::filesystem::path(d) / "dev_overlay.png").string(), err)) << err;
    }

    pressF1();
    frame();
    EXPECT_FALSE(app->overlay().visible());
    EXPECT_FALSE(world.timing());
}
