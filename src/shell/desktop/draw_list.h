#pragma once
// One frame for the renderer in plain values. The scene is turned into this
// list first, so drawing never walks game objects, and tests and benchmarks
// can build a frame by hand.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/models/model.h"
#include "platform/pictures/image.h"
#include "platform/ui/ui.h"

namespace shell::desk {

// Pixels from the lower-left corner of the window, y up (as the UI lays out).
struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float top() const { return y + h; }
    bool contains(eng::Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    bool operator==(const PixelRect&) const = default;
};

enum class Shape { Box, Sphere, Cylinder, Capsule, Plane };

struct MeshItem {
    Shape shape = Shape::Box;
    eng::Mat4 model;
    eng::Color color;
};

// One mesh of a model: static ones are drawn instanced per mesh, skinned ones
// one by one with their joint matrices.
struct ModelDraw {
    std::shared_ptr<const eng::ModelData> model;
    int mesh = 0;
    eng::Mat4 world;  // the node's transform; skinned meshes take theirs from the joints
    eng::Color tint{1, 1, 1, 1};
    int jointsStart = -1;  // skinned: the first of its matrices in DrawList::joints
    int jointCount = 0;
};

// Particles and explosion puffs: camera-facing soft discs, or streaks drawn back
// from the position along `streak` (tracers, sparks).
struct Billboard {
    eng::Vec3 position;
    float size = 1;  // world units across
    eng::Color color;
    eng::Vec3 streak;  // world units; zero: a round disc
};

struct View {
    eng::Vec3 eye{0, 0, -10};
    eng::Quat rotation;  // forward is +z
    float fovY = 60;     // degrees
    float nearPlane = 0.3f, farPlane = 1000;
    bool orthographic = false;
    float orthoSize = 5;  // half the view height when orthographic
};

struct Lighting {
    eng::Vec3 direction = eng::Vec3(0.3f, -1.0f, 0.5f).normalized();  // the way the light travels
    eng::Color color{1, 0.97f, 0.9f, 1};
    eng::Color ambient{0.35f, 0.37f, 0.42f, 1};
    eng::Color sky{0.53f, 0.7f, 0.9f, 1};       // overhead
    eng::Color horizon{0.53f, 0.7f, 0.9f, 1};   // where the sky meets the ground (and the fog)
    eng::Color ground{0.35f, 0.37f, 0.42f, 1};  // the ambient light coming up from below
    eng::Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogStart = 0, fogEnd = 0;  // fogEnd <= fogStart: no fog
};

// Pixels of a picture, rows from the top: content pictures are read by
// resource path, run-time ones (a host answer, a download) come as pixels.
using Pixels = eng::Image;

enum class Fill { None, Horizontal, Vertical, Radial };

struct UiQuad {
    PixelRect rect;
    eng::Color color;
    std::string image;                     // content picture ("Pictures/Logo"); empty: plain colour
    std::shared_ptr<const Pixels> pixels;  // a run-time picture, used when set
    Fill fill = Fill::None;
    float fillAmount = 1;  // 0..1 of the fill shown
    float rotation = 0;    // degrees counter-clockwise about the centre
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct UiText {
    std::string text;  // UTF-8
    float pixelSize = 24;
    eng::Color color;
    PixelRect rect;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    float lineSpacing = 1;
};

struct UiItem {
    enum class Kind { Quad, Text } kind = Kind::Quad;
    UiQuad quad;
    UiText text;
    std::optional<PixelRect> clip;  // scissor (scroll views)
    // A world-space element: its rectangle (quad.rect or text.rect) is drawn onto these
    // screen points, lower-left, lower-right, upper-right, upper-left, as it stands in the scene.
    std::optional<std::array<eng::Vec2, 4>> corners;

    static UiItem of(UiQuad q, std::optional<PixelRect> clip = {}) {
        UiItem i;
        i.kind = Kind::Quad;
        i.quad = std::move(q);
        i.clip = clip;
        return i;
    }
    static UiItem of(UiText t, std::optional<PixelRect> clip = {}) {
        UiItem i;
        i.kind = Kind::Text;
        i.text = std::move(t);
        i.clip = clip;
        return i;
    }
};

struct MinimapMarker {
    eng::Vec2 at;  // 0..1 inside the map's rectangle
    eng::Color color;
    float size = 10;     // pixels
    float heading = -1;  // degrees clockwise from up; < 0: a square, else an arrow
};

struct Minimap {
    PixelRect rect;
    // Drawn just before ui item `before` (back to front), so a later canvas (a dialog, the
    // loading screen) covers it; past the end: after every item.
    size_t before = static_cast<size_t>(-1);
    eng::Color background{0.1f, 0.12f, 0.15f, 0.7f};
    eng::Color border{1, 1, 1, 0.8f};
    std::vector<MinimapMarker> markers;
};

struct DrawList {
    View view;
    Lighting light;
    std::vector<MeshItem> meshes;
    std::vector<ModelDraw> models;
    std::vector<eng::Mat4> joints;
    std::vector<Billboard> billboards;
    std::vector<UiItem> ui;  // back to front
    std::vector<Minimap> minimaps;
    std::vector<UiItem> overlay;  // the desktop host's screens, above everything
    // The UI pass's list, kept from frame to frame: a canvas in which nothing
    // changed is not walked again, and drawing need not allocate.
    eng::UiDrawCache uiCache;
    eng::Vec2 shake;  // pixels the whole picture is moved (vibration)

    // Keeps the capacity: the list is refilled every frame.
    void clear() {
        meshes.clear();
        models.clear();
        joints.clear();
        billboards.clear();
        ui.clear();
        minimaps.clear();
        overlay.clear();
        shake = {};
    }
};

}  // namespace shell::desk
