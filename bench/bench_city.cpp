// The city: the first load of "GamePlay" against the least any loader must
// do (parse the JSON files it reads, build the Bullet shapes it builds),
// measured in the same run; the models read from the baked cache and from the
// .glb files; and the desktop frame rate on it at 1280 x 720 with the draw
// calls it takes.
//
//   build/bench/bench_city --benchmark_filter='CityLoad|CityModels'
//
// The same ratio in instructions, steadier on a busy machine: the load's
// cityLoadOnce against cityJsonOnce plus cityShapesOnce, once each an iteration.
//
//   valgrind --tool=callgrind --callgrind-out-file=cg.out --collect-atstart=no
//     --toggle-collect='*cityLoadOnce*' --toggle-collect='*cityJsonOnce*'
//     --toggle-collect='*cityShapesOnce*' build/bench/bench_city --benchmark_filter=CityLoad
//   callgrind_annotate --inclusive=yes cg.out | grep 'city[A-Za-z]*Once'
//
// CityLoad/glb:1 reads every model from its .glb, as a load without the cache does.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_city --benchmark_filter=CityFrame
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/models/model.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/resource_path.h"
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

// The JSON files `load` opens under the content folders, as the kernel saw
// them opened: exactly what the load reads, nothing it only names.
std::set<std::filesystem::path> jsonOpenedBy(const eng::ContentFolders& content,
                                             const std::function<void()>& load) {
    std::set<std::filesystem::path> files;
    const int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0) return files;
    std::map<int, std::filesystem::path> folders;
    for (const auto& root : content.all()) {
        std::error_code ec;
        folders[inotify_add_watch(fd, root.c_str(), IN_OPEN)] = root;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory()) folders[inotify_add_watch(fd, it->path().c_str(), IN_OPEN)] = it->path();
    }
    load();
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::filesystem::path name = e->len ? e->name : "";
            if (name.extension() == ".json") files.insert(folders[e->wd] / name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    close(fd);
    return files;
}

// A collider as the loaded scene put it into Bullet: its shape at its object's
// scale, where it stands, and the body it is part of (-1: static).
struct Piece {
    eng::ShapeSpec shape;
    eng::Vec3 scale, position;
    eng::Quat rotation;
    int body = -1;
    std::vector<eng::Vec3> vertices;
    std::vector<int> triangles;
};

struct Shapes {
    std::vector<Piece> pieces;
    std::vector<float> masses;  // per body
};

Shapes shapesOf(eng::World& w) {
    Shapes out;
    std::map<const eng::Body*, int> bodies;
    for (eng::Collider* c : w.findAll<eng::Collider>()) {
        Piece p;
        p.shape = c->shape();
        const eng::Transform& t = c->entity().transform();
        p.scale = t.lossyScale();
        p.position = t.transformPoint(c->center);
        p.rotation = t.rotation();
        if (const eng::Body* b = c->body()) {
            auto [it, added] = bodies.try_emplace(b, static_cast<int>(out.masses.size()));
            if (added) out.masses.push_back(b->kinematic ? 0.0f : b->mass);
            p.body = it->second;
        }
        if (auto* m = dynamic_cast<const eng::MeshCollider*>(c)) {
            p.vertices = m->vertices();
            p.triangles = m->triangles();
        }
        p.shape.mesh = nullptr;
        out.pieces.push_back(std::move(p));
    }
    return out;
}

btVector3 bt(eng::Vec3 v) {
    return {v.x, v.y, v.z};
}

std::unique_ptr<btCollisionShape> rawShape(const Piece& p,
                                           std::vector<std::unique_ptr<btTriangleMesh>>& meshes) {
    const eng::Vec3 a{std::fabs(p.scale.x), std::fabs(p.scale.y), std::fabs(p.scale.z)};
    switch (p.shape.kind) {
        case eng::ShapeSpec::Kind::Box:
            return std::make_unique<btBoxShape>(
                btVector3(p.shape.size.x * a.x / 2, p.shape.size.y * a.y / 2, p.shape.size.z * a.z / 2));
        case eng::ShapeSpec::Kind::Sphere:
            return std::make_unique<btSphereShape>(p.shape.radius * std::max({a.x, a.y, a.z}));
        case eng::ShapeSpec::Kind::Capsule: {
            const int axis = p.shape.axis;
            const float across = axis == 0   ? std::max(a.y, a.z)
                                 : axis == 1 ? std::max(a.x, a.z)
                                             : std::max(a.x, a.y);
            const float along = axis == 0 ? a.x : axis == 1 ? a.y : a.z;
            const float r = p.shape.radius * across, mid = std::max(0.0f, p.shape.height * along - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, mid);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, mid);
            return std::make_unique<btCapsuleShape>(r, mid);
        }
        case eng::ShapeSpec::Kind::Mesh: {
            auto t = std::make_unique<btTriangleMesh>();
            for (size_t i = 0; i + 2 < p.triangles.size(); i += 3) {
                auto at = [&](size_t k) {
                    eng::Vec3 v = p.vertices[static_cast<size_t>(p.triangles[i + k])];
                    return btVector3(v.x * p.scale.x, v.y * p.scale.y, v.z * p.scale.z);
                };
                t->addTriangle(at(0), at(1), at(2));
            }
            if (t->getNumTriangles() == 0) return nullptr;
            meshes.push_back(std::move(t));
            return std::make_unique<btBvhTriangleMeshShape>(meshes.back().get(), true);
        }
    }
    return nullptr;
}

