/*
 * Feeds touches on screen controls into the shared Input service as named axes and buttons. Each
 * control remembers the pointer that pressed it and ignores other pointers until that one lifts,
 * so several fingers can work different controls at once. A stick writes its axes on every move of
 * its finger, a look area sums drags and writes once per late frame, and a screen button writes on
 * press and on release.
 */
#include "platform/ui/input_touch.h"

#include "platform/scene/world.h"

namespace eng {

// ---- joysticks

void Joystick::follow(Vec2 screen) {
    std::optional<UiBox> box = uiBoxOf(entity());
    if (!box) return;
    float r = radius > 0 ? radius : box->size.x / 2;
    // The radius is in canvas units, and the box scale turns it into pixels. A width of 200 at
    // scale 2 gives r = 100 and px = 200, so a finger 100 pixels right of the centre reads x =
    // 0.5.
    float px = r * box->scale.x, py = r * box->scale.y;
    if (px <= 0 || py <= 0) return;
    Vec2 c = box->rect().center();
    Vec2 v{(screen.x - c.x) / px, (screen.y - c.y) / py};
    float len = v.length();
    // Past the rim the direction is kept and the length cut to 1: (3, 4) becomes (0.6, 0.8).
    if (len > 1) v = v / len;
    set(v);
}

void Joystick::set(Vec2 v) {
    value_ = v;
    if (UiRect* k = knob.get()) {
        std::optional<UiBox> box = uiBoxOf(entity());
        float r = radius > 0 ? radius : (box ? box->size.x / 2 : 0);
        // No box scale here: anchored positions are in canvas units, and the layout scales them to
        // pixels.
        k->setAnchoredPosition(v * r);
    }
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.setAxis(horizontalAxis, v.x);
    if (!verticalAxis.empty()) in.setAxis(verticalAxis, v.y);
}

void Joystick::onPointerDown(const PointerEvent& e) {
    if (held()) return;  // one finger per stick
    finger_ = e.pointer;
    follow(e.position);
}

void Joystick::onDrag(const PointerEvent& e) {
    if (e.pointer == finger_) follow(e.position);
}

void Joystick::onPointerUp(const PointerEvent& e) {
    if (e.pointer != finger_) return;
    finger_ = kNoFinger;
    set({});
}

// The axis names must not change while the stick is enabled, or onDisable would remove other axes
// than those registered here.
void Joystick::onEnable() {
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.registerAxis(horizontalAxis);
    if (!verticalAxis.empty()) in.registerAxis(verticalAxis);
}

void Joystick::onDisable() {
    finger_ = kNoFinger;
    value_ = {};
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.removeAxis(horizontalAxis);
    if (!verticalAxis.empty()) in.removeAxis(verticalAxis);
}

void Joystick::describe(Describe<Joystick>& d) {
    d.field("knob", &Joystick::knob);
    d.field("radius", &Joystick::radius);
    d.field("horizontalAxis", &Joystick::horizontalAxis);
    d.field("verticalAxis", &Joystick::verticalAxis);
}

// ---- look areas

void LookArea::onPointerDown(const PointerEvent& e) {
    if (finger_ == -1000) finger_ = e.pointer;
}

void LookArea::onDrag(const PointerEvent& e) {
    // Several drags can arrive between two frames, so they add up: (2, 0) and (3, 1) give (5, 1),
    // which at sensitivity 0.1 writes 0.5 and 0.1.
    if (e.pointer == finger_) pending_ = pending_ + e.delta;
}

void LookArea::onPointerUp(const PointerEvent& e) {
    if (e.pointer == finger_) finger_ = -1000;
}

void LookArea::onLateFrame() {
    // Written every frame, so the axes fall back to 0 when the finger rests.
    last_ = pending_ * sensitivity;
    // Cleared once used, so that a drag counts in one frame only.
    pending_ = {};
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.setAxis(horizontalAxis, last_.x);
    if (!verticalAxis.empty()) in.setAxis(verticalAxis, last_.y);
}

void LookArea::onEnable() {
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.registerAxis(horizontalAxis);
    if (!verticalAxis.empty()) in.registerAxis(verticalAxis);
}

void LookArea::onDisable() {
    finger_ = -1000;
    // Movement gathered before the disable must not turn up as a jump after the next enable.
    pending_ = last_ = {};
    Input& in = world().service<Input>();
    if (!horizontalAxis.empty()) in.setAxis(horizontalAxis, 0);
    if (!verticalAxis.empty()) in.setAxis(verticalAxis, 0);
}

void LookArea::describe(Describe<LookArea>& d) {
    d.field("horizontalAxis", &LookArea::horizontalAxis);
    d.field("verticalAxis", &LookArea::verticalAxis);
    d.field("sensitivity", &LookArea::sensitivity);
}

// ---- screen buttons

void ScreenButton::onPointerDown(const PointerEvent& e) {
    // With neither name set the button is never held, so held() stays false for it.
    if (held_ || (button.empty() && axis.empty())) return;
    held_ = true;
    finger_ = e.pointer;
    Input& in = world().service<Input>();
    if (!button.empty()) in.pressButton(button);
    if (!axis.empty()) in.setAxis(axis, axisValue);
}

void ScreenButton::onPointerUp(const PointerEvent& e) {
    if (held_ && e.pointer == finger_) release();
}

// Both callers check held_ first, so Input gets a release only after a matching press.
void ScreenButton::release() {
    held_ = false;
    Input& in = world().service<Input>();
    if (!button.empty()) in.releaseButton(button);
    // Only on release, never each frame: a key or a pad may drive the same axis.
    if (!axis.empty()) in.setAxis(axis, 0);
}

void ScreenButton::onEnable() {
    if (!axis.empty()) world().service<Input>().registerAxis(axis);
}

void ScreenButton::onDisable() {
    // A button hidden under a finger must not stay held.
    if (held_) release();
}

void ScreenButton::describe(Describe<ScreenButton>& d) {
    d.field("button", &ScreenButton::button);
    d.field("axis", &ScreenButton::axis);
    d.field("axisValue", &ScreenButton::axisValue);
}

ENG_COMPONENT(Joystick)
ENG_COMPONENT(LookArea)
ENG_COMPONENT(ScreenButton)

}  // namespace eng
