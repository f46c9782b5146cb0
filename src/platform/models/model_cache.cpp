/*
 * Turns a model into a compact byte image and back, so that a later load can copy arrays into
 * place. Baking leaves room for the head, has writeBody append the model through Out, then seals
 * the head with the sizes and hashes of the source and the body. Reading goes the other way: the
 * head is checked first, then readBody pulls the fields through In in the order writeBody put
 * them. The stream carries no tags, so the two must change together. A broken rule throws Refused,
 * which readModelCache turns into a verdict and a reason.
 */
#include "platform/models/model_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/base/log.h"

namespace eng {

// The body is the arrays as they lie in memory: a load is one copy per array.
static_assert(std::endian::native == std::endian::little, "the cache is little-endian");
// These types are copied byte for byte, so their sizes are part of the file format. needFinite
// also relies on them, as it takes an element for a plain run of floats. A change of layout stops
// the build here; once the format does change, kModelCacheVersion must change too, so that caches
// baked before it count as stale.
static_assert(sizeof(Vec3) == 12 && sizeof(Quat) == 16 && sizeof(Color) == 16 && sizeof(Mat4) == 64);
static_assert(sizeof(std::array<uint16_t, 4>) == 8 && sizeof(std::array<float, 4>) == 16);

namespace {

constexpr char kMagic[4] = {'S', 'C', 'M', 'C'};
constexpr size_t kArrayAlign = 4;

// r must lie between 1 and 63, since a shift by 64 is undefined; the callers pass 27 and 31.
uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

struct Out {
    std::vector<uint8_t> b;
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    template <class T>
    void put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        raw(&v, sizeof v);
    }
    // Counts take 32 bits in the file whatever the width of size_t.
    void count(size_t n) { put(static_cast<uint32_t>(n)); }
    void str(const std::string& s) {
        count(s.size());
        raw(s.data(), s.size());
    }
    // Elements start on a multiple of 4 from the file's start, so a reader can copy them as they lie.
    template <class T>
    void array(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T> && kArrayAlign % alignof(T) == 0);
        count(v.size());
        // Rounds the size up to the next multiple of 4 with zero bytes: at 49 bytes written, (49 +
        // 3) / 4 * 4 gives 52, so 3 are added. The padding comes after the count and is there for
        // an empty array too; In::array skips it by the same rule.
        b.resize((b.size() + kArrayAlign - 1) / kArrayAlign * kArrayAlign, 0);
        raw(v.data(), v.size() * sizeof(T));
    }
};

// Thrown by In::refuse from any depth of the reading and caught in readModelCache, so the readers
// need no error returns.
struct Refused {
    std::string why;
};

// A cursor over the cache: p and left move together, so p + left stays at the end of the data.
// Each advance is checked against left first, and a read that does not fit is refused without
// moving.
struct In {
    const uint8_t* start;  // of the file: arrays are aligned from here
    const uint8_t* p;
    size_t left;

    [[noreturn]] static void refuse(const std::string& why) { throw Refused{why}; }

