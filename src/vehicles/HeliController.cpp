/*
 * Flies the helicopter in the physics step from inputs gathered each frame. onFrame stores the
 * inputs and fires missiles; fly probes for ground, updates the engine force and, once that passes
 * the take-off threshold, applies turning, forward flight, the speed limit and levelling in that
 * order. CurEngineForce links the parts: engine changes it and derives _takeOff from it, and
 * RotateAround scales its spin by it. Spin of the physics body goes through setSpin, while
 * copterBody is tilted separately as a child pose.
 */
#include "vehicles/HeliController.h"

#include "combat/ShakeObject.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"
#include "vehicles/vehicle_math.h"

using vehicles::clamp01;
using vehicles::lerpAngle;

void HeliController::onCreate() {
    _heliPivot = entity().findChild("HeliPivot");
    _curAcceleration = Acceleration;
    // Euler angles are compared here in the range 0 to 360, so the negative limit is stored
    // wrapped: a MaxAngle of 40 gives 320, which stands for -40.
    _minAngle = 360 - MaxAngle;
    _rigidbody = entity().get<eng::Body>();
    // Replaces whatever the described field held; the first engine step then clamps it to
    // MaxEngineForce.
    CurEngineForce = 1300;
    // Gives the first sink test in engine a height to compare with.
    _lastPos = transform().position();
}

float HeliController::GetEngineForceValue() const {
    // A maximum of 0 yields 0 instead of a division by zero.
    return MaxEngineForce != 0 ? CurEngineForce / MaxEngineForce : 0;
}

void HeliController::EngineSlowDown(float value) {
    // Works only above three quarters of the maximum. With a dt of 0.02 and a value of 0.5, one
    // call takes off 1% of the maximum.
    if (CurEngineForce > 0.75f * MaxEngineForce)
        CurEngineForce -= static_cast<float>(world().clock().dt()) * MaxEngineForce * value;
}

// Eases the spin towards target instead of setting it. With t equal to a dt of 0.02, a call closes
// 2% of the gap; the clamp keeps callers that pass a multiple of dt from overshooting.
void HeliController::setSpin(eng::Vec3 target, float t) {
    if (eng::Body* b = _rigidbody.get())
        b->setAngularVelocity(eng::lerp(b->angularVelocity(), target, clamp01(t)));
}

void HeliController::RotateAround(float force) {
    eng::Body* b = _rigidbody.get();
    if (!b || CurEngineForce <= 0) return;
    eng::Vec3 w = b->angularVelocity();
    // Only the y spin is given a new goal, scaled by the engine's share: at half force, a force of
    // 4 aims for -2.
    setSpin({w.x, -force * GetEngineForceValue(), w.z}, static_cast<float>(world().clock().dt()));
}

float HeliController::ClampAngle(float a) {
    return vehicles::signedTilt(a);
}

void HeliController::readInputs() {
    if (!EnableControls) return;
    eng::Input& in = world().service<eng::Input>();
    if (MouseControl) {
        // Splits a signed axis into two magnitudes: 0.5 goes to pos, -0.5 goes to neg as 0.5, and
        // 0 clears both. Jumps of 2 or more in either direction are ignored.
        auto split = [](float v, float& pos, float& neg) {
            if (v > 0 && v < 2)
                pos = v;
            else if (v < 0 && v > -2)
                neg = -v;
            else if (v == 0)
                pos = neg = 0;
        };
        split(in.axis("Mouse X"), _input[0], _input[1]);
        split(in.axis("Mouse Y"), _input[2], _input[3]);
    } else {
        _input[0] = in.key("Keypad6") || in.key("L") ? 1.0f : 0.0f;
        _input[1] = in.key("Keypad4") || in.key("J") ? 1.0f : 0.0f;
        _input[2] = in.axis("Vertical");
    }
    _anyInput = false;
    for (float v : _input)
        _anyInput = _anyInput || v > 0;
}

void HeliController::onFrame() {
    readInputs();
    if (world().service<eng::Input>().buttonDown("FireMissile")) fire();
}

bool HeliController::fire() {
    float now = static_cast<float>(world().clock().time());
    if (!(now > nextFireTime + missileRate)) return false;
    nextFireTime = now;
    if (eng::Entity* cam = mainCam.get())
        if (auto* shake = cam->get<ShakeObject>()) shake->ShakeCamera(0.05f, 0.2f);
    // A shot without a spawn point or missile template, or one whose missile fails to load, still
    // shakes the camera, uses up the waiting time and returns true.
    if (eng::Entity* spawn = bulletSpawnPoint.get(); spawn && !missile.empty()) {
        try {
            world().resources().instantiate(missile.path, spawn->transform().position(),
                                            spawn->transform().rotation());
        } catch (const eng::ContentError& e) {
            eng::logError("vehicles: the helicopter's missile could not be made: ", e.what());
        }
    }
    nextFireTime += missileRate;
    return true;
}

void HeliController::onFixedStep() {
    fly(static_cast<float>(world().clock().fixedDt()));
}

