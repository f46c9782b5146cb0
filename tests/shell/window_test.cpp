// Tests that draw into a real window. They need a display: under CI the
// XvfbRun test starts them under a virtual X server; with no display they skip.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Where a world point lands in the window, in pixels from the lower left.
std::pair<int, int> onScreen(const DrawList& list, int w, int h, eng::Vec3 p) {
    const eng::Mat4 vp =
        projectionMatrix(list.view, static_cast<float>(w) / static_cast<float>(h)) * viewMatrix(list.view);
    float c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = vp.at(r, 0) * p.x + vp.at(r, 1) * p.y + vp.at(r, 2) * p.z + vp.at(r, 3);
    return {static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * static_cast<float>(w)),
            static_cast<int>((c[1] / c[3] * 0.5f + 0.5f) * static_cast<float>(h))};
}

int brightness(Rgb p) {
    return p.r + p.g + p.b;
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
    RenderSettings unsmoothed;  // so the draw calls are the scene's own
    unsmoothed.antialias = false;
    r->setSettings(unsmoothed);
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

    // A glTF base colour is linear, a tint is as seen: a quarter red shows half red, and a
    // half tint on white shows half grey.
    auto dim = test::riggedGlb();
    dim.json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"] = {0.25, 0, 0, 1};
    auto dimBytes = dim.bytes();
    list.models.back().model = std::make_shared<const eng::ModelData>(
        eng::parseModel(dimBytes.data(), dimBytes.size(), "Models/Dim", "Models/Dim.glb"));
    list.models[0].tint = {0.5f, 0.5f, 0.5f, 1};
    r->draw(list, window->width(), window->height());
    img = r->readPixels(window->width(), window->height());
    EXPECT_TRUE(near(pixel(img, 264, 172), {0.5f, 0, 0, 1}));
    EXPECT_TRUE(near(pixel(img, 30, 172), {0.5f, 0.5f, 0.5f, 1}));
}

// A see-through part (a car's glass) must not hide what stands behind it (the driver),
// whichever of the two is nearer the camera.
TEST_F(WindowTest, WhatStandsBehindASeeThroughPartStillShows) {
    std::string error;
    auto window = Window::open({320, 240}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    auto bytes = test::riggedGlb().bytes();
    auto model = std::make_shared<const eng::ModelData>(
        eng::parseModel(bytes.data(), bytes.size(), "Models/Rig", "Models/Rig.glb"));
    DrawList list;
    list.light.sky = list.light.horizon = {0, 0, 0, 1};  // a black sky, so the glass's own red shows
    list.light.ambient = {1, 1, 1, 1};
    list.light.color = {0, 0, 0, 1};
    list.view.eye = {0, 0, -5};
    for (auto [z, tint] : {std::pair{0.0f, eng::Color{1, 0, 0, 0.5f}}, {1.0f, eng::Color{0, 1, 0, 1}}}) {
        ModelDraw d;
        d.model = model;
        d.mesh = 1;
        d.world = eng::Mat4::trs({-1, -1, z}, {}, eng::Vec3::one());
        d.tint = tint;
        list.models.push_back(d);
    }
    r->draw(list, window->width(), window->height());
    eng::Image img = r->readPixels(window->width(), window->height());
    int mixed = 0, glassOverSky = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            Rgb p = pixel(img, x, y);
            mixed += p.r > 80 && p.g > 80;
            glassOverSky += p.r > 80 && p.g < 20;
        }
    EXPECT_GT(mixed, 100) << "the solid part is seen through the tinted one";
    EXPECT_GT(glassOverSky, 0) << "the tinted part reaches past the solid one";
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
    list.billboards.push_back({{-1, -0.5f, -2}, 0.3f, {1, 1, 1, 1}, {}});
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
    // In sunlight: the shadow map's programs, then each way of smoothing.
    list.light.color = {1, 1, 1, 1};
    RenderSettings msaa, fxaa;
    msaa.multisampleOnSoftware = true;
    fxaa.forceFxaa = true;
    for (const RenderSettings& s : {msaa, fxaa}) {
        r->setSettings(s);
        r->draw(list, window->width(), window->height());
        EXPECT_TRUE(r->stats().shadows);
        EXPECT_NE(r->antialias(), Antialias::Off);
        img = r->readPixels(window->width(), window->height());
        EXPECT_GT(brightness(pixel(img, 95, 60)), 200) << "the sphere in the sun";
    }
    EXPECT_EQ(r->antialias(), Antialias::Fxaa);
}

