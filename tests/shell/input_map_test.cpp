/*
 * Feeds hand-made SDL events to the InputMapper and checks what the game then reads from
 * eng::Input, the Ui and the button's click count. An event changes the state at handle, and a
 * frame has to run before the game's view of it is checked. Mouse look also needs endEvents after
 * the events of a frame, and that call is where the captured mouse is given back when play stops.
 * Whether a left press clicks, captures or fires depends on three things: a GameManager1 in the
 * world, a control under the pointer, and the capture already held.
 */
#include "shell/desktop/input_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "gameplay/mission/GameManager1.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_events.h"
#include "shell/desktop/desktop_host.h"
#include "tests/platform/scene/core_fixture.h"

using namespace shell::desk;

namespace {

// Used for both the window size and the pixel size in feed, so one window point is one pixel
// except where a test passes other sizes.
constexpr int W = 1280, H = 720;

// SDL events are plain structs: the mapper is tested without a window.
SDL_Event keyEvent(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    return e;
}
// Takes x and y as SDL gives them, counted from the top left corner, while the game's mouse
// position counts from the bottom.
SDL_Event mouseButton(int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    return e;
}
// Touch positions are fractions of the window, from 0 to 1, not pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

class InputMapTest : public test::WorldTest {
  protected:
    // With no host there is no overlay to take the input. The overlay test builds a mapper of its
    // own for that.
    InputMapper map{*world, nullptr};
    eng::Input& in() { return world->service<eng::Input>(); }
    // Runs no frame, so several events can be gathered into the same one.
    void feed(const SDL_Event& e) { map.handle(e, W, H, W, H); }
    // One event and one frame, for the checks of buttonDown and buttonUp, which hold just for the
    // frame of the change.
    void feedFrame(const SDL_Event& e) {
        feed(e);
        frames(1);
    }
    // A 200 x 80 button in the middle of a 1280 x 720 screen.
    int clicks = 0;
    // The button covers x from 540 to 740 and y from 320 to 400. The tests therefore use (640,
    // 360) as a press on a control and (100, 100) as a press into the scene.
    void addButton() {
        world->service<eng::Device>().setScreenSize(W, H);
        eng::Entity* canvas = world->create("Canvas");
        canvas->add<eng::Canvas>();
        eng::Entity* b = world->create("Button", canvas);
        b->add<eng::UiRect>()->sizeOffset = {200, 80};
        b->add<eng::Picture>();
        b->add<eng::Button>()->addListener([this] { ++clicks; });
        // Lets the new button be laid out before the first press is aimed at it.
        frames(1);
    }
};

TEST_F(InputMapTest, KeysReachTheGameByNameAndPressTheirButtons) {
    const std::pair<SDL_Scancode, const char*> held[] = {
        {SDL_SCANCODE_E, "EnterCar"},  {SDL_SCANCODE_F, "ExitCar"},     {SDL_SCANCODE_T, "EnterTank"},
        {SDL_SCANCODE_H, "EnterHeli"}, {SDL_SCANCODE_R, "FireMissile"}, {SDL_SCANCODE_LCTRL, "Fire"},
        {SDL_SCANCODE_1, "Weapon0"},   {SDL_SCANCODE_3, "Weapon2"},     {SDL_SCANCODE_ESCAPE, "Pause"},
    };
    for (auto& [sc, button] : held) {
        feedFrame(keyEvent(sc, true));
        EXPECT_TRUE(in().buttonDown(button)) << button;
        EXPECT_TRUE(in().keyDown(keyName(sc))) << keyName(sc);
        feedFrame(keyEvent(sc, true, /*repeat=*/true));  // auto-repeat is not a new press
        EXPECT_FALSE(in().buttonDown(button)) << button;
        EXPECT_TRUE(in().button(button)) << button;
        feedFrame(keyEvent(sc, false));
        EXPECT_TRUE(in().buttonUp(button)) << button;
        EXPECT_FALSE(in().button(button)) << button;
    }
    // The driving keys and the run key are read by name.
    feedFrame(keyEvent(SDL_SCANCODE_A, true));
    feedFrame(keyEvent(SDL_SCANCODE_LSHIFT, true));
    EXPECT_TRUE(in().key("A"));
    EXPECT_TRUE(in().keyDown("LeftShift"));
    EXPECT_LT(in().axis("Horizontal"), 0);
    EXPECT_EQ(keyName(SDL_SCANCODE_KP_4), "Keypad4");
    // A key the game has no name for gives an empty string.
    EXPECT_EQ(keyName(SDL_SCANCODE_CAPSLOCK), "");
}

// The button has to stay down until the last key holding it is released. Letting go at the first
// release would end the hold while P is still pressed.
TEST_F(InputMapTest, TwoKeysHoldingOneButtonReleaseItTogether) {
    feedFrame(keyEvent(SDL_SCANCODE_ESCAPE, true));
    feedFrame(keyEvent(SDL_SCANCODE_P, true));
    feedFrame(keyEvent(SDL_SCANCODE_ESCAPE, false));
    EXPECT_TRUE(in().button("Pause"));  // P still holds it
    feedFrame(keyEvent(SDL_SCANCODE_P, false));
    EXPECT_FALSE(in().button("Pause"));
}

// Q counts as +1 and Z as -1, and the axis is their sum. Both together give 0, and releasing Q
// leaves -1 because Z is still held.
TEST_F(InputMapTest, HelicopterLiftFollowsQAndZ) {
    feedFrame(keyEvent(SDL_SCANCODE_Q, true));
    EXPECT_EQ(in().axis("Up/Down"), 1);
    feedFrame(keyEvent(SDL_SCANCODE_Z, true));
    EXPECT_EQ(in().axis("Up/Down"), 0);
    feedFrame(keyEvent(SDL_SCANCODE_Q, false));
    EXPECT_EQ(in().axis("Up/Down"), -1);
    feedFrame(keyEvent(SDL_SCANCODE_Z, false));
    EXPECT_EQ(in().axis("Up/Down"), 0);
}

TEST_F(InputMapTest, TheMouseIsInPixelsFromTheBottom) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 20;
    // The point (100, 20) becomes the pixel (200, 40), and counted from the bottom of 720 rows
    // that is 680.
    map.handle(move, 640, 360, W, H);  // a high-DPI window: two pixels per point
    frames(1);
    EXPECT_EQ(in().mousePosition(), eng::Vec2(200, 680));
}

