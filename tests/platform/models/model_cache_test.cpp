// The baked model cache: it gives the very model the .glb gives, it is
// refused when stale or damaged (the .glb is read instead), and whatever a
// body holds is checked as the .glb reader checks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "platform/models/model.h"
#include "platform/models/model_cache.h"
#include "tests/platform/models/glb_fixture.h"
#include "tests/platform/scene/core_fixture.h"

namespace {

// Checks that a baked model cache stands in for its .glb without changing a value. The in-memory
// tests parse the bytes, bake the parsed model together with those bytes, then read the cache back
// against a source that is either the same or altered. A good pair must give an equal model; a bad
// one must give no model, a verdict and often a reason. The ModelCacheLoads tests put both files
// on disk and go through the Models service, whose counters tell which of the two was read. The
// last test does this with the shipped content.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares raw bytes, so it is stricter than == on floats: -0.0 and 0.0 differ, while a NaN equals
// its own copy. The sizes are compared first, so memcmp stays inside both arrays, and empty
// vectors skip it because their data() may be null, which memcmp does not accept even for zero
// bytes.
template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Everything the renderer, the animator and game code read, compared exactly.
void expectSameModel(const eng::ModelData& a, const eng::ModelData& b, const std::string& what) {
    // Puts the model's name on each failure below, since this helper is called in a loop over many
    // models.
    SCOPED_TRACE(what);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.roots, b.roots);
    // The size checks are ASSERTs because the loops after them index b with a's count. An ASSERT
    // leaves only this helper; the calling test goes on to its next model.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const auto &x = a.nodes[i], &y = b.nodes[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.parent, y.parent);
        EXPECT_EQ(x.children, y.children);
        EXPECT_EQ(x.position, y.position);
        EXPECT_EQ(x.rotation, y.rotation);
        EXPECT_EQ(x.scale, y.scale);
        EXPECT_EQ(x.mesh, y.mesh);
        EXPECT_EQ(x.skin, y.skin);
    }
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        EXPECT_EQ(a.materials[i].name, b.materials[i].name);
        EXPECT_EQ(a.materials[i].baseColor, b.materials[i].baseColor);
    }
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        EXPECT_EQ(a.meshes[i].name, b.meshes[i].name);
        ASSERT_EQ(a.meshes[i].primitives.size(), b.meshes[i].primitives.size());
        for (size_t k = 0; k < a.meshes[i].primitives.size(); ++k) {
            const auto &p = a.meshes[i].primitives[k], &q = b.meshes[i].primitives[k];
            // sameBytes gives only a bool, so the mesh number and array name are streamed in to
            // make a failure readable.
            EXPECT_TRUE(sameBytes(p.positions, q.positions)) << "mesh " << i << " positions";
            EXPECT_TRUE(sameBytes(p.normals, q.normals)) << "mesh " << i << " normals";
            EXPECT_TRUE(sameBytes(p.joints, q.joints)) << "mesh " << i << " joints";
            EXPECT_TRUE(sameBytes(p.weights, q.weights)) << "mesh " << i << " weights";
            EXPECT_TRUE(sameBytes(p.colors, q.colors)) << "mesh " << i << " colours";
            EXPECT_EQ(p.indices, q.indices) << "mesh " << i;
            EXPECT_EQ(p.material, q.material);
            EXPECT_EQ(p.boundsMin, q.boundsMin);
            EXPECT_EQ(p.boundsMax, q.boundsMax);
        }
    }
    ASSERT_EQ(a.skins.size(), b.skins.size());
    for (size_t i = 0; i < a.skins.size(); ++i) {
        EXPECT_EQ(a.skins[i].name, b.skins[i].name);
        EXPECT_EQ(a.skins[i].joints, b.skins[i].joints);
        EXPECT_TRUE(sameBytes(a.skins[i].inverseBind, b.skins[i].inverseBind));
    }
    ASSERT_EQ(a.clips.size(), b.clips.size());
    for (size_t i = 0; i < a.clips.size(); ++i) {
        EXPECT_EQ(a.clips[i].name, b.clips[i].name);
        // Lengths are compared without a tolerance: the bake must bring numbers back unrounded.
        EXPECT_EQ(a.clips[i].length, b.clips[i].length);
        ASSERT_EQ(a.clips[i].channels.size(), b.clips[i].channels.size());
        for (size_t c = 0; c < a.clips[i].channels.size(); ++c) {
            const auto &x = a.clips[i].channels[c], &y = b.clips[i].channels[c];
            EXPECT_EQ(x.node, y.node);
            EXPECT_EQ(x.target, y.target);
            EXPECT_EQ(x.step, y.step);
            EXPECT_EQ(x.times, y.times);
            EXPECT_TRUE(sameBytes(x.vectors, y.vectors));
            EXPECT_TRUE(sameBytes(x.rotations, y.rotations));
        }
    }
}

