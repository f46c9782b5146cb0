// The city's look against its cost: the desktop frame (the world's frame, then
// drawing until the GPU is done) of the busiest mission, "Last stand" (twelve
// gunmen and two gunships round the helipad, shooting), at 1280 x 720, drawn
// by the full renderer (sun shadows, sky, fog, gamma-correct light, 4x
// multisampling or FXAA, culling) and by the baseline renderer (one plain
// shader: no shadows, sky, smoothing or culling) in alternating rounds of the
// same run, so a busy machine slows both alike. Reported: frames per second
// of each, their ratio (full over baseline, in frame time), and the draw
// calls and triangles a frame of each takes.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_looks
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/Timer.h"
#include "paired.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/renderer.h"
#include "shell/desktop/window.h"

namespace {

using paired::Clock;
using shell::desk::RenderSettings;

constexpr int kMission = 7;  // "Last stand"

struct Rig {
    std::unique_ptr<eng::World> world;
    std::unique_ptr<shell::desk::DesktopApp> app;
    std::string error;
};

Rig& rig() {
    static Rig r = [] {
        Rig x;
        if (!shell::desk::displayAvailable()) {
            x.error = "no display: run under xvfb-run";
            return x;
        }
        x.world = std::make_unique<eng::World>();
        shell::Options o;
        o.width = 1280;
        o.height = 720;
        x.app = shell::desk::DesktopApp::open(*x.world, o, x.error, true);
        if (!x.app) return x;
        eng::World& w = *x.world;
        w.scenes().switchNow("GamePlay");
        x.app->step(eng::World::kHeadlessStep);
        auto* director = w.findFirst<GameManager1>();
        if (!director) {
            x.error = "\"GamePlay\" has no director";
            x.app.reset();
            return x;
        }
        director->currentLevel = kMission;
        director->AcceptMission();
        Timer* timer = director->TimerRef.get();
        for (int i = 0; i < 60 * 30 && !(timer && !timer->stop); ++i)
            x.app->step(eng::World::kHeadlessStep);
        if (!timer || timer->stop) {
            x.error = "the mission did not start within 30 s";
            x.app.reset();
            return x;
        }
        // The gunmen close in and open fire.
        for (int i = 0; i < 120; ++i)
            x.app->step(eng::World::kHeadlessStep);
        return x;
    }();
    return r;
}

struct Side {
    std::vector<double> perFrame;  // seconds, one figure per round
    shell::desk::FrameStats stats;
};

// Runs `frames` frames as the app does and returns the mean time of one.
double round(Rig& r, int frames, Side& side) {
    auto t0 = Clock::now();
    long long shadow = 0;  // of a frame that draws the map: not every frame does
    for (int i = 0; i < frames; ++i) {
        r.world->runFrame(eng::World::kHeadlessStep);
        r.app->draw();
        r.app->renderer().finish();
        r.app->present();
        shadow = std::max(shadow, r.app->renderer().stats().shadowTriangles);
    }
    side.stats = r.app->renderer().stats();
    side.stats.shadowTriangles = shadow;
    return paired::seconds(Clock::now() - t0) / frames;
}

void LooksFrame(benchmark::State& state) {
    Rig& r = rig();
    if (!r.app) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    auto& renderer = r.app->renderer();
    static const RenderSettings shipped = renderer.settings();
    RenderSettings full = shipped;
    // What each part of the look costs: the whole of it, then with one part changed.
    switch (state.range(0)) {
        case 1:
            full.multisampleOnSoftware = true;
            break;
        case 2:
            full.antialias = false;
            break;
        case 3:
            full.shadows = false;
            break;
        case 4:
            full.shadows = false;
            full.antialias = false;
            break;
        case 5:
            full.shadowInterval = 1;
            break;
        default:
            break;
    }
    RenderSettings baseline = shipped;
    baseline.minimal = true;
    Side a, b;
    constexpr int kFrames = 20;
    for (auto _ : state) {
        renderer.setSettings(full);
        a.perFrame.push_back(round(r, kFrames, a));
        renderer.setSettings(baseline);
        b.perFrame.push_back(round(r, kFrames, b));
    }
    renderer.setSettings(shipped);
    const double fa = paired::median(a.perFrame), fb = paired::median(b.perFrame);
    state.counters["fps"] = 1 / fa;
    state.counters["baseline_fps"] = 1 / fb;
    state.counters["frame_ratio"] = fa / fb;  // >1: the full look costs that much more a frame
    state.counters["draw_calls"] = a.stats.drawCalls;
    state.counters["triangles"] = static_cast<double>(a.stats.triangles);
    state.counters["shadow_triangles"] = static_cast<double>(a.stats.shadowTriangles);
    state.counters["off_screen"] = a.stats.culled;
    state.counters["multisampled"] = a.stats.antialias == shell::desk::Antialias::Multisample;
    state.counters["baseline_draw_calls"] = b.stats.drawCalls;
    state.counters["baseline_triangles"] = static_cast<double>(b.stats.triangles);
}
// 0: as shipped; 1: 4x multisampling even on a software rasteriser; 2: no smoothing; 3: no shadows; 4:
// neither.
BENCHMARK(LooksFrame)->Unit(benchmark::kMillisecond)->Iterations(8)->DenseRange(0, 5);

}  // namespace