    void skip(size_t n, const char* what) {
        if (n > left) refuse(cat("ends inside ", what));
        p += n;
        left -= n;
    }
    void raw(void* dst, size_t n, const char* what) {
        if (n > left) refuse(cat("ends inside ", what));
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (n) std::memcpy(dst, p, n);
        p += n;
        left -= n;
    }
    template <class T>
    T get(const char* what) {
        T v;
        raw(&v, sizeof v, what);
        return v;
    }
    // A count no larger than `most`, whose elements of `size` bytes fit in what is left.
    size_t count(size_t most, size_t size, const char* what) {
        const uint32_t n = get<uint32_t>(what);
        // Both tests come before the caller allocates anything, so a damaged count cannot ask for
        // more elements than the remaining bytes could describe. For variable-sized records,
        // `size` is the smallest encoding of one; a value above the true minimum would refuse good
        // caches.
        if (n > most) refuse(cat(what, ": ", n, " is more than the ", most, " allowed"));
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(uint64_t{n}, uint64_t{size}, &bytes) || bytes > left)
            refuse(cat(what, ": ", n, " elements run past the end of the cache"));
        return n;
    }
    std::string str(const char* what) {
        std::string s(count(left, 1, what), '\0');
        raw(s.data(), s.size(), what);
        return s;
    }
    template <class T>
    void array(std::vector<T>& v, size_t most, const char* what) {
        // Does not go through count(), because the padding lies between the count and the
        // elements: the room left has to be measured after skipping it. With p 49 bytes from the
        // start, (4 - 1) % 4 skips 3; at 52 it skips none.
        const uint32_t n = get<uint32_t>(what);
        skip((kArrayAlign - static_cast<size_t>(p - start) % kArrayAlign) % kArrayAlign, what);
        if (n > most) refuse(cat(what, ": ", n, " is more than the ", most, " allowed"));
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(uint64_t{n}, uint64_t{sizeof(T)}, &bytes) || bytes > left)
            refuse(cat(what, ": ", n, " elements run past the end of the cache"));
        // The offset in the file is a multiple of 4, but the caller's buffer may itself begin at
        // any address. Where p is misaligned for T, reading through a T pointer would be
        // undefined, so the bytes are copied with memcpy instead.
        if (reinterpret_cast<uintptr_t>(p) % alignof(T) == 0) {
            // One copy, without first filling the vector with defaults.
            const T* first = reinterpret_cast<const T*>(p);
            v.assign(first, first + n);
            skip(static_cast<size_t>(bytes), what);
        } else {
            v.resize(n);
            raw(v.data(), static_cast<size_t>(bytes), what);
        }
    }
};

// Branch-free over the whole array, so the compiler can check several at once.
bool finite(const float* f, size_t n) {
    uint32_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, f + i, 4);
        // An exponent of all ones marks an infinity or a NaN, whatever the sign and mantissa.
        // Testing the bits keeps the check working even when the compiler is told to assume finite
        // maths.
        bad |= static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return bad == 0;
}
// T must consist of floats alone: the assertion checks only that its size is a multiple of 4. An
// empty vector passes.
template <class T>
void needFinite(const std::vector<T>& v, const char* what) {
    static_assert(sizeof(T) % sizeof(float) == 0);
    if (!finite(reinterpret_cast<const float*>(v.data()), v.size() * (sizeof(T) / sizeof(float))))
        In::refuse(cat(what, " holds a number that is not finite"));
}

// Writes only what cannot be worked out again. Parents, primitive bounds, clip lengths and the
// path are left out, and the reading side fills them in. Any change to the order or width of a
// field here needs the same change in the read functions, and in the minimum sizes they pass to
// In::count.
void writeBody(Out& o, const ModelData& m) {
    o.count(m.nodes.size());
    for (const ModelNode& n : m.nodes) {
        o.str(n.name);
        o.array(n.children);
        o.put(n.position);
        o.put(n.rotation);
        o.put(n.scale);
        o.put(int32_t{n.mesh});
        o.put(int32_t{n.skin});
    }
    o.array(m.roots);
    o.count(m.materials.size());
    for (const ModelMaterial& mat : m.materials) {
        o.str(mat.name);
        o.put(mat.baseColor);
    }
    o.count(m.meshes.size());
    for (const ModelMesh& mesh : m.meshes) {
        o.str(mesh.name);
        o.count(mesh.primitives.size());
        for (const ModelPrimitive& p : mesh.primitives) {
            o.put(int32_t{p.material});
            o.array(p.positions);
            o.array(p.normals);
            o.array(p.joints);
            o.array(p.weights);
            o.array(p.colors);
            o.array(p.indices);
        }
    }
    o.count(m.skins.size());
    for (const ModelSkin& s : m.skins) {
        o.str(s.name);
        o.array(s.joints);
        o.array(s.inverseBind);
    }
    o.count(m.clips.size());
    for (const ModelClipData& c : m.clips) {
        o.str(c.name);
        o.count(c.channels.size());
        for (const ModelChannel& ch : c.channels) {
            o.put(int32_t{ch.node});
            o.put(static_cast<uint8_t>(ch.target));
            o.put(static_cast<uint8_t>(ch.step));
            o.array(ch.times);
            o.array(ch.vectors);
            o.array(ch.rotations);
        }
    }
}

