/*
 * Turns drags, sticks and mouse axes into look rotation. The touch pad rotates nothing itself: it
 * publishes virtual axes in the shared input service, where they are found by name. The drag
 * orbiter writes the rotations of two referenced objects directly. The smoothed look takes the
 * values that the input component on its own object stores per frame, sums them into yaw and
 * pitch, limits both and eases its object toward the result.
 */
#include "combat/look_inputs.h"

#include <algorithm>
#include <cmath>

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "platform/ui/input_touch.h"

namespace {
// A near-zero vector gives zero instead of a division by almost nothing, so a pad at rest has no
// direction.
eng::Vec2 normalised(eng::Vec2 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 1e-6f ? eng::Vec2{v.x / l, v.y / l} : eng::Vec2{};
}
// The remainder keeping the sign, then the limits.
float clampAngle(float a, float lo, float hi) {
    // 370 becomes 10 and -370 becomes -10, which is the same heading, so yaw can turn on without
    // growing. With limits of -85 and 85, a pitch of 95 stops at 85.
    return std::clamp(std::fmod(a, 360.0f), lo, hi);
}
}  // namespace

void LookTouchPad::onStart() {
    if (auto* r = entity().get<eng::UiRect>()) {
        eng::Rect s = r->screenRect();
        centre = {s.x + s.width / 2, s.y + s.height / 2, 0};
    } else {
        centre = transform().position();
    }
}

void LookTouchPad::onEnable() {
    auto& in = world().service<eng::Input>();
    if (axesToUse != AxisOption::OnlyVertical) in.registerAxis(horizontalAxisName);
    if (axesToUse != AxisOption::OnlyHorizontal) in.registerAxis(verticalAxisName);
}

void LookTouchPad::onDisable() {
    auto& in = world().service<eng::Input>();
    in.removeAxis(horizontalAxisName);
    in.removeAxis(verticalAxisName);
}

void LookTouchPad::onPointerDown(const eng::PointerEvent& e) {
    dragging = true;
    fingerId = e.pointer;
    // Absolute measures from the centre found at start; the other styles take the press point as
    // centre.
    if (controlStyle != ControlStyle::Absolute) centre = {e.position.x, e.position.y, 0};
}

void LookTouchPad::onDrag(const eng::PointerEvent& e) {
    dragging = true;
    DragPos = {e.position.x, e.position.y, 0};
}

void LookTouchPad::onEndDrag(const eng::PointerEvent&) {
    DragPos = {};
}

void LookTouchPad::onPointerUp(const eng::PointerEvent&) {
    dragging = false;
    fingerId = -1;
    // onFrame stops writing once dragging is false, so the axes are brought back to zero here.
    write({});
}

void LookTouchPad::onFrame() {
    if (!dragging) return;
    if (controlStyle == ControlStyle::Swipe) {
        // The centre becomes the drag position of the frame before, so a swipe measures movement
        // per frame rather than distance from the press.
        centre = {previousPosition.x, previousPosition.y, 0};
        previousPosition = {DragPos.x, DragPos.y};
    }
    eng::Vec2 d = normalised({DragPos.x - centre.x, DragPos.y - centre.y});
    write({d.x * xSensitivity, d.y * ySensitivity});
}

void LookTouchPad::write(eng::Vec2 v) {
    // Normalised again after the sensitivities, so they change only the direction, and the axes'
    // combined length is the rate k. A direction of (0.6, 0.8) with sensitivities 2 and 1 becomes
    // (1.2, 0.8), then about (0.83, 0.55), and at the free rate the axes read 0.33 and 0.22. Equal
    // positive sensitivities cancel out, and the length of the drag has no effect.
    v = normalised(v);
    // Read at every write: drawing or holstering takes effect at once.
    const float k = game::prefs().getInt(game::keys::GunDrawn) == 1 ? kAimingRate : kFreeRate;
    auto& in = world().service<eng::Input>();
    if (axesToUse != AxisOption::OnlyVertical) in.setAxis(horizontalAxisName, v.x * k);
    if (axesToUse != AxisOption::OnlyHorizontal) in.setAxis(verticalAxisName, v.y * k);
}

