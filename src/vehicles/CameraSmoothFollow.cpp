/*
 * Eases a camera toward a point behind or ahead of its target once per fixed step, turns it to
 * face the target and pulls it in front of walls. Enabling copies distance, height and damping
 * from the CamStats on the target or its parents, and each step works from those copies. A new
 * target's record is therefore taken up only at the next enable.
 */
#include "vehicles/CameraSmoothFollow.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "vehicles/vehicle_math.h"

void CamStats::describe(eng::Describe<CamStats>& d) {
    d.field("distance", &CamStats::distance);
    d.field("height", &CamStats::height);
    d.field("rotationDamping", &CamStats::rotationDamping);
    d.field("heightDamping", &CamStats::heightDamping);
}

void CameraSmoothFollow::onEnable() {
    eng::Entity* t = target.get();
    CamStats* stats = t ? t->getInParent<CamStats>() : nullptr;
    followStats = stats;
    if (!stats) {
        if (t)
            eng::logWarning("vehicles: the follow target \"", t->path(), "\" has no CamStats; defaults kept");
        return;
    }
    distance = stats->distance;
    height = stats->height;
    // heightDamping drives the whole position blend in follow(), not the vertical part alone.
    damping = stats->heightDamping;
}

eng::Vec3 CameraSmoothFollow::wantedPosition() const {
    const eng::Entity* t = target.get();
    if (!t) return transform().position();
    // The offset is in the target's own space, so it turns and tilts with it: the default values
    // give (0, 3, -3).
    return t->transform().transformPoint({0, height, followBehind ? -distance : distance});
}

void CameraSmoothFollow::onFixedStep() {
    follow(static_cast<float>(world().clock().fixedDt()));
}

void CameraSmoothFollow::follow(float dt) {
    eng::Entity* t = target.get();
    if (!t) return;
    const eng::Transform& tt = t->transform();
    eng::Vec3 wanted = wantedPosition();
    eng::Transform& me = transform();
    // With damping 5 and a 0.02 s step the camera closes a tenth of the gap; the clamp stops a
    // long step from overshooting.
    me.setPosition(eng::lerp(me.position(), wanted, vehicles::clamp01(dt * damping)));
    eng::Vec3 look = tt.position() - me.position();
    // A camera sitting on its target has no direction to look in, so it keeps its rotation.
    if (look.lengthSquared() > 1e-10f) {
        eng::Quat aim = eng::Quat::lookRotation(look, tt.up());
        me.setRotation(smoothRotation
                           ? eng::Quat::slerp(me.rotation(), aim, vehicles::clamp01(dt * rotationDamping))
                           : aim);
    }
    // Walls between the vehicle and the camera pull it in; the vehicle itself does not.
    eng::QueryFilter f;
    f.layers = eng::layerBit(0);
    if (auto* body = t->getInParent<eng::Body>()) f.ignore = &body->entity();
    // The cast goes to the wanted point, not the eased one, so a wall moves the camera at once.
    if (auto hit = world().service<eng::Physics>().castLine(tt.position(), wanted, f)) {
        // On the wall's face the near clip plane would be inside it: the view would see through.
        eng::Vec3 line = hit->point - tt.position();
        float reach = line.length();
        // A wall 2 away with margin 0.4 leaves 1.6; one nearer than the margin puts the camera on
        // the target's position.
        float keep = std::max(0.0f, reach - std::max(0.0f, wallMargin));
        me.setPosition(reach > 1e-4f ? tt.position() + line * (keep / reach) : tt.position());
    }
}

void CameraSmoothFollow::describe(eng::Describe<CameraSmoothFollow>& d) {
    using C = CameraSmoothFollow;
    d.field("target", &C::target);
    d.field("distance", &C::distance);
    d.field("height", &C::height);
    d.field("wallMargin", &C::wallMargin);
    d.field("damping", &C::damping);
    d.field("smoothRotation", &C::smoothRotation);
    d.field("followBehind", &C::followBehind);
    d.field("rotationDamping", &C::rotationDamping);
    d.field("followStats", &C::followStats);
    d.property("wantedPosition", &C::wantedPosition);
}

ENG_COMPONENT(CamStats)
ENG_COMPONENT(CameraSmoothFollow)
