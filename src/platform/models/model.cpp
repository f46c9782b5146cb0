/*
 * Reads a binary glTF model from memory, checks it and converts it into the engine's left-handed
 * model data, and keeps loaded models by path. The parser looks at the header, lets the glTF
 * library decode the container, then has one reader walk the decoded tables. The order of that
 * walk matters, because skins, meshes and clips are checked against the nodes, and meshes also
 * against the skins. A fault in the content is thrown as a ContentError that names the file and,
 * inside the reader, the place in it. Loading tries the baked cache first and falls back to
 * parsing the source.
 */
#include "platform/models/model.h"

#include <fstream>  // the loader's writer needs it, even with no file access

// The loader's implementation lives here and nowhere else. Pictures are not
// decoded (our models are flat colours) and nothing outside the file is ever
// opened: a buffer or image naming another file is refused.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/base/log.h"
#include "platform/models/model_cache.h"
#include "platform/scene/resource_path.h"

namespace eng {

// Needs at least one position, since it starts from front(). Models read here meet that, because
// locate() refuses an empty accessor.
void ModelPrimitive::fitBounds() {
    boundsMin = boundsMax = positions.front();
    for (Vec3 v : positions) {
        boundsMin = {std::min(boundsMin.x, v.x), std::min(boundsMin.y, v.y), std::min(boundsMin.z, v.z)};
        boundsMax = {std::max(boundsMax.x, v.x), std::max(boundsMax.y, v.y), std::max(boundsMax.z, v.z)};
    }
}

// With duplicate names the first in node order wins.
int ModelData::findNode(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer goes into clips, so it is good only while that vector is left unchanged.
const ModelClipData* ModelData::findClip(std::string_view name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

// Climbs from the node to its root, putting each parent's name in front: Hand under Arm under Root
// gives "Root/Arm/Hand". An index outside the list gives an empty string. The loop ends only
// because the hierarchy has no cycle, which Reader::nodes() checks.
std::string ModelData::nodePath(int node) const {
    std::string out;
    for (int n = node; n >= 0 && n < static_cast<int>(nodes.size()); n = nodes[static_cast<size_t>(n)].parent)
        out =
            out.empty() ? nodes[static_cast<size_t>(n)].name : nodes[static_cast<size_t>(n)].name + "/" + out;
    return out;
}

namespace {

// Mirroring x turns the right-handed file into our left-handed world.
Vec3 mirror(Vec3 v) {
    return {-v.x, v.y, v.z};
}
// A mirrored rotation keeps its turn about x and reverses those about y and z: 90 degrees about y
// becomes -90, while 90 about x stays.
Quat mirror(Quat q) {
    return {q.x, -q.y, -q.z, q.w};
}
// Mirrors on both sides of the matrix, so that it takes mirrored points to mirrored points.
// Negating row 0 and column 0 does this without a full multiplication.
Mat4 mirror(const Mat4& m) {
    Mat4 r = m;
    for (int i = 0; i < 4; ++i) {
        r.at(0, i) = -r.at(0, i);
        r.at(i, 0) = -r.at(i, 0);
    }
    return r;  // the corner (0,0) was negated twice and stays
}

// Converts the loader's tables into ModelData. It holds references only, so the glTF model, the
// shown name and the limits must outlive it. Call nodes() before skins(), meshes() and clips(),
// and skins() before meshes(): each checks its indices against what the earlier ones filled in.
struct Reader {
    const tinygltf::Model& g;
    const std::string& shown;
    const ModelLimits& limits;
    // Running totals for the whole model. The cap on a single accessor isn't enough, because many
    // primitives or channels can use the same accessor and each use makes another copy.
    size_t vertices = 0, indices = 0, keys = 0;

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ContentError(shown, "", where, what);
    }

    // The bytes of one accessor, checked against its view and buffer. Returns
    // the element stride; `base` points at the first element. Every sum and
    // product of the file's numbers is checked: a byteOffset near 2^64 must not
    // wrap round into range. `most` caps the count before anything is allocated.
    size_t locate(int index, const std::string& where, int wantType,
                  std::initializer_list<int> componentTypes, size_t most, const uint8_t*& base, size_t& count,
                  int& componentType, bool& normalized) const {
        // The checks go from accessor to view to buffer, since each index has to be valid before
        // the next table is looked into.
        if (index < 0 || static_cast<size_t>(index) >= g.accessors.size())
            fail(where, cat("accessor ", index, " does not exist (the file has ", g.accessors.size(), ")"));
        const tinygltf::Accessor& a = g.accessors[static_cast<size_t>(index)];
        std::string at = cat(where, " (accessor ", index, ")");
        if (a.sparse.isSparse) fail(at, "sparse accessors are not supported");
        if (a.type != wantType) fail(at, cat("has element type ", a.type, ", expected ", wantType));
        if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) == componentTypes.end())
            fail(at, cat("has an unsupported component type ", a.componentType));
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= g.bufferViews.size())
            fail(at, cat("names buffer view ", a.bufferView, ", which does not exist"));
        const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
        if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= g.buffers.size())
            fail(at, cat("its view names buffer ", v.buffer, ", which does not exist"));
        const tinygltf::Buffer& b = g.buffers[static_cast<size_t>(v.buffer)];
        uint64_t viewEnd = 0;
        // The view must lie inside its buffer; the later check then only has to keep the elements
        // inside the view.
        if (__builtin_add_overflow(uint64_t{v.byteOffset}, uint64_t{v.byteLength}, &viewEnd) ||
            viewEnd > b.data.size())
            fail(at, cat("its view (byteOffset ", v.byteOffset, ", byteLength ", v.byteLength,
                         ") runs past a buffer of ", b.data.size(), " bytes"));
        const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        const int compSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (comps <= 0 || compSize <= 0) fail(at, "has an unknown element layout");
        const uint64_t element = static_cast<uint64_t>(comps) * static_cast<uint64_t>(compSize);
        // A stride of 0 means the elements are tightly packed, so a vector of three floats steps
        // by 12 bytes.
        const uint64_t stride = v.byteStride ? v.byteStride : element;
        if (stride < element) fail(at, "its view's stride is smaller than one element");
        // This must come before the size sum below, which takes 1 from the count and would wrap at
        // 0.
        if (a.count == 0) fail(at, "is empty");
        if (a.count > most)
            fail(at, cat("has ", a.count, " elements, more than the ", most, " allowed here"));
        // The last element needs only its own bytes, not a full stride: three elements of 12 bytes
        // at a stride of 16 need 2 * 16 + 12 = 44 bytes, not 48.
        uint64_t need = 0;
        if (__builtin_mul_overflow(stride, uint64_t{a.count} - 1, &need) ||
            __builtin_add_overflow(need, element, &need) ||
            __builtin_add_overflow(need, uint64_t{a.byteOffset}, &need) || need > v.byteLength)
            fail(at, cat("reads past its buffer view of ", v.byteLength, " bytes (byteOffset ", a.byteOffset,
                         ", count ", a.count, ", stride ", stride, "): out of range"));
        // The view's offset and the accessor's add up. The checks above have shown that this and
        // the last element stay within the buffer.
        base = b.data.data() + v.byteOffset + a.byteOffset;
        count = a.count;
        componentType = a.componentType;
        normalized = a.normalized;
        return static_cast<size_t>(stride);
    }

    // Reads one number as a float. Values go through memcpy because a view's offset and stride
    // need not align them for direct access. Normalized integers map to 0..1: a byte of 51 gives
    // 0.2 and 255 gives 1.
    static float component(const uint8_t* p, int type, bool normalized) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? *p / 255.0f : *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p, 2);
                return normalized ? u / 65535.0f : u;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                return static_cast<float>(u);
            }
        }
        // Not reached for the component types the callers ask for; locate() refuses others first.
        return 0;
    }

    // Reads a whole accessor into arrays of N floats. N must be the component count of the type
    // passed, as locate() checks the bounds for the type and not for N.
    template <size_t N>
    std::vector<std::array<float, N>> floats(int index, const std::string& where, int type,
                                             std::initializer_list<int> componentTypes, size_t most) const {
        const uint8_t* base = nullptr;
        size_t count = 0;
        int ct = 0;
        bool norm = false;
        size_t stride = locate(index, where, type, componentTypes, most, base, count, ct, norm);
        const size_t cs = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(ct)));
        std::vector<std::array<float, N>> out(count);
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < N; ++c) {
                // Components are packed within an element and elements are a stride apart: with
                // floats at a stride of 16, component 2 of element 2 is at byte 2 * 16 + 2 * 4 =
                // 40.
                float f = component(base + i * stride + c * cs, ct, norm);
                // Refusing infinities and NaN here keeps them out of the bounds, normals and key
                // times worked out later.
                if (!std::isfinite(f)) fail(where, cat("element ", i, " is not a finite number"));
                out[i][c] = f;
            }
        return out;
    }

    // For positions and normals alike: both come out already mirrored, so callers must not mirror
    // them again.
    std::vector<Vec3> vec3s(int index, const std::string& where) const {
        std::vector<Vec3> out;
        for (auto& f :
             floats<3>(index, where, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, limits.maxVertices))
            out.push_back(mirror(Vec3{f[0], f[1], f[2]}));
        return out;
    }

    std::vector<uint32_t> indexList(int index, const std::string& where) const {
        const uint8_t* base = nullptr;
        size_t count = 0;
        int ct = 0;
        bool norm = false;
        size_t stride = locate(index, where, TINYGLTF_TYPE_SCALAR,
                               {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                               limits.maxIndices, base, count, ct, norm);
        std::vector<uint32_t> out(count);
        // Always read as unnormalized, whatever the accessor says: an index of 255 must stay 255
        // and not become 1.
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint32_t>(component(base + i * stride, ct, false));
        return out;
    }

    // -1 stands for an absent attribute, which the callers test before they read the accessor.
    int attribute(const tinygltf::Primitive& p, const char* name) const {
        auto it = p.attributes.find(name);
        return it == p.attributes.end() ? -1 : it->second;
    }

    // Builds one drawable part. The position count sets the number of vertices, and the other
    // attributes have to match it. Indices are checked and the winding turned before normals are
    // made, because making them looks up positions by index and depends on the winding.
    ModelPrimitive primitive(const tinygltf::Primitive& p, const std::string& where) {
        // A mode of -1 is one left unset, and glTF's default is triangles.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
            fail(where, "only triangle lists are supported");
        ModelPrimitive out;
        int pos = attribute(p, "POSITION");
        if (pos < 0) fail(where, "has no POSITION attribute");
        out.positions = vec3s(pos, where + ".POSITION");
        vertices += out.positions.size();
        if (vertices > limits.maxVertices)
            fail(where, cat("the model has more than ", limits.maxVertices, " vertices"));
        const size_t n = out.positions.size();
        if (int nor = attribute(p, "NORMAL"); nor >= 0) {
            out.normals = vec3s(nor, where + ".NORMAL");
            if (out.normals.size() != n) fail(where, "NORMAL and POSITION counts differ");
            // Brought to unit length here, so the file's normals need not be.
            for (auto& v : out.normals)
                v = v.normalized();
        }
        if (p.indices >= 0) {
            out.indices = indexList(p.indices, where + ".indices");
        } else {
            // Without indices, each three vertices in a row form a triangle. Writing out 0, 1, 2
            // and so on lets the code below treat both kinds alike.
            out.indices.resize(n);
            for (size_t i = 0; i < n; ++i)
                out.indices[i] = static_cast<uint32_t>(i);
        }
        indices += out.indices.size();
        if (indices > limits.maxIndices)
            fail(where, cat("the model has more than ", limits.maxIndices, " indices"));
        if (out.indices.size() % 3) fail(where, "the index count is not a multiple of 3");
        for (uint32_t i : out.indices)
            if (i >= n) fail(where, cat("index ", i, " is out of range (", n, " vertices)"));
        // Mirrored, every triangle would face inwards.
        for (size_t t = 0; t + 2 < out.indices.size(); t += 3)
            std::swap(out.indices[t + 1], out.indices[t + 2]);
        // Builds smooth normals when the file has none. The cross product's length is twice the
        // triangle's area, so large faces count for more at a shared vertex. It relies on the
        // swapped winding: corners (0,0,0), (1,0,0), (0,1,0) are mirrored and swapped to (0,0,0),
        // (0,1,0), (-1,0,0), whose cross product is (0,0,1), the side the file's triangle faced.
        if (out.normals.empty()) {
            out.normals.assign(n, Vec3{});
            for (size_t t = 0; t + 2 < out.indices.size(); t += 3) {
                Vec3 a = out.positions[out.indices[t]], b = out.positions[out.indices[t + 1]],
                     c = out.positions[out.indices[t + 2]];
                Vec3 f = cross(b - a, c - a);
                for (int k = 0; k < 3; ++k)
                    out.normals[out.indices[t + static_cast<size_t>(k)]] += f;
            }
            for (auto& v : out.normals)
                v = v.normalized();
        }
        int jo = attribute(p, "JOINTS_0"), we = attribute(p, "WEIGHTS_0");
        if ((jo >= 0) != (we >= 0)) fail(where, "JOINTS_0 and WEIGHTS_0 come together");
        if (jo >= 0) {
            auto j =
                floats<4>(jo, where + ".JOINTS_0", TINYGLTF_TYPE_VEC4,
                          {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                          limits.maxVertices);
            auto w = floats<4>(we, where + ".WEIGHTS_0", TINYGLTF_TYPE_VEC4,
                               {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                               limits.maxVertices);
            if (j.size() != n || w.size() != n)
                fail(where, "JOINTS_0 / WEIGHTS_0 and POSITION counts differ");
            out.joints.resize(n);
            out.weights.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Negative weights count as 0 and the rest are scaled to a sum of 1: 0.6 and 0.3
                // become about 0.67 and 0.33. A vertex with no weight at all follows the first
                // joint it lists, as there is no sum to divide by.
                float sum = 0;
                for (size_t c = 0; c < 4; ++c) {
                    out.joints[i][c] = static_cast<uint16_t>(j[i][c]);
                    out.weights[i][c] = std::max(0.0f, w[i][c]);
                    sum += out.weights[i][c];
                }
                if (sum > 0)
                    for (auto& x : out.weights[i])
                        x /= sum;
                else
                    out.weights[i] = {1, 0, 0, 0};
            }
        }
        if (int col = attribute(p, "COLOR_0"); col >= 0) {
            const std::string at = where + ".COLOR_0";
            // The type is looked at before locate() has checked the index, hence the range test
            // here. An index past the end falls to the three-component branch, where locate()
            // refuses it.
            const bool rgba = col < static_cast<int>(g.accessors.size()) &&
                              g.accessors[static_cast<size_t>(col)].type == TINYGLTF_TYPE_VEC4;
            const std::initializer_list<int> kinds = {TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
            if (rgba) {
                for (auto& c : floats<4>(col, at, TINYGLTF_TYPE_VEC4, kinds, limits.maxVertices))
                    out.colors.push_back({c[0], c[1], c[2], c[3]});
            } else {
                // Colours without alpha become opaque.
                for (auto& c : floats<3>(col, at, TINYGLTF_TYPE_VEC3, kinds, limits.maxVertices))
                    out.colors.push_back({c[0], c[1], c[2], 1});
            }
            if (out.colors.size() != n) fail(where, "COLOR_0 and POSITION counts differ");
        }
        // -1 means no material. Materials keep the file's order, so the index can be carried over
        // as it is.
        if (p.material < -1 || p.material >= static_cast<int>(g.materials.size()))
            fail(where, cat("names material ", p.material, ", which does not exist"));
        out.material = p.material;
        // Must follow the mirroring of the positions, or the box would be on the wrong side in x.
        out.fitBounds();
        return out;
    }

    // Fills in the hierarchy. glTF lists only children, so parents are worked out here, and the
    // checks leave each node with at most one parent and no cycles. Code that climbs the parents,
    // such as nodePath(), depends on that.
    void nodes(ModelData& m) {
        if (g.nodes.size() > limits.maxNodes) fail("nodes", cat("more than ", limits.maxNodes, " nodes"));
        // Sized up front because a node may name a child that comes later in the list; the child's
        // parent is then set before the child itself is read.
        m.nodes.resize(g.nodes.size());
        for (size_t i = 0; i < g.nodes.size(); ++i) {
            const tinygltf::Node& n = g.nodes[i];
            ModelNode& out = m.nodes[i];
            std::string where = cat("nodes[", i, "]");
            // An unnamed node gets its index as a name, such as "Node3", so that paths have no
            // empty parts.
            out.name = n.name.empty() ? cat("Node", i) : n.name;
            // The slash separates the names in nodePath().
            if (out.name.find('/') != std::string::npos) fail(where, "a node name cannot hold \"/\"");
            if (n.matrix.size() == 16) {
                fail(where, "node matrices are not supported; export translation, rotation and scale");
            }
            if (n.translation.size() == 3)
                out.position =
                    mirror(Vec3{static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                                static_cast<float>(n.translation[2])});
            if (n.rotation.size() == 4)
                out.rotation =
                    mirror(Quat{static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
                                static_cast<float>(n.rotation[2]), static_cast<float>(n.rotation[3])})
                        .normalized();
            // Scale isn't mirrored: flipping x on both sides of a pure scale cancels out.
            if (n.scale.size() == 3)
                out.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                             static_cast<float>(n.scale[2])};
            if (n.mesh < -1 || n.mesh >= static_cast<int>(g.meshes.size()))
                fail(where, cat("names mesh ", n.mesh, ", which does not exist"));
            if (n.skin < -1 || n.skin >= static_cast<int>(g.skins.size()))
                fail(where, cat("names skin ", n.skin, ", which does not exist"));
            out.mesh = n.mesh;
            out.skin = n.skin;
            for (int c : n.children) {
                if (c < 0 || static_cast<size_t>(c) >= g.nodes.size())
                    fail(where, cat("names child ", c, ", which does not exist"));
                // Refuses a node listed by two parents, listed twice by one, or listed as its own
                // child.
                if (m.nodes[static_cast<size_t>(c)].parent >= 0 || static_cast<size_t>(c) == i)
                    fail(where, cat("node ", c, " has more than one parent"));
                m.nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
                out.children.push_back(c);
            }
        }
        // A cycle leaves nodes that no root reaches.
        std::vector<int> seen(m.nodes.size(), 0);
        std::vector<int> stack;
        // Starts from the nodes without a parent. If A and B are each other's child, neither is
        // put on the stack, so 0 of 2 are reached and the check below fails.
        for (size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
        size_t reached = 0;
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            if (seen[static_cast<size_t>(n)]++) continue;
            ++reached;
            for (int c : m.nodes[static_cast<size_t>(n)].children)
                stack.push_back(c);
        }
        if (reached != m.nodes.size()) fail("nodes", "the node hierarchy has a cycle");
        // Without a default scene the first one is used. Nodes outside the chosen scene stay in
        // the node list but don't become roots.
        int sceneIndex = g.defaultScene >= 0 ? g.defaultScene : 0;
        if (!g.scenes.empty()) {
            if (static_cast<size_t>(sceneIndex) >= g.scenes.size())
                fail("scene", "the default scene does not exist");
            for (int n : g.scenes[static_cast<size_t>(sceneIndex)].nodes) {
                if (n < 0 || static_cast<size_t>(n) >= m.nodes.size() ||
                    m.nodes[static_cast<size_t>(n)].parent >= 0)
                    fail("scenes", cat("node ", n, " cannot be a root of the scene"));
                m.roots.push_back(n);
            }
        } else {
            // A file without scenes shows its whole hierarchy: each parentless node is a root.
            for (size_t i = 0; i < m.nodes.size(); ++i)
                if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
        }
    }

    // Joints keep the file's order, because a vertex's joint numbers are positions in this list
    // and not node indices. inverseBind runs parallel to it.
    void skins(ModelData& m) {
        for (size_t i = 0; i < g.skins.size(); ++i) {
            const tinygltf::Skin& s = g.skins[i];
            std::string where = cat("skins[", i, "]");
            ModelSkin out;
            out.name = s.name;
            if (s.joints.empty()) fail(where, "has no joints");
            if (s.joints.size() > limits.maxJoints)
                fail(where,
                     cat("has ", s.joints.size(), " joints; at most ", limits.maxJoints, " are drawn"));
            for (int j : s.joints) {
                if (j < 0 || static_cast<size_t>(j) >= m.nodes.size())
                    fail(where, cat("joint ", j, " is not a node"));
                out.joints.push_back(j);
            }
            if (s.inverseBindMatrices >= 0) {
                auto mats = floats<16>(s.inverseBindMatrices, where + ".inverseBindMatrices",
                                       TINYGLTF_TYPE_MAT4, {TINYGLTF_COMPONENT_TYPE_FLOAT}, limits.maxJoints);
                if (mats.size() != out.joints.size()) fail(where, "needs one inverse bind matrix per joint");
                for (auto& f : mats) {
                    Mat4 mm;
                    // glTF stores matrices column by column, and the copy keeps that order in the
                    // array.
                    std::copy(f.begin(), f.end(), mm.m);
                    out.inverseBind.push_back(mirror(mm));
                }
            } else {
                // glTF takes missing matrices as identity. One default Mat4 per joint keeps the
                // two lists equally long.
                out.inverseBind.assign(out.joints.size(), Mat4{});
            }
            m.skins.push_back(std::move(out));
        }
    }

    // Meshes keep their order, so the nodes' mesh numbers stay valid. The joint check comes last
    // because a mesh doesn't say which skin it uses; only the nodes pair the two.
    void meshes(ModelData& m) {
        for (size_t i = 0; i < g.meshes.size(); ++i) {
            ModelMesh out;
            out.name = g.meshes[i].name;
            for (size_t p = 0; p < g.meshes[i].primitives.size(); ++p)
                out.primitives.push_back(
                    primitive(g.meshes[i].primitives[p], cat("meshes[", i, "].primitives[", p, "]")));
            m.meshes.push_back(std::move(out));
        }
        // A skinned mesh's joint indices must name joints of the skin it is drawn with.
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            const ModelNode& n = m.nodes[i];
            if (n.mesh < 0) continue;
            // A mesh shared by several nodes is checked once for each, as their skins may differ
            // in size. With 20 joints the numbers 0 to 19 pass, even where a vertex gives the
            // joint no weight.
            for (auto& p : m.meshes[static_cast<size_t>(n.mesh)].primitives) {
                if (p.joints.empty()) continue;
                if (n.skin < 0) continue;  // drawn unskinned
                size_t count = m.skins[static_cast<size_t>(n.skin)].joints.size();
                for (auto& j : p.joints)
                    for (uint16_t x : j)
                        if (x >= count)
                            fail(cat("nodes[", i, "]"),
                                 cat("a vertex names joint ", x, " of a skin with ", count));
            }
        }
    }

    // Only the name and the base colour are taken over, with each channel held to 0..1. A colour
    // without four parts leaves the default.
    void materials(ModelData& m) {
        for (auto& mat : g.materials) {
            ModelMaterial out;
            out.name = mat.name;
            const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4)
                out.baseColor = {static_cast<float>(std::clamp(f[0], 0.0, 1.0)),
                                 static_cast<float>(std::clamp(f[1], 0.0, 1.0)),
                                 static_cast<float>(std::clamp(f[2], 0.0, 1.0)),
                                 static_cast<float>(std::clamp(f[3], 0.0, 1.0))};
            m.materials.push_back(out);
        }
    }

    // Turns each animation into a clip whose channels each drive one property of one node. Times
    // and values come from separate accessors, so their counts are compared after both are read.
    void clips(ModelData& m) {
        for (size_t i = 0; i < g.animations.size(); ++i) {
            const tinygltf::Animation& a = g.animations[i];
            ModelClipData out;
            out.name = a.name.empty() ? cat("Clip", i) : a.name;
            for (size_t c = 0; c < a.channels.size(); ++c) {
                const tinygltf::AnimationChannel& ch = a.channels[c];
                std::string where = cat("animations[", i, "].channels[", c, "]");
                if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= m.nodes.size())
                    fail(where, cat("targets node ", ch.target_node, ", which does not exist"));
                if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= a.samplers.size())
                    fail(where, cat("uses sampler ", ch.sampler, ", which does not exist"));
                const tinygltf::AnimationSampler& s = a.samplers[static_cast<size_t>(ch.sampler)];
                ModelChannel mc;
                mc.node = ch.target_node;
                // An unset interpolation counts as linear, which is glTF's default.
                if (s.interpolation == "STEP")
                    mc.step = true;
                else if (!s.interpolation.empty() && s.interpolation != "LINEAR")
                    fail(where, "only LINEAR and STEP interpolation are supported");
                for (auto& t : floats<1>(s.input, where + ".input", TINYGLTF_TYPE_SCALAR,
                                         {TINYGLTF_COMPONENT_TYPE_FLOAT}, limits.maxKeys)) {
                    // Equal neighbouring times are allowed, and the first key may come after 0.
                    if (t[0] < 0 || (!mc.times.empty() && t[0] < mc.times.back()))
                        fail(where, "key times must start at 0 or later and never go back");
                    mc.times.push_back(t[0]);
                }
                // Counted before the target is looked at, so the keys of a channel dropped below
                // also use up the limit.
                keys += mc.times.size();
                if (keys > limits.maxKeys)
                    fail(where, cat("the model has more than ", limits.maxKeys, " keys"));
                if (ch.target_path == "translation" || ch.target_path == "scale") {
                    mc.target =
                        ch.target_path == "scale" ? ModelChannelTarget::Scale : ModelChannelTarget::Position;
                    for (auto& f : floats<3>(s.output, where + ".output", TINYGLTF_TYPE_VEC3,
                                             {TINYGLTF_COMPONENT_TYPE_FLOAT}, limits.maxKeys)) {
                        Vec3 v{f[0], f[1], f[2]};
                        // Positions are mirrored like the node positions they replace; scales are
                        // left as they are, as in nodes().
                        mc.vectors.push_back(mc.target == ModelChannelTarget::Position ? mirror(v) : v);
                    }
                    if (mc.vectors.size() != mc.times.size()) fail(where, "needs one value per key time");
                } else if (ch.target_path == "rotation") {
                    mc.target = ModelChannelTarget::Rotation;
                    for (auto& f : floats<4>(s.output, where + ".output", TINYGLTF_TYPE_VEC4,
                                             {TINYGLTF_COMPONENT_TYPE_FLOAT}, limits.maxKeys))
                        mc.rotations.push_back(mirror(Quat{f[0], f[1], f[2], f[3]}).normalized());
                    if (mc.rotations.size() != mc.times.size()) fail(where, "needs one value per key time");
                } else {
                    // Leaves before the length is updated, so a dropped channel doesn't make the
                    // clip longer.
                    continue;  // morph weights: nothing of ours uses them
                }
                // The clip lasts until the latest key of its kept channels. back() is valid
                // because an empty time accessor has been refused.
                out.length = std::max(out.length, static_cast<double>(mc.times.back()));
                out.channels.push_back(std::move(mc));
            }
            m.clips.push_back(std::move(out));
        }
    }
};

