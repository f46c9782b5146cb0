#pragma once
// The virtual-input layer: named buttons (pressed this frame, held, released
// this frame), named axes, keyboard keys and the mouse. Events arrive at any
// time and take effect at the input stage of the next frame, so "pressed this
// frame" holds for exactly one frame.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/input/input_log.h"
#include "platform/scene/world.h"

namespace eng {

// Sorted names in a list that keeps its room, so that presses and releases
// allocate nothing once the game has seen its buttons.
class NameSet {
  public:
    // Room for every name a game holds at once, so that a press allocates nothing.
    NameSet() { names_.reserve(16); }
    bool contains(std::string_view n) const {
        auto it = lower(n);
        return it != names_.end() && *it == n;
    }
    bool insert(std::string_view n) {
        auto it = lower(n);
        if (it != names_.end() && *it == n) return false;
        names_.emplace(it, n);
        return true;
    }
    bool erase(std::string_view n) {
        auto it = lower(n);
        if (it == names_.end() || *it != n) return false;
        names_.erase(it);
        return true;
    }
    void clear() { names_.clear(); }
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }

  private:
    std::vector<std::string>::const_iterator lower(std::string_view n) const {
        return std::lower_bound(names_.begin(), names_.end(), n,
                                [](const std::string& a, std::string_view b) { return a < b; });
    }
    std::vector<std::string> names_;
};

class Input : public Service {
  public:
    explicit Input(World& world);

    // Named virtual buttons ("Fire", "EnterCar", ...).
    void pressButton(std::string_view name) { queue(Kind::Button, name, 1); }
    void releaseButton(std::string_view name) { queue(Kind::Button, name, 0); }
    bool buttonDown(std::string_view name) const { return has(buttonsDown_, name); }
    bool button(std::string_view name) const { return has(buttonsHeld_, name); }
    bool buttonUp(std::string_view name) const { return has(buttonsUp_, name); }

    // Named axes. A set value holds until changed; the built-in axes also read
    // the keyboard and mouse: "Horizontal" (A/D, Left/Right), "Vertical" (W/S,
    // Up/Down), "Mouse X" and "Mouse Y" (mouse motion), "Fire1" and "Fire2".
    void setAxis(std::string_view name, float value) { queue(Kind::Axis, name, value); }
    float axis(std::string_view name) const;
    void registerAxis(std::string_view name);
    void removeAxis(std::string_view name);
    bool hasAxis(std::string_view name) const;

    // Keyboard keys by name ("W", "Space", "Escape", "LeftShift", "Left", ...).
    void pressKey(std::string_view name) { queue(Kind::Key, name, 1); }
    void releaseKey(std::string_view name) { queue(Kind::Key, name, 0); }
    bool keyDown(std::string_view name) const { return has(keysDown_, name); }
    bool key(std::string_view name) const { return has(keysHeld_, name); }
    bool keyUp(std::string_view name) const { return has(keysUp_, name); }

    // Mouse: position in pixels from the lower-left corner; buttons 0 left, 1 right, 2 middle.
    void moveMouse(Vec2 position) { queue(Kind::MouseMove, {}, 0, position); }
    void setMouseButton(int button, bool down) {
        queue(Kind::MouseButton, std::to_string(button), down ? 1 : 0);
    }
    Vec2 mousePosition() const { return mousePos_; }
    Vec2 mouseDelta() const { return mouseDelta_; }
    bool mouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
    bool mouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool mouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    // Scales mouse motion into the look axes.
    float mouseSensitivity = 0.1f;

    // Every event taken, as it arrives (input journals); null for none.
    void setTap(InputTap* tap) { tap_ = tap; }
    InputTap* tap() const { return tap_; }
    // For the UI's pointers, which queue their own events.
    void notePointer(InputKind kind, int pointer, Vec2 position) {
        if (tap_) tap_->onInput({world_.clock().frameCount(), kind, {}, 0, pointer, position});
    }

    // Clears everything held (focus lost, scene change by the shell).
    void releaseAll();
    // While blocked, presses of buttons and keys and axis values are dropped
    // (axes read 0); releases still pass, so nothing stays held. Blocking
    // releases what is held. The pointer is the UI's to block.
    void setBlocked(bool on);
    bool blocked() const { return blocked_; }
    void onStage(Stage s) override;

  private:
    enum class Kind { Button, Axis, Key, MouseMove, MouseButton };
    struct Event {
        Kind kind;
        std::string name;
        float value;
        Vec2 pos;
    };
    void queue(Kind k, std::string_view name, float v, Vec2 pos = {}) {
        if (tap_) tap_->onInput({world_.clock().frameCount(), journalKind(k), name, v, 0, pos});
        events_.push_back({k, std::string(name), v, pos});
    }
    static InputKind journalKind(Kind k) {
        switch (k) {
            case Kind::Button:
                return InputKind::Button;
            case Kind::Axis:
                return InputKind::Axis;
            case Kind::Key:
                return InputKind::Key;
            case Kind::MouseMove:
                return InputKind::MouseMove;
            case Kind::MouseButton:
                break;
        }
        return InputKind::MouseButton;
    }
    static bool has(const NameSet& s, std::string_view n) { return s.contains(n); }
    float keyAxis(std::string_view neg1, std::string_view neg2, std::string_view pos1,
                  std::string_view pos2) const;

    World& world_;
    InputTap* tap_ = nullptr;
    std::vector<Event> events_;
    std::vector<Event> handling_;  // the events the input stage takes in; kept, with its room, for the next
    NameSet buttonsHeld_, buttonsDown_, buttonsUp_;
    NameSet keysHeld_, keysDown_, keysUp_;
    std::map<std::string, float, std::less<>> axes_;
    Vec2 mousePos_, mouseDelta_, lastMouse_;
    bool mouseSeen_ = false;
    bool blocked_ = false;
    bool mouseHeld_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
};

}  // namespace eng