TEST_F(InputMapTest, TheLeftButtonClicksTheControlsTakesTheMouseAndThenFires) {
    addButton();
    feedFrame(mouseButton(100, 100, true));
    EXPECT_FALSE(map.captured()) << "out of play (the menus) the mouse stays a pointer";
    feedFrame(mouseButton(100, 100, false));
    // The same press at (100, 100) captured nothing before this component existed and does so
    // afterwards: it is what tells the mapper that a game is in play.
    world->create("Director")->add<GameManager1>();
    feedFrame(mouseButton(640, 360, true));
    EXPECT_FALSE(in().button("Fire"));  // a press on a control is not a shot
    feedFrame(mouseButton(640, 360, false));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(map.captured());

    feedFrame(mouseButton(100, 100, true));
    EXPECT_TRUE(map.captured()) << "a click into the scene takes the mouse";
    EXPECT_FALSE(in().button("Fire")) << "and only that";
    feedFrame(mouseButton(100, 100, false));
    // The release that ends the capturing click must get through as well, or the left button would
    // stay held in the game.
    EXPECT_FALSE(in().mouseButton(0));

    // This spot is over the button, yet the press now fires, and the click count checked below
    // stays at 1.
    feedFrame(mouseButton(640, 360, true));
    EXPECT_TRUE(in().button("Fire")) << "captured, the hidden pointer clicks nothing";
    feedFrame(mouseButton(640, 360, false));
    EXPECT_FALSE(in().button("Fire"));
    EXPECT_EQ(clicks, 1);
    // While the mouse is captured the right button fires a missile; uncaptured it turns the
    // camera, as the next test shows.
    feedFrame(mouseButton(10, 10, true, SDL_BUTTON_RIGHT));
    EXPECT_TRUE(in().buttonDown("FireMissile"));
}

// The position moves the pointer, while the relative part is what the camera look is made from.
// They are set apart so a test can choose each freely.
SDL_Event motion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