// Every rule the .glb reader holds a model to, so nothing read from a cache
// reaches the renderer or the animator that a .glb could not bring.
void readNodes(In& in, ModelData& m, const ModelLimits& limits) {
    // 56 is the least a node takes: 4 for the name's length, 4 for the child count, 12 + 16 + 12
    // for position, rotation and scale, and 4 + 4 for mesh and skin. The mesh and skin numbers can
    // be checked only once those lists are read, so readBody does that.
    m.nodes.resize(in.count(limits.maxNodes, 56, "nodes"));
    const size_t n = m.nodes.size();
    for (size_t i = 0; i < n; ++i) {
        ModelNode& node = m.nodes[i];
        node.name = in.str("a node name");
        if (node.name.empty() || node.name.find('/') != std::string::npos)
            In::refuse(cat("node ", i, " has no name or one holding \"/\""));
        in.array(node.children, n, "a node's children");
        node.position = in.get<Vec3>("a node");
        node.rotation = in.get<Quat>("a node");
        node.scale = in.get<Vec3>("a node");
        node.mesh = in.get<int32_t>("a node");
        node.skin = in.get<int32_t>("a node");
        const float* f[] = {&node.position.x, &node.rotation.x, &node.scale.x};
        if (!finite(f[0], 3) || !finite(f[1], 4) || !finite(f[2], 3))
            In::refuse(cat("node ", i, " has a number that is not finite"));
    }
    // Needs a second pass, as a node may name a child that comes later in the list. Parents are
    // rebuilt here, and a child that already has one is refused, which also catches a child listed
    // twice by the same node.
    for (size_t i = 0; i < n; ++i)
        for (int c : m.nodes[i].children) {
            if (c < 0 || static_cast<size_t>(c) >= n) In::refuse(cat("node ", i, " names child ", c));
            ModelNode& child = m.nodes[static_cast<size_t>(c)];
            if (child.parent >= 0 || static_cast<size_t>(c) == i)
                In::refuse(cat("node ", c, " has more than one parent"));
            child.parent = static_cast<int>(i);
        }
    std::vector<char> seen(n, 0);
    std::vector<int> stack;
    // Walks down from the nodes without a parent. With at most one parent each, the nodes of a
    // cycle all have a parent inside it, so the walk cannot enter it: if 0 and 1 name each other,
    // nothing is pushed, reached stays 0 and differs from 2. An explicit stack keeps a deep
    // hierarchy from using up the call stack.
    for (size_t i = 0; i < n; ++i)
        if (m.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
    size_t reached = 0;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        if (seen[static_cast<size_t>(at)]++) continue;
        ++reached;
        for (int c : m.nodes[static_cast<size_t>(at)].children)
            stack.push_back(c);
    }
    if (reached != n) In::refuse("the node hierarchy has a cycle");
    in.array(m.roots, n, "roots");
    for (int r : m.roots)
        if (r < 0 || static_cast<size_t>(r) >= n || m.nodes[static_cast<size_t>(r)].parent >= 0)
            In::refuse(cat("node ", r, " cannot be a root"));
}

