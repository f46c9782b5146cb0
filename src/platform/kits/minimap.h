#pragma once
// The minimap as a top-down model the desktop app draws: the target at the
// centre and an icon for every object that carries a MinimapIcon.
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class MinimapIcon : public Component {
  public:
    Color color{1, 1, 1, 1};
    float size = 8;  // pixels on the map
    // Off: not shown beyond the map's range (buildings), instead of pinned to its edge (goals).
    bool showBeyondRange = true;
    static void describe(Describe<MinimapIcon>& d);
};

class Minimap : public Component {
  public:
    Ref<Entity> target;
    float range = 60;              // world units from the centre to the map's edge
    bool rotateWithTarget = true;  // the target's forward points up the map
    Color targetColor{1, 1, 1, 1};

    struct Mark {
        Entity* object = nullptr;
        Vec2 position;       // -1..1 across the map, +y up; clamped to the edge
        bool inside = true;  // false: the object is beyond the range, shown at the edge
        Color color;
        float size = 8;
    };
    struct Model {
        bool hasTarget = false;
        Vec3 center;
        float heading = 0;  // the target's yaw in degrees
        Color targetColor;
        std::vector<Mark> marks;
    };
    Model model() const;
    static void describe(Describe<Minimap>& d);
};

}  // namespace eng