TEST_F(InputMapTest, TheMouseTurnsTheCameraOnlyWhileCapturedOrWithTheRightButton) {
    addButton();
    world->create("Director")->add<GameManager1>();
    // Sends one movement, closes the frame's events and returns the look axis of that frame. A
    // second frame with no movement must then read 0, otherwise the camera would go on turning by
    // itself.
    auto look = [&](int x, int y, int dx) {
        feed(motion(x, y, dx, 0));
        map.endEvents();
        frames(1);
        float got = in().axis("Mouse X");
        map.endEvents();  // the next frame without motion: still again
        frames(1);
        EXPECT_EQ(in().axis("Mouse X"), 0);
        return got;
    };
    EXPECT_EQ(look(300, 300, 20), 0) << "a free pointer only points";
    EXPECT_EQ(in().mousePosition(), eng::Vec2(300, H - 300));

    feedFrame(mouseButton(100, 100, true, SDL_BUTTON_RIGHT));
    EXPECT_FALSE(in().button("FireMissile")) << "uncaptured, the right button looks instead";
    // Twenty pixels to the right give twenty times the look factor, with no dependence on the
    // length of the frame.
    EXPECT_FLOAT_EQ(look(110, 100, 20), 20 * InputMapper::kMouseLook);
    // The right button is still held, but the pointer is now over the button in the middle, and
    // that alone stops the look.
    EXPECT_EQ(look(640, 360, 20), 0) << "not over a control";
    feedFrame(mouseButton(640, 360, false, SDL_BUTTON_RIGHT));
    EXPECT_EQ(look(200, 200, 20), 0);

    feedFrame(mouseButton(100, 100, true));
    feedFrame(mouseButton(100, 100, false));
    ASSERT_TRUE(map.captured());
    EXPECT_FLOAT_EQ(look(100, 100, -30), -30 * InputMapper::kMouseLook);

    // Esc lets the mouse go and pauses; the pause itself stops the look.
    feedFrame(keyEvent(SDL_SCANCODE_ESCAPE, true));
    EXPECT_FALSE(map.captured());
    EXPECT_TRUE(in().buttonDown("Pause"));
    feedFrame(keyEvent(SDL_SCANCODE_ESCAPE, false));
    // A time scale of 0 stands for the paused game in the checks that follow.
    world->clock().setTimeScale(0);
    feedFrame(mouseButton(100, 100, true, SDL_BUTTON_RIGHT));
    EXPECT_EQ(look(120, 100, 20), 0) << "never while paused";
    feedFrame(mouseButton(100, 100, false, SDL_BUTTON_RIGHT));
    feedFrame(mouseButton(100, 100, true));
    EXPECT_FALSE(map.captured()) << "a click on a paused game takes nothing";
    feedFrame(mouseButton(100, 100, false));

    // A dialog pausing play while captured gives the pointer back.
    world->clock().setTimeScale(1);
    feedFrame(mouseButton(100, 100, true));
    feedFrame(mouseButton(100, 100, false));
    ASSERT_TRUE(map.captured());
    // Play need not stop completely: a time scale of 0.01 already counts as paused. No event comes
    // with it, so it is endEvents that notices and lets the mouse go.
    world->clock().setTimeScale(0.01);
    map.endEvents();
    EXPECT_FALSE(map.captured());

    // So does a dialog answered by pointing (a mission's offer does not pause play).
    world->clock().setTimeScale(1);
    feedFrame(mouseButton(100, 100, true));
    feedFrame(mouseButton(100, 100, false));
    ASSERT_TRUE(map.captured());
    eng::Entity* offer = world->create("Offer");
    // Marks a dialog that needs the pointer. While its entity is active the capture is dropped and
    // cannot be taken again; deactivating it further down is enough to allow that.
    offer->add<eng::WantsPointer>();
    map.endEvents();
    EXPECT_FALSE(map.captured());
    feedFrame(mouseButton(100, 100, true));
    EXPECT_FALSE(map.captured()) << "not taken while the dialog waits";
    feedFrame(mouseButton(100, 100, false));
    offer->setActive(false);
    feedFrame(mouseButton(100, 100, true));
    EXPECT_TRUE(map.captured());
}

TEST_F(InputMapTest, TouchesDriveTheControls) {
    addButton();
    // The middle of the window as a fraction, so on the button. The finger goes down and up within
    // one frame and must still count as a click, whatever large id SDL gives it.
    feed(finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f));
    feedFrame(finger(SDL_FINGERUP, 9001, 0.5f, 0.5f));
    EXPECT_EQ(clicks, 1);
    // Two fingers at once: the second gets the next small id; both pointers are down.
    feed(finger(SDL_FINGERDOWN, 7, 0.1f, 0.1f));
    feedFrame(finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));
    auto& ui = world->service<eng::Ui>();
    EXPECT_TRUE(ui.isPointerDown(0));
    EXPECT_TRUE(ui.isPointerDown(1));
    // Finger 7 held pointer 0 and finger 8 holds pointer 1. Lifting the first must not renumber
    // the second, which is still down at the end.
    feedFrame(finger(SDL_FINGERUP, 7, 0.1f, 0.1f));
    EXPECT_FALSE(ui.isPointerDown(0));
    feedFrame(finger(SDL_FINGERUP, 99, 0.1f, 0.1f));  // a finger never seen going down
    EXPECT_TRUE(ui.isPointerDown(1));
}

