/*
 * Draws developer windows over the game with Dear ImGui: frame timings and counters in one, a live
 * tree of entities with editable component fields in the other. F1 reaches handle(), which toggles
 * setVisible(); ImGui is set up on the first showing, and the world measures its stages only while
 * the windows are visible. handle() also tells the caller which events the windows have claimed.
 * draw() belongs in each frame even when hidden, because it keeps the running figures for frame
 * rate and allocations. The OpenGL context must be current for setup, drawing and destruction.
 */
#include "shell/desktop/dev_overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/base/log.h"
#include "platform/scene/serialize.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"
#include "shell/desktop/renderer.h"

namespace shell::desk {

namespace {
// The program counts its allocations (see alloc_count.cpp); other hosts of the app do not.
unsigned long long allocations(bool& known) {
#ifdef __EMSCRIPTEN__
    known = false;  // a page cannot look itself up
    return 0;
#endif
    using Count = unsigned long long (*)();
    // Looked up by name at run time, so a program without the counter still links and simply gets
    // null. The lookup happens once. The symbol has to be in the dynamic symbol table to be found,
    // even when the program itself defines it.
    static Count count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "steelcityAllocationCount"));
    known = count != nullptr;
    return count ? count() : 0;
}

// Indexed by the world's stage number, so the order must follow its stages and the length must
// match the loop of 8 in draw().
const char* kStageNames[] = {"host messages",
                             "input",
                             "physics",
                             "after frame (animation)",
                             "tweens",
                             "late",
                             "end of frame (UI, audio)",
                             "draw stage"};
}  // namespace

DevOverlay::DevOverlay(eng::World& world, SDL_Window* window) : world_(world), window_(window) {}

DevOverlay::~DevOverlay() {
    // Done even if ImGui never started, since the world can outlive this overlay and would
    // otherwise go on measuring.
    world_.setTiming(false);
    if (!started_) return;
    // The backends keep their state in the ImGui context, so they shut down before it is
    // destroyed.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// Sets up at most once. A failure is remembered too, so pressing F1 again neither retries nor
// repeats the warning.
bool DevOverlay::start() {
    if (started_ || failed_) return started_;
    // Debian's build of the OpenGL backend speaks desktop OpenGL only.
    if (!epoxy_is_desktop_gl()) {
        eng::logWarning("the developer overlay needs desktop OpenGL");
        failed_ = true;
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing written beside the game
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext()) ||
        !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        eng::logWarning("the developer overlay could not start");
        ImGui::DestroyContext();
        failed_ = true;
        return false;
    }
    started_ = true;
    return true;
}

void DevOverlay::setVisible(bool on) {
    // Hiding never triggers the setup, and a failed start leaves both the overlay and the timing
    // off.
    visible_ = on && start();
    world_.setTiming(visible_);
}

bool DevOverlay::handle(const SDL_Event& e) {
    // Checked before the visibility test, since this key also has to open the overlay. Repeats are
    // ignored so that holding F1 doesn't flip it back and forth.
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F1 && !e.key.repeat) {
        setVisible(!visible_);
        return true;
    }
    if (!visible_) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    // The capture flags were worked out by the last NewFrame, so they describe the windows as last
    // drawn. True from here means the game should not act on the event.
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        // Window and other events are shown to ImGui but still go on to the game.
        default:
            return false;
    }
}

void DevOverlay::tree(eng::Entity& e) {
    // The address keeps entities with equal names apart. With the fixed "node" id below, the
    // visible label isn't part of the identity, so a node stays open when its name or the "(off)"
    // mark changes.
    ImGui::PushID(&e);
    bool open = ImGui::TreeNodeEx("node", 0, "%s%s", e.name().c_str(), e.activeInTree() ? "" : " (off)");
    if (open) {
        bool active = e.activeSelf();
        if (ImGui::Checkbox("active", &active)) e.setActive(active);
        for (auto& owned : e.components()) {
            eng::Component& c = *owned;
            const eng::TypeInfo* t = c.typeInfo();
            // Without type information there is no field list to show.
            if (!t) continue;
            ImGui::PushID(&c);
            if (ImGui::TreeNode("component", "%s", t->name.c_str())) {
                for (const eng::FieldInfo& f : t->fields) {
                    // Names one field of one component from frame to frame. The address is only
                    // compared as text, never followed.
                    std::string key = std::to_string(reinterpret_cast<uintptr_t>(&c)) + "/" + f.name;
                    std::string shown = f.write ? f.write(c).dump() : "";
                    ImGui::PushID(f.name.c_str());
                    // A field that has no reader can be displayed but not edited; one that has no
                    // writer shows an empty value.
                    if (!f.read) {
                        ImGui::Text("%s = %s", f.name.c_str(), shown.c_str());
                    } else if (editing_ == key) {
                        // Typed as JSON, like the console's `set`; Enter applies it.
                        if (ImGui::InputText(f.name.c_str(), &editText_,
                                             ImGuiInputTextFlags_EnterReturnsTrue)) {
                            try {
                                eng::Json j = eng::Json::parse(editText_);
                                eng::LoadContext ctx;
                                ctx.deferred = false;
                                ctx.world = &world_;
                                ctx.field = f.name;
                                f.read(c, j, ctx);
                                // Reached only if both the parse and the field's reader succeed.
                                // If either throws, the box stays open with the typed text and the
                                // error beneath it.
                                editing_.clear();
                                editError_.clear();
                            } catch (const std::exception& ex) {
                                editError_ = ex.what();
                            }
                        }
                        if (!editError_.empty())
                            ImGui::TextColored({1, 0.4f, 0.3f, 1}, "%s", editError_.c_str());
                    } else {
                        ImGui::Text("%s = %s", f.name.c_str(), shown.c_str());
                        ImGui::SameLine();
                        if (ImGui::SmallButton("edit")) {
                            // There is a single edit slot, so starting here drops an unfinished
                            // edit elsewhere.
                            editing_ = key;
                            editText_ = shown;
                            editError_.clear();
                        }
                    }
                    ImGui::PopID();
                }
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        // Children are visited only under an open node, so closed branches cost nothing.
        for (size_t i = 0; i < e.childCount(); ++i)
            if (eng::Entity* child = e.child(i)) tree(*child);
        // TreePop belongs only to an open node, while the PopID after it must run either way to
        // balance the push.
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void DevOverlay::draw(int width, int height, double drawSeconds, const FrameStats& stats) {
    bool known = false;
    unsigned long long now = allocations(known);
    // Covers the time from one draw() to the next, so it includes what the overlay itself
    // allocated in the previous draw. The first call counts from program start.
    unsigned long long thisFrame = now - allocationsBefore_;
    allocationsBefore_ = now;
    const auto at = std::chrono::steady_clock::now();
    // A default time point means there is no earlier draw to measure from.
    if (lastDraw_ != std::chrono::steady_clock::time_point{}) {
        // The new rate is weighted by dt * 2: a frame of 0.1 seconds moves the figure a fifth of
        // the way, and one of half a second or more replaces it. The first measurement is taken as
        // it is.
        const double dt = std::chrono::duration<double>(at - lastDraw_).count();
        // Smoothed over about half a second, so the figure can be read.
        if (dt > 0) fps_ = fps_ > 0 ? fps_ + (1 / dt - fps_) * std::min(1.0, dt * 2) : 1 / dt;
    }
    lastDraw_ = at;
    if (!visible_) return;
    // Both backends go before ImGui::NewFrame(), which uses the display size and input they
    // supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    // Placement applies only the first time a window appears, so it can be moved afterwards. With
    // no ini file, each run starts from here again.
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({420, 0}, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Frame")) {
        const eng::World::FrameTimes& t = world_.frameTimes();
        ImGui::Text("world frame  %7.3f ms", t.total * 1e3);
        ImGui::Text("  scripts    %7.3f ms", t.hooks * 1e3);
        for (int i = 0; i < 8; ++i)
            if (t.stages[i] > 0) ImGui::Text("  %-24s %7.3f ms", kStageNames[i], t.stages[i] * 1e3);
        ImGui::Text("drawing      %7.3f ms", drawSeconds * 1e3);
        ImGui::Separator();
        ImGui::Text("%.1f fps", fps_);
        ImGui::Text("draw calls %d, triangles %lld (shadow map %lld)", stats.drawCalls, stats.triangles,
                    stats.shadowTriangles);
        ImGui::Text("meshes %d, model meshes %d, off screen %d", stats.meshes, stats.modelMeshes,
                    stats.culled);
        ImGui::Text("UI triangles %d, glyphs %d; %s, %s", stats.uiTriangles, stats.glyphs,
                    stats.antialias == Antialias::Multisample ? "4x multisampled"
                    : stats.antialias == Antialias::Fxaa      ? "FXAA"
                                                              : "no smoothing",
                    stats.shadows ? "shadows" : "no shadows");
        if (known)
            ImGui::Text("allocations this frame %llu", thisFrame);
        else
            ImGui::Text("allocations: not counted in this program");
        ImGui::Text("components %zu", world_.componentCount());
    }
    // End() must be called whatever Begin() returned, so it sits outside the condition.
    ImGui::End();

    ImGui::SetNextWindowPos({static_cast<float>(width) - 420, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({410, static_cast<float>(height) * 0.8f}, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Objects")) {
        for (eng::Entity* r : world_.roots())
            tree(*r);
    }
    ImGui::End();

    ImGui::Render();
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace shell::desk
