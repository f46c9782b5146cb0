#pragma once
// What the desktop renderer draws, as components the game switches: cameras,
// primitive meshes with a colour, and a directional light. All of it is plain
// data, so headless runs and tests see what would be drawn.
#include <optional>

#include "platform/base/math.h"
#include "platform/device/device.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class Camera : public Component {
  public:
    bool orthographic = false;
    float fieldOfView = 60;      // vertical, degrees
    float orthographicSize = 5;  // half the view's height in world units
    float nearClip = 0.3f, farClip = 1000;
    Color background{0.53f, 0.72f, 0.9f, 1};
    int depth = 0;  // cameras draw in rising depth

    // The scene's main camera: the first active, enabled camera on an object tagged "MainCamera".
    static Camera* main(World& world);
    bool isMain() const;

    // World to view. Screen right is the camera's right(): with right +x, up +y
    // and forward +z the world's axes are left-handed, so this matrix mirrors
    // (determinant -1) and front faces wind the other way round.
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    // Pixels from the lower-left corner and the distance in front of the camera;
    // nothing for a point behind it.
    std::optional<Vec3> worldToScreen(Vec3 world, ScreenSize screen) const;
    static void describe(Describe<Camera>& d);
};

enum class Primitive { Box, Sphere, Cylinder, Capsule, Plane };
template <>
struct EnumNames<Primitive> {
    static constexpr std::pair<const char*, Primitive> table[] = {{"Box", Primitive::Box},
                                                                  {"Sphere", Primitive::Sphere},
                                                                  {"Cylinder", Primitive::Cylinder},
                                                                  {"Capsule", Primitive::Capsule},
                                                                  {"Plane", Primitive::Plane}};
};

// A unit primitive scaled by the object's transform; hidden while disabled.
class MeshRenderer : public Component {
  public:
    Primitive shape = Primitive::Box;
    Color color{0.8f, 0.8f, 0.8f, 1};
    bool visible() const { return activeAndEnabled(); }
    static void describe(Describe<MeshRenderer>& d);
};

// Light along the object's forward.
class DirectionalLight : public Component {
  public:
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    Vec3 direction() const;
    static void describe(Describe<DirectionalLight>& d);
};

}  // namespace eng
