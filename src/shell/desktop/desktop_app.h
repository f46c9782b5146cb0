#pragma once
// The desktop app: the game in a window with sound, keyboard, mouse and touch,
// and the desktop host answering the game's host requests.
#include <cstddef>
#include <memory>
#include <string>

#include "shell/desktop/desktop_host.h"
#include "shell/options.h"

namespace eng {
class World;
}

namespace shell {

// What runDesktop returns when no window could be opened: the caller runs the headless demo.
constexpr int kNoWindow = -1;

// Runs the first scene (o.scene, else the build list's first) until the window
// closes, the host quits, or o.frames frames have run. With o.screenshot the
// last of those frames is written to that PNG, on a fixed frame step so that
// the picture does not depend on the machine's speed.
int runDesktop(eng::World& world, const Options& o);

}  // namespace shell

namespace shell::desk {

class Window;
class Renderer;
class OpenAlDevice;
class DesktopHost;
class InputMapper;
class DevOverlay;
struct DrawList;

// The parts of the app, for the program, the tests and the benchmark.
class DesktopApp {
  public:
    // Null with the reason when there is no window or a file given on the command line is unusable.
    // Without `host` the desktop stand-in answers the game's host requests.
    static std::unique_ptr<DesktopApp> open(eng::World& world, const Options& o, std::string& error,
                                            bool hidden = false, std::unique_ptr<DesktopHost> host = nullptr);
    ~DesktopApp();

    // Events, one frame of the world, the host, then the picture. False once the app should end.
    bool step(double realSeconds);
    // Draws the world as it is now, without running a frame.
    void draw();
    void present();
    bool saveScreenshot(const std::string& file, std::string& error);

    Window& window() { return *window_; }
    Renderer& renderer() { return *renderer_; }
    DesktopHost& host() { return *host_; }
    InputMapper& input() { return *input_; }
    DevOverlay& overlay() { return *overlay_; }
    OpenAlDevice* audio() { return audio_; }
    const DrawList& drawList() const { return *list_; }
    // Closes the sound (finishing a WAV file).
    bool closeAudio(std::string& error);

  private:
    explicit DesktopApp(eng::World& world);
    bool pollEvents();
    eng::World& world_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<InputMapper> input_;
    std::unique_ptr<DrawList> list_;
    std::unique_ptr<DevOverlay> overlay_;  // declared last: it goes before the window and its context
    DesktopHost* host_ = nullptr;          // owned by the world's host link
    bool followFocus_ = true;
    OpenAlDevice* audio_ = nullptr;  // owned by the world's audio service
    size_t storeNoticesShown_ = 0;
};

}  // namespace shell::desk