void LookTouchPad::describe(eng::Describe<LookTouchPad>& d) {
    d.field("axesToUse", &LookTouchPad::axesToUse);
    d.field("controlStyle", &LookTouchPad::controlStyle);
    d.field("horizontalAxisName", &LookTouchPad::horizontalAxisName);
    d.field("verticalAxisName", &LookTouchPad::verticalAxisName);
    d.field("xSensitivity", &LookTouchPad::xSensitivity);
    d.field("ySensitivity", &LookTouchPad::ySensitivity);
    d.field("centre", &LookTouchPad::centre);
    d.field("previousPosition", &LookTouchPad::previousPosition);
    d.field("dragging", &LookTouchPad::dragging);
    d.field("fingerId", &LookTouchPad::fingerId);
    d.field("DragPos", &LookTouchPad::DragPos);
}

void TouchAim::onStart() {
    world().clock().setTargetFrameRate(60);
    if (objectToRotateH) orbitX = objectToRotateH->transform().localEulerAngles().y;
    // Reported in 0..360: a pitch of -10 reads 350 and meets the upper limit at the first drag.
    if (objectToRotateV) orbitY = objectToRotateV->transform().localEulerAngles().x;
}

// A drag up lowers the pitch: 100 pixels at 0.02 take 2 degrees off orbitY. Pitch is held to its
// limits, while yaw runs on without bounds.
void TouchAim::OnDrag(float dx, float dy) {
    orbitX += dx * smoothing;
    orbitY = std::clamp(orbitY - dy * smoothing, minOrbitY, maxOrbitY);
    if (objectToRotateH) {
        orbitRotationH = {0, orbitX, 0};
        objectToRotateH->transform().setEulerAngles(orbitRotationH);
    }
    if (objectToRotateV) {
        // Read after the horizontal object has turned, so if this one hangs below it, the new yaw
        // is kept and only the pitch is replaced.
        eng::Vec3 e = objectToRotateV->transform().eulerAngles();
        orbitRotationV = {orbitY, e.y, e.z};
        objectToRotateV->transform().setEulerAngles(orbitRotationV);
    }
}

void TouchAim::describe(eng::Describe<TouchAim>& d) {
    d.field("objectToRotateH", &TouchAim::objectToRotateH);
    d.field("objectToRotateV", &TouchAim::objectToRotateV);
    d.field("orbitX", &TouchAim::orbitX);
    d.field("orbitY", &TouchAim::orbitY);
    d.field("minOrbitY", &TouchAim::minOrbitY);
    d.field("maxOrbitY", &TouchAim::maxOrbitY);
    d.field("smoothing", &TouchAim::smoothing);
    d.op("OnDrag", &TouchAim::OnDrag);
}

void InputControl::onFrame() {
    auto& in = world().service<eng::Input>();
    eng::Vec2 stick{in.axis(stickXAxis), in.axis(stickYAxis)};
    float len = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // The second test matters when the dead zone is 0: a centred stick would otherwise divide by
    // zero below.
    if (len < deadzone || len <= 0) {
        stick = {};
    } else {
        // Rescales so that output starts at 0 on the edge of the dead zone and still reaches 1 at
        // full tilt. A stick at 0.55 with a dead zone of 0.1 gives 0.45 / 0.9 = 0.5, along the
        // same direction.
        float scale = (len - deadzone) / (1 - deadzone) / len;
        stick = {stick.x * scale, stick.y * scale};
    }
    const float f = static_cast<float>(world().clock().smoothDt() * 60);
    // Squaring with the sign kept softens small tilts: 0.5 becomes 0.25 and -0.5 becomes -0.25.
    // Only the stick is multiplied by f, which is 1 at 60 frames a second; the mouse axes are
    // added as they come.
    lookX = in.axis("Mouse X") + stick.x * std::fabs(stick.x) * f;
    lookY = in.axis("Mouse Y") + stick.y * std::fabs(stick.y) * f;
}

void InputControl::describe(eng::Describe<InputControl>& d) {
    d.field("lookX", &InputControl::lookX);
    d.field("lookY", &InputControl::lookY);
    d.field("deadzone", &InputControl::deadzone);
    d.field("stickXAxis", &InputControl::stickXAxis);
    d.field("stickYAxis", &InputControl::stickYAxis);
}