// These callbacks stand in for the loader's file access: no file exists, none can be read and none
// is written.
bool refuseFile(const std::string&, void*) {
    return false;
}
std::string keepPath(const std::string& p, void*) {
    return p;
}
bool refuseRead(std::vector<unsigned char>*, std::string* err, const std::string& p, void*) {
    if (err) *err = "the model names an outside file \"" + p + "\"; everything must be inside the .glb";
    return false;
}
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}
// Pictures are kept undecoded: materials use their base colour.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // Reporting success lets a model with embedded pictures load, though none is decoded.
    return true;
}

}  // namespace

ModelData parseModel(const uint8_t* bytes, size_t size, const std::string& path, const std::string& shown,
                     const ModelLimits& limits) {
    // Comes first, so that an oversized input is refused before any work is done on it.
    if (size > limits.maxFileBytes)
        throw ContentError(shown, "", "", cat("larger than ", limits.maxFileBytes, " bytes"));
    // The header is 12 bytes: the magic, the version and the total length. Checking the size first
    // keeps the two reads of it within the data.
    if (size < 12 || std::memcmp(bytes, "glTF", 4) != 0)
        throw ContentError(shown, "", "", "not a binary glTF file (no \"glTF\" header)");
    uint32_t declared = 0;
    std::memcpy(&declared, bytes + 8, 4);
    // Only a file shorter than it claims is refused here; extra bytes at the end pass this check.
    if (declared > size)
        throw ContentError(shown, "", "",
                           cat("truncated: the header says ", declared, " bytes, the file has ", size));
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&refuseFile, &keepPath, &refuseRead, &refuseWrite, nullptr});
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model g;
    std::string err, warn;
    bool ok = false;
    // A throw from the loader is treated like a failed load, so callers have only ContentError to
    // handle for a bad file.
    try {
        ok = loader.LoadBinaryFromMemory(&g, &err, &warn, bytes, static_cast<unsigned>(size), "");
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) {
        // The loader's messages can end in line breaks, which would split the error text.
        while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
            err.pop_back();
        throw ContentError(
            shown, "", "",
            "not a readable glTF binary: " + (err.empty() ? std::string("unknown fault") : err));
    }
    ModelData m;
    m.path = path;
    Reader r{g, shown, limits};
    // The order is needed: skins() and clips() check against the nodes, and meshes() against the
    // nodes and the skins.
    r.nodes(m);
    r.materials(m);
    r.skins(m);
    r.meshes(m);
    r.clips(m);
    return m;
}

