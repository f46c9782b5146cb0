#pragma once
// Keyboard, mouse, touch and game controllers from SDL into the game's virtual inputs. Keys go
// to the input layer by name (game code reads W/A/S/D, Left Shift, J/L
// itself); some keys and the mouse also press the game's virtual buttons, and
// the pointer drives the on-screen controls. The table is the README's key map.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/math.h"

union SDL_Event;

namespace eng {
class World;
}

namespace shell::desk {

class DesktopHost;

// The game's name of an SDL scancode ("W", "Space", "LeftShift", "Keypad4"); empty for keys it does not know.
std::string keyName(int scancode);

struct KeyBinding {
    const char* key;     // a keyName()
    const char* button;  // the virtual button held while the key is
};
const std::vector<KeyBinding>& keyBindings();

// A game controller's buttons (SDL_GameControllerButton values) and the virtual buttons they hold.
struct PadBinding {
    int button;
    const char* virtualButton;
};
const std::vector<PadBinding>& padBindings();
// A stick or trigger reading (-32768..32767) as -1..1, nothing inside the dead zone.
float padAxisValue(int raw);

class InputMapper {
  public:
    // The host (when given) sees presses first: its video overlay covers the game.
    InputMapper(eng::World& world, DesktopHost* host);

    // Feeds one SDL event. Sizes convert window points to drawable pixels, y from the bottom.
    void handle(const SDL_Event& e, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    // Focus lost: everything held is let go, or keys would stick down.
    void releaseAll();
    // After the frame's events: the mouse's look of the frame reaches the look axes, and a
    // capture ends once the game pauses or the host's overlay covers it.
    void endEvents();

    // The mouse turns the camera only while captured (a click into the scene; Esc lets go) or
    // while the right button is held off the controls, and never while the game is paused.
    bool captured() const { return captured_; }
    // The look axes' share of one pixel of mouse motion.
    static constexpr float kMouseLook = 0.1f;

  private:
    void key(const std::string& name, bool down);
    void hold(const std::string& button, bool down);
    void updateLift();
    void padAxis(int axis, float v);
    void capture(bool on);
    bool paused() const;
    bool mayCapture() const;
    void writeLook();

    eng::World& world_;
    DesktopHost* host_;
    bool fireFromMouse_ = false, missileFromMouse_ = false;
    struct Touch {
        int pointer;  // small ids from 0, as the UI numbers fingers
        eng::Vec2 at;
    };
    std::map<long long, Touch> fingers_;  // by SDL finger id
    std::map<std::string, int> held_;     // virtual buttons held, with the number of keys holding each
    std::set<std::string> keys_;          // keys down as far as the game was told
    bool liftUp_ = false, liftDown_ = false;
    bool padLiftUp_ = false, padLiftDown_ = false;
    bool padFire_ = false, padMissile_ = false;
    bool captured_ = false, rightLook_ = false;
    eng::Vec2 pointer_;  // where the mouse last was, drawable pixels from the bottom
    eng::Vec2 mouseLook_, padLook_, lookWritten_;
};

}  // namespace shell::desk