// `vertices` and `indices` are running totals over the whole model, so the limits apply to all
// primitives together. Each array is capped by what the earlier ones left over, which keeps the
// subtractions from going below zero.
void readPrimitive(In& in, ModelPrimitive& p, size_t materials, size_t& vertices, size_t& indices,
                   const ModelLimits& limits) {
    p.material = in.get<int32_t>("a primitive");
    if (p.material < -1 || p.material >= static_cast<int>(materials))
        In::refuse(cat("a primitive names material ", p.material));
    in.array(p.positions, limits.maxVertices - vertices, "positions");
    const size_t n = p.positions.size();
    if (n == 0) In::refuse("a primitive has no vertices");
    vertices += n;
    // The vertex count caps the arrays that go with it, so a longer one is refused before it is
    // copied; the comparisons below then catch shorter ones. Normals are required, while joints
    // with weights, and colours, may be absent.
    in.array(p.normals, n, "normals");
    in.array(p.joints, n, "joints");
    in.array(p.weights, n, "weights");
    in.array(p.colors, n, "colours");
    in.array(p.indices, limits.maxIndices - indices, "indices");
    indices += p.indices.size();
    if (p.normals.size() != n) In::refuse("normals and positions differ in count");
    if (p.joints.size() != p.weights.size() || (!p.joints.empty() && p.joints.size() != n))
        In::refuse("joints, weights and positions differ in count");
    if (!p.colors.empty() && p.colors.size() != n) In::refuse("colours and positions differ in count");
    if (p.indices.size() % 3) In::refuse("the index count is not a multiple of 3");
    // Finds the largest index first and compares once, which keeps the loop free of branches to
    // refuse. With 3 vertices, a highest index of 2 passes and 3 is refused. An empty index list
    // is allowed.
    uint32_t highest = 0;
    for (uint32_t i : p.indices)
        highest = std::max(highest, i);
    if (!p.indices.empty() && highest >= n)
        In::refuse(cat("index ", highest, " is out of range (", n, " vertices)"));
    needFinite(p.positions, "positions");
    needFinite(p.normals, "normals");
    needFinite(p.weights, "weights");
    needFinite(p.colors, "colours");
    // Bounds are not stored in the cache; they are fitted once the positions are known to be
    // finite.
    p.fitBounds();
}

