// The city: how long "GamePlay" takes to load against the least any loader
// must do (parse the JSON it reads and build one collision shape per
// collider, straight in Bullet), measured in the same run, once for the
// scene's and templates' JSON alone and once with the models' glTF JSON; the
// share of the load spent reading the .glb files; and the
// desktop frame rate on it at 1280 x 720 with the draw calls it takes.
//
//   build/bench/bench_city --benchmark_filter=CityLoad
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_city --benchmark_filter=CityFrame
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/scene/content.h"
#include "platform/models/model.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/renderer.h"
#include "shell/desktop/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The box colliders of a content tree, templates expanded as often as they are placed.
void collectBoxes(const eng::Json& j, eng::World& w, std::vector<eng::Vec3>& boxes) {
    if (j.is_object()) {
        if (j.contains("template") && j["template"].is_string())
            collectBoxes(w.resources().templateJson(j["template"].get<std::string>()), w, boxes);
        if (j.value("type", "") == "BoxCollider") {
            eng::Vec3 s{1, 1, 1};
            if (j.contains("size"))
                s = {j["size"][0].get<float>(), j["size"][1].get<float>(), j["size"][2].get<float>()};
            boxes.push_back(s);
        }
        for (auto& [k, v] : j.items())
            if (k != "template") collectBoxes(v, w, boxes);
    } else if (j.is_array()) {
        for (auto& v : j)
            collectBoxes(v, w, boxes);
    }
}

void CityLoad(benchmark::State& state) {
    double load = 0, parse = 0, gltfJson = 0, shapes = 0, models = 0;
    size_t colliders = 0;
    for (auto _ : state) {
        {
            eng::World w;  // a fresh one: nothing cached
            auto t0 = Clock::now();
            w.scenes().switchNow("GamePlay");
            load += seconds(Clock::now() - t0);
        }
        eng::World bare;
        auto t1 = Clock::now();
        eng::Json scene = eng::readContentFile(bare.contentDir() / "scenes/GamePlay.json", "GamePlay");
        std::vector<eng::Vec3> boxes;
        collectBoxes(scene, bare, boxes);  // reads and parses each template once
        auto t2 = Clock::now();
        // The models are glTF: JSON too, read from the start of each .glb.
        for (auto& f : std::filesystem::directory_iterator(bare.contentDir() / "Models")) {
            std::ifstream in(f.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            uint32_t n = 0;
            if (bytes.size() >= 20) std::memcpy(&n, bytes.data() + 12, 4);
            if (20 + static_cast<size_t>(n) <= bytes.size())
                benchmark::DoNotOptimize(eng::Json::parse(bytes.data() + 20, bytes.data() + 20 + n));
        }
        auto t2b = Clock::now();
        {
            btDefaultCollisionConfiguration config;
            btCollisionDispatcher dispatcher(&config);
            btDbvtBroadphase broadphase;
            btSequentialImpulseConstraintSolver solver;
            btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
            std::vector<std::unique_ptr<btBoxShape>> made;
            std::vector<std::unique_ptr<btCollisionObject>> objects;
            for (const eng::Vec3& s : boxes) {
                made.push_back(std::make_unique<btBoxShape>(btVector3(s.x / 2, s.y / 2, s.z / 2)));
                objects.push_back(std::make_unique<btCollisionObject>());
                objects.back()->setCollisionShape(made.back().get());
                dynamics.addCollisionObject(objects.back().get());
            }
            auto t3 = Clock::now();
            for (auto& o : objects)
                dynamics.removeCollisionObject(o.get());
            parse += seconds(t2 - t1);
            gltfJson += seconds(t2b - t2);
            shapes += seconds(t3 - t2b);
        }
        colliders = boxes.size();
        {
            eng::World w;  // the part of the load that reads the .glb files
            auto t4 = Clock::now();
            for (auto& f : std::filesystem::directory_iterator(w.contentDir() / "Models"))
                w.service<eng::Models>().load("Models/" + f.path().stem().string());
            models += seconds(Clock::now() - t4);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = 1000 * load / n;
    state.counters["parse_ms"] = 1000 * parse / n;
    state.counters["shapes_ms"] = 1000 * shapes / n;
    state.counters["gltf_json_ms"] = 1000 * gltfJson / n;
    state.counters["load_vs_scene_json_and_shapes"] = load / (parse + shapes);
    state.counters["load_vs_all_json_and_shapes"] = load / (parse + gltfJson + shapes);
    state.counters["models_ms"] = 1000 * models / n;
    state.counters["colliders"] = static_cast<double>(colliders);
}
BENCHMARK(CityLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// Loading the city again in the same world, as leaving a mission does: the
// models, templates and clips are cached by then.
void CityReload(benchmark::State& state) {
    eng::World w;
    w.scenes().switchNow("GamePlay");
    double reload = 0, parse = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.scenes().switchNow("GamePlay");
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(eng::readContentFile(w.contentDir() / "scenes/GamePlay.json", "GamePlay"));
        reload += seconds(t1 - t0);
        parse += seconds(Clock::now() - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["reload_ms"] = 1000 * reload / n;
    state.counters["scene_json_ms"] = 1000 * parse / n;
}
BENCHMARK(CityReload)->Unit(benchmark::kMillisecond)->MinTime(3);

void CityFrame(benchmark::State& state) {
    if (!shell::desk::displayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    eng::World w;
    shell::Options o;
    o.width = 1280;
    o.height = 720;
    std::string error;
    auto app = shell::desk::DesktopApp::open(w, o, error);
    if (!app) {
        state.SkipWithError(error.c_str());
        return;
    }
    w.scenes().switchNow("GamePlay");
    for (int i = 0; i < 10; ++i)
        app->step(eng::World::kHeadlessStep);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.runFrame(eng::World::kHeadlessStep);
        app->draw();
        app->renderer().finish();
        total += seconds(Clock::now() - t0);
        app->present();
    }
    const auto& s = app->renderer().stats();
    state.counters["fps"] = static_cast<double>(state.iterations()) / total;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["primitives"] = s.meshes;
    state.counters["model_meshes"] = s.modelMeshes;
}
BENCHMARK(CityFrame)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace
