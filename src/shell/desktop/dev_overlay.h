#pragma once
// The developer overlay: F1 shows where the frame's time goes, the draw calls,
// the allocations of the frame and the object tree with editable fields.
// Off until F1; it costs nothing while hidden.
#include <chrono>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace eng {
class World;
class Entity;
}  // namespace eng

namespace shell::desk {

struct FrameStats;

class DevOverlay {
  public:
    DevOverlay(eng::World& world, SDL_Window* window);
    ~DevOverlay();
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    // True when the overlay takes the event (F1, or the pointer or keys over its windows).
    bool handle(const SDL_Event& e);
    bool visible() const { return visible_; }
    void setVisible(bool on);
    // Draws over the finished picture; drawSeconds and stats are the renderer's for this frame.
    void draw(int width, int height, double drawSeconds, const FrameStats& stats);

  private:
    bool start();
    void tree(eng::Entity& e);
    eng::World& world_;
    SDL_Window* window_;
    bool visible_ = false;
    bool started_ = false;
    bool failed_ = false;
    unsigned long long allocationsBefore_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    double fps_ = 0;
    std::string editing_;  // "<component address>/<field>" of the field being typed into
    std::string editText_;
    std::string editError_;
};

}  // namespace shell::desk
