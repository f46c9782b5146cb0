/*
 * Flattens the live world into plain lists of things to draw. collectScene clears the list, reads
 * the light from the scene's JSON settings, then adds the camera's view, sun, meshes, models,
 * particles and UI. The settings come before the camera because two flags record whether they
 * chose the sky and the horizon, and later steps fill only the gaps. Skinned models share one
 * array of joint matrices, which each draw refers to by start and count. loadContentPicture stands
 * apart and turns a content path into decoded pixels.
 */
#include "shell/desktop/scene_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/model_renderer.h"
#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/kits/minimap.h"
#include "platform/physics/particles.h"
#include "platform/render/render.h"
#include "platform/scene/resource_path.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "shell/desktop/png_io.h"
#include "shell/desktop/renderer.h"

namespace shell::desk {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

// Every entry must be a number, even those past the fourth, which are otherwise ignored. Alpha
// defaults to 1, so [0.2, 0.4, 0.6] is opaque, while a string anywhere in the array gives nullopt
// and leaves the choice of a fallback to the caller.
std::optional<Color> colorOf(const nlohmann::json& j) {
    if (!j.is_array() || j.size() < 3) return std::nullopt;
    for (auto& v : j)
        if (!v.is_number()) return std::nullopt;
    return Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                 j.size() > 3 ? j[3].get<float>() : 1};
}

// A missing or malformed key leaves the value that was there. The order of reading matters: ground
// derives from ambient, the fog colour falls back to the sky and the horizon falls back to the fog
// colour, so each is read after the one it leans on.
void readSettings(const nlohmann::json& s, Lighting& light, bool& skySet, bool& horizonSet) {
    // Set before the early return, so that a scene without a settings object still gets a ground
    // colour matching the default ambient.
    light.ground = {light.ambient.r * 0.55f, light.ambient.g * 0.52f, light.ambient.b * 0.5f, 1};
    if (!s.is_object()) return;
    // The contains check has to come first, because operator[] on a const JSON object must not be
    // given a missing key.
    if (auto c = s.contains("sky") ? colorOf(s["sky"]) : std::nullopt) {
        light.sky = *c;
        skySet = true;
    }
    if (auto c = s.contains("ambient") ? colorOf(s["ambient"]) : std::nullopt) light.ambient = *c;
    // Light bounced up from the street is dimmer than the sky's.
    light.ground = {light.ambient.r * 0.55f, light.ambient.g * 0.52f, light.ambient.b * 0.5f, 1};
    if (auto c = s.contains("ground") ? colorOf(s["ground"]) : std::nullopt) light.ground = *c;
    bool fog = false;
    // An empty fog object still counts as fog: it takes the sky's colour, keeps the default
    // distances and decides the horizon below.
    if (s.contains("fog") && s["fog"].is_object()) {
        const auto& f = s["fog"];
        light.fogColor = f.contains("color") ? colorOf(f["color"]).value_or(light.sky) : light.sky;
        if (f.contains("start") && f["start"].is_number()) light.fogStart = f["start"].get<float>();
        if (f.contains("end") && f["end"].is_number()) light.fogEnd = f["end"].get<float>();
        fog = true;
    }
    // The far city fades into the sky's own colour at the horizon.
    if (auto c = s.contains("horizon") ? colorOf(s["horizon"]) : std::nullopt) {
        light.horizon = *c;
        horizonSet = true;
    } else if (fog) {
        light.horizon = light.fogColor;
        horizonSet = true;
    }
}

// A value outside the listed cases draws as a box. Without a default label, compilers that check
// enum switches can point out a newly added primitive.
Shape shapeOf(eng::Primitive p) {
    switch (p) {
        case eng::Primitive::Box:
            return Shape::Box;
        case eng::Primitive::Sphere:
            return Shape::Sphere;
        case eng::Primitive::Cylinder:
            return Shape::Cylinder;
        case eng::Primitive::Capsule:
            return Shape::Capsule;
        case eng::Primitive::Plane:
            return Shape::Plane;
    }
    return Shape::Box;
}

