/*
 * Chooses between the desktop app and a run without a window, and carries out the latter.
 * runDefault() tries the desktop module first and goes on to runHeadless() when that reports
 * kNoWindow. runHeadless() puts a DesktopHost behind the world's HostLink, loads the first scene,
 * steps the world and the host in turn by a fixed step, and prints where the run ended.
 */
#include "shell/headless.h"

#include <cstdio>

#include "platform/device/device.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/desktop_host.h"
#include "shell/desktop_module.h"
#include "shell/replay.h"

namespace shell {

// An empty option leaves the device's own language. main() calls this before startJournal(), so
// the journal's header reads the overridden language.
void applyDeviceOptions(eng::World& world, const Options& o) {
    if (!o.lang.empty()) {
        world.service<eng::Device>().overrideLanguage(o.lang);
    }
}

int runDefault(eng::World& world, const Options& o) {
    if (!o.headless) {
        int rc = runDesktopModule(world, o);
        // Any other code is the desktop app's own exit code, errors included, and is passed on
        // without a headless run.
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
// Counts the entity itself and everything below it: a root with two childless children gives 1 + 1
// + 1 = 3.
size_t countTree(const eng::Entity& e) {
    size_t n = 1;
    for (auto& c : e.children())
        n += countTree(*c);
    return n;
}
}  // namespace

int runHeadless(eng::World& world, const Options& o) {
    const auto& list = world.scenes().buildList();
    // --scene wins over the first entry of the build list; the run gives up only when both are
    // missing.
    std::string scene = !o.scene.empty() ? o.scene : (list.empty() ? std::string() : list.front());
    if (scene.empty()) {
        std::fprintf(stderr, "steelcity: the build list content/scenes/build.json names no scene\n");
        return 1;
    }
    // The desktop stand-in answers the host requests, so the boot flow runs as in the window.
    desk::DesktopHost::Config hostConfig;
    hostConfig.hostDir = world.contentDir() / "host";
    if (!o.channelFile.empty()) {
        std::string error;
        auto channel = desk::loadChannelFile(o.channelFile, error);
        if (!channel) {
            std::fprintf(stderr, "steelcity: %s\n", error.c_str());
            return 2;
        }
        hostConfig.channelJson = *channel;
    }
    auto& link = world.service<eng::HostLink>();
    auto owned = std::make_unique<desk::DesktopHost>(link, std::move(hostConfig));
    // The link takes ownership below; this plain pointer is kept for the loop and must not be used
    // once the bridge is replaced.
    desk::DesktopHost* host = owned.get();
    link.setBridge(std::move(owned));

    std::vector<std::string> visited;
    auto watch = std::make_shared<eng::Lifeline>();
    // Registered before the first load, so that scene can be noted as well. The lambda writes to
    // the local visited, which is declared before watch and so outlives it.
    world.scenes().addLoadedListener(watch, [&](eng::Scene& s) { visited.push_back(s.name); });
    loadSceneNoted(world, scene);
    // A negative count means --frames was not given. --frames 0 is valid: the scene is loaded and
    // no frame runs.
    int frames = o.frames >= 0 ? o.frames : 600;
    int ran = 0;
    // The quit request is tested before each frame, so ran counts the frames really run, which may
    // be fewer than asked for.
    for (; ran < frames && !host->quitRequested(); ++ran) {
        // World first, then host, both with the same step, so the host keeps to game time and not
        // to the real clock.
        world.runFrame(eng::World::kHeadlessStep);
        host->update(eng::World::kHeadlessStep);
    }
    // Swaps the desktop host out before the totals are taken; host is not valid from here on.
    link.setBridge(std::make_unique<eng::RecordingHost>());
    size_t objects = 0;
    for (eng::Entity* r : world.roots())
        objects += countTree(*r);
    std::string path;
    for (auto& v : visited)
        path += (path.empty() ? "" : " -> ") + v;
    std::printf("steelcity: headless run through %s\n", path.c_str());
    std::printf(
        "steelcity: ended in scene \"%s\" after %d frames (%.2f s of game time); %zu objects, %zu "
        "components\n",
        world.scenes().activeName().c_str(), ran, world.clock().time(), objects, world.componentCount());
    return 0;
}

}  // namespace shell
