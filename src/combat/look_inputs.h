#pragma once
// Look surfaces of the gameplay scene: a touch pad that turns drags into two
// virtual axes (slower while a weapon is drawn), a drag handler that orbits
// two objects, and a smoothed look controller fed by the look input.
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_events.h"

enum class AxisOption { Both, OnlyHorizontal, OnlyVertical };
enum class ControlStyle { Absolute, Relative, Swipe };
namespace eng {
template <>
struct EnumNames<AxisOption> {
    static constexpr std::pair<const char*, AxisOption> table[] = {
        {"Both", AxisOption::Both},
        {"OnlyHorizontal", AxisOption::OnlyHorizontal},
        {"OnlyVertical", AxisOption::OnlyVertical}};
};
template <>
struct EnumNames<ControlStyle> {
    static constexpr std::pair<const char*, ControlStyle> table[] = {{"Absolute", ControlStyle::Absolute},
                                                                     {"Relative", ControlStyle::Relative},
                                                                     {"Swipe", ControlStyle::Swipe}};
};
}  // namespace eng

class LookTouchPad : public eng::Component, public eng::PointerHandler {
  public:
    // The look turns four times slower while a weapon is drawn.
    static constexpr float kAimingRate = 0.1f, kFreeRate = 0.4f;

    AxisOption axesToUse = AxisOption::Both;
    ControlStyle controlStyle = ControlStyle::Relative;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    float xSensitivity = 1, ySensitivity = 1;
    eng::Vec3 centre;
    eng::Vec2 previousPosition;
    bool dragging = false;
    int fingerId = -1;
    eng::Vec3 DragPos;

    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kPointerBeginDrag | eng::kPointerDrag |
               eng::kPointerEndDrag;
    }
    void onPointerDown(const eng::PointerEvent& e) override;
    void onDrag(const eng::PointerEvent& e) override;
    void onEndDrag(const eng::PointerEvent& e) override;
    void onPointerUp(const eng::PointerEvent& e) override;
    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;
    static void describe(eng::Describe<LookTouchPad>& d);

  private:
    void write(eng::Vec2 v);
};

class TouchAim : public eng::Component, public eng::PointerHandler {
  public:
    eng::Ref<eng::Entity> objectToRotateH;
    eng::Ref<eng::Entity> objectToRotateV;
    float orbitX = 0, orbitY = 0;
    float minOrbitY = -20, maxOrbitY = 80;
    float smoothing = 0.02f;  // degrees per pixel
    eng::Vec3 orbitRotationH, orbitRotationV;

    // The drag of a touch area, in pixels (y up).
    void OnDrag(float dx, float dy);
    unsigned pointerEvents() const override { return eng::kPointerBeginDrag | eng::kPointerDrag; }
    void onDrag(const eng::PointerEvent& e) override { OnDrag(e.delta.x, e.delta.y); }
    void onStart() override;
    static void describe(eng::Describe<TouchAim>& d);
};

// The look input: the touch kit's look stick through a radial dead zone,
// accelerated, on top of the raw look axes.
class InputControl : public eng::Component {
  public:
    float lookX = 0, lookY = 0;
    float deadzone = 0.1f;
    std::string stickXAxis = "Look X";
    std::string stickYAxis = "Look Y";

    void onFrame() override;
    static void describe(eng::Describe<InputControl>& d);
};

class SmoothMouseLook : public eng::Component {
  public:
    eng::Ref<InputControl> InputComponent;
    eng::Ref<eng::Entity> playerObj;
    float sensitivity = 4;
    float sensitivityAmt = 4;
    float minimumX = -360, maximumX = 360;
    float minimumY = -85, maximumY = 85;
    float rotationX = 0, rotationY = 0;
    eng::Quat xQuaternion, yQuaternion;
    float smoothSpeed = 0.35f;
    eng::Quat originalRotation;
    bool dzAiming = false;
    bool invertVerticalLook = false;
    bool thirdPerson = false;

    void EnableTouch() { dzAiming = false; }
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;
    static void describe(eng::Describe<SmoothMouseLook>& d);
};