// The three measured steps stay functions of their own so callgrind can count
// each (see the command above).
__attribute__((noinline)) void cityLoadOnce(eng::World& w) {
    w.scenes().switchNow("GamePlay");
}

// Kept until the clock stops: the load keeps its templates' JSON as well.
__attribute__((noinline)) void cityJsonOnce(const std::set<std::filesystem::path>& files,
                                            std::vector<eng::Json>& out) {
    for (const auto& f : files)
        out.push_back(eng::readContentFile(f, f.filename().string()));
}

// One for the process, made before the clock runs, as the engine's worlds
// share theirs: neither side pays for its pools in a load.
btDefaultCollisionConfiguration& rawConfig() {
    static btDefaultCollisionConfiguration config;
    return config;
}

// The least any loader must do to put the scene's colliders into Bullet.
__attribute__((noinline)) void cityShapesOnce(const Shapes& s) {
    btDefaultCollisionConfiguration& config = rawConfig();
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> made;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (size_t b = 0; b < s.masses.size(); ++b)
        compounds.push_back(std::make_unique<btCompoundShape>());
    for (const Piece& p : s.pieces) {
        auto shape = rawShape(p, meshes);
        if (!shape) continue;
        const btTransform at(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                             bt(p.position));
        if (p.body >= 0) {
            compounds[static_cast<size_t>(p.body)]->addChildShape(at, shape.get());
        } else {
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shape.get());
            objects.back()->setWorldTransform(at);
            dynamics.addCollisionObject(objects.back().get());
        }
        made.push_back(std::move(shape));
    }
    for (size_t b = 0; b < compounds.size(); ++b) {
        btVector3 inertia(0, 0, 0);
        if (s.masses[b] > 0) compounds[b]->calculateLocalInertia(s.masses[b], inertia);
        auto body = std::make_unique<btRigidBody>(s.masses[b], nullptr, compounds[b].get(), inertia);
        dynamics.addRigidBody(body.get());
        objects.push_back(std::move(body));
    }
    for (auto& o : objects)
        dynamics.removeCollisionObject(o.get());
}

// The first load of "GamePlay" in a fresh world, against the least any loader
// must do: parse the JSON it reads and build the Bullet shapes it builds,
// measured in the same run. The models come from the cache the build bakes,
// or with glb:1 from the .glb files.
void CityLoad(benchmark::State& state) {
    const bool glb = state.range(0) != 0;
    std::set<std::filesystem::path> files;
    Shapes shapes;
    size_t fromCache = 0, parsedGlb = 0;
    {
        eng::World w;
        if (glb) w.service<eng::Models>().setCacheFolder({});
        files = jsonOpenedBy(w.content(), [&] { w.scenes().switchNow("GamePlay"); });
        if (files.empty()) {
            state.SkipWithError("cannot see which files the load opens (inotify)");
            return;
        }
        shapes = shapesOf(w);
        rawConfig();
        fromCache = w.service<eng::Models>().counts().fromCache;
        parsedGlb = w.service<eng::Models>().counts().parsed;
    }
    double load = 0, firstLoad = -1, parse = 0, shapesTime = 0;
    for (auto _ : state) {
        {
            eng::World w;  // a fresh one: nothing cached
            if (glb) w.service<eng::Models>().setCacheFolder({});
            auto t0 = Clock::now();
            cityLoadOnce(w);
            const double s = seconds(Clock::now() - t0);
            load += s;
            if (firstLoad < 0) firstLoad = s;
        }
        std::vector<eng::Json> parsed;
        parsed.reserve(files.size());
        auto t1 = Clock::now();
        cityJsonOnce(files, parsed);
        auto t2 = Clock::now();
        cityShapesOnce(shapes);
        auto t3 = Clock::now();
        parse += seconds(t2 - t1);
        shapesTime += seconds(t3 - t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = 1000 * load / n;
    state.counters["first_load_ms"] = 1000 * firstLoad;
    state.counters["json_ms"] = 1000 * parse / n;
    state.counters["shapes_ms"] = 1000 * shapesTime / n;
    state.counters["load_vs_json_and_shapes"] = load / (parse + shapesTime);
    state.counters["json_files"] = static_cast<double>(files.size());
    state.counters["colliders"] = static_cast<double>(shapes.pieces.size());
    state.counters["models_cached"] = static_cast<double>(fromCache);
    state.counters["models_parsed"] = static_cast<double>(parsedGlb);
}
BENCHMARK(CityLoad)->ArgName("glb")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// Reading every model of content/Models, from the baked cache and from the
// .glb files, in fresh worlds.
void CityModels(benchmark::State& state) {
    double cached = 0, glb = 0;
    for (auto _ : state) {
        for (bool useCache : {true, false}) {
            eng::World w;
            auto& models = w.service<eng::Models>();
            if (!useCache) models.setCacheFolder({});
            auto t0 = Clock::now();
            for (auto& f : std::filesystem::directory_iterator(w.contentDir() / "Models"))
                models.load("Models/" + f.path().stem().string());
            (useCache ? cached : glb) += seconds(Clock::now() - t0);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cache_ms"] = 1000 * cached / n;
    state.counters["glb_ms"] = 1000 * glb / n;
}
BENCHMARK(CityModels)->Unit(benchmark::kMillisecond)->MinTime(3);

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