void SmoothMouseLook::onEnable() {
    InputComponent = entity().get<InputControl>();
    if (auto* b = entity().get<eng::Body>()) b->freezeRotation = {true, true, true};
    // Only the yaw is taken as the base, so the view eases to level after enabling.
    originalRotation = eng::Quat::euler({0, transform().eulerAngles().y, 0});
    sensitivityAmt = sensitivity;
    world().service<eng::Cursor>().setHidden(true);
    dzAiming = true;
    // Look input is ignored until this call clears dzAiming a second later. The name must stay the
    // same as the operation listed in describe.
    invoke("EnableTouch", 1);
}

// The next onEnable takes the current yaw as its base, so an old rotationX left here would be
// added a second time.
void SmoothMouseLook::onDisable() {
    rotationX = 0;
    rotationY = 0;
}

void SmoothMouseLook::onFrame() {
    if (playerObj) transform().lookAt(playerObj->transform().position());
    const eng::Clock& clock = world().clock();
    auto& cursor = world().service<eng::Cursor>();
    // While paused the cursor is given back to the player. Returning here also keeps ts above zero
    // for the division further down.
    if (clock.timeScale() <= 0 || clock.smoothDt() <= 0) {
        cursor.setLocked(false);
        cursor.setHidden(false);
        return;
    }
    cursor.setLocked(true);
    cursor.setHidden(true);
    const float ts = static_cast<float>(clock.timeScale());
    if (!dzAiming && InputComponent) {
        rotationX += InputComponent->lookX * sensitivityAmt * ts;
        rotationY += (invertVerticalLook ? -1.0f : 1.0f) * InputComponent->lookY * sensitivityAmt * ts;
    }
    rotationX = clampAngle(rotationX, minimumX, maximumX);
    rotationY = clampAngle(rotationY, minimumY, maximumY);
    xQuaternion = eng::Quat::axisAngle(eng::Vec3::up(), rotationX * eng::kDegToRad);
    // About the world's left axis, so a positive rotationY looks up.
    yQuaternion = eng::Quat::axisAngle(eng::Vec3{-1, 0, 0}, rotationY * eng::kDegToRad);
    if (thirdPerson) return;
    // Yaw stands left of pitch, so the pitch tilts about the already turned view's own side axis.
    eng::Quat goal = originalRotation * xQuaternion * yQuaternion;
    if (clock.realTime() < 0.1) {
        transform().setRotation(goal);
    } else {
        // At time scale 1 and a smoothDt of 1/60 this is 0.35, so a frame closes 35% of the
        // remaining angle. The cap at 1 keeps a long frame from overshooting the goal.
        float t = smoothSpeed * static_cast<float>(clock.smoothDt()) * 60 / ts;
        transform().setRotation(eng::Quat::slerp(transform().rotation(), goal, std::min(t, 1.0f)));
    }
    // Easing between two orientations can bring in some roll; it is cleared so the horizon stays
    // level.
    eng::Vec3 e = transform().eulerAngles();
    transform().setEulerAngles({e.x, e.y, 0});
}

void SmoothMouseLook::describe(eng::Describe<SmoothMouseLook>& d) {
    d.field("InputComponent", &SmoothMouseLook::InputComponent);
    d.field("playerObj", &SmoothMouseLook::playerObj);
    d.field("sensitivity", &SmoothMouseLook::sensitivity);
    d.field("sensitivityAmt", &SmoothMouseLook::sensitivityAmt);
    d.field("minimumX", &SmoothMouseLook::minimumX);
    d.field("maximumX", &SmoothMouseLook::maximumX);
    d.field("minimumY", &SmoothMouseLook::minimumY);
    d.field("maximumY", &SmoothMouseLook::maximumY);
    d.field("rotationX", &SmoothMouseLook::rotationX);
    d.field("rotationY", &SmoothMouseLook::rotationY);
    d.field("smoothSpeed", &SmoothMouseLook::smoothSpeed);
    d.field("dzAiming", &SmoothMouseLook::dzAiming);
    d.field("invertVerticalLook", &SmoothMouseLook::invertVerticalLook);
    d.field("thirdPerson", &SmoothMouseLook::thirdPerson);
    d.op("EnableTouch", &SmoothMouseLook::EnableTouch);
}

ENG_COMPONENT(LookTouchPad)
ENG_COMPONENT(TouchAim)
ENG_COMPONENT(InputControl)
ENG_COMPONENT(SmoothMouseLook)