void HeliController::engine(float dt) {
    eng::Body* b = _rigidbody.get();
    _forceToTakeOff = 0.3f * MaxEngineForce;
    _takeOff = CurEngineForce > _forceToTakeOff;
    CurEngineForce -= 0.6f * dt;
    if (!EnableControls) {
        // With the controls off the engine loses 30% of its maximum each second, so full force is
        // gone in about 3.3 s.
        CurEngineForce -= _forceToTakeOff * dt;
    } else {
        float a = world().service<eng::Input>().axis("Up/Down");
        // With the lift axis at rest in flight, the force settles at 90% of the maximum, whether
        // it was above or below that.
        if (a == 0 && _takeOff)
            CurEngineForce =
                vehicles::moveTowards(CurEngineForce, 0.9f * MaxEngineForce, 0.9f * MaxEngineForce * dt);
        if (a == 1) {
            // From zero, this passes the 30% take-off threshold after a little over 0.375 s.
            CurEngineForce += 0.8f * MaxEngineForce * dt;
            if (_takeOff && b) {
                float height = transform().position().y;
                // Sinking while climbing: push back harder, in proportion to the drop.
                float boost = height < _lastPos.y ? (_lastPos.y - height) * 5000 : 0;
                // _lastPos is the position at the end of the previous step; a drop of 0.01 since
                // then adds 50 to the lift.
                b->addForce(eng::Vec3::up() * (boost + 0.8f * CurEngineForce));
            }
        } else if (a == -1) {
            CurEngineForce -= 0.05f * MaxEngineForce * dt;
            if (_takeOff && b) b->addForce(eng::Vec3::up() * (-0.2f * CurEngineForce));
        } else if (_takeOff && b) {
            // Holds the height: a mass of 100 gets 975 upwards, just under its weight at 9.81.
            // Partial axis values such as 0.5 also end up here.
            b->addForce(eng::Vec3::up() * (b->mass * 9.75f));
        }
    }
    // Comes last because the changes above have no limits of their own.
    CurEngineForce = eng::clampf(CurEngineForce, 0, MaxEngineForce);
}

void HeliController::turn(float dt) {
    eng::Body* b = _rigidbody.get();
    if (!EnableControls || touchDown || !b) return;
    float h = world().service<eng::Input>().axis("Horizontal");
    eng::Vec3 w = b->angularVelocity();
    eng::Entity* airframe = copterBody.get();
    if (h > 0.5f || h < -0.5f) {
        float sign = h > 0.5f ? 1.0f : -1.0f;
        setSpin({w.x, sign * RotationSpeed, w.z}, dt);
        if (airframe) {
            float roll = ClampAngle(airframe->transform().localEulerAngles().z);
            // The roll is compared as a signed angle, so each direction stops at its own limit,
            // and a turn the other way can always start from there.
            if (sign > 0 ? roll > -MaxAngle : roll < MaxAngle)
                airframe->transform().rotate({0, 0, -sign * bodyTiltSpeed * dt});
        }
    } else if (h > -0.5f && h < 0.5f) {
        // Without a turn input the y spin fades towards 0, faster the larger StabilizationForce
        // is, and the airframe rolls back to level.
        setSpin({w.x, 0, w.z}, dt * StabilizationForce);
        if (airframe) {
            eng::Vec3 e = airframe->transform().localEulerAngles();
            airframe->transform().setLocalEulerAngles({e.x, 0, lerpAngle(e.z, 0, dt * bodyTiltBackSpeed)});
        }
    }
}

void HeliController::forwardFlight(float dt) {
    eng::Body* b = _rigidbody.get();
    if (touchDown || !b) return;
    // Applied as an acceleration, so the body's mass does not change the response.
    b->addForce(transform().forward() * (moveSpeed * _input[2] * dt), eng::ForceKind::Acceleration);
    eng::Entity* airframe = copterBody.get();
    if (!airframe) return;
    float pitch = ClampAngle(airframe->transform().localEulerAngles().x);
    if (_input[2] > 0.3f) {
        // The nose tilts to 10 degrees less than MaxAngle: with 40, it stops tilting at 30 either
        // way.
        if (pitch < MaxAngle - 10) airframe->transform().rotate({bodyTiltSpeed * dt, 0, 0});
    } else if (_input[2] < -0.3f) {
        if (pitch > -(MaxAngle - 10)) airframe->transform().rotate({-bodyTiltSpeed * dt, 0, 0});
    } else {
        eng::Vec3 e = airframe->transform().localEulerAngles();
        airframe->transform().setLocalEulerAngles({lerpAngle(e.x, 0, dt * bodyTiltBackSpeed), 0, e.z});
    }
}