Fill fillOf(eng::FillMethod f) {
    switch (f) {
        case eng::FillMethod::None:
            return Fill::None;
        case eng::FillMethod::Horizontal:
            return Fill::Horizontal;
        case eng::FillMethod::Vertical:
            return Fill::Vertical;
        case eng::FillMethod::Radial:
            return Fill::Radial;
    }
    return Fill::None;
}

// Relies on the numeric order of all three enums: the remainder picks the column and the quotient
// the row, so value 5 becomes HAlign 2 and VAlign 1. The casts check nothing, so reordering an
// enum changes alignments silently.
void alignOf(eng::TextAlign a, HAlign& h, VAlign& v) {
    int i = static_cast<int>(a);
    h = static_cast<HAlign>(i % 3);
    v = static_cast<VAlign>(i / 3);
}

PixelRect pixelRect(const eng::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// A world-space canvas element on screen: its corners through the canvas's
// transform and the camera, and a rectangle of its own size in pixels that
// the renderer draws onto them. Nothing when it is behind the camera.
struct WorldPlacer {
    // Null when the world has no main camera; place then returns nothing and world-space elements
    // are left out.
    const eng::Camera* camera;
    eng::ScreenSize screen;
    struct Placed {
        PixelRect local;
        std::array<Vec2, 4> corners;
        float scale;  // pixels per canvas unit, along the element's height
    };
    // Projects each corner on its own, so a tilted canvas gives a general quadrilateral. One
    // corner that cannot be projected drops the whole element.
    std::optional<Placed> place(const eng::Canvas& canvas, const eng::Rect& r) const {
        if (!camera) return std::nullopt;
        const eng::Transform& t = canvas.entity().transform();
        Placed out;
        // Goes round the rectangle from (x, y). The scale below relies on corners 0 and 3 being
        // the two ends of the same vertical edge.
        const Vec2 at[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
        for (size_t i = 0; i < 4; ++i) {
            auto s = camera->worldToScreen(t.transformPoint({at[i].x, at[i].y, 0}), screen);
            if (!s) return std::nullopt;
            out.corners[i] = {s->x, s->y};
        }
        // An element 50 units high whose edge spans 100 pixels gets scale 2, so a width of 80
        // becomes 160 local pixels. A height of zero would divide by zero, hence the fallback to
        // 1.
        out.scale = r.height > 0 ? (out.corners[3] - out.corners[0]).length() / r.height : 1;
        out.local = {0, 0, r.width * out.scale, r.height * out.scale};
        return out;
    }
};

// Keeps the order in which the UI cache hands out items. An entity's picture is added before its
// label, so its text follows its background in the list.
void collectUi(eng::World& world, DrawList& list, eng::ScreenSize screen, const eng::Camera* camera) {
    WorldPlacer placer{camera, screen};
    for (const eng::UiDrawItem& item : list.uiCache.update(world, screen)) {
        eng::Entity* e = item.entity;
        if (!e) continue;
        const bool inWorld = item.canvas && item.canvas->worldSpace;
        PixelRect rect = pixelRect(item.rect);
        float scale = item.box.scale.y;
        std::optional<std::array<Vec2, 4>> corners;
        if (inWorld) {
            auto placed = placer.place(*item.canvas, item.rect);
            if (!placed) continue;
            rect = placed->local;
            scale = placed->scale;
            corners = placed->corners;
        }
        std::optional<PixelRect> clip;
        // Only screen items carry a clip. A world-space item's rectangle now starts at its own
        // origin, not where the layout put it.
        if (item.clip && !inWorld) clip = pixelRect(*item.clip);
        if (auto* pic = e->get<eng::Picture>(); pic && pic->enabled()) {
            UiQuad q;
            q.rect = rect;
            q.color = pic->drawColor();
            q.image = pic->sprite.path;
            q.pixels = pic->sprite.pixels;
            q.fill = fillOf(pic->fill);
            q.fillAmount = pic->fillAmount();
            // Fits the sprite inside the rectangle and centres it. A 200 by 100 sprite in a 300 by
            // 300 rectangle has aspect 2, so w is min(300, 600) = 300, h is 150 and the quad moves
            // in by 75 vertically. A sprite of unknown size fills the rectangle, which also avoids
            // dividing by zero.
            if (pic->keepAspect && pic->sprite.width > 0 && pic->sprite.height > 0) {
                float aspect = static_cast<float>(pic->sprite.width) / static_cast<float>(pic->sprite.height);
                float w = std::min(rect.w, rect.h * aspect), h = w / aspect;
                q.rect = {rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h};
            }
            list.ui.push_back(UiItem::of(std::move(q), clip));
            list.ui.back().corners = corners;
        }
        if (auto* label = e->get<eng::Label>(); label && label->enabled() && !label->text.empty()) {
            UiText t;
            t.text = label->text;
            // A mirrored element has a negative scale, but its text still needs a positive size.
            t.pixelSize = static_cast<float>(label->fontSize) * std::fabs(scale);
            t.color = label->drawColor();
            t.rect = rect;
            alignOf(label->alignment, t.halign, t.valign);
            t.wrap = label->wrap;
            t.lineSpacing = label->lineSpacing;
            list.ui.push_back(UiItem::of(std::move(t), clip));
            list.ui.back().corners = corners;
        }
        if (auto* map = e->get<eng::Minimap>(); map && map->activeAndEnabled()) {
            eng::Minimap::Model m = map->model();
            Minimap out;
            out.rect = rect;
            // The number of UI items collected so far, which fixes the map's place between them
            // and the ones added later.
            out.before = list.ui.size();
            // Moves positions from the range -1 to 1 into 0 to 1: -0.5 becomes 0.25, and 0 lands
            // on the target's spot at 0.5.
            for (const auto& k : m.marks)
                out.markers.push_back(
                    {{(k.position.x + 1) / 2, (k.position.y + 1) / 2}, k.color, k.size, -1});
            if (m.hasTarget)  // the target sits in the middle, its arrow along its heading
                out.markers.push_back(
                    {{0.5f, 0.5f}, m.targetColor, 16, map->rotateWithTarget ? 0 : m.heading});
            list.minimaps.push_back(std::move(out));
        }
    }
}

// Adds one draw for each node that has a mesh and an active entity, using that entity's current
// world transform, so parts of a model can move or be switched off separately.
void collectModels(eng::World& world, DrawList& list) {
    for (eng::ModelRenderer* mr : world.findAll<eng::ModelRenderer>()) {
        if (!mr->visible() || !mr->model) continue;
        const eng::ModelData& m = *mr->model;
        // Where each skin's matrices begin in list.joints, or -1 until they are added. It is made
        // anew for each renderer, since two renderers of the same model can be in different poses.
        std::vector<int> skinStart(m.skins.size(), -1);
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            const eng::ModelNode& n = m.nodes[i];
            eng::Entity* e = mr->nodeAt(i);
            // A negative index marks a node without a mesh; skipping it here also keeps the cast
            // to size_t below from wrapping to a huge index.
            if (n.mesh < 0 || !e || !e->activeInTree()) continue;
            ModelDraw d;
            d.model = mr->model;
            d.mesh = n.mesh;
            d.tint = mr->tint;
            d.world = e->transform().localToWorld();
            const auto& prims = m.meshes[static_cast<size_t>(n.mesh)].primitives;
            // The first primitive answers for the whole mesh. If it has no joints, the draw keeps
            // its default joint fields even when the node names a skin.
            if (n.skin >= 0 && !prims.empty() && !prims.front().joints.empty()) {
                int& start = skinStart[static_cast<size_t>(n.skin)];
                if (start < 0) {  // one set of matrices per skin, shared by its meshes
                    // Taken before the matrices are added: with 40 already in the list this skin
                    // starts at 40, and a later node with the same skin reuses 40 through the
                    // reference.
                    start = static_cast<int>(list.joints.size());
                    for (const eng::Mat4& j : mr->jointMatrices(static_cast<size_t>(n.skin)))
                        list.joints.push_back(j);
                }
                d.jointsStart = start;
                // Comes from the skin's joint list and not from the number of matrices added, so
                // the two must agree.
                d.jointCount = static_cast<int>(m.skins[static_cast<size_t>(n.skin)].joints.size());
            }
            list.models.push_back(std::move(d));
        }
    }
}

}  // namespace