// The order is that of writeBody, and each check waits until the list it refers to is there:
// materials come before the primitives that name them, nodes before the joints and channels that
// do.
void readBody(In& in, ModelData& m, const ModelLimits& limits) {
    readNodes(in, m, limits);
    m.materials.resize(in.count(in.left, 20, "materials"));
    for (ModelMaterial& mat : m.materials) {
        mat.name = in.str("a material name");
        mat.baseColor = in.get<Color>("a material");
        const float* c = &mat.baseColor.r;
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // as well.
        for (int k = 0; k < 4; ++k)
            if (!(c[k] >= 0 && c[k] <= 1)) In::refuse("a material's colour is outside 0 to 1");
    }
    size_t vertices = 0, indices = 0;
    m.meshes.resize(in.count(in.left, 8, "meshes"));
    for (ModelMesh& mesh : m.meshes) {
        mesh.name = in.str("a mesh name");
        // 28 is a primitive with all its arrays empty: 4 bytes for the material and six counts of
        // 4. The other minimums are reckoned the same way, leaving out padding.
        mesh.primitives.resize(in.count(in.left, 28, "primitives"));
        for (ModelPrimitive& p : mesh.primitives)
            readPrimitive(in, p, m.materials.size(), vertices, indices, limits);
    }
    m.skins.resize(in.count(in.left, 12, "skins"));
    for (ModelSkin& s : m.skins) {
        s.name = in.str("a skin name");
        in.array(s.joints, limits.maxJoints, "a skin's joints");
        in.array(s.inverseBind, limits.maxJoints, "inverse bind matrices");
        if (s.joints.empty()) In::refuse("a skin has no joints");
        if (s.inverseBind.size() != s.joints.size())
            In::refuse("a skin needs one inverse bind matrix per joint");
        for (int j : s.joints)
            if (j < 0 || static_cast<size_t>(j) >= m.nodes.size())
                In::refuse(cat("joint ", j, " is not a node"));
        needFinite(s.inverseBind, "inverse bind matrices");
    }
    // Runs after meshes and skins are read, since nodes come first in the stream. -1 stands for no
    // mesh or no skin.
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& node = m.nodes[i];
        if (node.mesh < -1 || node.mesh >= static_cast<int>(m.meshes.size()))
            In::refuse(cat("node ", i, " names mesh ", node.mesh));
        if (node.skin < -1 || node.skin >= static_cast<int>(m.skins.size()))
            In::refuse(cat("node ", i, " names skin ", node.skin));
        if (node.mesh < 0 || node.skin < 0) continue;
        // Joint numbers on a vertex index the skin's joint list, not the nodes, and the skin is
        // known only through the node that pairs it with a mesh. A mesh used by two nodes is
        // therefore checked against each one's skin: with 20 joints, 0 to 19 pass.
        const size_t joints = m.skins[static_cast<size_t>(node.skin)].joints.size();
        for (const ModelPrimitive& p : m.meshes[static_cast<size_t>(node.mesh)].primitives)
            for (const auto& j : p.joints)
                for (uint16_t x : j)
                    if (x >= joints) In::refuse(cat("a vertex names joint ", x, " of a skin with ", joints));
    }
    size_t keys = 0;
    m.clips.resize(in.count(in.left, 8, "clips"));
    for (ModelClipData& c : m.clips) {
        c.name = in.str("a clip name");
        // 18 is 4 for the node, 1 each for target and step, and three array counts of 4.
        c.channels.resize(in.count(in.left, 18, "channels"));
        for (ModelChannel& ch : c.channels) {
            ch.node = in.get<int32_t>("a channel");
            const uint8_t target = in.get<uint8_t>("a channel"), step = in.get<uint8_t>("a channel");
            if (ch.node < 0 || static_cast<size_t>(ch.node) >= m.nodes.size())
                In::refuse(cat("a channel targets node ", ch.node));
            // Checked while still plain bytes, before the cast could make an enum value that names
            // no target.
            if (target > static_cast<uint8_t>(ModelChannelTarget::Scale) || step > 1)
                In::refuse("a channel has an unknown target or interpolation");
            ch.target = static_cast<ModelChannelTarget>(target);
            ch.step = step != 0;
            // `keys` adds up over all clips, so maxKeys bounds the model as a whole.
            in.array(ch.times, limits.maxKeys - keys, "key times");
            keys += ch.times.size();
            in.array(ch.vectors, ch.times.size(), "key values");
            in.array(ch.rotations, ch.times.size(), "key rotations");
            if (ch.times.empty()) In::refuse("a channel has no keys");
            needFinite(ch.times, "key times");
            needFinite(ch.vectors, "key values");
            needFinite(ch.rotations, "key rotations");
            // Equal neighbouring times are accepted. The finite check has to come first, because a
            // NaN would pass both comparisons.
            for (size_t k = 0; k < ch.times.size(); ++k)
                if (ch.times[k] < 0 || (k && ch.times[k] < ch.times[k - 1]))
                    In::refuse("key times must start at 0 or later and never go back");
            // A rotation channel fills `rotations` alone and any other target `vectors` alone, so
            // the unused list must be empty.
            const bool rotation = ch.target == ModelChannelTarget::Rotation;
            if ((rotation ? ch.rotations.size() : ch.vectors.size()) != ch.times.size() ||
                (rotation ? ch.vectors.size() : ch.rotations.size()) != 0)
                In::refuse("a channel needs one value of its kind per key time");
            // Times do not go back, so the last is the channel's greatest; channels ending at 1.5
            // and 2.0 give a clip of length 2.0.
            c.length = std::max(c.length, static_cast<double>(ch.times.back()));
        }
    }
    // The body must be used up exactly: bytes left over mean that it does not follow the layout
    // read here.
    if (in.left) In::refuse(cat(in.left, " bytes follow the model"));
}

}  // namespace

// The result is stored in cache heads, so any change to the constants or the steps makes existing
// caches fail their checks. An empty input reads no bytes.
uint64_t modelCacheHash(const uint8_t* bytes, size_t size) {
    // Four lanes, so the multiplies of one 32-byte step overlap.
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t lane[4] = {k1, k2, k1 ^ k2, ~k1};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int l = 0; l < 4; ++l) {
            uint64_t w;
            std::memcpy(&w, bytes + i + 8 * static_cast<size_t>(l), 8);
            lane[l] = rotl(lane[l] ^ (w * k2), 31) * k1;
        }
    // Mixing in the size tells apart inputs that differ only in trailing zeros, which the
    // zero-filled last word would otherwise hide.
    uint64_t h = static_cast<uint64_t>(size) * k1;
    for (uint64_t l : lane)
        h = rotl(h ^ (l * k2), 27) * k1 + k2;
    // Takes the bytes after the last full 32: for 45 bytes, one word of 8 from offset 32 and one
    // of 5, filled up with zeros, from offset 40.
    for (; i < size; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, bytes + i, std::min<size_t>(8, size - i));
        h = rotl(h ^ (w * k2), 27) * k1 + k2;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Call it after the last change to the body, whose hash it stores. A buffer shorter than the head
