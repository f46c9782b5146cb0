#pragma once
// The SDL2 window with an OpenGL 3.3 core context (or OpenGL ES 3.0). Landscape or portrait is
// only the size asked for; the window can be resized (and turned) at run time.
#include <memory>
#include <string>

struct SDL_Window;

namespace shell::desk {

struct WindowOptions {
    int width = 1280, height = 720;
    std::string title = "Steel City";
    bool hidden = false;  // benchmarks draw without showing anything
    bool vsync = true;    // off under software OpenGL, where it only slows the frame down
#ifdef __EMSCRIPTEN__
    bool gles = true;  // a page's WebGL 2 is OpenGL ES 3.0
#else
    bool gles = false;  // an OpenGL ES 3.0 context, as phones have
#endif
};

// DISPLAY or WAYLAND_DISPLAY is set: a window may open.
bool displayAvailable();

// The user's first preferred language as SDL reads it from the system
// ("zh_CN", "en"); empty when it knows none. On Linux this also covers LANGUAGE.
std::string systemLocale();

class Window {
  public:
    // Null with the reason in `error` when SDL or the GL context cannot start.
    static std::unique_ptr<Window> open(const WindowOptions& o, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The size of the drawable in pixels (differs from the window size on high-DPI screens).
    int width() const { return width_; }
    int height() const { return height_; }
    // Re-reads the drawable size after a resize event; true when it changed.
    bool refreshSize();
    void swap();
    SDL_Window* handle() const { return window_; }
    // Mesa's llvmpipe, softpipe or swrast: Xvfb and CI.
    bool softwareGl() const { return software_; }
    const std::string& glRenderer() const { return renderer_; }

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0;
    bool software_ = false;
    bool ownsVideo_ = false;
    std::string renderer_;
};

}  // namespace shell::desk