// Reads a cache under the rig's path. The source is the .glb the cache is held against, not
// necessarily the one it was baked from; the staleness tests rely on passing a different one.
eng::ModelCacheResult readBack(const std::vector<uint8_t>& cache, const std::vector<uint8_t>& source,
                               const eng::ModelLimits& limits = {}) {
    return eng::readModelCache(cache.data(), cache.size(), source.data(), source.size(), "Models/Rig",
                               limits);
}

TEST(ModelCache, GivesTheModelsTheGlbGives) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> models{
        {"Models/Rig", test::riggedGlb().bytes()}};
    // Each entry of the folder goes to parseModel whatever its extension, so the folder must hold
    // models only. The stem drops the extension: Tree.glb becomes "Models/Tree".
    for (auto& f : std::filesystem::directory_iterator(std::filesystem::path(SC_CONTENT_DIR) / "Models"))
        models.emplace_back("Models/" + f.path().stem().string(), fileBytes(f.path()));
    // The rig is one of these, so more than 20 means at least 20 shipped models. Without this an
    // empty folder would let the loop pass on the rig alone.
    ASSERT_GT(models.size(), 20u);
    bool skinned = false;
    for (auto& [path, glb] : models) {
        const eng::ModelData parsed = eng::parseModel(glb.data(), glb.size(), path, path + ".glb");
        skinned = skinned || (!parsed.skins.empty() && !parsed.clips.empty());
        const std::vector<uint8_t> cache = eng::bakeModelCache(parsed, glb.data(), glb.size());
        eng::ModelCacheResult r =
            eng::readModelCache(cache.data(), cache.size(), glb.data(), glb.size(), path);
        // Must be an ASSERT, as the next line dereferences the model; the reader's own reason is
        // printed when it refuses.
        ASSERT_TRUE(r.model) << path << ": " << r.why;
        expectSameModel(parsed, *r.model, path);
    }
    // If no model had both a skin and clips, the comparisons of joints, inverse binds and channels
    // would have run over nothing.
    EXPECT_TRUE(skinned);
}

TEST(ModelCache, AStaleOrDamagedCacheIsRefused) {
    std::vector<uint8_t> glb = test::riggedGlb().bytes();
    const eng::ModelData m = eng::parseModel(glb.data(), glb.size(), "Models/Rig", "Models/Rig.glb");
    const std::vector<uint8_t> good = eng::bakeModelCache(m, glb.data(), glb.size());
    // The untouched cache has to read first, or the refusals below would prove nothing about the
    // changes that cause them.
    ASSERT_TRUE(readBack(good, glb).model);

    // The last byte belongs to the final float of the second rotation key, 0.7071. Flipping its
    // lowest bit turns 0x3F into 0x3E, which makes the float about 0.1768. The length stays the
    // same, so only a check of the contents can notice.
    std::vector<uint8_t> edited = glb;
    edited[edited.size() - 1] ^= 1;  // a re-exported model: same size, one byte apart
    std::vector<uint8_t> longer = glb;
    longer.push_back(0);
    for (auto& source : {edited, longer}) {
        eng::ModelCacheResult r = readBack(good, source);
        EXPECT_FALSE(r.model);
        EXPECT_EQ(r.verdict, eng::ModelCacheVerdict::Stale);
    }
    // Byte 4 follows the four leading letters. A change there must come back as Stale, not
    // Damaged: a cache in another format is out of date rather than broken.
    std::vector<uint8_t> otherVersion = good;
    otherVersion[4] ^= 0x40;
    EXPECT_EQ(readBack(otherVersion, glb).verdict, eng::ModelCacheVerdict::Stale);

    // Damage anywhere, in the head or the body, and every cut.
    for (size_t at : {size_t{0}, size_t{3}, size_t{20}, size_t{36}, eng::kModelCacheHeadBytes,
                      eng::kModelCacheHeadBytes + 9, good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x10;
        eng::ModelCacheResult r = readBack(bad, glb);
        EXPECT_FALSE(r.model) << "byte " << at;
        // The loop covers several kinds of byte, so it asks only that the cache is not read, and
        // leaves open which refusal is given.
        EXPECT_NE(r.verdict, eng::ModelCacheVerdict::Read);
    }
    // Runs from an empty file to one byte short of whole. At zero the vector's data() may be null,
    // so the reader has to judge the size before it touches the pointer.
    for (size_t keep = 0; keep < good.size(); ++keep) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(keep));
        EXPECT_EQ(readBack(cut, glb).verdict, eng::ModelCacheVerdict::Damaged) << "cut at " << keep;
    }
}

