/*
 * Turns queued input events into per-frame state. Events collect in events_ until the input stage,
 * which clears last frame's edges and mouse motion, then applies the batch in order to the held,
 * down and up sets, the axes and the pointer. Queries read only that state, and axis() mixes set
 * values with held keys and mouse motion. Blocking works through the same queue, by adding
 * releases.
 */
#include "platform/input/input.h"

namespace eng {

Input::Input(World& world) : world_(world) {
    // The built-in axes hold a place from the start: the first value set in play allocates nothing.
    for (const char* name : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Fire1", "Fire2"})
        registerAxis(name);
}

void Input::registerAxis(std::string_view name) {
    // A name already present keeps its value.
    axes_.try_emplace(std::string(name), 0.0f);
}
// Takes effect at once, unlike setAxis(): a value still queued creates the axis again at the input
// stage.
void Input::removeAxis(std::string_view name) {
    if (auto it = axes_.find(name); it != axes_.end()) axes_.erase(it);
}
bool Input::hasAxis(std::string_view name) const {
    // Built-in names count as present even after removeAxis(), because axis() still reads the
    // devices for them.
    return axes_.find(name) != axes_.end() || name == "Horizontal" || name == "Vertical" ||
           name == "Mouse X" || name == "Mouse Y" || name == "Fire1" || name == "Fire2";
}

float Input::keyAxis(std::string_view n1, std::string_view n2, std::string_view p1,
                     std::string_view p2) const {
    // Opposite keys cancel: A and D held together give 0.
    float v = 0;
    if (key(n1) || key(n2)) v -= 1;
    if (key(p1) || key(p2)) v += 1;
    return v;
}

float Input::axis(std::string_view name) const {
    if (blocked_) return 0;
    float set = 0;
    if (auto it = axes_.find(name); it != axes_.end()) set = it->second;
    float fromDevices = 0;
    if (name == "Horizontal")
        fromDevices = keyAxis("A", "Left", "D", "Right");
    else if (name == "Vertical")
        fromDevices = keyAxis("S", "Down", "W", "Up");
    else if (name == "Mouse X")
        return set + mouseDelta_.x * mouseSensitivity;
    else if (name == "Mouse Y")
        return set + mouseDelta_.y * mouseSensitivity;
    else if (name == "Fire1")
        fromDevices = (mouseHeld_[0] || key("LeftCtrl")) ? 1.0f : 0.0f;
    else if (name == "Fire2")
        fromDevices = (mouseHeld_[1] || key("LeftAlt")) ? 1.0f : 0.0f;
    // A set value of 0.5 with D held makes 1.5, which is cut to 1. The mouse axes returned above,
    // unclamped.
    return clampf(set + fromDevices, -1.0f, 1.0f);
}

void Input::releaseAll() {
    // Presses still queued for this frame are released too, not just what is held.
    std::vector<Event> releases;
    for (auto& b : buttonsHeld_)
        releases.push_back({Kind::Button, b, 0, {}});
    for (auto& k : keysHeld_)
        releases.push_back({Kind::Key, k, 0, {}});
    for (int i = 0; i < 3; ++i)
        if (mouseHeld_[i]) releases.push_back({Kind::MouseButton, std::to_string(i), 0, {}});
    // The releases gather in their own list because appending to events_ here would invalidate
    // this loop. A name released twice does no harm: the second finds nothing held.
    for (auto& e : events_)
        if (e.kind != Kind::Axis && e.kind != Kind::MouseMove && e.value != 0)
            releases.push_back({e.kind, e.name, 0, {}});
    for (auto& r : releases)
        events_.push_back(std::move(r));
}

void Input::setBlocked(bool on) {
    // Only the change to blocked queues releases; they pass the blocked check in onStage().
    if (on && !blocked_) releaseAll();
    blocked_ = on;
}

void Input::onStage(Stage s) {
    if (s != Stage::Input) return;
    buttonsDown_.clear();
    buttonsUp_.clear();
    keysDown_.clear();
    keysUp_.clear();
    for (int i = 0; i < 3; ++i)
        mouseDown_[i] = mouseUp_[i] = false;
    mouseDelta_ = {};
    std::vector<Event>& events = handling_;
    // handling_ was left empty but with its room, so the two lists trade buffers and new events
    // reuse the old one.
    events.swap(events_);
    events_.clear();
    for (auto& e : events) {
        switch (e.kind) {
            case Kind::Button:
            case Kind::Key: {
                if (blocked_ && e.value != 0) break;
                auto& held = e.kind == Kind::Button ? buttonsHeld_ : keysHeld_;
                auto& down = e.kind == Kind::Button ? buttonsDown_ : keysDown_;
                auto& up = e.kind == Kind::Button ? buttonsUp_ : keysUp_;
                if (e.value != 0) {
                    // A repeated press of a held name gives no new down edge. A press and release
                    // in one batch set both edges and leave nothing held.
                    if (held.insert(e.name)) down.insert(e.name);
                } else if (held.erase(e.name)) {
                    up.insert(e.name);
                }
                break;
            }
            case Kind::Axis:
                // The 0 is stored, so after unblocking the axis stays there until it is set again.
                axes_[e.name] = blocked_ ? 0 : e.value;
                break;
            case Kind::MouseMove:
                // The first position has nothing to differ from, so it gives no motion. Later
                // moves add up: x from 10 to 15 to 18 in one batch gives 8.
                if (mouseSeen_) mouseDelta_ = mouseDelta_ + (e.pos - lastMouse_);
                mouseSeen_ = true;
                lastMouse_ = mousePos_ = e.pos;
                break;
            case Kind::MouseButton: {
                int b = std::stoi(e.name);
                if (b < 0 || b > 2) break;
                if (e.value != 0 && !mouseHeld_[b]) mouseHeld_[b] = mouseDown_[b] = true;
                if (e.value == 0 && mouseHeld_[b]) mouseHeld_[b] = false, mouseUp_[b] = true;
                break;
            }
        }
    }
    events.clear();
}

}  // namespace eng
