/*
 * Turns local poses into world poses and back by walking the parent chain on each call; no world
 * value is stored. World setters convert to local values and end in setPos() or setRot(), which
 * count a change only when the value differs.
 */
#include "platform/scene/transform.h"

#include "platform/scene/entity.h"

namespace eng {

void Transform::changed() {
    ++version_;
    owner_.noteChange();
}

// Each change adds one at its level: versions 3, 5 and 2 give 10, and moving the middle object
// makes it 11.
uint64_t chainVersion(const Entity& e) {
    uint64_t v = 0;
    for (const Entity* p = &e; p; p = p->parent())
        v += p->transform().version();
    return v;
}

namespace {
struct WorldPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};
// The world pose in one walk up the chain (asking a parent for its position, rotation
// and scale apart walked it again for each), with the same arithmetic at each level.
WorldPose worldPose(const Transform& t) {
    const Entity* p = t.entity().parent();
    if (!p) return {t.localPosition(), t.localRotation(), t.localScale()};
    WorldPose w = worldPose(p->transform());
    // With a parent at x = 10, scale 2 and no rotation, local x = 1 lands at 10 + 2 * 1 = 12.
    return {w.position + w.rotation * scale(w.scale, t.localPosition()),
            (w.rotation * t.localRotation()).normalized(), scale(w.scale, t.localScale())};
}
}  // namespace

Vec3 Transform::position() const {
    const Entity* p = owner_.parent();
    if (!p) return pos_;
    WorldPose w = worldPose(p->transform());
    return w.position + w.rotation * scale(w.scale, pos_);
}

Quat Transform::rotation() const {
    const Entity* p = owner_.parent();
    return p ? (worldPose(p->transform()).rotation * rot_).normalized() : rot_;
}

Vec3 Transform::lossyScale() const {
    const Entity* p = owner_.parent();
    return p ? scale(worldPose(p->transform()).scale, scale_) : scale_;
}

void Transform::setPosition(Vec3 world) {
    const Entity* p = owner_.parent();
    if (!p) {
        setPos(world);
        return;
    }
    const Transform& pt = p->transform();
    // Undoes worldPose() in reverse: offset, rotation, then scale, so 12 becomes (12 - 10) / 2 =
    // 1. An axis with zero scale gets 0 instead of a division by zero.
    Vec3 local = pt.rotation().conjugate() * (world - pt.position());
    Vec3 s = pt.lossyScale();
    setPos({s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0});
}

void Transform::setRotation(Quat world) {
    const Entity* p = owner_.parent();
    // The conjugate is the inverse only for a unit quaternion, hence the normalizing.
    setRot(p ? (p->transform().rotation().conjugate() * world).normalized() : world.normalized());
}

Mat4 Transform::localToWorld() const {
    return Mat4::trs(position(), rotation(), lossyScale());
}

Vec3 Transform::transformPoint(Vec3 local) const {
    WorldPose w = worldPose(*this);
    return w.position + w.rotation * scale(w.scale, local);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Vec3 l = rotation().conjugate() * (world - position());
    Vec3 s = lossyScale();
    return {s.x != 0 ? l.x / s.x : 0, s.y != 0 ? l.y / s.y : 0, s.z != 0 ? l.z / s.z : 0};
}

// A local delta is turned by the object's rotation but not scaled: 1 unit stays 1 world unit at
// scale 3.
void Transform::translate(Vec3 delta, bool worldSpace) {
    if (worldSpace)
        setPosition(position() + delta);
    else
        setPosition(position() + rotation() * delta);
}

void Transform::rotate(Vec3 eulerDegrees, bool worldSpace) {
    Quat r = Quat::euler(eulerDegrees);
    // Multiplying on the left turns about the world's axes, on the right about the object's own.
    if (worldSpace)
        setRotation(r * rotation());
    else
        setRot((rot_ * r).normalized());
}

void Transform::lookAt(Vec3 worldTarget, Vec3 up) {
    Vec3 d = worldTarget - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
    if (d.lengthSquared() < 1e-12f) return;
    setRotation(Quat::lookRotation(d, up));
}

}  // namespace eng
