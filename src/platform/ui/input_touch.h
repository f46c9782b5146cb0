#pragma once
// On-screen controls over the virtual-input layer: joysticks, look areas that
// turn finger drags into the look axes, buttons that press a named virtual
// button, and the pointer's lock and visibility (which the desktop app applies).
#include <string>

#include "platform/input/input.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

namespace eng {

// A stick dragged by one finger: x and y in -1..1 from the centre of its rectangle.
class Joystick : public Component, public PointerHandler {
  public:
    Ref<UiRect> knob;            // follows the finger inside the stick; optional
    float radius = 0;            // canvas units from centre to full tilt; 0: half the rectangle's width
    std::string horizontalAxis;  // virtual axes fed with the value; empty: none
    std::string verticalAxis;

    Vec2 value() const { return value_; }
    float horizontal() const { return value_.x; }
    float vertical() const { return value_.y; }
    bool held() const { return finger_ != kNoFinger; }

    unsigned pointerEvents() const override {
        return kPointerDown | kPointerUp | kPointerBeginDrag | kPointerDrag | kPointerEndDrag;
    }
    void onPointerDown(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    // The axes it drives are known from load: the first value set in play allocates nothing.
    void onLoad() override { onEnable(); }
    void onEnable() override;
    void onDisable() override;
    static void describe(Describe<Joystick>& d);

  private:
    static constexpr int kNoFinger = -1000;
    void follow(Vec2 screen);
    void set(Vec2 v);
    Vec2 value_{};
    int finger_ = kNoFinger;
};

// A touch area whose drags become the look axes ("Mouse X", "Mouse Y"): each
// frame the axes get the drag of that frame times the sensitivity, 0 when still.
class LookArea : public Component, public PointerHandler {
  public:
    std::string horizontalAxis = "Mouse X";
    std::string verticalAxis = "Mouse Y";
    float sensitivity = 0.1f;  // axis units per pixel

    Vec2 lastDelta() const { return last_; }
    unsigned pointerEvents() const override {
        return kPointerDown | kPointerUp | kPointerBeginDrag | kPointerDrag | kPointerEndDrag;
    }
    void onPointerDown(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onLateFrame() override;
    // The axes it drives are known from load: the first value set in play allocates nothing.
    void onLoad() override { onEnable(); }
    void onEnable() override;
    void onDisable() override;
    static void describe(Describe<LookArea>& d);

  private:
    Vec2 pending_{}, last_{};
    int finger_ = -1000;
};

// Holds a named virtual button down while a finger is on it, and/or holds a
// named axis at a value (a pair of buttons, one at 1 and one at -1, makes a
// lever for a one-way axis such as the helicopter's lift).
class ScreenButton : public Component, public PointerHandler {
  public:
    std::string button;   // empty: none
    std::string axis;     // empty: none
    float axisValue = 1;  // the axis while held; back to 0 on release
    bool held() const { return held_; }
    unsigned pointerEvents() const override { return kPointerDown | kPointerUp; }
    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    // The axes it drives are known from load: the first value set in play allocates nothing.
    void onLoad() override { onEnable(); }
    void onEnable() override;
    void onDisable() override;
    static void describe(Describe<ScreenButton>& d);

  private:
    void release();
    bool held_ = false;
    int finger_ = 0;
};

// The pointer as the game wants it; the desktop app locks and hides the mouse to match.
class Cursor : public Service {
  public:
    explicit Cursor(World&) {}
    bool locked() const { return locked_; }
    bool hidden() const { return hidden_; }
    void setLocked(bool on) { locked_ = on; }
    void setHidden(bool on) { hidden_ = on; }

  private:
    bool locked_ = false, hidden_ = false;
};

}  // namespace eng
