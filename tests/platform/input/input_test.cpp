#include "platform/input/input.h"
#include "platform/ui/input_touch.h"
#include "platform/ui/ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {
struct Controls : UiWorld {
    Input& in = w.service<Input>();
    Ui& ui = w.service<Ui>();
    Entity* hud = canvas("Hud");
    void frame() { w.runFrame(World::kHeadlessStep); }
};
}  // namespace

TEST_F(Controls, AButtonPressedThisFrameReadsPressedForExactlyOneFrame) {
    in.pressButton("Fire");
    EXPECT_FALSE(in.buttonDown("Fire"));  // queued until the next frame's input stage
    frame();
    EXPECT_TRUE(in.buttonDown("Fire"));
    EXPECT_TRUE(in.button("Fire"));
    frame();
    EXPECT_FALSE(in.buttonDown("Fire"));
    EXPECT_TRUE(in.button("Fire"));
    in.pressButton("Fire");  // pressing a held button is no new press
    frame();
    EXPECT_FALSE(in.buttonDown("Fire"));
    in.releaseButton("Fire");
    frame();
    EXPECT_TRUE(in.buttonUp("Fire"));
    EXPECT_FALSE(in.button("Fire"));
    frame();
    EXPECT_FALSE(in.buttonUp("Fire"));
}

TEST_F(Controls, KeysAndMouseFeedTheBuiltInAxes) {
    in.pressKey("A");
    in.pressKey("W");
    in.setMouseButton(0, true);
    frame();
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), -1);
    EXPECT_FLOAT_EQ(in.axis("Vertical"), 1);
    EXPECT_FLOAT_EQ(in.axis("Fire1"), 1);
    in.moveMouse({100, 100});
    frame();
    in.moveMouse({110, 95});
    frame();
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 10 * in.mouseSensitivity);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -5 * in.mouseSensitivity);
    in.registerAxis("Up/Down");
    EXPECT_TRUE(in.hasAxis("Up/Down"));
    in.removeAxis("Up/Down");
    EXPECT_FALSE(in.hasAxis("Up/Down"));
}

TEST_F(Controls, AScreenButtonHoldsItsVirtualButtonWhileTouched) {
    Entity* fire = element(hud, "Fire", {0, 0}, {120, 120});
    fire->add<ScreenButton>()->button = "Fire";
    Vec2 at = screenCentre();
    ui.pointerDown(0, at);
    frame();  // the touch reaches the button at this input stage; the press, at the next
    frame();
    EXPECT_TRUE(in.buttonDown("Fire"));
    // Sliding off keeps it held; lifting releases it.
    ui.pointerMove(0, at + Vec2{300, 0});
    frame();
    frame();
    EXPECT_TRUE(in.button("Fire"));
    ui.pointerUp(0, at + Vec2{300, 0});
    frame();
    frame();
    EXPECT_TRUE(in.buttonUp("Fire"));
    // Hidden under a finger, it lets go.
    ui.pointerDown(1, at);
    frame();
    fire->setActive(false);
    frame();
    frame();
    EXPECT_FALSE(in.button("Fire"));
}

TEST_F(Controls, AScreenButtonWithAnAxisHoldsItsValueOnlyWhileTouched) {
    Entity* down = element(hud, "Down", {0, 0}, {120, 120});
    auto* b = down->add<ScreenButton>();
    b->axis = "Up/Down";
    b->axisValue = -1;
    // Shown again with its axis set, as a scene shows it.
    down->setActive(false);
    down->setActive(true);
    frame();
    EXPECT_TRUE(in.hasAxis("Up/Down"));
    // A value set by another source stands until the button is touched.
    in.setAxis("Up/Down", 1);
    frame();
    EXPECT_FLOAT_EQ(in.axis("Up/Down"), 1);
    Vec2 at = screenCentre();
    ui.pointerDown(0, at);
    frame();
    frame();
    EXPECT_FLOAT_EQ(in.axis("Up/Down"), -1);
    EXPECT_FALSE(in.button(""));
    ui.pointerUp(0, at);
    frame();
    frame();
    EXPECT_FLOAT_EQ(in.axis("Up/Down"), 0);
    // Hidden under a finger, it lets go; the axis stays known for the next time it shows.
    ui.pointerDown(1, at);
    frame();
    frame();
    EXPECT_FLOAT_EQ(in.axis("Up/Down"), -1);
    down->setActive(false);
    frame();
    EXPECT_FLOAT_EQ(in.axis("Up/Down"), 0);
    EXPECT_TRUE(in.hasAxis("Up/Down"));
}

TEST_F(Controls, AJoystickGivesItsTiltFromTheDragAndCentresOnRelease) {
    Entity* pad = element(hud, "Move", {0, 0}, {200, 200});
    Entity* knob = element(pad, "Knob", {0, 0}, {60, 60});
    auto* stick = pad->add<Joystick>();
    stick->knob = knob->get<UiRect>();
    stick->horizontalAxis = "Horizontal";
    stick->verticalAxis = "Vertical";
    Vec2 c = screenCentre();
    ui.pointerDown(2, c + Vec2{50, 0});
    ui.pointerMove(2, c + Vec2{50, 50});
    frame();
    EXPECT_NEAR(stick->horizontal(), 0.5f, 1e-5f);
    EXPECT_NEAR(stick->vertical(), 0.5f, 1e-5f);
    EXPECT_EQ(knob->get<UiRect>()->anchoredPosition(), (Vec2{50, 50}));
    frame();
    EXPECT_NEAR(in.axis("Vertical"), 0.5f, 1e-5f);
    // Past the rim the tilt is full in the dragged direction; another finger changes nothing.
    ui.pointerMove(2, c + Vec2{0, -400});
    ui.pointerDown(5, c + Vec2{10, 10});
    frame();
    EXPECT_NEAR(stick->vertical(), -1, 1e-5f);
    EXPECT_NEAR(stick->horizontal(), 0, 1e-5f);
    ui.pointerUp(2, c + Vec2{0, -400});
    frame();
    EXPECT_EQ(stick->value(), (Vec2{0, 0}));
    EXPECT_FALSE(stick->held());
}

TEST_F(Controls, ALookAreaTurnsDragsIntoTheLookAxesAndRestsAtZero) {
    Entity* area = element(hud, "Look", {0, 0}, {600, 600});
    area->add<LookArea>()->sensitivity = 0.01f;
    Vec2 c = screenCentre();
    ui.pointerDown(0, c);
    ui.pointerMove(0, c + Vec2{20, 0});
    ui.pointerMove(0, c + Vec2{60, -10});
    frame();
    frame();
    EXPECT_NEAR(in.axis("Mouse X"), 0.6f, 1e-5f);
    EXPECT_NEAR(in.axis("Mouse Y"), -0.1f, 1e-5f);
    frame();  // the finger rests
    frame();
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0);
    w.service<Cursor>().setLocked(true);
    EXPECT_TRUE(w.service<Cursor>().locked());
}

TEST_F(Controls, ReleaseAllAlsoLetsGoOfPressesStillQueued) {
    in.pressKey("W");
    frame();
    in.pressButton("Fire");  // arrives in the same poll as the focus loss
    in.setMouseButton(0, true);
    in.releaseAll();
    frame();
    EXPECT_FALSE(in.key("W"));
    EXPECT_FALSE(in.button("Fire")) << "a press queued before the focus loss stayed down";
    EXPECT_FALSE(in.mouseButton(0));
}
