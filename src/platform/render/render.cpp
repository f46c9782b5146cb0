/*
 * Turns camera components into the matrices and screen positions drawing needs, and lists the
 * fields of cameras, meshes and lights by name. The camera functions read the object's transform
 * and the camera's fields on each call and cache nothing, so a change shows at once.
 */
#include "platform/render/render.h"

#include <cmath>

#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

// Asked by every gunman every frame: it builds no list.
Camera* Camera::main(World& world) {
    Camera* found = nullptr;
    world.findWithTag("MainCamera", [&found](Entity& e) {
        e.forEachOf<Camera>([&found](Camera& c) {
            // The test of found keeps the first match when an object has several cameras; a
            // disabled one is passed over.
            if (!found && c.activeAndEnabled()) found = &c;
        });
        return found != nullptr;
    });
    return found;
}

bool Camera::isMain() const {
    return Camera::main(world()) == this;
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    Vec3 eye = t.position(), r = t.right(), u = t.up(), f = t.forward();
    Mat4 m;
    // The last column moves the eye to the origin: for a point at eye, dot(r, eye) and -dot(r,
    // eye) cancel.
    m.at(0, 0) = r.x, m.at(0, 1) = r.y, m.at(0, 2) = r.z, m.at(0, 3) = -dot(r, eye);
    m.at(1, 0) = u.x, m.at(1, 1) = u.y, m.at(1, 2) = u.z, m.at(1, 3) = -dot(u, eye);
    // Forward is negated, so a point 5 units ahead gets view z -5.
    m.at(2, 0) = -f.x, m.at(2, 1) = -f.y, m.at(2, 2) = -f.z, m.at(2, 3) = dot(f, eye);
    return m;
}

Mat4 Camera::projectionMatrix(float aspect) const {
    if (!orthographic) return Mat4::perspective(fieldOfView, aspect, nearClip, farClip);
    // Half extents: size 5 at aspect 2 shows x from -10 to 10 and y from -5 to 5.
    float h = orthographicSize, w = orthographicSize * aspect;
    return Mat4::orthographic(-w, w, -h, h, nearClip, farClip);
}

std::optional<Vec3> Camera::worldToScreen(Vec3 world, ScreenSize screen) const {
    const Transform& t = transform();
    Vec3 d = world - t.position();
    float x = dot(d, t.right()), y = dot(d, t.up()), z = dot(d, t.forward());
    float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
    float nx, ny;
    if (orthographic) {
        nx = x / (orthographicSize * aspect);
        ny = y / orthographicSize;
    } else {
        // The division by z below would blow up at the eye and mirror points behind it.
        if (z <= 1e-6f) return std::nullopt;
        float th = std::tan(fieldOfView * kDegToRad * 0.5f);
        nx = x / (z * th * aspect);
        ny = y / (z * th);
    }
    // Maps -1..1 to pixels: on a screen 800 wide, nx 0 gives 400 and nx 1 gives 800.
    return Vec3{(nx + 1) * 0.5f * screen.width, (ny + 1) * 0.5f * screen.height, z};
}

void Camera::describe(Describe<Camera>& d) {
    d.field("orthographic", &Camera::orthographic);
    d.field("fieldOfView", &Camera::fieldOfView);
    d.field("orthographicSize", &Camera::orthographicSize);
    d.field("nearClip", &Camera::nearClip);
    d.field("farClip", &Camera::farClip);
    d.field("background", &Camera::background);
    d.field("depth", &Camera::depth);
}

void MeshRenderer::describe(Describe<MeshRenderer>& d) {
    d.field("shape", &MeshRenderer::shape);
    d.field("color", &MeshRenderer::color);
}

Vec3 DirectionalLight::direction() const {
    return transform().forward();
}

void DirectionalLight::describe(Describe<DirectionalLight>& d) {
    d.field("color", &DirectionalLight::color);
    d.field("intensity", &DirectionalLight::intensity);
}

ENG_COMPONENT(Camera)
ENG_COMPONENT(MeshRenderer)
ENG_COMPONENT(DirectionalLight)

}  // namespace eng
