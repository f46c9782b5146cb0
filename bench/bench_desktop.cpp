// Frames per second of the desktop app under whatever OpenGL the display has
// (Mesa's llvmpipe under Xvfb): the test scene with 2,000 more boxes and a
// full UI at 1280 x 720, and how one frame splits between the game's own code
// (the world's frame: components, UI layout, tweens, sound) and drawing
// (turning the scene into a draw list, then OpenGL until the frame is done).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_desktop
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/desktop_host.h"
#include "shell/desktop/renderer.h"
#include "shell/desktop/scene_draw.h"
#include "shell/desktop/window.h"
#include "tests/support/spin.h"

namespace {

using Clock = std::chrono::steady_clock;
using shell::desk::DesktopApp;

void addBoxes(eng::World& w, int count) {
    // A district of blocks on the ground ahead of the camera; every tenth turns,
    // so the game's frame has components to run.
    eng::Entity* city = w.create("District");
    const int side = 50;
    for (int i = 0; i < count; ++i) {
        eng::Entity* e = w.create("Box", city);
        float x = static_cast<float>(i % side - side / 2) * 2.2f;
        float z = static_cast<float>(i / side) * 2.2f + 8;
        float h = 0.5f + static_cast<float>((i * 7919) % 9) * 0.4f;
        e->transform().setLocalPosition({x, h / 2, z});
        e->transform().setLocalScale({1.6f, h, 1.6f});
        auto* m = e->add<eng::MeshRenderer>();
        m->shape = eng::Primitive::Box;
        m->color = {0.5f + 0.05f * static_cast<float>(i % 7), 0.55f, 0.6f, 1};
        if (i % 10 == 0) e->add<eng::Spin>();
    }
}

// A HUD's worth of elements over the test scene's own: buttons with Chinese
// and English captions, counters, bars and icons along the edges.
void addHud(eng::World& w) {
    eng::Entity* canvas = w.create("Hud");
    canvas->add<eng::Canvas>()->sortOrder = 1;
    canvas->add<eng::CanvasFit>()->referenceResolution = {1280, 720};
    auto element = [&](eng::Entity* parent, eng::Vec2 anchor, eng::Vec2 at, eng::Vec2 size) {
        eng::Entity* e = w.create("Element", parent);
        auto* r = e->add<eng::UiRect>();
        r->anchorMin = r->anchorMax = r->pivot = anchor;
        r->sizeOffset = size;
        r->setAnchoredPosition(at);
        return e;
    };
    const char* captions[] = {"步枪 Rifle", "火箭 Rocket", "机枪 Gun",  "上车 Enter",
                              "下车 Exit",  "暂停 Pause",  "商店 Shop", "设置 Setup",
                              "地图 Map",   "任务 Task",   "奖励 Gift", "退出 Quit"};
    for (int i = 0; i < 12; ++i) {
        eng::Entity* b = element(
            canvas, {1, 0},
            {-20.0f - static_cast<float>(i % 4) * 130, 200.0f + static_cast<float>(i / 4) * 70}, {120, 60});
        b->add<eng::Picture>()->color = {0.15f, 0.45f, 0.8f, 0.9f};
        b->add<eng::Button>();
        eng::Entity* t = element(b, {0.5f, 0.5f}, {0, 0}, {120, 60});
        auto* l = t->add<eng::Label>();
        l->text = captions[i];
        l->fontSize = 20;
        l->alignment = eng::TextAlign::MiddleCenter;
    }
    for (int i = 0; i < 10; ++i) {
        eng::Entity* row = element(canvas, {0, 0}, {20, 112.0f + static_cast<float>(i) * 28}, {360, 26});
        row->add<eng::Picture>()->color = {0, 0, 0, 0.4f};
        auto* l = element(row, {0.5f, 0.5f}, {0, 0}, {350, 26})->add<eng::Label>();
        l->text = eng::cat("目标 ", i + 1, "：摧毁直升机 Destroy helicopter ", i + 1);
        l->fontSize = 16;
        l->alignment = eng::TextAlign::MiddleLeft;
    }
    for (int i = 0; i < 6; ++i) {
        eng::Entity* bar =
            element(canvas, {0.5f, 1}, {-300.0f + static_cast<float>(i) * 120, -110}, {100, 14});
        bar->add<eng::Picture>()->color = {0.1f, 0.1f, 0.1f, 0.8f};
        eng::Entity* fill = element(bar, {0, 0.5f}, {0, 0}, {static_cast<float>(20 + i * 14), 14});
        fill->add<eng::Picture>()->color = {0.9f, 0.3f, 0.2f, 1};
        auto* icon = element(canvas, {0.5f, 1}, {-300.0f + static_cast<float>(i) * 120, -150}, {40, 40})
                         ->add<eng::Picture>();
        icon->fill = eng::FillMethod::Radial;
        icon->setFillAmount(0.15f * static_cast<float>(i + 1));
    }
}

struct Rig {
    std::unique_ptr<eng::World> world;
    std::unique_ptr<DesktopApp> app;
    std::string error;
};

Rig& rig() {
    static Rig r = [] {
        Rig x;
        if (!shell::desk::displayAvailable()) {
            x.error = "no display: run under xvfb-run";
            return x;
        }
        x.world = std::make_unique<eng::World>(DESKTOP_CONTENT);
        shell::Options o;
        o.width = 1280;
        o.height = 720;
        x.app = DesktopApp::open(*x.world, o, x.error);
        if (!x.app) return x;
        x.world->scenes().switchNow("DesktopTest");
        addBoxes(*x.world, 2000);
        addHud(*x.world);
        for (int i = 0; i < 10; ++i)
            x.app->step(eng::World::kHeadlessStep);  // glyphs and pictures cached
        // To see what is measured: SC_BENCH_SCREENSHOT=frame.png.
        if (const char* file = std::getenv("SC_BENCH_SCREENSHOT"); file && *file)
            if (!x.app->saveScreenshot(file, x.error)) std::fprintf(stderr, "%s\n", x.error.c_str());
        return x;
    }();
    return r;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One whole frame as the app runs it, timed in its two parts.
void DesktopFrame(benchmark::State& state) {
    Rig& r = rig();
    if (!r.app) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    eng::World& w = *r.world;
    double game = 0, draw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.runFrame(eng::World::kHeadlessStep);
        auto t1 = Clock::now();
        r.app->draw();
        r.app->renderer().finish();
        auto t2 = Clock::now();
        game += seconds(t1 - t0);
        draw += seconds(t2 - t1);
        r.app->present();
    }
    const double total = game + draw, n = static_cast<double>(state.iterations());
    state.counters["fps"] = n / total;
    state.counters["game_ms"] = 1000 * game / n;
    state.counters["draw_ms"] = 1000 * draw / n;
    state.counters["game_share"] = game / total;
    state.counters["draw_share"] = draw / total;
    state.counters["meshes"] = static_cast<double>(r.app->renderer().stats().meshes);
    state.counters["glyphs"] = static_cast<double>(r.app->renderer().stats().glyphs);
}
BENCHMARK(DesktopFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

// The drawing side alone, split: the scene turned into a draw list, then OpenGL.
void DesktopDrawSplit(benchmark::State& state) {
    Rig& r = rig();
    if (!r.app) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    shell::desk::DrawList list;
    auto& window = r.app->window();
    double collect = 0, gl = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        shell::desk::collectScene(*r.world, list, window.width(), window.height());
        auto t1 = Clock::now();
        r.app->renderer().draw(list, window.width(), window.height());
        r.app->renderer().finish();
        auto t2 = Clock::now();
        collect += seconds(t1 - t0);
        gl += seconds(t2 - t1);
        r.app->present();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["collect_ms"] = 1000 * collect / n;
    state.counters["gl_ms"] = 1000 * gl / n;
    state.counters["collect_share"] = collect / (collect + gl);
}
BENCHMARK(DesktopDrawSplit)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
