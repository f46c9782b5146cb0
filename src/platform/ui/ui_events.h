#pragma once
// Pointer events for the UI: each pointer (the mouse, a finger, the console's
// taps) is routed to the top-most active element under it in draw order
// (canvases by sort order, then sibling order), and from there to the nearest
// object up the hierarchy that handles that kind of event.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "platform/scene/world.h"

namespace eng {

class Input;
class Canvas;
struct UiDrawItem;

enum PointerKinds : unsigned {
    kPointerDown = 1u << 0,
    kPointerUp = 1u << 1,
    kPointerEnter = 1u << 2,
    kPointerExit = 1u << 3,
    kPointerBeginDrag = 1u << 4,
    kPointerDrag = 1u << 5,
    kPointerEndDrag = 1u << 6,
    kPointerClick = 1u << 7,
    kAllPointerEvents = 0xffu,
};

struct PointerEvent {
    int pointer = 0;        // Ui::kMouse, Ui::kConsoleTap, or a finger id (0 and up)
    Vec2 position;          // screen pixels from the lower-left corner
    Vec2 delta;             // movement since the previous event of this pointer
    Vec2 pressPosition;     // where the pointer went down
    Entity* hit = nullptr;  // the element under the pointer, if any
};

// Implemented by components that take pointer events (buttons, joysticks, ...),
// next to eng::Component: `class Button : public Component, public PointerHandler`.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    // The kinds this handler takes; others pass on to the objects above it.
    virtual unsigned pointerEvents() const { return kAllPointerEvents; }
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerEnter(const PointerEvent&) {}
    virtual void onPointerExit(const PointerEvent&) {}
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
};

struct ClickResult {
    bool ok = false;
    std::string error;          // why nothing was tapped
    Entity* clicked = nullptr;  // the object whose click handlers ran; null if they removed it
};

class Ui : public Service {
  public:
    static constexpr int kMouse = -1;
    static constexpr int kConsoleTap = -2;

    explicit Ui(World& world);
    ~Ui() override;

    // Touches and other pointers; queued and applied in order at the input stage.
    void pointerDown(int pointer, Vec2 position);
    void pointerMove(int pointer, Vec2 position);
    void pointerUp(int pointer, Vec2 position);
    // The mouse of the Input service drives pointer kMouse (button 0).
    bool followMouse = true;
    // Pixels a pressed pointer moves before a drag begins.
    float dragThreshold = 8;

    // The top-most element under a screen point that takes the pointer, or null.
    Entity* hitTest(Vec2 screenPosition) const;
    // The object under a pointer now (null when none or not over the UI).
    Entity* hovered(int pointer) const;
    bool isPointerDown(int pointer) const;

    // A tap at the centre of the object's screen rectangle, delivered now
    // (down, up, click). Refused when the object is hidden, covered by
    // another element, outside its scroll view, or its button is not interactable.
    ClickResult click(Entity& e);
    // A press and release at a screen point, delivered now (what click does once it has checked).
    void tap(int pointer, Vec2 position);

    void onStage(Stage s) override;

  private:
    struct Pointer {
        Vec2 position, pressPosition;
        bool down = false, dragging = false;
        Handle<Entity> hover, press, click, drag;
    };
    struct Queued {
        enum Kind { Down, Move, Up } kind;
        int pointer;
        Vec2 position;
    };
    void down(int id, Vec2 pos);
    void move(int id, Vec2 pos);
    void up(int id, Vec2 pos);
    void updateHover(int id, Pointer& p, Entity* hit, Vec2 delta);
    void send(Entity* target, unsigned kind, const PointerEvent& ev);
    PointerEvent event(int id, const Pointer& p, Vec2 delta, Entity* hit) const;

    World& world_;
    Input* input_;
    std::map<int, Pointer> pointers_;
    std::vector<Queued> queue_;
    std::vector<Canvas*> canvasScratch_;  // kept between frames, so that a frame need not allocate
    Vec2 lastMouse_{};
};

// The nearest object from `from` upward with an active handler of that kind.
Entity* pointerTarget(Entity* from, unsigned kind);

}  // namespace eng
