#pragma once
// The OpenGL renderer: a shadow map of the sun around the camera, the scene
// pass (instanced primitives and models lit by the sun and a sky and ground
// ambient, gamma-correct, in distance fog that meets the sky's gradient;
// billboards) drawn multisampled or smoothed afterwards, then the UI pass
// (pictures, text, minimaps) and the desktop host's overlay. The shaders are
// written once for GLSL 3.30 core and GLSL ES 3.00; only the version line
// differs, chosen by the context, so the same renderer runs on OpenGL ES 3.0.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/desktop/draw_list.h"
#include "shell/desktop/text.h"
#include "shell/desktop/text_cache.h"
#include "shell/desktop/ui_geometry.h"

namespace shell::desk {

enum class Antialias {
    Off,
    Multisample,  // 4x, where the context can
    Fxaa,         // a smoothing pass over the finished scene
};

struct FrameStats {
    int drawCalls = 0;
    int meshes = 0;                 // primitives drawn
    int modelMeshes = 0;            // model meshes drawn (instances count one each)
    int culled = 0;                 // primitives and model meshes left out as off screen
    long long triangles = 0;        // of the scene pass
    long long shadowTriangles = 0;  // of the shadow map
    int uiTriangles = 0;
    int glyphs = 0;
    bool shadows = false;
    Antialias antialias = Antialias::Off;
};

struct RenderSettings {
    bool antialias = true;  // 4x multisampling where the context has it, else FXAA
    bool forceFxaa = false;
    // Software rasterisers (Mesa's llvmpipe) take FXAA unless this is set: four samples a
    // pixel cost them about as much as the rest of the look together.
    bool multisampleOnSoftware = false;
    bool shadows = true;
    int shadowSize = 1024;
    // The map is drawn again every this many frames and reused between: moving casters' shadows
    // trail by up to that many frames less one, in return for fewer passes.
    int shadowInterval = 1;
    float shadowDistance = 45;  // world units ahead of the camera that take shadows (they fade out there)
    // One plain shader, no shadows, sky, culling or antialiasing: the baseline benchmarks compare with.
    bool minimal = false;
};

class Renderer {
  public:
    // Needs a current OpenGL 3.3 core context. Content pictures are read
    // through `loadImage` (a resource path to pixels, or null when missing).
    using ImageLoader = std::function<std::shared_ptr<const Pixels>(const std::string& path)>;
    static std::unique_ptr<Renderer> create(ImageLoader loadImage, std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void draw(const DrawList& list, int width, int height);
    // The frame just drawn (before the swap), RGBA rows from the top.
    Pixels readPixels(int width, int height) const;
    // Waits until the GPU has finished the frame (benchmarks time drawing with it).
    void finish() const;

    TextEngine& text() { return *text_; }
    const FrameStats& stats() const { return stats_; }
    void setSettings(const RenderSettings& s) {
        settings_ = s;
        shadowFrame_ = 0;
    }
    const RenderSettings& settings() const { return settings_; }
    // How the last frame's scene was smoothed.
    Antialias antialias() const { return antialias_; }

    // The version line and defaults every shader starts with, for the context that is current.
    static const char* shaderPrelude();

  private:
    Renderer() = default;
    struct Gl;
    struct Texture {
        unsigned id = 0;
        int width = 0, height = 0;
        std::weak_ptr<const Pixels> source;  // run-time pictures: dropped when their pixels go
        unsigned frame = 0;
    };

    bool init(std::string& error);
    void drawScene(const DrawList& list, const eng::Mat4& viewProj, int width, int height);
    enum class MeshPass { Opaque, SeeThrough, Shadow };
    void drawMeshes(const DrawList& list, const eng::Mat4& viewProj, MeshPass pass);
    // Fills the shadow map; the matrix from world to its texture coordinates and depth.
    eng::Mat4 drawShadowMap(const DrawList& list, float aspect);
    // Where the scene is drawn for the chosen smoothing, and its end (renderer_frame.cpp).
    struct Targets;
    void beginScene(int width, int height);
    void endScene(int width, int height);
    unsigned shadowTexture() const;
    static constexpr int kShadowUnit = 1;
    // Model meshes, with the scene pass's camera and light (renderer_models.cpp).
    struct ModelPass;
    // The solid parts of the models, or (after the sky) their see-through parts: glass drawn over the
    // open sky must come after it, since it writes no depth.
    void drawModels(const DrawList& list, const eng::Mat4& viewProj, bool depthOnly,
                    bool seeThroughOnly = false);
    // Culls, sorts and uploads the models' instances for a pass.
    void prepareModels(const DrawList& list, const eng::Mat4& viewProj, bool depthOnly);
    void drawUi(const std::vector<UiItem>& items, const std::vector<Minimap>& maps, int width, int height,
                eng::Vec2 shake);
    const Texture* textureFor(const UiQuad& q);
    unsigned glyphPage(int page);
    void dropUnused();

    ImageLoader loadImage_;
    std::unique_ptr<TextEngine> text_;
    std::unique_ptr<TextCache> textCache_;
    std::unique_ptr<Gl> gl_;
    std::unique_ptr<ModelPass> modelPass_;
    struct DropTargets {
        void operator()(Targets* t) const;
    };
    std::unique_ptr<Targets, DropTargets> targets_;
    RenderSettings settings_;
    Antialias antialias_ = Antialias::Off;
    bool shadowOn_ = false;
    unsigned shadowFrame_ = 0;  // when the map was last drawn; 0: never
    eng::Mat4 shadowMatrix_;
    std::unordered_map<std::string, Texture> images_;
    std::unordered_map<const Pixels*, Texture> runtime_;
    std::vector<std::pair<unsigned, unsigned>> pageTextures_;  // GL id, uploaded revision
    std::vector<float> instanceData_;
    std::vector<std::pair<float, uint32_t>> order_;  // distance squared, mesh index
    std::vector<UiVertex> uiVerts_;
    FrameStats stats_;
    unsigned frame_ = 0;
};

// Camera matrices for a view at a given aspect (width / height).
eng::Mat4 viewMatrix(const View& v);
eng::Mat4 projectionMatrix(const View& v, float aspect);
// The sun's view and projection for a shadow map of `texels` across that covers the
// view's first `distance` units; stable while the camera turns, snapped to whole texels.
eng::Mat4 shadowViewProjection(const View& v, float aspect, eng::Vec3 lightDirection, float distance,
                               int texels);
// Frustum planes (a, b, c, d with a x + b y + c z + d >= 0 inside) of a view-projection.
std::array<std::array<float, 4>, 6> frustumPlanes(const eng::Mat4& viewProj);
bool sphereInside(const std::array<std::array<float, 4>, 6>& planes, eng::Vec3 centre, float radius);

}  // namespace shell::desk
