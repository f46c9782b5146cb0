/*
 * Drives the tank and gives it a voice. Each physics step turns held buttons or stick axes into
 * wheel torque, steering and drag, and schedules the loss while the hull is tipped; each frame
 * looks for a fire press. Driving and firing both ask driven() first, so a tank that is not the
 * director's activePlayer gets zero torque and no shots. The sound component runs on its own: it
 * pitches and mutes the engine by body speed and turns collisions with Enemy objects into damage.
 */
#include "vehicles/TankController.h"

#include "combat/ShakeObject.h"
#include "combat/damage_routing.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

namespace {
constexpr float kAxisHeld = 0.5f;  // a stick pushed past half way holds the button
}  // namespace

void TankController::onEnable() {
    rb = entity().get<eng::Body>();
    myAudio = entity().get<eng::AudioSource>();
}

// The driving buttons are shared by name with the cars: a parked tank must
// not drive off or fire while the player drives something else.
bool TankController::driven() const {
    GameManager1* gm = GameManager1::instance.get();
    return !gm || gm->activePlayer.get() == &entity();
}

void TankController::onFrame() {
    if (driven() && world().service<eng::Input>().buttonDown("FireMissile")) fire();
}

bool TankController::fire() {
    float now = static_cast<float>(world().clock().time());
    if (!(now > nextFireTime + missileRate)) return false;
    nextFireTime = now;
    eng::Entity* spawn = missleSpawnPoint.get();
    if (!missile.empty() && spawn) {
        try {
            eng::Entity* m = world().resources().instantiate(missile.path, spawn->transform().position(),
                                                             spawn->transform().rotation());
            spawnedMissile = m;
            eng::Body* body = rb.get();
            // The tank's motion is added along the missile's nose: at speed 10 and adjustment 1
            // the impulse is 10, and a standing tank adds nothing.
            if (auto* mb = m->get<eng::Body>(); mb && body)
                mb->addForce(m->transform().forward() * (body->speed() * missileSpeedAdjustment),
                             eng::ForceKind::Impulse);
        } catch (const eng::ContentError& e) {
            eng::logError("vehicles: the tank's missile could not be made: ", e.what());
        }
    }
    if (eng::Entity* cam = mainCam.get())
        if (auto* shake = cam->get<ShakeObject>()) shake->ShakeCamera(0.15f, 0.2f);
    // The stamp became now above and the check adds missileRate once more: with a rate of 2, a
    // shot at 10 s leaves 12 here, and the next needs a time past 14 s.
    nextFireTime += missileRate;
    return true;
}

// For a plain roll or pitch the component is the sine of half the angle, so 0.6 is reached near 74
// degrees; 70 degrees gives 0.57 and still passes as upright. Turning on the spot changes y and w
// alone, so heading by itself does not count.
bool TankController::tipped(eng::Quat q) {
    return q.x >= 0.6f || q.x <= -0.6f || q.z >= 0.6f || q.z <= -0.6f;
}

void TankController::onFixedStep() {
    // Asked again on each step spent tipped, and not withdrawn if the tank rights itself; TankBool
    // lets just the first call that comes due act.
    if (tipped(transform().rotation())) invoke("LostInvoke", 3);
    eng::Input& in = world().service<eng::Input>();
    bool on = driven();
    // The keyboard and a game controller's stick drive it through the movement axes, as they
    // drive the cars; the on-screen buttons hold the driving buttons.
    const float ahead = on ? in.axis("Vertical") : 0, side = on ? in.axis("Horizontal") : 0;
    throttle = on && (in.button("Throttle") || ahead > kAxisHeld);
    reverse = on && (in.button("Reverse") || ahead < -kAxisHeld);
    steerRight = on && (in.button("SteerRight") || side > kAxisHeld);
    steerLeft = on && (in.button("SteerLeft") || side < -kAxisHeld);
    // With both directions held, right wins over left, and throttle over reverse below.
    float angle = steerRight ? steerAngle : steerLeft ? -steerAngle : 0;
    float torque = throttle ? moveSpeed : reverse ? -moveSpeed : 0;
    for (size_t i = 0; i < tankWheels.size(); ++i) {
        eng::WheelCollider* w = tankWheels[i].get();
        if (!w) continue;
        if (i < 2) w->steerAngle = angle;
        w->motorTorque = torque;
    }
    // Reversing, coasting and standing undriven all keep the higher drag, which slows the tank
    // once the throttle is released.
    if (eng::Body* b = rb.get()) b->drag = throttle ? 0.1f : 1.0f;
}

