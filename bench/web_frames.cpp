// Whole frames of the city, headless, timed: one program built natively (bench/) and for node
// (build-web/steelcity_frames.js), so that tools/web/bench.sh sets the two side by side in one
// run on the same scene and frames.
//   web_frames CONTENT_DIR [FRAMES]  ->  {"frames":600,"msPerFrame":0.037,"gameTime":12.0}
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/log.h"
#include "platform/scene/content_folders.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: web_frames CONTENT_DIR [FRAMES]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    if (frames < 1) {
        std::fprintf(stderr, "web_frames: FRAMES must be 1 or more\n");
        return 2;
    }
    eng::Log::setEcho(false);
    const std::string content = argv[1];
    eng::World world{eng::ContentFolders(content)};
    world.setPrefs(eng::PrefStore::inMemory());
    world.scenes().switchNow("GamePlay");
    // The first frames start every component and settle the bodies; they are not play.
    for (int i = 0; i < 120; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("{\"frames\":%d,\"msPerFrame\":%.4f,\"gameTime\":%.3f}\n", frames, s * 1e3 / frames,
                world.clock().time());
    return 0;
}
