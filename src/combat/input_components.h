#pragma once
// The other input surfaces of the gameplay scene: the on-screen sticks feeding
// the character kit, the driving keys, pointer relays, the pointer lock, and
// two plain walkers.
#include <string>
#include <vector>

#include "platform/ui/bound_call.h"
#include "platform/scene/component.h"
#include "platform/ui/input_touch.h"
#include "platform/kits/character.h"
#include "platform/scene/types.h"
#include "platform/ui/ui_events.h"

// The character's input: movement from the movement stick, camera orbit from
// the aim stick. While the movement stick is let go the kit's own axes move the
// character, so a keyboard or a game controller drives the same character.
class CharacterStickInput : public eng::Component {
  public:
    eng::Ref<eng::Joystick> moveJoystick;
    eng::Ref<eng::Joystick> aimJoystick;
    eng::Ref<eng::FollowCamera> followCamera;  // unset: the follow camera aimed at this character

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<CharacterStickInput>& d);

  private:
    eng::Handle<eng::CharacterMotor> motor_;
};

// The driving keys as the tank's virtual buttons, one at a time.
class inputKey : public eng::Component {
  public:
    void onFrame() override;
    void onDisable() override;
    const std::string& pressed() const { return pressed_; }
    static void describe(eng::Describe<inputKey>& d);

  private:
    std::string pressed_;
    bool any_ = false;
};

class GameButton : public eng::Component, public eng::PointerHandler {
  public:
    // Authored as "onPointerDown", "onPointerUp", "onPointerEnter".
    std::vector<eng::BoundCall> downCalls, upCalls, enterCalls;
    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kPointerEnter;
    }
    void onPointerDown(const eng::PointerEvent&) override { eng::runBoundCalls(downCalls); }
    void onPointerUp(const eng::PointerEvent&) override { eng::runBoundCalls(upCalls); }
    void onPointerEnter(const eng::PointerEvent&) override { eng::runBoundCalls(enterCalls); }
    static void describe(eng::Describe<GameButton>& d);
};

class CursorLockHide : public eng::Component {
  public:
    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<CursorLockHide>& d);
};

// Walks by the "Vertical" and "Horizontal" axes and keeps to the ground two units ahead.
class PlayerControl : public eng::Component {
  public:
    float walk = 1;
    float run = 1.5f;
    float speed = 10;
    eng::Vec3 dir;
    eng::Vec3 dirY;
    eng::Vec3 rayOrigin;

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<PlayerControl>& d);

  private:
    void moveBy(eng::Vec3 delta);
    eng::Handle<eng::CharacterMotor> motor_;
};

class Turn180 : public eng::Component {
  public:
    float turnAfter = 5;
    float stopAfter = 10;
    void Turn();
    void Stop();
    void onStart() override;
    static void describe(eng::Describe<Turn180>& d);
};
