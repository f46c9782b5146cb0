/*
 * Fires the helicopter's weapons, turns its rotor blades and sets its engine sound. A shot plays
 * its sound and particles at once, while the body its ray struck is pushed only after a delay that
 * grows with distance. The weapons and the sound look the controller up again each time they need
 * it; without one no shot is fired and the sound keeps its last settings. The blades turn in the
 * physics step, the other two work once a frame.
 */
#include "vehicles/HeliParts.h"

#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/physics/particles.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "vehicles/HeliController.h"
#include "vehicles/vehicle_math.h"

// -------------------------------------------------------------- the weapons

void HeliWeapons::onCreate() {
    _heli = entity().parent();
}

bool HeliWeapons::controlsOn() const {
    eng::Entity* heli = _heli.get();
    auto* hc = heli ? heli->get<HeliController>() : nullptr;
    return hc && hc->EnableControls;
}

void HeliWeapons::onFrame() {
    eng::Input& in = world().service<eng::Input>();
    update(static_cast<float>(world().clock().dt()), in.axis("Fire1"), in.axis("Fire2"));
}

void HeliWeapons::shoot(eng::Entity* pivot, float pitchLo, float pitchHi) {
    if (!pivot) return;
    if (auto* a = pivot->get<eng::AudioSource>()) {
        // The generator starts from a fixed seed, so the run of pitches is the same each time the
        // component is created.
        a->setPitch(std::uniform_real_distribution<float>(pitchLo, pitchHi)(random_));
        a->play();
    }
    if (auto* p = pivot->get<eng::ParticleEmitter>()) p->emit(1);
}

// The shot travels its distance before it pushes what it struck.
void HeliWeapons::pushLater(eng::Entity* pivot, float secondsPerMetre, float push, bool blast) {
    eng::Entity* heli = _heli.get();
    if (!pivot || !heli) return;
    eng::QueryFilter f;
    // The ray starts at a pivot the helicopter carries, so its own object is left out; otherwise
    // it could be the first hit.
    f.ignore = heli;
    auto hit = world().service<eng::Physics>().castRay(pivot->transform().position(),
                                                       pivot->transform().forward(), eng::kNoLimit, f);
    if (!hit) return;
    eng::Vec3 dir = heli->transform().forward();
    eng::Vec3 point = hit->point;
    // The body may be destroyed during the delay, so a handle is kept and resolved when the push
    // falls due. Direction and point are fixed at the moment of firing, and a blast still goes off
    // at that point when the body is gone.
    eng::Handle<eng::Body> struck(hit->body);
    // At 0.012 s per metre a body 100 m away is pushed 1.2 s after the shot; at the rockets' 0.018
    // it takes 1.8 s.
    world().schedule(*this, "push", hit->distance * secondsPerMetre, 0,
                     [this, struck, dir, point, push, blast] {
                         if (eng::Body* b = struck.get()) b->addForce(dir * push);
                         if (blast) world().service<eng::Physics>().explode(300, point, 10, 3);
                     });
}

void HeliWeapons::update(float dt, float fire1, float fire2) {
    // Reloading goes on while the controls are off. With 0.1 s to reload and frames of 0.06 s the
    // timer reads 0.04, then -0.02, so the next shot comes on the second frame; the overshoot is
    // not carried over.
    if (_curBulletReload > 0) _curBulletReload -= dt;
    if (_curRocketReload > 0) _curRocketReload -= dt;
    if (!controlsOn()) return;
    // Only a full axis value of 1 fires. A missing pivot drops the sound and the push, but the
    // round and the reload are still spent.
    if (fire1 == 1 && Bullets >= 1 && _curBulletReload <= 0) {
        eng::Entity* gun = WeaponsPivot.size() > 0 ? WeaponsPivot[0].get() : nullptr;
        pushLater(gun, 0.012f, 300, false);
        shoot(gun, 0.8f, 1.2f);
        Bullets -= 1;
        _curBulletReload = BulletReloadTime;
    }
    if (fire2 == 1 && Rockets >= 1 && _curRocketReload <= 0) {
        // The flag starts true, so the pods fire in the order 1, 2, 1. It flips even when the
        // chosen pod is missing, so the other side still gets its turn.
        size_t side = _rightRocketSide ? 1 : 2;
        eng::Entity* pod = WeaponsPivot.size() > side ? WeaponsPivot[side].get() : nullptr;
        shoot(pod, 0.9f, 1.1f);
        _rightRocketSide = !_rightRocketSide;
        pushLater(pod, 0.018f, 600, true);
        Rockets -= 1;
        _curRocketReload = RocketReloadTime;
    }
}

void HeliWeapons::describe(eng::Describe<HeliWeapons>& d) {
    using C = HeliWeapons;
    d.field("WeaponsPivot", &C::WeaponsPivot);
    d.field("Rockets", &C::Rockets);
    d.field("Bullets", &C::Bullets);
    d.field("RocketReloadTime", &C::RocketReloadTime);
    d.field("BulletReloadTime", &C::BulletReloadTime);
    d.field("_rightRocketSide", &C::_rightRocketSide);
}

// --------------------------------------------------------------- the rotors

void HeliPropeller::onCreate() {
    if (auto* hc = entity().getInParent<HeliController>()) _heli = &hc->entity();
}

void HeliPropeller::onFixedStep() {
    eng::Entity* blades = HeliBlades.get();
    if (!blades) return;
    // A force value of 0.5 at speed 600 gives 300 degrees per second, or 6 degrees in a step of
    // 0.02 s.
    float deg = _heliEngineForceValue * bladeRoationSpeed * static_cast<float>(world().clock().fixedDt());
    blades->transform().rotate(rotorType == RotorType::MainRotor ? eng::Vec3{0, deg, 0}
                                                                 : eng::Vec3{deg, 0, 0});
}

void HeliPropeller::describe(eng::Describe<HeliPropeller>& d) {
    d.field("RotorType", &HeliPropeller::rotorType);
    d.field("HeliBlades", &HeliPropeller::HeliBlades);
    d.field("bladeRoationSpeed", &HeliPropeller::bladeRoationSpeed);
}

// ----------------------------------------------------------------- the sound

void HeliSounds::onCreate() {
    _heli = entity().parent();
}

void HeliSounds::onFrame() {
    eng::Entity* heli = _heli.get();
    auto* hc = heli ? heli->get<HeliController>() : nullptr;
    auto* a = entity().get<eng::AudioSource>();
    if (!hc || !a) return;
    // A force value of 0.4 gives volume 0.4 and pitch 0.5; the clamp keeps the pitch between 0.1
    // and 1.1.
    _heliEngineForceValue = vehicles::clamp01(hc->GetEngineForceValue());
    a->setVolume(_heliEngineForceValue);
    a->setPitch(_heliEngineForceValue + 0.1f);
}

void HeliSounds::describe(eng::Describe<HeliSounds>&) {}

ENG_COMPONENT(HeliWeapons)
ENG_COMPONENT(HeliPropeller)
ENG_COMPONENT(HeliSounds)