Models::Models(World& world) : world_(world) {
#ifdef SC_MODEL_CACHE_DIR
    // Without this setting the folder stays empty, and fromCache() then leaves the work to the
    // parser.
    cacheFolder_ = SC_MODEL_CACHE_DIR;
#endif
}

// Looks only for the source file. True doesn't promise that load() succeeds, as the content isn't
// read.
bool Models::exists(std::string_view path) const {
    std::filesystem::path f = resourceFile(world_.content(), path, ".glb");
    return !f.empty() && std::filesystem::is_regular_file(f);
}

// The first load of a path reads the disk, and later ones share the same model. A failed load
// throws before anything is stored, so the next call tries again.
ModelRef Models::load(std::string_view path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    std::string shown = std::string(path) + ".glb";
    // Tested before the path is turned into a file name and the disk is touched.
    if (!isSafeResourcePath(path)) throw ContentError(shown, "", "", "not a valid resource path");
    std::filesystem::path f = resourceFile(world_.content(), path, ".glb");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f, ec))
        throw ContentError(shown, "", "", "no such file under the content folder");
    const ModelLimits limits;
    auto size = std::filesystem::file_size(f, ec);
    if (ec) throw ContentError(shown, "", "", "cannot be read: " + ec.message());
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (size > limits.maxFileBytes)
        throw ContentError(shown, "", "", cat("larger than ", limits.maxFileBytes, " bytes"));
    // Left uninitialised: every byte is read over at once.
    const size_t n = static_cast<size_t>(size);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
    std::ifstream in(f, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(n)))
        throw ContentError(shown, "", "", "cannot be read");
    // The source is read even when a baked cache exists, because its bytes are what the cache is
    // compared with.
    std::optional<ModelData> cached = fromCache(path, bytes.get(), n);
    auto m = std::make_shared<ModelData>(
        cached ? std::move(*cached) : parseModel(bytes.get(), n, std::string(path), shown, limits));
    // Moving the model out leaves the optional itself still set, so it still tells which way was
    // taken.
    ++(cached ? counts_.fromCache : counts_.parsed);
    return cache_.emplace(std::string(path), std::move(m)).first->second;
}

