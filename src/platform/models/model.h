#pragma once
// Models: meshes, flat-colour materials, a node hierarchy, skins and clips
// read from glTF 2.0 binaries under content/ ("Models/Car" is
// content/Models/Car.glb).
//
// glTF is right-handed and our world is left-handed; both are +y up and a
// model faces +z, so loading mirrors x (positions, normals, rotations, bind
// matrices, clips) and turns every triangle round to keep its outside.
//
// Files come from content but are treated as untrusted input: sizes are
// capped and every accessor, view and index is checked before it is read, so
// a damaged file is a ContentError naming the file and the fault.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/serialize.h"
#include "platform/scene/world.h"

namespace eng {

struct ModelLimits {
    size_t maxFileBytes = 64u << 20;
    size_t maxVertices = 500000;  // over all primitives
    size_t maxIndices = 3000000;
    size_t maxNodes = 2048;
    // Joint matrices go to the GPU as one uniform array; 48 mat4 stay inside
    // the 256 vertex uniform vectors every OpenGL ES 3.0 device offers.
    size_t maxJoints = 48;
    size_t maxKeys = 200000;  // over all channels
};

struct ModelMaterial {
    std::string name;
    Color baseColor{1, 1, 1, 1};
};

struct ModelPrimitive {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position
    // Skinned primitives only: four joints (indices into the skin's joint list) and weights per vertex.
    std::vector<std::array<uint16_t, 4>> joints;
    std::vector<std::array<float, 4>> weights;
    std::vector<Color> colors;      // per position, linear (baked shade); empty: white
    std::vector<uint32_t> indices;  // triangles, outside counter-clockwise in our world
    int material = -1;              // -1: plain white
    Vec3 boundsMin, boundsMax;

    // Sets the bounds from the positions, which must not be empty.
    void fitBounds();
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    Vec3 position;
    Quat rotation;
    Vec3 scale = Vec3::one();
    int mesh = -1;
    int skin = -1;
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;  // node indices
    std::vector<Mat4> inverseBind;
};

enum class ModelChannelTarget { Position, Rotation, Scale };

struct ModelChannel {
    int node = 0;
    ModelChannelTarget target = ModelChannelTarget::Position;
    bool step = false;
    std::vector<float> times;
    std::vector<Vec3> vectors;  // position, scale
    std::vector<Quat> rotations;
};

struct ModelClipData {
    std::string name;
    double length = 0;
    std::vector<ModelChannel> channels;
};

struct ModelData {
    std::string path;  // "Models/Car"
    std::vector<ModelNode> nodes;
    std::vector<int> roots;  // nodes of the default scene without a parent, in order
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelSkin> skins;
    std::vector<ModelClipData> clips;

    int findNode(std::string_view name) const;
    const ModelClipData* findClip(std::string_view name) const;
    // The node's path below the model's root ("Hips/Spine/Chest").
    std::string nodePath(int node) const;
};
using ModelRef = std::shared_ptr<const ModelData>;

// Parses a .glb held in memory; `shown` names it in errors. Throws ContentError.
ModelData parseModel(const uint8_t* bytes, size_t size, const std::string& path, const std::string& shown,
                     const ModelLimits& limits = {});

struct ModelLoadCounts {
    size_t fromCache = 0;     // read from a baked cache
    size_t parsed = 0;        // read from the .glb
    size_t cacheRefused = 0;  // a cache was there but stale or damaged; the .glb was read
};

// Loads models by resource path, once each: from the cache the build bakes
// when one stands for the very .glb found (see model_cache.h), else from the
// .glb itself (mods, tests, anything the build did not bake).
class Models : public Service {
  public:
    explicit Models(World& world);
    ModelRef load(std::string_view path);
    bool exists(std::string_view path) const;
    // "Models/Car" is looked for as <folder>/Models/Car.model; empty: no cache.
    void setCacheFolder(std::filesystem::path folder) { cacheFolder_ = std::move(folder); }
    const std::filesystem::path& cacheFolder() const { return cacheFolder_; }
    const ModelLoadCounts& counts() const { return counts_; }

  private:
    std::optional<ModelData> fromCache(std::string_view path, const uint8_t* source, size_t sourceSize);

    World& world_;
    std::filesystem::path cacheFolder_;
    ModelLoadCounts counts_;
    std::map<std::string, ModelRef, std::less<>> cache_;
};

template <>
struct FieldCodec<ModelRef> {
    static void read(const Json& j, ModelRef& v, LoadContext& c);
    static Json write(const ModelRef& v) { return v ? Json(v->path) : Json(); }
};

}  // namespace eng