void TankController::LostInvoke() {
    if (TankBool) return;
    TankBool = true;
    // The director's end of play shows the loss panel once, whoever asks first.
    if (GameManager1* gm = GameManager1::instance.get()) gm->GameOver(false);
}

void TankController::describe(eng::Describe<TankController>& d) {
    using C = TankController;
    d.field("tankWheels", &C::tankWheels);
    d.field("mainCam", &C::mainCam);
    d.field("missleSpawnPoint", &C::missleSpawnPoint);
    d.field("missileRate", &C::missileRate);
    d.field("rotationSpeed", &C::rotationSpeed);
    d.field("moveSpeed", &C::moveSpeed);
    d.field("steerAngle", &C::steerAngle);
    d.field("missile", &C::missile);
    d.field("missileSpeedAdjustment", &C::missileSpeedAdjustment);
    d.field("throttle", &C::throttle);
    d.field("reverse", &C::reverse);
    d.field("steerRight", &C::steerRight);
    d.field("steerLeft", &C::steerLeft);
    d.field("spawnedMissile", &C::spawnedMissile);
    d.field("nextFireTime", &C::nextFireTime);
    d.field("TankBool", &C::TankBool);
    // The tip-over check schedules this operation by name, so the two strings must stay the same.
    d.op("LostInvoke", &C::LostInvoke);
}

// ------------------------------------------------------------------ sound

void TankSound::onStart() {
    myAudio = entity().get<eng::AudioSource>();
    if (!rb) rb = entity().get<eng::Body>();
}

float TankSound::pitchAt(float speed) const {
    float span = maxVelocity - minVelocity;
    if (span == 0) return minPitch;  // a flat curve: no division by zero
    // With the defaults, speed 7.5 gives 0.8 + 7.5 * 0.8 / 15 = 1.2. The line is not clamped: 30
    // gives 2.4.
    return minPitch + (speed - minVelocity) * (maxPitch - minPitch) / span;
}

float TankSound::vehicleSpeed() const {
    if (auto* cc = entity().get<eng::CarController>()) return cc->speed();
    // Without the kit's controller the body is measured the same way (km/h).
    eng::Body* b = rb.get();
    return b ? b->speed() * 3.6f : 0;
}

void TankSound::onFrame() {
    eng::AudioSource* a = myAudio.get();
    if (!a) return;
    GameManager1* gm = GameManager1::instance.get();
    a->setEnabled(!gm || gm->carAudio);
    float speed = rb ? rb->speed() : 0;
    a->setPitch(pitchAt(speed));
    a->setMute(speed <= 0.5f);
}

void TankSound::onCollisionEnter(const eng::Collision& c) {
    eng::Entity& other = *c.entity;
    eng::Entity& root = c.root();
    // The tag may sit on the struck collider or on its root, so a limb without the tag still
    // counts as its owner.
    if (!other.compareTag("Enemy") && !root.compareTag("Enemy")) return;
    float damage = rammingDamage(vehicleSpeed());
    if (damage <= 0) return;
    game::links::fireTrigger(&root, "HitByCar");
    game::combat::dealDamageAs({&other, &root}, "Enemy", damage, game::combat::Shooter::Player);
}

void TankSound::describe(eng::Describe<TankSound>& d) {
    d.field("rb", &TankSound::rb);
    d.field("minPitch", &TankSound::minPitch);
    d.field("maxPitch", &TankSound::maxPitch);
    d.field("minVelocity", &TankSound::minVelocity);
    d.field("maxVelocity", &TankSound::maxVelocity);
    d.op("pitchAt", &TankSound::pitchAt);
}

ENG_COMPONENT(TankController)
ENG_COMPONENT(TankSound)