// grows to it and counts as having an empty body.
void sealModelCache(std::vector<uint8_t>& cache, const uint8_t* source, size_t sourceSize) {
    if (cache.size() < kModelCacheHeadBytes) cache.resize(kModelCacheHeadBytes);
    const uint64_t body = cache.size() - kModelCacheHeadBytes;
    const uint64_t fields[] = {sourceSize, modelCacheHash(source, sourceSize), body,
                               modelCacheHash(cache.data() + kModelCacheHeadBytes, body)};
    // The magic is at bytes 0 to 3, the version at 4 to 7 and the four 64-bit fields at 8 to 39;
    // readModelCache uses the same offsets.
    std::memcpy(cache.data(), kMagic, 4);
    std::memcpy(cache.data() + 4, &kModelCacheVersion, 4);
    std::memcpy(cache.data() + 8, fields, sizeof fields);
}

std::vector<uint8_t> bakeModelCache(const ModelData& model, const uint8_t* source, size_t sourceSize) {
    Out o;
    // The head's room is taken first so that the padding in Out::array counts from the start of
    // the file, as In does. Its contents wait for the seal, which needs the finished body.
    o.b.resize(kModelCacheHeadBytes);
    writeBody(o, model);
    sealModelCache(o.b, source, sourceSize);
    // A member of a local is not moved on return by itself, so without std::move the whole buffer
    // would be copied.
    return std::move(o.b);
}

ModelCacheResult readModelCache(const uint8_t* cache, size_t cacheSize, const uint8_t* source,
                                size_t sourceSize, const std::string& path, const ModelLimits& limits) {
    // The verdict starts as Damaged, so the refusals below that only set `why` report that;
    // `model` is filled on success alone.
    ModelCacheResult r;
    if (cacheSize < kModelCacheHeadBytes || std::memcmp(cache, kMagic, 4) != 0) {
        r.why = "not a model cache";
        return r;
    }
    uint32_t version = 0;
    uint64_t fields[4];
    std::memcpy(&version, cache + 4, 4);
    std::memcpy(fields, cache + 8, sizeof fields);
    // Staleness is settled before the body is looked at, as another version may lay it out
    // differently. The source is hashed only when the version and size already match.
    if (version != kModelCacheVersion || fields[0] != sourceSize ||
        fields[1] != modelCacheHash(source, sourceSize)) {
        r.verdict = ModelCacheVerdict::Stale;
        r.why = version != kModelCacheVersion
                    ? cat("baked by version ", version, ", this is ", kModelCacheVersion)
                    : "baked from another .glb";
        return r;
    }
    const uint64_t body = cacheSize - kModelCacheHeadBytes;
    // The size limit is tested before the hash, so an oversized body is not hashed. A matching
    // hash shows the bytes are as sealed, not that they keep the model's rules, so readBody still
    // checks them.
    if (body > limits.maxFileBytes || fields[2] != body ||
        fields[3] != modelCacheHash(cache + kModelCacheHeadBytes, body)) {
        r.why = "its body does not match its head (cut short or damaged)";
        return r;
    }
    try {
        In in{cache, cache + kModelCacheHeadBytes, static_cast<size_t>(body)};
        // Built in a local and moved out only when complete, so a refusal halfway leaves no
        // partial model in the result.
        ModelData m;
        m.path = path;
        readBody(in, m, limits);
        r.model = std::move(m);
        r.verdict = ModelCacheVerdict::Read;
    } catch (const Refused& e) {
        r.why = e.why;
    } catch (const std::bad_alloc&) {
        r.why = "too large to hold";
    }
    return r;
}

}  // namespace eng
