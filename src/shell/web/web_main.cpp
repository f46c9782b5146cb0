// The game in a page: the desktop app's window, renderer, sound and input on the canvas
// (SDL on WebGL 2 and Web Audio), one frame per animation frame, the store in the browser's
// storage and the host behind the page's SteelCityHost. The page passes its address's
// parameters as options (see page/page.js).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "gameplay/flow/app_focus.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/device/device.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "shell/autoplay/autoplay.h"
#include "shell/console/console.h"
#include "shell/desktop/desktop_app.h"
#include "shell/headless.h"
#include "shell/options.h"
#include "shell/replay.h"
#include "shell/web/web_host.h"
#include "shell/web/web_store.h"

// clang-format off
EM_JS(void, scPageSay, (const char* what, const char* detail), {
    if (globalThis.steelcityPage) globalThis.steelcityPage.said(UTF8ToString(what), UTF8ToString(detail));
});
// clang-format on

namespace {

using shell::desk::DesktopApp;

struct Page {
    shell::Options opts;
    std::unique_ptr<eng::World> world;
    std::unique_ptr<DesktopApp> app;
    std::unique_ptr<shell::AutoplayRun> bot;
    int mission = -1;
    std::string botScene;
    double last = 0;
    bool neverSleep = false;
    bool focused = true;
    shell::web::StoreSync sync;
    std::unique_ptr<shell::Console> console;  // ?console=1 only
};
Page* page = nullptr;

double seconds() {
    return emscripten_get_now() / 1000.0;
}

void stop(const char* why, const std::string& detail) {
    emscripten_cancel_main_loop();
    scPageSay(why, detail.c_str());
}

void frame() {
    Page& p = *page;
    const double now = seconds();
    const double dt = std::clamp(now - p.last, 0.0, 0.25);
    p.last = now;
    if (p.bot) {
        // The bot plays on the headless step, as many frames as fit in part of a display frame,
        // and the picture shows where it has got to.
        do {
            if (auto r = p.bot->step()) {
                std::printf("%s\n", shell::autoplayLine(p.mission, p.botScene, *r).c_str());
                std::fflush(stdout);
                p.bot.reset();
                scPageSay("autoplay", r->won ? "won" : r->outcome.c_str());
                break;
            }
        } while (seconds() - now < 0.012);
        p.app->host().update(dt);
        p.app->draw();
    } else if (!p.app->step(dt)) {
        p.sync.now(p.world->prefs());
        stop("ended", "");
        return;
    }
    p.sync.afterFrame(p.world->prefs());
    const bool neverSleep = p.world->service<eng::Device>().neverSleep();
    if (neverSleep != p.neverSleep) {
        p.neverSleep = neverSleep;
        scPageSay("neverSleep", neverSleep ? "on" : "off");
    }
}

// Hidden is a phone's app going to the background: the game pauses and goes quiet, and the
// saved game is handed to the browser before it may end the page unseen.
EM_BOOL visibilityChanged(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Page& p = *page;
    const bool visible = !e->hidden;
    if (visible == p.focused) return EM_FALSE;
    p.focused = visible;
    if (!visible) p.world->prefs().refreshBackup();
    game::appFocusChanged(*p.world, visible);
    p.sync.now(p.world->prefs());
    p.last = seconds();
    return EM_FALSE;
}

// `rect PATH`: where a UI object lies on the page, in CSS pixels from the top left, so a test
// can touch it where a player would.
std::string rectCommand(eng::World& world, std::string_view path) {
    while (!path.empty() && (path.front() == ' ' || path.back() == ' ' || path.back() == '\r'))
        path = path.front() == ' ' ? path.substr(1) : path.substr(0, path.size() - 1);
    eng::Entity* e = world.findPath(path);
    std::optional<eng::UiBox> box = e ? eng::uiBoxOf(*e) : std::nullopt;
    if (!box) return "err no UI object at \"" + std::string(path) + "\"";
    // Where it is drawn and hit, as a touch finds it.
    const eng::Rect px = box->rect();
    const eng::ScreenSize screen = world.service<eng::Device>().screenSize();
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const double sx = cssW / screen.width, sy = cssH / screen.height;
    char out[160];
    std::snprintf(out, sizeof out, "ok {\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", px.x * sx,
                  (screen.height - px.yMax()) * sy, px.width * sx, px.height * sy);
    return out;
}

void startConsole(Page& p) {
    if (!p.opts.console) return;
    shell::Console::addCommand("rect", rectCommand);
    p.console = std::make_unique<shell::Console>(*p.world);
}

void start(bool) {
    Page& p = *page;
    try {
        auto prefs = eng::PrefStore::open(shell::web::kDataDir);
        const eng::ContentFolders content({eng::World::defaultContentDir()});
        p.world = std::make_unique<eng::World>(content);
        p.world->setPrefs(std::move(prefs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: steelcity: %s\n", e.what());
        stop("failed", e.what());
        return;
    }
    eng::World& world = *p.world;
    shell::applyDeviceOptions(world, p.opts);
    // The bot's runs keep the fixed seed, so a mission plays as in the headless program.
    if (p.opts.seed >= 0)
        eng::dice().seed(static_cast<uint32_t>(p.opts.seed));
    else if (p.opts.autoplay.empty())
        eng::dice().seed(std::random_device{}());

    auto& link = world.service<eng::HostLink>();
    std::string error;
    p.app = DesktopApp::open(world, p.opts, error, false, std::make_unique<shell::web::WebHost>(link));
    if (!p.app) {
        std::fprintf(stderr, "error: steelcity: %s\n", error.c_str());
        stop("failed", error);
        return;
    }
    shell::web::setMessageTarget(&world);
    startConsole(p);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, visibilityChanged);

    if (!p.opts.autoplay.empty()) {
        p.botScene = p.opts.scene.empty() ? "GamePlay" : p.opts.scene;
        if (!shell::autoplayMission(p.opts.autoplay, p.mission) || world.scenes().indexOf(p.botScene) < 0) {
            std::fprintf(
                stderr,
                "error: steelcity: autoplay=%s needs a mission number and a scene of the build list\n",
                p.opts.autoplay.c_str());
            stop("failed", "autoplay");
            return;
        }
        shell::loadSceneNoted(world, p.botScene);
        world.runFrame(eng::World::kHeadlessStep);
        p.bot = std::make_unique<shell::AutoplayRun>(world, p.mission);
    } else {
        const auto& list = world.scenes().buildList();
        std::string scene = !p.opts.scene.empty() ? p.opts.scene : (list.empty() ? "" : list.front());
        if (scene.empty() || world.scenes().indexOf(scene) < 0) {
            std::fprintf(stderr, "error: steelcity: no scene \"%s\" to start\n", scene.c_str());
            stop("failed", "scene");
            return;
        }
        world.scenes().switchNow(scene);
    }
    p.last = seconds();
    scPageSay("started", "");
    emscripten_set_main_loop(frame, 0, false);
}

}  // namespace

// The automation console on the page (?console=1): one command, one answer, as on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE const char* steelcity_console(const char* line) {
    static std::string answer;
    if (!page || !page->world) return "err the game has not started";
    if (!page->console) return "err the console is off (open the page with ?console=1)";
    answer = page->console->handle(line ? line : "");
    return answer.c_str();
}

// The page's reading of the store: how many flushes the browser holds (tests wait on it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* steelcity_store_state() {
    static std::string s;
    s = page && page->world ? page->sync.state(page->world->prefs()) : "{}";
    return s.c_str();
}

int main(int argc, char** argv) {
    std::string error;
    auto opts = shell::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!opts) {
        std::fprintf(stderr, "error: steelcity: %s\n", error.c_str());
        scPageSay("failed", error.c_str());
        return 2;
    }
    page = new Page;
    page->opts = *opts;
    shell::web::loadStore(start);
    return 0;
}
