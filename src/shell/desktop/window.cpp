/*
 * Opens one SDL window with an OpenGL context and tears it down again. Window::open() starts SDL
 * video if nobody has, sets the context attributes, makes the window and then the context, and
 * checks what the driver really gave before it hands the object out. Each later step needs the
 * earlier ones, and a failure at any of them returns null while the half-built Window cleans up in
 * its destructor. After that the caller draws, calls swap(), and calls refreshSize() when the
 * window was resized.
 */
#include "shell/desktop/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "platform/base/log.h"

namespace shell::desk {

bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    return (x && *x) || (w && *w);
}

std::string systemLocale() {
    std::string tag;
    if (SDL_Locale* list = SDL_GetPreferredLocales()) {
        // SDL ends the list with an entry whose language is null, so an empty list leaves the tag
        // empty. The country may be null too: "en" alone stays "en", "zh" with "CN" becomes
        // "zh_CN".
        if (list[0].language) {
            tag = list[0].language;
            if (list[0].country) tag += eng::cat("_", list[0].country);
        }
        // One free releases the whole list with its strings, so the tag must have been copied
        // before this.
        SDL_free(list);
    }
    return tag;
}

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string& error) {
    // Held by unique_ptr from the start, so every early return below runs ~Window() on whatever
    // exists so far.
    std::unique_ptr<Window> w(new Window);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = eng::cat("cannot start SDL video: ", SDL_GetError());
            return nullptr;
        }
        // Set after a successful start, so the destructor stops SDL video only when this window
        // started it.
        w->ownsVideo_ = true;
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        o.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, o.gles ? 0 : SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                  o.height, flags);
    if (!w->window_) {
        error = eng::cat("cannot open a ", o.width, "x", o.height, " window: ", SDL_GetError());
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    const char* wanted = o.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    if (!w->context_) {
        error = eng::cat("cannot make an ", wanted, " context: ", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // epoxy gives the version as major * 10 + minor, so 3.3 is 33 and a 4.6 driver (46) passes.
    // The second test is true when the kind is wrong: desktop GL although ES was asked for, or the
    // reverse. Both calls need the context made current above.
    if (epoxy_gl_version() < (o.gles ? 30 : 33) || epoxy_is_desktop_gl() == o.gles) {
        error = eng::cat(wanted, " is needed, the driver gives ",
                         epoxy_is_desktop_gl() ? "OpenGL " : "OpenGL ES ", epoxy_gl_version() / 10, ".",
                         epoxy_gl_version() % 10);
        return nullptr;
    }
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString may return null, which a std::string cannot be built from.
    w->renderer_ = r ? r : "";
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (w->renderer_.find(soft) != std::string::npos) w->software_ = true;
    // Acts on the current context and needs software_, so it comes after the renderer test.
    SDL_GL_SetSwapInterval(o.vsync && !w->software_ ? 1 : 0);
    // The first call fills the size from 0x0, so width() and height() hold as soon as open()
    // returns.
    w->refreshSize();
    // GL_VERSION names ES itself ("OpenGL ES 3.2 Mesa ..."), not desktop OpenGL.
    eng::logInfo("desktop: window ", w->width_, "x", w->height_, ", ", epoxy_is_desktop_gl() ? "OpenGL " : "",
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ", w->renderer_);
    return w;
}

Window::~Window() {
    // Reverse order of creation: the context goes before its window, and SDL video last. The null
    // checks serve an open() that stopped halfway.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::refreshSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    bool changed = w != width_ || h != height_;
    width_ = w;
    height_ = h;
    return changed;
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

}  // namespace shell::desk
