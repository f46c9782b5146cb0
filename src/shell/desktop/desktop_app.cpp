#include "shell/desktop/desktop_app.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "frontend/UIManager1.h"
#include "gameplay/flow/app_focus.h"
#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/device/device_lang.h"
#include "platform/device/host_bridge.h"
#include "platform/input/input_journal.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/desktop/audio_openal.h"
#include "shell/desktop/desktop_host.h"
#include "shell/desktop/dev_overlay.h"
#include "shell/desktop/input_map.h"
#include "shell/desktop/png_io.h"
#include "shell/desktop/renderer.h"
#include "shell/desktop/scene_draw.h"
#include "shell/desktop/window.h"

namespace shell {

using desk::DesktopApp;

int runDesktop(eng::World& world, const Options& o) {
    if (!o.screenshot.empty() && o.frames == 0) {
        std::fprintf(stderr, "steelcity: --screenshot writes frame N of --frames N; N must be 1 or more\n");
        return 2;
    }
    if (!desk::displayAvailable()) {
        std::printf("steelcity: no display (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return kNoWindow;
    }
    std::string error;
    auto app = DesktopApp::open(world, o, error);
    if (!app) {
        std::fprintf(stderr, "steelcity: %s\n", error.c_str());
        return error.rfind("no window", 0) == 0 ? kNoWindow : 2;
    }
    const auto& list = world.scenes().buildList();
    std::string scene = !o.scene.empty() ? o.scene : (list.empty() ? std::string() : list.front());
    if (scene.empty()) {
        std::fprintf(stderr, "steelcity: the build list content/scenes/build.json names no scene\n");
        return 1;
    }
    if (auto* j = world.findService<eng::InputJournal>()) j->noteScene(scene);
    world.scenes().switchNow(scene);

    // A screenshot runs on the headless step so the same frame number shows the same picture.
    const bool fixedStep = !o.screenshot.empty();
    const int frames = o.frames >= 0 ? o.frames : (fixedStep ? 1 : -1);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    int rc = 0;
    bool shot = false;
    int n = 1;
    // "--panel Name/Path/To/Button" also presses that button of the panel half a second later.
    const size_t slash = o.panel.find('/');
    const std::string panelName = o.panel.substr(0, slash);
    const std::string pressPath = slash == std::string::npos ? "" : o.panel.substr(slash + 1);
    // "--host-menu ENTRY" opens the host's menu, then picks the entry, as a tester at F2 would.
    std::optional<size_t> hostEntry;
    if (!o.hostMenu.empty()) {
        hostEntry = app->host().findEntry(o.hostMenu);
        if (!hostEntry)
            std::fprintf(stderr, "steelcity: the host menu has no entry \"%s\"\n", o.hostMenu.c_str());
    }
    for (; frames < 0 || n <= frames; ++n) {
        auto now = Clock::now();
        double dt = fixedStep ? eng::World::kHeadlessStep : std::chrono::duration<double>(now - last).count();
        last = now;
        if (!fixedStep && n == 1) dt = eng::World::kHeadlessStep;
        if (n == 30 && !panelName.empty() && !UIManager1::Instance().ShowPanel(panelName))
            std::fprintf(stderr, "steelcity: there is no panel \"%s\" to open\n", panelName.c_str());
        if (hostEntry && n == 40) app->host().toggleMenu();
        if (hostEntry && n == 60) app->host().pick(*hostEntry);
        if (n == 60 && !pressPath.empty()) {
            BasePanel* p = UIManager1::Instance().find(panelName);
            eng::Entity* e = p ? p->entity().find(pressPath) : nullptr;
            eng::Button* b = e ? e->get<eng::Button>() : nullptr;
            if (!b || !b->click())
                std::fprintf(stderr, "steelcity: no button \"%s\" to press in %s\n", pressPath.c_str(),
                             panelName.c_str());
        }
        bool go = app->step(std::min(dt, 0.25));
        if (fixedStep && n == frames) {
            if (!app->saveScreenshot(o.screenshot, error)) {
                std::fprintf(stderr, "steelcity: %s\n", error.c_str());
                rc = 1;
            } else {
                std::printf("steelcity: wrote frame %d to %s\n", n, o.screenshot.c_str());
                shot = true;
            }
        }
        app->present();
        if (!go) break;
        if (!fixedStep && !app->window().softwareGl()) continue;  // vsync paces the loop
        if (!fixedStep) {
            // Without vsync keep to about 60 frames a second, so game time follows the clock.
            auto spent = Clock::now() - now;
            auto budget = std::chrono::microseconds(16667);
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    if (fixedStep && !shot && rc == 0) {
        std::fprintf(stderr,
                     "steelcity: the game ended at frame %d, before frame %d; no screenshot written\n", n,
                     frames);
        rc = 1;
    }
    if (!app->closeAudio(error)) {
        std::fprintf(stderr, "steelcity: %s\n", error.c_str());
        rc = 1;
    }
    return rc;
}

}  // namespace shell

namespace shell::desk {

std::unique_ptr<DesktopApp> DesktopApp::open(eng::World& world, const Options& o, std::string& error,
                                             bool hidden, std::unique_ptr<DesktopHost> host) {
    // Files named on the command line are checked before a window opens.
    DesktopHost::Config hostConfig;
    hostConfig.hostDir = world.content().find("host");
    if (!o.channelFile.empty()) {
        auto channel = loadChannelFile(o.channelFile, error);
        if (!channel) return nullptr;
        hostConfig.channelJson = *channel;
    }
    if (!o.hostScript.empty()) {
        hostConfig.script = HostScript::load(o.hostScript, error);
        if (!hostConfig.script) return nullptr;
    }

    std::unique_ptr<DesktopApp> app(new DesktopApp(world));
    WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.hidden = hidden;
    app->window_ = Window::open(wo, error);
    if (!app->window_) {
        error = "no window: " + error;
        return nullptr;
    }
    app->renderer_ = Renderer::create(
        [&world](const std::string& path) { return loadContentPicture(world, path); }, error);
    if (!app->renderer_) return nullptr;
    if (app->window_->softwareGl()) {
        // Each pass of the shadow map makes a software rasteriser wait for it; every other frame
        // is enough for shadows that trail a moving car by one frame at most.
        RenderSettings s = app->renderer_->settings();
        s.shadowInterval = 2;
        app->renderer_->setSettings(s);
    }

    auto audio = OpenAlDevice::open(o.audioOut, error);
    if (!audio) return nullptr;
    app->audio_ = audio.get();
    world.service<eng::Audio>().setDevice(std::move(audio));

    auto& link = world.service<eng::HostLink>();
    if (!host) host = std::make_unique<DesktopHost>(link, std::move(hostConfig));
    app->host_ = host.get();
    link.setBridge(std::move(host));

    // The environment gave no language (and --lang none): ask the system through SDL.
    if (eng::deviceLanguageTag().empty()) {
        if (std::string tag = systemLocale(); !tag.empty()) eng::setDeviceLanguageOverride(tag);
    }

    // Game controllers are optional: without the subsystem the keyboard, mouse and touch still play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        eng::logWarning("desktop: no game controllers: ", SDL_GetError());
    app->input_ = std::make_unique<InputMapper>(world, app->host_);
    // A screenshot run shows frame N as it is, whatever the window manager does with the focus.
    app->followFocus_ = o.screenshot.empty();
    app->list_ = std::make_unique<DrawList>();
    app->overlay_ = std::make_unique<DevOverlay>(world, app->window_->handle());
    world.service<eng::Device>().setScreenSize(app->window_->width(), app->window_->height());
    return app;
}

DesktopApp::DesktopApp(eng::World& world) : world_(world) {}

// The body runs before the members are destroyed, so the world's services are switched over while
// the window and renderer still exist.
DesktopApp::~DesktopApp() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The world outlives the app; leave it a host and a sound device that need no window.
    if (host_) world_.service<eng::HostLink>().setBridge(std::make_unique<eng::RecordingHost>());
    if (audio_) world_.service<eng::Audio>().setDevice(std::make_unique<eng::NullAudioDevice>());
}

bool DesktopApp::pollEvents() {
    bool go = true;
    SDL_Event e;
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window_->handle(), &winW, &winH);
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) go = false;
        // Focus lost is when a phone may end the game unseen: a safe point for the backup.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            world_.prefs().refreshBackup();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SDL_GetWindowSize(window_->handle(), &winW, &winH);
            if (window_->refreshSize())
                world_.service<eng::Device>().setScreenSize(window_->width(), window_->height());
        }
        if (overlay_->handle(e)) continue;
        if (followFocus_) {
            bool lost = (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ||
                        e.type == SDL_APP_DIDENTERBACKGROUND;
            bool back = (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) ||
                        e.type == SDL_APP_DIDENTERFOREGROUND;
            if (lost || back) game::appFocusChanged(world_, back);
        }
        input_->handle(e, winW, winH, window_->width(), window_->height());
    }
    input_->endEvents();
    return go;
}