void HeliController::level(float dt) {
    eng::Body* b = _rigidbody.get();
    if (!b) return;
    const eng::Transform& t = transform();
    eng::Vec3 e = t.localEulerAngles();
    eng::Vec3 right = t.right(), fwd = t.forward();
    float g = TiltSpeed * StabilizationForce * 0.01f;
    // 180 separates the two sides. With a MaxAngle of 40, an angle of 50 is too far one way and
    // 300 too far the other; each gets a spin of opposite sign.
    if (MaxAngle < e.x && e.x < 180)
        setSpin(-right * (g * e.x), dt);
    else if (180 < e.x && e.x < _minAngle)
        setSpin(right * (g * e.x), dt);
    if (MaxAngle < e.z && e.z < 180)
        setSpin(-fwd * (g * e.z), dt);
    else if (180 < e.z && e.z < _minAngle)
        setSpin(fwd * (g * e.z), dt);
    // With no turn input, a weaker pull works at any tilt and fades near level: a z of 10 asks for
    // a spin of 1, and 350 asks for 1 the opposite way.
    if (_input[0] == 0 && _input[1] == 0) {
        if (180 < e.z && e.z < 360) setSpin(fwd * ((360 - e.z) * 0.1f), dt);
        if (0 < e.z && e.z < 180) setSpin(-fwd * (e.z * 0.1f), dt);
    }
    if (_input[2] == 0 && _input[3] == 0) {
        if (180 < e.x && e.x < 360) setSpin(right * ((360 - e.x) * 0.1f), dt);
        if (0 < e.x && e.x < 180) setSpin(-right * (e.x * 0.1f), dt);
    }
    // While _anyInput is false the speed bleeds off gently, 0.4% per step at a dt of 0.02.
    if (!_anyInput) b->setVelocity(eng::lerp(b->velocity(), {}, clamp01(dt * 0.2f)));
}

void HeliController::fly(float dt) {
    eng::Transform& t = transform();
    eng::QueryFilter down;
    // The ray starts at the helicopter's own position, so its own entity has to be left out of the
    // ground test.
    down.ignore = &entity();
    auto hit = world().service<eng::Physics>().castRay(t.position(), -eng::Vec3::up(), rayDistanceDown, down);
    touchDown = hit.has_value();
    if (touchDown) {
        // On the ground the airframe's pitch and roll are zeroed and its yaw is kept.
        if (eng::Entity* airframe = copterBody.get())
            airframe->transform().setLocalEulerAngles({0, airframe->transform().localEulerAngles().y, 0});
    }
    // Must run before the flight steps, because it sets the _takeOff they depend on.
    engine(dt);
    if (eng::Entity* pivot = _heliPivot.get()) pivot->transform().setPosition(t.position());
    if (_takeOff) {
        turn(dt);
        forwardFlight(dt);
        eng::Body* b = _rigidbody.get();
        // Scales the velocity back to MaxSpeed without changing its direction.
        if (b && b->speed() > MaxSpeed) b->setVelocity(b->velocity().normalized() * MaxSpeed);
        level(dt);
    }
    eng::Vec3 p = t.position();
    // A soft ceiling: each step removes 1% of the excess, so 110 over a limit of 100 becomes
    // 109.9.
    if (p.y > MaxHeight) t.setPosition({p.x, vehicles::lerpf(p.y, MaxHeight, 0.01f), p.z});
    // Stored last, so the next step's sink test sees the height after the ceiling has been
    // applied.
    _lastPos = t.position();
}

void HeliController::describe(eng::Describe<HeliController>& d) {
    using C = HeliController;
    d.field("EnableControls", &C::EnableControls);
    d.field("MouseControl", &C::MouseControl);
    d.field("MaxHeight", &C::MaxHeight);
    d.field("MaxSpeed", &C::MaxSpeed);
    d.field("moveSpeed", &C::moveSpeed);
    d.field("MaxAngle", &C::MaxAngle);
    d.field("MaxEngineForce", &C::MaxEngineForce);
    d.field("CurEngineForce", &C::CurEngineForce);
    d.field("Acceleration", &C::Acceleration);
    d.field("RotationSpeed", &C::RotationSpeed);
    d.field("TiltSpeed", &C::TiltSpeed);
    d.field("bodyTiltSpeed", &C::bodyTiltSpeed);
    d.field("bodyTiltBackSpeed", &C::bodyTiltBackSpeed);
    d.field("rayDistanceDown", &C::rayDistanceDown);
    d.field("StabilizationForce", &C::StabilizationForce);
    d.field("copterBody", &C::copterBody);
    d.field("mainCam", &C::mainCam);
    d.field("bulletSpawnPoint", &C::bulletSpawnPoint);
    d.field("missile", &C::missile);
    d.field("missileRate", &C::missileRate);
    d.field("touchDown", &C::touchDown);
    d.field("nextFireTime", &C::nextFireTime);
    d.field("_takeOff", &C::_takeOff);
    // Exposes the getter's share of full force, not the raw CurEngineForce, which is registered
    // separately above.
    d.property("engineForceValue", &C::GetEngineForceValue);
    d.op("EngineSlowDown", &C::EngineSlowDown);
    d.op("RotateAround", &C::RotateAround);
}

ENG_COMPONENT(HeliController)
