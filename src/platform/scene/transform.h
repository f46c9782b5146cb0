#pragma once
// Position, rotation and scale relative to the parent object, with world views.
#include <cstdint>
#include "platform/base/math.h"

namespace eng {

class Entity;

class Transform {
  public:
    explicit Transform(Entity& owner) : owner_(owner) {}

    Vec3 localPosition() const { return pos_; }
    Quat localRotation() const { return rot_; }
    Vec3 localScale() const { return scale_; }
    Vec3 localEulerAngles() const { return rot_.eulerDegrees(); }
    void setLocalPosition(Vec3 p) { setPos(p); }
    void setLocalRotation(Quat q) { setRot(q.normalized()); }
    void setLocalScale(Vec3 s) {
        if (!(s == scale_)) changed();
        scale_ = s;
    }
    void setLocalEulerAngles(Vec3 deg) { setRot(Quat::euler(deg)); }
    // Counts the changes of the local values (and moves to another parent);
    // the sum up the chain tells whether the world pose may have changed.
    uint32_t version() const { return version_; }
    void touch() { changed(); }

    Vec3 position() const;
    Quat rotation() const;
    // Products of the scales up the chain; exact without rotated non-uniform scale.
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return rotation().eulerDegrees(); }
    void setPosition(Vec3 world);
    void setRotation(Quat world);
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    Mat4 localToWorld() const;
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().conjugate() * world; }

    void translate(Vec3 delta, bool worldSpace = false);
    void rotate(Vec3 eulerDegrees, bool worldSpace = false);
    void lookAt(Vec3 worldTarget, Vec3 up = Vec3::up());

    Entity& entity() const { return owner_; }

  private:
    void setPos(Vec3 p) {
        if (!(p == pos_)) changed();
        pos_ = p;
    }
    void setRot(Quat q) {
        if (!(q == rot_)) changed();
        rot_ = q;
    }
    // Counts the change here and in the tree revisions of the object and its ancestors.
    void changed();
    Entity& owner_;
    Vec3 pos_{};
    Quat rot_{};
    Vec3 scale_ = Vec3::one();
    uint32_t version_ = 0;
};

// The sum of the versions from an object up to its root.
uint64_t chainVersion(const Entity& e);

}  // namespace eng
