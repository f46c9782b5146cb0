/*
 * Moves the helicopter along a closed path around the spot where it stood at start. Start-up fixes
 * the centre and two flat axes, and each fixed step adds to the flown time and recomputes the
 * position from it, so rounding never builds up along the path.
 */
#include "enemies/GunshipPatrol.h"

#include <cmath>

#include "enemies/EnemyHeliShooter.h"
#include "platform/scene/world.h"

namespace {
constexpr double kTurn = 6.283185307179586;
}

void GunshipPatrol::onStart() {
    centre_ = transform().position();
    eng::Vec3 f = transform().forward();
    f.y = 0;
    ahead_ = f.length() > 1e-3f ? f.normalized() : eng::Vec3{0, 0, 1};
    across_ = {ahead_.z, 0, -ahead_.x};
    transform().setPosition(placeAt(0));
}

eng::Vec3 GunshipPatrol::placeAt(double seconds) const {
    const double lap = lapSeconds > 0.1f ? lapSeconds : 0.1;
    // With startAngle 0 and a 40 s lap, 10 s gives a quarter turn: sine 1, cosine 0, so it stands
    // one radius along across_. Clockwise puts it on the opposite side.
    const double a = startAngle / 360.0 * kTurn + (clockwise ? -1 : 1) * seconds / lap * kTurn;
    const float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    const float up = bob * static_cast<float>(std::sin(2 * a));
    return centre_ + across_ * (radius * s) + ahead_ * (depth * c) + eng::Vec3{0, up, 0};
}

void GunshipPatrol::onFixedStep() {
    // A downed helicopter falls out of its flight: it is removed a moment later.
    if (auto* shooter = entity().get<EnemyHeliShooter>(); shooter && shooter->heliHealth <= 0) return;
    flown_ += world().clock().fixedDt();
    transform().setPosition(placeAt(flown_));
}

void GunshipPatrol::describe(eng::Describe<GunshipPatrol>& d) {
    d.field("radius", &GunshipPatrol::radius);
    d.field("depth", &GunshipPatrol::depth);
    d.field("lapSeconds", &GunshipPatrol::lapSeconds);
    d.field("startAngle", &GunshipPatrol::startAngle);
    d.field("bob", &GunshipPatrol::bob);
    d.field("clockwise", &GunshipPatrol::clockwise);
}

ENG_COMPONENT(GunshipPatrol)
