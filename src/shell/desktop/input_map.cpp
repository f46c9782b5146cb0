/*
 * Turns SDL events into the named keys, virtual buttons, axes and pointers of the game's input and
 * UI services. handle takes one event at a time; bound keys, pad buttons, triggers and the
 * captured mouse's buttons all meet in hold, which counts the holders of each virtual button.
 * Looking around works in two steps: mouse motion and the right stick store their shares, and
 * writeLook puts the sum on the look axes. endEvents has to follow each frame's events, since it
 * is what ends the mouse's share. releaseAll brings the held state back to nothing when the focus
 * or a controller is lost.
 */
#include "shell/desktop/input_map.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "gameplay/mission/GameManager1.h"
#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_events.h"
#include "shell/desktop/desktop_host.h"

namespace shell::desk {

// Letters, digits, keypad digits and function keys are worked out from their distance to the first
// of their run, so SDL_SCANCODE_A + 2 gives "C". Zero is handled apart because SDL places it after
// 9. Scancodes stand for places on the keyboard, so the names do not follow the user's layout.
std::string keyName(int code) {
    auto sc = static_cast<SDL_Scancode>(code);
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return std::string(1, static_cast<char>('A' + (sc - SDL_SCANCODE_A)));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return std::string(1, static_cast<char>('1' + (sc - SDL_SCANCODE_1)));
    if (sc == SDL_SCANCODE_0) return "0";
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return "Keypad" + std::to_string(1 + (sc - SDL_SCANCODE_KP_1));
    if (sc == SDL_SCANCODE_KP_0) return "Keypad0";
    switch (sc) {
        case SDL_SCANCODE_SPACE:
            return "Space";
        case SDL_SCANCODE_ESCAPE:
            return "Escape";
        case SDL_SCANCODE_RETURN:
            return "Return";
        case SDL_SCANCODE_TAB:
            return "Tab";
        case SDL_SCANCODE_BACKSPACE:
            return "Backspace";
        case SDL_SCANCODE_LSHIFT:
            return "LeftShift";
        case SDL_SCANCODE_RSHIFT:
            return "RightShift";
        case SDL_SCANCODE_LCTRL:
            return "LeftControl";
        case SDL_SCANCODE_RCTRL:
            return "RightControl";
        case SDL_SCANCODE_LALT:
            return "LeftAlt";
        case SDL_SCANCODE_RALT:
            return "RightAlt";
        case SDL_SCANCODE_UP:
            return "Up";
        case SDL_SCANCODE_DOWN:
            return "Down";
        case SDL_SCANCODE_LEFT:
            return "Left";
        case SDL_SCANCODE_RIGHT:
            return "Right";
        default:
            break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return "F" + std::to_string(1 + (sc - SDL_SCANCODE_F1));
    return {};
}

// The first column has to be spelled exactly as keyName gives it, because key() compares the
// strings; a name that differs would silently never match. key() goes through the whole table, so
// one key may have several rows.
const std::vector<KeyBinding>& keyBindings() {
    static const std::vector<KeyBinding> table = {
        {"LeftControl", "Fire"}, {"R", "FireMissile"}, {"E", "EnterCar"}, {"F", "ExitCar"},
        {"T", "EnterTank"},      {"H", "EnterHeli"},   {"1", "Weapon0"},  {"2", "Weapon1"},
        {"3", "Weapon2"},        {"Escape", "Pause"},  {"P", "Pause"},
    };
    return table;
}

const std::vector<PadBinding>& padBindings() {
    static const std::vector<PadBinding> table = {
        {SDL_CONTROLLER_BUTTON_A, "EnterCar"},         {SDL_CONTROLLER_BUTTON_B, "ExitCar"},
        {SDL_CONTROLLER_BUTTON_X, "EnterTank"},        {SDL_CONTROLLER_BUTTON_Y, "EnterHeli"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Weapon0"},  {SDL_CONTROLLER_BUTTON_DPAD_UP, "Weapon1"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Weapon2"}, {SDL_CONTROLLER_BUTTON_START, "Pause"},
    };
    return table;
}

// What lies beyond the dead zone is stretched back to the full range, so the value grows from 0 at
// the edge instead of jumping to 0.15. A raw 16384 is about 0.5 and becomes (0.5 - 0.15) / 0.85,
// about 0.41. The clamp is for -32768, which would otherwise come out slightly below -1.
float padAxisValue(int raw) {
    constexpr float kDeadZone = 0.15f;
    float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    if (std::fabs(v) < kDeadZone) return 0;
    return std::copysign((std::fabs(v) - kDeadZone) / (1 - kDeadZone), v);
}

void InputMapper::padAxis(int axis, float v) {
    auto& in = world_.service<eng::Input>();
    // The look axes are per-frame amounts, as mouse motion is: a full tilt turns 3 degrees a frame.
    constexpr float kLook = 1.5f;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            in.setAxis("Horizontal", v);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            in.setAxis("Vertical", -v);  // the stick reads down as positive
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            padLook_.x = v * kLook;
            writeLook();
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            padLook_.y = -v * kLook;
            writeLook();
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            // Triggers report every small movement, but hold counts its calls, so it is called
            // only when the reading crosses one half. The readings 0.3, 0.6, 0.8, 0.4 make one
            // press at 0.6 and one release at 0.4.
            if ((v > 0.5f) != padFire_) hold("Fire", v > 0.5f);
            padFire_ = v > 0.5f;
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            if ((v > 0.5f) != padMissile_) hold("FireMissile", v > 0.5f);
            padMissile_ = v > 0.5f;
            break;
        default:
            break;
    }
}

InputMapper::InputMapper(eng::World& world, DesktopHost* host) : world_(world), host_(host) {
    // The mapper hands the mouse's look to the look axes itself, only while it may turn the camera.
    world.service<eng::Input>().mouseSensitivity = 0;
}

void InputMapper::writeLook() {
    // The mouse's share holds for one frame; the stick's while it is tilted.
    eng::Vec2 look = padLook_ + mouseLook_;
    auto& in = world_.service<eng::Input>();
    // Compared with the last value written, so an axis is set only when its sum has changed, and
    // that includes the one write that returns it to 0.
    if (look.x != lookWritten_.x) in.setAxis("Mouse X", look.x);
    if (look.y != lookWritten_.y) in.setAxis("Mouse Y", look.y);
    lookWritten_ = look;
}

// Call this once a frame, after the last handle(). The mouse's share is written and then cleared,
// so the next frame starts from the stick alone: 10 pixels of motion at scale 1 put 1.0 on the
// axis, and a following frame without motion puts it back to 0.
void InputMapper::endEvents() {
    if (captured_ && !mayCapture()) capture(false);
    writeLook();
    mouseLook_ = {};
}

bool InputMapper::paused() const {
    // Dialogs slow play to a crawl (0.01) or stop it; both are a pause to the mouse.
    return world_.clock().timeScale() < 0.5;
}

bool InputMapper::mayCapture() const {
    // Only play looks around: the menus and a finished mission keep their pointer, as does a dialog.
    GameManager1* gm = GameManager1::instance.get();
    // Without a game manager there is no play to look around in, so the answer is no; a null host
    // counts as covering nothing.
    return gm && !gm->gameOver && !paused() && !(host_ && host_->coversGame()) &&
           !world_.findFirst<eng::WantsPointer>();
}

void InputMapper::capture(bool on) {
    if (captured_ == on) return;
    captured_ = on;
    // Without a video subsystem (tests) SDL refuses; the mapper's own state is what counts.
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    // The weapons held by the captured mouse end with the capture. Each flag is cleared along with
    // its hold, so the button-up that arrives later does not lower the count a second time.
    if (!on && missileFromMouse_) {
        missileFromMouse_ = false;
        hold("FireMissile", false);
    }
    if (!on && fireFromMouse_) {
        fireFromMouse_ = false;
        hold("Fire", false);
    }
}

// Passes the key on under its own name, for code that reads keys directly, and then holds or lets
// go the virtual buttons bound to it. keys_ remembers what was reported as down, so that
// releaseAll can take it back.
void InputMapper::key(const std::string& name, bool down) {
    auto& in = world_.service<eng::Input>();
    if (down) {
        in.pressKey(name);
        keys_.insert(name);
    } else {
        in.releaseKey(name);
        keys_.erase(name);
    }
    for (const KeyBinding& b : keyBindings())
        if (name == b.key) hold(b.button, down);
    if (name == "Q") liftUp_ = down;
    if (name == "Z") liftDown_ = down;
    if (name == "Q" || name == "Z") updateLift();
}

void InputMapper::hold(const std::string& button, bool down) {
    // Two sources may hold one button (Escape and P; Left Control and the mouse).
    auto& in = world_.service<eng::Input>();
    // Only the first holder presses and only the last one releases: Escape down (1, press), P down
    // (2), Escape up (1), P up (0, release). A release at count 0 is ignored, as happens when a
    // key is let go after releaseAll has already emptied the counts.
    int& count = held_[button];
    if (down) {
        if (count++ == 0) in.pressButton(button);
    } else if (count > 0 && --count == 0) {
        in.releaseButton(button);
    }
}

// Keyboard and pad keep separate flags, so letting go of Q does not end a climb that the pad's
// shoulder button still holds. Up and down together cancel to 0.
void InputMapper::updateLift() {
    // The helicopter climbs on Q and sinks on Z.
    const bool up = liftUp_ || padLiftUp_, down = liftDown_ || padLiftDown_;
    world_.service<eng::Input>().setAxis("Up/Down", (up ? 1.0f : 0.0f) - (down ? 1.0f : 0.0f));
}

// Tells the input layer and the UI that everything is up, then resets the mapper's own records to
// match.
void InputMapper::releaseAll() {
    // Releases are queued after any press still waiting for the next frame, so nothing stays down.
    auto& in = world_.service<eng::Input>();
    for (const std::string& k : keys_)
        in.releaseKey(k);
    // One release is enough whatever the count, because only the first holder pressed the button.
    for (auto& [button, count] : held_)
        if (count > 0) in.releaseButton(button);
    for (int b = 0; b < 3; ++b)
        in.setMouseButton(b, false);
    in.releaseAll();
    // Each finger is lifted where it was last seen, so no control is left waiting for it. The UI
    // service may be absent here.
    if (auto* ui = world_.findService<eng::Ui>())
        for (auto& [id, t] : fingers_)
            ui->pointerUp(t.pointer, t.at);
    fingers_.clear();
    keys_.clear();
    held_.clear();
    // Comes after held_ is emptied: the holds that capture lets go then find a count of 0, and the
    // buttons released above are not released again.
    capture(false);
    fireFromMouse_ = missileFromMouse_ = rightLook_ = false;
    liftUp_ = liftDown_ = padLiftUp_ = padLiftDown_ = padFire_ = padMissile_ = false;
    for (const char* a : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"})
        in.setAxis(a, 0);
    // lookWritten_ has to be reset with the axes just set to 0, or writeLook would compare the
    // next look with a value that is no longer there.
    mouseLook_ = padLook_ = lookWritten_ = {};
    // With all four lift flags cleared this writes 0 to "Up/Down", which the loop above leaves
    // out.
    updateLift();
}

void InputMapper::handle(const SDL_Event& e, int winW, int winH, int drawW, int drawH) {
    auto& in = world_.service<eng::Input>();
    // Event positions are in window points from the top. With a window 600 high and a drawable
    // 1200 high the scale is 2, and y = 100 becomes 1200 - 200 = 1000 from the bottom. A window
    // size of 0 falls back to a scale of 1 and avoids the division.
    const float sx = winW > 0 ? static_cast<float>(drawW) / static_cast<float>(winW) : 1;
    const float sy = winH > 0 ? static_cast<float>(drawH) / static_cast<float>(winH) : 1;
    auto toPixels = [&](float x, float y) { return eng::Vec2{x * sx, static_cast<float>(drawH) - y * sy}; };
    const bool covered = host_ && host_->coversGame();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A repeat would count as another holder in hold, and the single key-up could not
            // bring the count back to 0.
            if (e.key.repeat) return;
            if (e.key.keysym.scancode == SDL_SCANCODE_F2 && host_) {
                if (e.type == SDL_KEYDOWN) host_->toggleMenu();
                return;
            }
            std::string name = keyName(e.key.keysym.scancode);
            // Releases always pass, so a key held when the overlay opened is not stuck down.
            if (name.empty() || (covered && e.type == SDL_KEYDOWN)) return;
            // Esc gives the mouse back before it pauses, so the pause panel can be clicked.
            if (name == "Escape" && e.type == SDL_KEYDOWN) capture(false);
            key(name, e.type == SDL_KEYDOWN);
            return;
        }
        case SDL_MOUSEMOTION: {
            // Touches come as finger events; behind the video the game does not look around.
            if (e.motion.which == SDL_TOUCH_MOUSEID || covered) return;
            // pointer_ stays where the mouse was taken; during the capture only the relative
            // motion below matters.
            if (!captured_) {
                pointer_ = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                in.moveMouse(pointer_);
            }
            auto* ui = world_.findService<eng::Ui>();
            // Dragging with the right button stops turning the view while the pointer is over a
            // control, and goes on once it has left it.
            const bool looking = captured_ || (rightLook_ && !(ui && ui->hitTest(pointer_)));
            // Added up, since several motion events can arrive in one frame. The sign of y flips
            // because SDL counts downwards.
            if (looking && !paused())
                mouseLook_ = mouseLook_ + eng::Vec2{static_cast<float>(e.motion.xrel) * sx,
                                                    -static_cast<float>(e.motion.yrel) * sy} *
                                              kMouseLook;
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            eng::Vec2 p = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            // Left is 0 and right is 1; every other button, side buttons included, counts as 2.
            int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            // Only presses are offered to the host. Releases go on to the code below, so a button
            // that was down when the overlay opened is still let go.
            if (down && host_ && host_->pointerDown(p, drawW, drawH)) return;
            // The click that took the mouse was reported as down before the capture began, so its
            // release still has to reach setMouseButton from in here.
            if (captured_) {
                // Captured, the pointer is hidden: the buttons are the weapons, not clicks.
                if (!down) in.setMouseButton(button, false);
                // Comparing with the flag keeps hold balanced. The release of the capturing click
                // finds fireFromMouse_ already false and changes nothing; the next press is the
                // first to fire.
                if (button == 0 && down != fireFromMouse_) hold("Fire", down);
                if (button == 0) fireFromMouse_ = down;
                if (button == 1 && down != missileFromMouse_) hold("FireMissile", down);
                if (button == 1) missileFromMouse_ = down;
                return;
            }
            pointer_ = p;
            in.moveMouse(p);
            in.setMouseButton(button, down);
            auto* ui = world_.findService<eng::Ui>();
            // Without a UI there are no controls to hit, so every point counts as the scene.
            const bool onScene = !ui || !ui->hitTest(p);
            // This click only takes the mouse.
            if (button == 0 && down && onScene && mayCapture()) capture(true);
            if (button == 0 && !down && fireFromMouse_) {
                fireFromMouse_ = false;
                hold("Fire", false);
            }
            // Decided by where the press lands: one that starts on a control never turns the view,
            // even if the pointer is dragged off it.
            if (button == 1) rightLook_ = down && onScene;
            if (button == 1 && !down && missileFromMouse_) {
                missileFromMouse_ = false;
                hold("FireMissile", false);
            }
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window from the top left, so they need no
            // window scale: (0.25, 0.1) on an 800 by 600 drawable is (200, 540).
            eng::Vec2 p{e.tfinger.x * static_cast<float>(drawW),
                        (1 - e.tfinger.y) * static_cast<float>(drawH)};
            auto& ui = world_.service<eng::Ui>();
            long long id = static_cast<long long>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                if (host_ && host_->pointerDown(p, drawW, drawH)) return;
                int small = 0;
                // If 0 and 1 are down and 0 lifts, the next finger gets 0 again.
                while (true) {  // the lowest free id, as phones number their touches
                    bool used = false;
                    for (auto& [f, t] : fingers_)
                        used |= t.pointer == small;
                    if (!used) break;
                    ++small;
                }
                fingers_[id] = {small, p};
                ui.pointerDown(small, p);
                return;
            }
            auto it = fingers_.find(id);
            // A finger is unknown when the host took its press or releaseAll has already ended it;
            // the rest of its events are dropped.
            if (it == fingers_.end()) return;
            it->second.at = p;
            if (e.type == SDL_FINGERMOTION) {
                ui.pointerMove(it->second.pointer, p);
            } else {
                ui.pointerUp(it->second.pointer, p);
                fingers_.erase(it);
            }
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            return;
        case SDL_CONTROLLERDEVICEADDED:
            // Opened once; SDL keeps it until it is unplugged.
            if (SDL_IsGameController(e.cdevice.which)) SDL_GameControllerOpen(e.cdevice.which);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            // In this event `which` is an instance id, while in the added event it is a device
            // index, hence the lookup of the open controller.
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(e.cdevice.which))
                SDL_GameControllerClose(pad);
            releaseAll();  // nothing stays held by a controller that is gone
            return;
        case SDL_CONTROLLERAXISMOTION:
            if (covered) return;
            padAxis(e.caxis.axis, padAxisValue(e.caxis.value));
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (covered && down) return;
            for (const PadBinding& b : padBindings())
                if (b.button == e.cbutton.button) hold(b.virtualButton, down);
            // The shoulder buttons drive the lift axis through their own flags, as Q and Z do, and
            // so have no row in padBindings.
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) padLiftUp_ = down;
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) padLiftDown_ = down;
            updateLift();
            return;
        }
        default:
            return;
    }
}

}  // namespace shell::desk
