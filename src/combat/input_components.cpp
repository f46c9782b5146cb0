/*
 * Sticks, keys and axes are polled in onFrame and passed on: sticks to the character motor and
 * follow camera, keys to virtual buttons, axes to a motor or the bare transform. Components that
 * use a motor look it up once in onStart and test the handle on each use, so an object without one
 * still runs. Turn180 instead works by two delayed calls, and GameButton only declares its call
 * lists here.
 */
#include "combat/input_components.h"

#include "platform/animation/animation.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"

void CharacterStickInput::onStart() {
    motor_ = entity().get<eng::CharacterMotor>();
    // There is no break: with several cameras aimed at this character the last one found is used.
    // A camera set beforehand is kept.
    if (!followCamera)
        for (eng::FollowCamera* cam : world().findAll<eng::FollowCamera>())
            if (cam->target.get() == &entity()) followCamera = cam;
}

void CharacterStickInput::onFrame() {
    if (eng::CharacterMotor* m = motor_.get()) {
        eng::Joystick* stick = moveJoystick.get();
        const bool onStick = stick && stick->held();
        // Set anew each frame, so the motor's own axes come back in the first frame the stick is
        // no longer held.
        m->readAxes = !onStick;
        if (onStick) m->setMoveInput(stick->value());
    }
    if (eng::Joystick* aim = aimJoystick.get(); aim && followCamera)
        followCamera->rotate(aim->horizontal(), aim->vertical());
}

void CharacterStickInput::describe(eng::Describe<CharacterStickInput>& d) {
    d.field("moveJoystick", &CharacterStickInput::moveJoystick);
    d.field("aimJoystick", &CharacterStickInput::aimJoystick);
    d.field("followCamera", &CharacterStickInput::followCamera);
}

void inputKey::onFrame() {
    auto& in = world().service<eng::Input>();
    // The order is a priority: A, D, W, S. With A and W both down only SteerLeft is pressed.
    std::string next = in.key("A")   ? "SteerLeft"
                       : in.key("D") ? "SteerRight"
                       : in.key("W") ? "Throttle"
                       : in.key("S") ? "Reverse"
                                     : "";
    if (any_ && next == pressed_) return;
    // Letting go of the previous key's button, or the tank would steer on after the key is up.
    if (any_) in.releaseButton(pressed_);
    in.pressButton(next);
    pressed_ = std::move(next);
    any_ = true;
}

void inputKey::onDisable() {
    // Without this the button would stay pressed after the component stops polling the keys.
    if (any_) world().service<eng::Input>().releaseButton(pressed_);
    any_ = false;
    pressed_.clear();
}

void inputKey::describe(eng::Describe<inputKey>& d) {
    d.property("pressed", &inputKey::pressed);
}

void GameButton::describe(eng::Describe<GameButton>& d) {
    d.field("onPointerDown", &GameButton::downCalls);
    d.field("onPointerUp", &GameButton::upCalls);
    d.field("onPointerEnter", &GameButton::enterCalls);
}

void CursorLockHide::onStart() {
    world().service<eng::Cursor>().setHidden(true);
}
void CursorLockHide::onFrame() {
    world().service<eng::Cursor>().setLocked(true);
}
void CursorLockHide::describe(eng::Describe<CursorLockHide>&) {}

void PlayerControl::onStart() {
    // Takes the speed set before the start as the normal pace, replacing any value given to walk.
    walk = speed;
    motor_ = entity().get<eng::CharacterMotor>();
}

void PlayerControl::moveBy(eng::Vec3 delta) {
    if (eng::CharacterMotor* m = motor_.get())
        m->move(delta);
    else
        transform().setPosition(transform().position() + delta);
}

void PlayerControl::onFrame() {
    auto& in = world().service<eng::Input>();
    // Running lasts the one frame in which Shift goes down.
    speed = in.keyDown("LeftShift") ? speed * run : walk;
    dir = transform().forward() * in.axis("Vertical") + transform().right() * in.axis("Horizontal");
    moveBy(dir * speed * static_cast<float>(world().clock().dt()));

    // The height comes from the point two units ahead, not underfoot: with a hit at height 1 and
    // the object at 3, dirY.y is -2. No hit counts as ground at 0. The object itself is ignored.
    rayOrigin = transform().position() + transform().forward() * 2.0f;
    eng::QueryFilter f;
    f.ignore = &entity();
    auto hit = world().service<eng::Physics>().castRay(rayOrigin, {0, -1, 0}, eng::kNoLimit, f);
    dirY.y = (hit ? hit->point.y : 0.0f) - transform().position().y;
    moveBy({0, dirY.y, 0});
}

void PlayerControl::describe(eng::Describe<PlayerControl>& d) {
    d.field("walk", &PlayerControl::walk);
    d.field("run", &PlayerControl::run);
    d.field("speed", &PlayerControl::speed);
    d.field("dir", &PlayerControl::dir);
    d.field("dirY", &PlayerControl::dirY);
}

void Turn180::onStart() {
    if (auto* a = entity().getInChildren<eng::Animator>(true)) a->setBool("Walk", true);
    // Both delays count from the start, so with the defaults the turn comes at 5 seconds and the
    // stop at 10, not at 15.
    invoke("Turn", turnAfter);
    invoke("Stop", stopAfter);
}
void Turn180::Turn() {
    if (auto* a = entity().getInChildren<eng::Animator>(true)) a->setTrigger("Turn");
}
void Turn180::Stop() {
    if (auto* a = entity().getInChildren<eng::Animator>(true)) a->setBool("Walk", false);
}
void Turn180::describe(eng::Describe<Turn180>& d) {
    d.field("turnAfter", &Turn180::turnAfter);
    d.field("stopAfter", &Turn180::stopAfter);
    d.op("Turn", &Turn180::Turn);
    d.op("Stop", &Turn180::Stop);
}

ENG_COMPONENT(CharacterStickInput)
ENG_COMPONENT(inputKey)
ENG_COMPONENT(GameButton)
ENG_COMPONENT(CursorLockHide)
ENG_COMPONENT(PlayerControl)
ENG_COMPONENT(Turn180)