// Events come first so that input counts in the frame that follows. A quit still runs and draws
// this whole frame.
bool DesktopApp::step(double realSeconds) {
    bool go = pollEvents();
    world_.runFrame(realSeconds);
    // A scene without a listener is heard from its main camera, as a player would expect.
    if (audio_ && !world_.findFirst<eng::SoundListener>())
        if (eng::Camera* cam = eng::Camera::main(world_)) {
            // Read after runFrame(), so the sound is heard from where the camera ended up in this
            // frame.
            const eng::Transform& t = cam->transform();
            audio_->setListenerPose(t.position(), t.forward(), t.up());
        }
    // Until the menus have a panel for them, what the store has to tell shows as a toast.
    const auto& storeNotices = world_.prefs().notices();
    // The counter remembers how far the list has been shown, so an entry becomes a toast once.
    // This relies on the store only appending to the list.
    while (storeNoticesShown_ < storeNotices.size())
        host_->notice(storeNotices[storeNoticesShown_++]);
    host_->update(realSeconds);
    draw();
    return go && !host_->quitRequested();
}

void DesktopApp::draw() {
    const int w = window_->width(), h = window_->height();
    collectScene(world_, *list_, w, h);
    host_->appendOverlay(*list_, w, h);
    list_->shake = host_->shake();
    auto t0 = std::chrono::steady_clock::now();
    renderer_->draw(*list_, w, h);
    // Times the renderer's call alone, without collecting the scene; the overlay that shows the
    // figure is drawn afterwards and does not count itself.
    double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    overlay_->draw(w, h, drawn, renderer_->stats());
}

void DesktopApp::present() {
    window_->swap();
}

bool DesktopApp::saveScreenshot(const std::string& file, std::string& error) {
    return writePng(file, renderer_->readPixels(window_->width(), window_->height()), error);
}

// Having no sound device counts as success.
bool DesktopApp::closeAudio(std::string& error) {
    return audio_ ? audio_->close(error) : true;
}

}  // namespace shell::desk