// A box over the ground in a high sun: the ground under it is dark, beside it lit; without
// shadows both are lit alike. The sky overhead is its zenith colour, the horizon its haze.
TEST_F(WindowTest, TheSunCastsShadowsAndTheSkyFadesToTheHorizon) {
    std::string error;
    auto window = Window::open({320, 240}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    DrawList list;
    list.light.direction = eng::Vec3(0.1f, -1, 0.05f).normalized();
    list.light.color = {1, 1, 1, 1};
    list.light.ambient = list.light.ground = {0.15f, 0.15f, 0.15f, 1};
    list.view.eye = {0, 14, -14};
    list.view.rotation = eng::Quat::lookRotation(eng::Vec3(0, -14, 14).normalized());
    const eng::Color grey{0.7f, 0.7f, 0.7f, 1};
    list.meshes.push_back({Shape::Box, eng::Mat4::trs({0, -0.5f, 0}, {}, {40, 1, 40}), grey});
    list.meshes.push_back({Shape::Box, eng::Mat4::trs({0, 3, 0}, {}, {2, 2, 2}), grey});
    // A road slab on the ground takes the shadow but casts none.
    list.meshes.push_back({Shape::Box, eng::Mat4::trs({0, 0.01f, 0}, {}, {4, 0.02f, 40}), grey});
    const auto under = onScreen(list, window->width(), window->height(), {-0.3f, 0, 0});
    const auto beside = onScreen(list, window->width(), window->height(), {5, 0, 0});
    for (bool shadows : {true, false}) {
        RenderSettings s;
        s.shadows = shadows;
        r->setSettings(s);
        r->draw(list, window->width(), window->height());
        eng::Image img = r->readPixels(window->width(), window->height());
        const int dark = brightness(pixel(img, under.first, under.second));
        const int lit = brightness(pixel(img, beside.first, beside.second));
        if (shadows) {
            EXPECT_TRUE(r->stats().shadows);
            EXPECT_EQ(r->stats().shadowTriangles, 2 * 12) << "the ground and the box cast, the slab not";
            EXPECT_LT(dark * 2, lit) << "no shadow under the box";
        } else {
            EXPECT_NEAR(dark, lit, 6) << "a shadow drawn with shadows off";
        }
    }

    DrawList sky;
    sky.light.sky = {0.2f, 0.4f, 0.9f, 1};
    sky.light.horizon = {0.8f, 0.85f, 0.9f, 1};
    sky.view.eye = {0, 2, 0};
    sky.view.fovY = 90;
    r->setSettings({});
    r->draw(sky, window->width(), window->height());
    eng::Image img = r->readPixels(window->width(), window->height());
    const Rgb h = pixel(img, 160, 121);
    EXPECT_TRUE(near(h, sky.light.horizon, 8)) << h.r << " " << h.g << " " << h.b;
    EXPECT_TRUE(near(pixel(img, 160, 239), sky.light.sky)) << "45 degrees up is nearly the zenith";
}

// A white square turned 20 degrees on black: with no smoothing every pixel is one or the
// other; multisampled or smoothed, its edges take the shades between.
TEST_F(WindowTest, EdgesAreSmoothedByMultisamplingOrFxaa) {
    std::string error;
    auto window = Window::open({160, 120}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    DrawList list;
    list.light.sky = list.light.horizon = {0, 0, 0, 1};
    list.light.ambient = list.light.ground = {1, 1, 1, 1};
    list.light.color = {0, 0, 0, 1};
    list.view.eye = {0, 0, -5};
    list.meshes.push_back(
        {Shape::Box, eng::Mat4::trs({}, eng::Quat::euler({0, 0, 20}), {3, 3, 3}), {1, 1, 1, 1}});
    struct Case {
        const char* name;
        RenderSettings settings;
        std::vector<Antialias> modes;  // what the context may give
    };
    RenderSettings off, msaa, fxaa;
    off.antialias = false;
    msaa.multisampleOnSoftware = true;
    fxaa.forceFxaa = true;
    const Case cases[] = {{"off", off, {Antialias::Off}},
                          {"multisampled", msaa, {Antialias::Multisample, Antialias::Fxaa}},
                          {"FXAA", fxaa, {Antialias::Fxaa}}};
    for (const Case& c : cases) {
        r->setSettings(c.settings);
        r->draw(list, window->width(), window->height());
        EXPECT_NE(std::find(c.modes.begin(), c.modes.end(), r->antialias()), c.modes.end()) << c.name;
        eng::Image img = r->readPixels(window->width(), window->height());
        int between = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const int b = brightness(pixel(img, x, y));
                between += b > 60 && b < 700;
            }
        if (c.modes[0] == Antialias::Off)
            EXPECT_EQ(between, 0) << c.name;
        else
            EXPECT_GT(between, 40) << c.name << ": hard edges";
    }
}

// Behind the camera is left out and counted; the baseline draws everything it is given.
TEST_F(WindowTest, OffScreenThingsAreLeftOutAndTrianglesCounted) {
    std::string error;
    auto window = Window::open({160, 120}, error);
    ASSERT_TRUE(window) << error;
    auto r = Renderer::create([](const std::string&) { return nullptr; }, error);
    ASSERT_TRUE(r) << error;
    DrawList list;
    list.view.eye = {0, 0, -5};
    for (float z : {0.0f, 3.0f, -9.0f, -20.0f, -40.0f})  // two ahead, three behind
        list.meshes.push_back({Shape::Box, eng::Mat4::trs({0, 0, z}, {}, {1, 1, 1}), {1, 0, 0, 1}});
    list.meshes.push_back(
        {Shape::Box, eng::Mat4::trs({-60, 0, 0}, {}, {1, 1, 1}), {1, 0, 0, 0.5f}});  // far left
    r->draw(list, window->width(), window->height());
    EXPECT_EQ(r->stats().meshes, 2);
    EXPECT_EQ(r->stats().culled, 4);
    EXPECT_EQ(r->stats().triangles, 2 * 12);
    RenderSettings baseline;
    baseline.minimal = true;
    r->setSettings(baseline);
    r->draw(list, window->width(), window->height());
    EXPECT_EQ(r->stats().meshes, 6);
    EXPECT_EQ(r->stats().culled, 0);
    EXPECT_EQ(r->stats().triangles, 6 * 12);
    EXPECT_FALSE(r->stats().shadows);
    EXPECT_EQ(r->stats().antialias, Antialias::Off);
}

// The shadow map holds the view's first stretch whichever way the camera turns, at one
// scale, so its texels neither miss the street nor swim as the player looks round.
TEST(ShadowMap, CoversTheViewsFirstStretchAtOneScale) {
    struct Case {
        const char* name;
        float aspect, fov, pitch;
        bool ortho;
    };
    const Case cases[] = {{"landscape", 16.0f / 9, 60, 15, false},
                          {"portrait", 9.0f / 16, 60, 15, false},
                          {"looking down", 16.0f / 9, 45, 80, false},
                          {"orthographic", 1, 60, 30, true}};
    const eng::Vec3 sun = eng::Vec3(0.3f, -1, 0.5f).normalized();
    const float distance = 50;
    for (const Case& c : cases) {
        float scale = -1;
        for (float yaw : {0.0f, 37.0f, 145.0f, 260.0f}) {
            View v;
            v.eye = {12, 3, -40};
            v.rotation = eng::Quat::euler({c.pitch, yaw, 0});
            v.fovY = c.fov;
            v.orthographic = c.ortho;
            v.orthoSize = 10;
            const eng::Mat4 m = shadowViewProjection(v, c.aspect, sun, distance, 1024);
            const float tanY = std::tan(c.fov * 0.5f * 3.14159265f / 180);
            for (float depth : {0.5f, distance * 0.5f, distance})
                for (float sx : {-1.0f, 1.0f})
                    for (float sy : {-1.0f, 1.0f}) {
                        const float hy = c.ortho ? v.orthoSize : depth * tanY, hx = hy * c.aspect;
                        const eng::Vec3 p = v.eye + v.rotation * eng::Vec3{sx * hx, sy * hy, depth};
                        const eng::Vec3 q = m.transformPoint(p);
                        EXPECT_LE(std::fabs(q.x), 1.001f) << c.name << " yaw " << yaw << " depth " << depth;
                        EXPECT_LE(std::fabs(q.y), 1.001f) << c.name << " yaw " << yaw << " depth " << depth;
                        EXPECT_LE(std::fabs(q.z), 1.001f) << c.name << " yaw " << yaw << " depth " << depth;
                    }
            if (scale < 0) scale = m.at(0, 0);
            EXPECT_NEAR(m.at(0, 0), scale, std::fabs(scale) * 1e-4f)
                << c.name << ": the map's scale changed with the turn";
        }
    }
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
