/*
 * Builds a flat picture of the surroundings of a target on demand: world offsets of icon objects
 * become map coordinates from -1 to 1. Nothing is kept between calls, and the marks hold plain
 * object pointers, so a model is meant for use right after it is made.
 */
#include "platform/kits/minimap.h"

#include <cmath>

#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void MinimapIcon::describe(Describe<MinimapIcon>& d) {
    d.field("color", &MinimapIcon::color);
    d.field("size", &MinimapIcon::size);
    d.field("showBeyondRange", &MinimapIcon::showBeyondRange);
}

Minimap::Model Minimap::model() const {
    Model m;
    m.targetColor = targetColor;
    Entity* t = target.get();
    // A range of zero or less counts as no target, which also protects the divisions by range
    // below.
    if (!t || range <= 0) return m;
    m.hasTarget = true;
    const Transform& tt = t->transform();
    m.center = tt.position();
    Vec3 f = tt.forward();
    float yaw = std::atan2(f.x, f.z);
    m.heading = yaw * kRadToDeg;
    // Ahead and right of the target on the ground plane.
    float ahx = rotateWithTarget ? std::sin(yaw) : 0, ahz = rotateWithTarget ? std::cos(yaw) : 1;
    float rix = ahz, riz = -ahx;
    for (MinimapIcon* icon : world().findAll<MinimapIcon>()) {
        if (!icon->enabled() || &icon->entity() == t) continue;
        Vec3 d = icon->transform().position() - m.center;
        // Projects the offset on the right and ahead axes, ignoring height. At range 60, an icon
        // 30 units ahead lands at (0, 0.5).
        Vec2 p{(d.x * rix + d.z * riz) / range, (d.x * ahx + d.z * ahz) / range};
        Mark k;
        k.object = &icon->entity();
        k.inside = std::fabs(p.x) <= 1 && std::fabs(p.y) <= 1;
        if (!k.inside && !icon->showBeyondRange) continue;
        float over = std::max(std::fabs(p.x), std::fabs(p.y));
        // Dividing by the larger coordinate pins the mark to the square edge but keeps its
        // direction: (2, 1) becomes (1, 0.5).
        k.position = over > 1 ? p / over : p;
        k.color = icon->color;
        k.size = icon->size;
        m.marks.push_back(k);
    }
    return m;
}

void Minimap::describe(Describe<Minimap>& d) {
    d.field("target", &Minimap::target);
    d.field("range", &Minimap::range);
    d.field("rotateWithTarget", &Minimap::rotateWithTarget);
    d.field("targetColor", &Minimap::targetColor);
}

ENG_COMPONENT(MinimapIcon)
ENG_COMPONENT(Minimap)

}  // namespace eng