// Gives the baked model, or nothing when the caller should parse the source. It doesn't throw for
// a cache that is absent, too large or unreadable; the last two count as refused.
std::optional<ModelData> Models::fromCache(std::string_view path, const uint8_t* source, size_t sourceSize) {
    if (cacheFolder_.empty()) return std::nullopt;
    const std::filesystem::path f = cacheFolder_ / (std::string(path) + ".model");
    std::error_code ec;
    const auto size = std::filesystem::file_size(f, ec);
    if (ec) return std::nullopt;  // not baked: a mod's or a test's model
    const ModelLimits limits;
    ModelCacheResult r;
    // A cache may be as large as the largest source allowed, plus its own header.
    if (size > limits.maxFileBytes + kModelCacheHeadBytes) {
        r.why = "too large";
    } else {
        const size_t n = static_cast<size_t>(size);
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
        std::ifstream in(f, std::ios::binary);
        if (in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(n)))
            r = readModelCache(bytes.get(), n, source, sourceSize, std::string(path), limits);
        else
            r.why = "cannot be read";
    }
    if (r.model) return std::move(r.model);
    // Reached by a cache file that exists but gave no model; one that was never baked has returned
    // earlier and isn't counted.
    ++counts_.cacheRefused;
    // A stale cache is what a changed or overridden .glb leaves; only damage is worth a word.
    if (r.verdict == ModelCacheVerdict::Damaged)
        logWarning("the model cache ", f.string(), " is refused (", r.why, "); reading ", path,
                   ".glb instead");
    return std::nullopt;
}

// Null clears the reference and a string loads that model. The checks rely on c.fail() not
// returning, since the code after them uses the string and the world outright.
void FieldCodec<ModelRef>::read(const Json& j, ModelRef& v, LoadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) c.fail("expected a model path such as \"Models/Car\", got " + jsonTypeName(j));
    if (!c.world) c.fail("models can only be read into a world");
    try {
        v = c.world->service<Models>().load(j.get<std::string>());
    } catch (const ContentError& e) {
        // Passes a load error on through the context, so it is reported like other faults in the
        // field.
        c.fail(e.what());
    }
}

}  // namespace eng