// Works without a main camera too: the view stays as clear left it, and screen canvases are still
// collected.
void collectScene(eng::World& world, DrawList& list, int width, int height) {
    list.clear();
    const eng::ScreenSize screen{width, height};
    const eng::Camera* camera = eng::Camera::main(world);
    bool skySet = false, horizonSet = false;
    list.light = Lighting{};
    readSettings(world.activeScene().settings, list.light, skySet, horizonSet);
    if (camera) {
        const eng::Transform& t = camera->transform();
        list.view.eye = t.position();
        list.view.rotation = t.rotation();
        list.view.fovY = camera->fieldOfView;
        list.view.nearPlane = camera->nearClip;
        list.view.farPlane = camera->farClip;
        list.view.orthographic = camera->orthographic;
        list.view.orthoSize = camera->orthographicSize;
        if (!skySet) list.light.sky = camera->background;
    }
    // Has to wait until the sky is final. Each channel moves 35% of the way to white, so 0.4
    // becomes 0.4 + 0.6 * 0.35 = 0.61.
    if (!horizonSet) {  // a paler band of the sky's own colour
        const Color& k = list.light.sky;
        list.light.horizon = {k.r + (1 - k.r) * 0.35f, k.g + (1 - k.g) * 0.35f, k.b + (1 - k.b) * 0.35f, 1};
    }
    // Only the first directional light found counts; if it is missing or disabled, Lighting's
    // defaults stay. A negative intensity is treated as zero.
    if (auto* sun = world.findFirst<eng::DirectionalLight>(); sun && sun->enabled()) {
        list.light.direction = sun->direction();
        const float k = std::max(0.0f, sun->intensity);
        list.light.color = {sun->color.r * k, sun->color.g * k, sun->color.b * k, 1};
    }
    for (eng::MeshRenderer* m : world.findAll<eng::MeshRenderer>()) {
        if (!m->visible()) continue;
        list.meshes.push_back({shapeOf(m->shape), m->transform().localToWorld(), m->color});
    }
    collectModels(world, list);
    for (eng::ParticleEmitter* pe : world.findAll<eng::ParticleEmitter>()) {
        if (!pe->enabled()) continue;
        // With a lifetime of 2 and an age of 1.5, a quarter is left, so an alpha of 0.8 becomes
        // 0.2. A lifetime of zero or less means no fading, and particles with no alpha left are
        // not listed.
        for (const eng::Particle& p : pe->particles()) {
            // Particles fade over their life, so a burst thins out instead of blinking off.
            float left = p.lifetime > 0 ? std::clamp(1 - p.age / p.lifetime, 0.0f, 1.0f) : 1;
            eng::Color c = p.color;
            c.a *= left;
            if (c.a > 0) list.billboards.push_back({p.position, p.size, c, p.velocity * pe->stretch});
        }
    }
    collectUi(world, list, screen, camera);
}

// Returns null on either failure after logging why: an empty file path means the name itself was
// refused before anything was opened, while readPng explains trouble with the file.
std::shared_ptr<const Pixels> loadContentPicture(const eng::World& world, const std::string& path) {
    std::filesystem::path file = eng::resourceFile(world.content(), path, ".png");
    if (file.empty()) {
        eng::logWarning("desktop: the picture path \"", path, "\" is not a content path; drawn plain");
        return nullptr;
    }
    std::string error;
    auto pixels = readPng(file, error);
    if (!pixels) {
        eng::logWarning("desktop: ", error, "; drawn plain");
        return nullptr;
    }
    return std::make_shared<const Pixels>(std::move(*pixels));
}

}  // namespace shell::desk