TEST_F(InputMapTest, TheVideoOverlayTakesTheInput) {
    auto& link = world->service<eng::HostLink>();
    DesktopHost::Config c;
    c.hostDir = content / "host";
    auto owned = std::make_unique<DesktopHost>(link, std::move(c));
    DesktopHost* host = owned.get();
    link.setBridge(std::move(owned));
    std::vector<std::string> got;
    link.setReceiver([&](const std::string& m, const std::string&) { got.push_back(m); });
    // A second mapper that knows the host, so it can ask whether the video covers the game.
    InputMapper covered(*world, host);

    // W goes down before the video starts, so its release arrives under the overlay. If that were
    // swallowed like the press of E, the game would see W held for good.
    covered.handle(keyEvent(SDL_SCANCODE_W, true), W, H, W, H);
    frames(1);
    link.send("TestADShowVideo", "FreeHP");
    covered.handle(keyEvent(SDL_SCANCODE_E, true), W, H, W, H);
    covered.handle(keyEvent(SDL_SCANCODE_W, false), W, H, W, H);  // a release still passes
    frames(1);
    EXPECT_FALSE(in().button("EnterCar"));
    EXPECT_FALSE(in().key("W"));

    PixelRect close = host->closeButton(W, H);
    // The host measures the close button from the bottom of the screen and SDL counts from the
    // top, so y is turned round before the press is made.
    int x = static_cast<int>(close.x + close.w / 2), y = H - static_cast<int>(close.y + close.h / 2);
    covered.handle(mouseButton(x, y, true), W, H, W, H);
    frames(1);
    EXPECT_FALSE(in().button("Fire"));
    // The press went to the overlay: it closed the video and was answered as a failure, and it did
    // not fire a shot.
    EXPECT_EQ(got, std::vector<std::string>{"callFail"});
}

TEST_F(InputMapTest, LosingFocusLetsEverythingGo) {
    feed(keyEvent(SDL_SCANCODE_E, true));
    feed(keyEvent(SDL_SCANCODE_Q, true));
    feedFrame(mouseButton(100, 100, true));
    SDL_Event focus{};
    // No key-up or button-up events follow, so this one event has to release both keys and the
    // mouse button.
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    feedFrame(focus);
    EXPECT_FALSE(in().button("EnterCar"));
    EXPECT_FALSE(in().button("Fire"));
    EXPECT_EQ(in().axis("Up/Down"), 0);
    // Pressed again after the focus comes back, it is a new press.
    feedFrame(keyEvent(SDL_SCANCODE_E, true));
    EXPECT_TRUE(in().buttonDown("EnterCar"));
}

}  // namespace

namespace {

// Axis values span -32768 to 32767. Triggers are axes too, but rest at 0 and move only upwards.
SDL_Event padAxis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}
SDL_Event padButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}

TEST_F(InputMapTest, AGameControllerDrivesTheSameVirtualInputs) {
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
    // SDL reports a stick pushed forward as negative, so the sign is turned to make Vertical +1.
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768));  // pushed forward
    EXPECT_FLOAT_EQ(in().axis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(in().axis("Vertical"), 1);
    // About 9 percent of the full range. It must give exactly 0, or a stick that does not quite
    // return to its middle would keep steering.
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 3000));  // inside the dead zone
    EXPECT_FLOAT_EQ(in().axis("Horizontal"), 0);

    feedFrame(padAxis(SDL_CONTROLLER_AXIS_RIGHTX, -32768));
    EXPECT_LT(in().axis("Mouse X"), 0) << "the right stick looks";

    // A trigger sends a position, not a press. About 92 percent of its travel counts as holding
    // the button, and going back to 0 releases it.
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000));
    EXPECT_TRUE(in().button("Fire"));
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
    EXPECT_FALSE(in().button("Fire"));

    feedFrame(padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
    EXPECT_TRUE(in().buttonDown("Weapon0"));
    feedFrame(padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false));
    feedFrame(padButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true));
    EXPECT_FLOAT_EQ(in().axis("Up/Down"), 1);

    // Unplugged while holding: nothing stays down.
    feedFrame(padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    EXPECT_TRUE(in().button("FireMissile"));
    SDL_Event gone{};
    // The pad sends no releases when it is pulled out, so this event alone must clear its button,
    // its trigger and its stick.
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = 12345;
    feedFrame(gone);
    frames(1);
    EXPECT_FALSE(in().button("FireMissile"));
    EXPECT_FLOAT_EQ(in().axis("Up/Down"), 0);
    EXPECT_FLOAT_EQ(in().axis("Vertical"), 0);
}

}  // namespace