// A body whose hashes are right but whose numbers are not: what a broken baker
// or a forged file would bring. Each is refused with the fault named.
TEST(ModelCache, EveryCountAndIndexOfTheBodyIsChecked) {
    std::vector<uint8_t> glb = test::riggedGlb().bytes();
    const eng::ModelData good = eng::parseModel(glb.data(), glb.size(), "Models/Rig", "Models/Rig.glb");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A case pairs one edit to a parsed model with words that must occur in the reason for the
    // refusal, so a case cannot pass because some other check fired.
    struct Case {
        const char* fault;
        std::function<void(eng::ModelData&)> edit;
    };
    // Several edits use the first value past the end, to catch a check that is off by one: index 3
    // with three vertices, skin 1 and material 1 with one of each, joint 2 with two joints, node 5
    // with five nodes. The cycle case points Spine back at Root, which has no parent yet, so no
    // node gains a second parent.
    const Case cases[] = {
        {"out of range", [](eng::ModelData& m) { m.meshes[0].primitives[0].indices[1] = 3; }},
        {"multiple of 3", [](eng::ModelData& m) { m.meshes[0].primitives[0].indices.pop_back(); }},
        {"names child", [](eng::ModelData& m) { m.nodes[0].children.push_back(99); }},
        {"more than one parent", [](eng::ModelData& m) { m.nodes[1].children.push_back(3); }},
        {"cycle", [](eng::ModelData& m) { m.nodes[2].children.push_back(0); }},
        {"cannot be a root", [](eng::ModelData& m) { m.roots.push_back(2); }},
        {"names mesh", [](eng::ModelData& m) { m.nodes[3].mesh = 7; }},
        {"names skin", [](eng::ModelData& m) { m.nodes[3].skin = 1; }},
        {"names material", [](eng::ModelData& m) { m.meshes[0].primitives[0].material = 1; }},
        {"names joint", [](eng::ModelData& m) { m.meshes[0].primitives[0].joints[2][0] = 2; }},
        {"is not a node", [](eng::ModelData& m) { m.skins[0].joints[1] = 40; }},
        {"inverse bind", [](eng::ModelData& m) { m.skins[0].inverseBind.pop_back(); }},
        {"normals and positions", [](eng::ModelData& m) { m.meshes[1].primitives[0].normals.pop_back(); }},
        {"joints, weights", [](eng::ModelData& m) { m.meshes[0].primitives[0].weights.pop_back(); }},
        {"not finite", [nan](eng::ModelData& m) { m.meshes[1].primitives[0].positions[1].y = nan; }},
        {"not finite", [nan](eng::ModelData& m) { m.clips[0].channels[0].rotations[1].w = nan; }},
        {"colour", [](eng::ModelData& m) { m.materials[0].baseColor.g = 2; }},
        {"targets node", [](eng::ModelData& m) { m.clips[0].channels[0].node = 5; }},
        {"never go back",
         [](eng::ModelData& m) {
             // Still two times for two rotations, so the counts agree and only the order is wrong.
             m.clips[1].channels[0].times = {1, 0.5f};
         }},
        {"one value", [](eng::ModelData& m) { m.clips[0].channels[0].rotations.pop_back(); }},
        {"\"/\"", [](eng::ModelData& m) { m.nodes[4].name = "Box/Lid"; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so each body carries exactly one fault.
        eng::ModelData m = good;
        c.edit(m);
        // Baking happens after the edit and with the true .glb, so the head matches both body and
        // source. The refusal then has to come from the checks on the body itself.
        eng::ModelCacheResult r = readBack(eng::bakeModelCache(m, glb.data(), glb.size()), glb);
        EXPECT_FALSE(r.model) << c.fault;
        EXPECT_EQ(r.verdict, eng::ModelCacheVerdict::Damaged) << c.fault;
        EXPECT_NE(r.why.find(c.fault), std::string::npos) << c.fault << " / " << r.why;
    }
    // The limits hold as they do for a .glb.
    eng::ModelLimits tight;
    // The rig has two meshes of three vertices. Neither passes 5 alone, but together they make 6,
    // so the limit has to count the whole model.
    tight.maxVertices = 5;
    EXPECT_NE(readBack(eng::bakeModelCache(good, glb.data(), glb.size()), glb, tight).why.find("allowed"),
              std::string::npos);

    // Every cut of a body sealed as if whole reaches the bounds checks, never past the end.
    const std::vector<uint8_t> whole = eng::bakeModelCache(good, glb.data(), glb.size());
    // Starts at the head's size, so the head is kept whole and the first cut has an empty body.
    // Resealing rewrites the head for the shortened body; otherwise the mismatch alone would be
    // enough to refuse it.
    for (size_t keep = eng::kModelCacheHeadBytes; keep < whole.size(); ++keep) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
        eng::sealModelCache(cut, glb.data(), glb.size());
        EXPECT_FALSE(readBack(cut, glb).model) << "cut at " << keep;
    }
}

// Holds a content folder with Rig.glb and a separate cache folder with its baked Rig.model. Tests
// overwrite or remove either file and call load() again to see which one is used.
class ModelCacheLoads : public test::WorldTest {
  protected:
    std::filesystem::path cacheFolder = test::freshDir("model-cache");
    std::vector<uint8_t> glb = test::riggedGlb().bytes();

    // Both files come from the same bytes, so each test starts with a matching pair. The cache
    // file sits at the model's load path with .model added.
    void SetUp() override {
        writeBytes(content / "Models/Rig.glb", glb);
        const eng::ModelData m = eng::parseModel(glb.data(), glb.size(), "Models/Rig", "Models/Rig.glb");
        writeBytes(cacheFolder / "Models/Rig.model", eng::bakeModelCache(m, glb.data(), glb.size()));
    }
    ~ModelCacheLoads() override {
        // The error_code form reports a failed removal instead of throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(cacheFolder, ec);
    }
    static void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
        std::filesystem::create_directories(p.parent_path());
        // Opening truncates an older file, so a shorter write leaves no old tail behind. The
        // temporary stream closes at the end of the statement, which puts the bytes in the file
        // before the next load.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Loads the rig in a fresh world on the same folders; returns its counts.
    eng::ModelLoadCounts load(eng::ModelRef* out = nullptr) {
        // With a new world the counts cover this load alone, and a model loaded before the files
        // changed cannot be handed out again. The cache folder has to be set before load().
        world = std::make_unique<eng::World>(content);
        auto& models = world->service<eng::Models>();
        models.setCacheFolder(cacheFolder);
        eng::ModelRef m = models.load("Models/Rig");
        if (out) *out = m;
        return models.counts();
    }
};

TEST_F(ModelCacheLoads, TheCacheIsUsedOnlyForTheGlbItWasBakedFrom) {
    eng::ModelRef m;
    eng::ModelLoadCounts n = load(&m);
    EXPECT_EQ(n.fromCache, 1u);
    EXPECT_EQ(n.parsed, 0u);
    expectSameModel(*m, eng::parseModel(glb.data(), glb.size(), "Models/Rig", "Models/Rig.glb"), "cached");

    // The model edited after the bake: its own geometry is read, not the cache's.
    test::Glb moved = test::riggedGlb();
    // Node 4 is Box. Its x goes from 2 to 5, which leaves the JSON text as long as before, so the
    // edited .glb has the same size as the baked one. Read from the file, Box lands at -5 after
    // the mirror; the old cache would give -2.
    moved.json["nodes"][4]["translation"] = {5, 0, 0};
    const std::vector<uint8_t> edited = moved.bytes();
    writeBytes(content / "Models/Rig.glb", edited);
    n = load(&m);
    EXPECT_EQ(n.fromCache, 0u);
    EXPECT_EQ(n.cacheRefused, 1u);
    EXPECT_EQ(m->nodes[4].position, (eng::Vec3{-5, 0, 0}));

    // A damaged cache file and no cache at all: the .glb, loaded whole.
    writeBytes(cacheFolder / "Models/Rig.model", {'S', 'C', 'M', 'C', 1, 0});
    n = load(&m);
    // One load counts in both places: the cache was refused, and the .glb was then parsed.
    EXPECT_EQ(n.cacheRefused, 1u);
    EXPECT_EQ(n.parsed, 1u);
    std::filesystem::remove(cacheFolder / "Models/Rig.model");
    n = load(&m);
    // A cache that is not there is not a refusal; only the parse is counted.
    EXPECT_EQ(n.cacheRefused, 0u);
    EXPECT_EQ(n.parsed, 1u);
    EXPECT_EQ(m->nodes[4].position, (eng::Vec3{-5, 0, 0}));
}

// The build bakes the shipped models, and a world on the shipped content reads them from it.
TEST(ModelCacheBuild, TheShippedModelsLoadFromTheBakedCache) {
    eng::World w;
    auto& models = w.service<eng::Models>();
    // With no cache folder the three models would have no baked files to come from, so the counts
    // below would mean nothing.
    ASSERT_FALSE(models.cacheFolder().empty());
    for (const char* path : {"Models/Gunman", "Models/Car", "Models/Tree"})
        models.load(path);
    EXPECT_EQ(models.counts().fromCache, 3u);
    // A baked file left behind by an older .glb would show up here as refused.
    EXPECT_EQ(models.counts().cacheRefused, 0u);
}

}  // namespace
