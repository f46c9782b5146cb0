#include "shell/headless.h"

#include <cstdio>

#include "platform/device.h"
#include "platform/scenes.h"
#include "platform/world.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop_module.h"

namespace shell {

void applyDeviceOptions(eng::World& world, const Options& o) {
    if (!o.lang.empty()) {
        world.service<eng::Device>().overrideLanguage(o.lang);
    }
}

int runDefault(eng::World& world, const Options& o) {
    if (!o.headless) {
        int rc = runDesktopModule(world, o);
        if (rc != kNoWindow) return rc;
    }
    if (!o.screenshot.empty() || !o.audioOut.empty()) {
        // Headless nothing is drawn or mixed: the file asked for would silently never come.
        std::fprintf(stderr,
                     "steelcity: --screenshot and --audio-out need the desktop app's window and a display "
                     "(under CI: xvfb-run)\n");
        return 2;
    }
    if (!o.headless) std::printf("steelcity: running the headless demo instead\n");
    return runHeadless(world, o);
}

namespace {
size_t countTree(const eng::Entity& e) {
    size_t n = 1;
    for (auto& c : e.children())
        n += countTree(*c);
    return n;
}
}  // namespace

int runHeadless(eng::World& world, const Options& o) {
    const auto& list = world.scenes().buildList();
    std::string scene = !o.scene.empty() ? o.scene : (list.empty() ? std::string() : list.front());
    if (scene.empty()) {
        std::fprintf(stderr, "steelcity: the build list content/scenes/build.json names no scene\n");
        return 1;
    }
    world.scenes().switchNow(scene);
    int frames = o.frames >= 0 ? o.frames : 600;
    for (int i = 0; i < frames; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    size_t objects = 0;
    for (eng::Entity* r : world.roots())
        objects += countTree(*r);
    std::printf(
        "steelcity: ran scene \"%s\" headless for %d frames (%.2f s of game time); %zu objects, %zu "
        "components\n",
        world.scenes().activeName().c_str(), frames, world.clock().time(), objects, world.componentCount());
    return 0;
}

}  // namespace shell
