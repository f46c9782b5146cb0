#pragma once
// The OpenGL renderer: the scene pass (instanced primitives with one
// directional light, sky colour and distance fog; billboards), then the UI
// pass (pictures, text, minimaps) and the desktop host's overlay. The shaders
// are written once for GLSL 3.30 core and GLSL ES 3.00; only the version line
// differs, chosen by the context, so the same renderer runs on OpenGL ES 3.0.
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

struct FrameStats {
    int drawCalls = 0;
    int meshes = 0;
    int modelMeshes = 0;  // model meshes drawn (instances count one each)
    int uiTriangles = 0;
    int glyphs = 0;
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
    void drawScene(const DrawList& list, int width, int height);
    // Model meshes, with the scene pass's camera and light (renderer_models.cpp).
    struct ModelPass;
    void drawModels(const DrawList& list, const eng::Mat4& viewProj);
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

}  // namespace shell::desk
