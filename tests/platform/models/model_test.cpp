// Models from glTF binaries: what a good file gives, how damaged ones fail,
// and the skeletal pose a clip leaves on the node objects.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/animation/animation.h"
#include "platform/animation/model_renderer.h"
#include "platform/models/model.h"
#include "platform/scene/scenes.h"
#include "tests/platform/models/glb_fixture.h"
#include "tests/platform/scene/core_fixture.h"

namespace {

using eng::Quat;
using eng::Vec3;

// Checks the .glb reader and what its models become in a running scene. The file tests build the
// rig's bytes, whole, cut short or with one entry damaged, and parse them, expecting either exact
// values or a ContentError that names the file and the faulty place. The scene tests write the
// same rig to the content folder with an animator controller, let the world run and read poses
// from the node objects and joint matrices. Expected positions and turns are in the engine's axes,
// where the file's x is negated.
eng::ModelData parse(const std::vector<uint8_t>& b) {
    return eng::parseModel(b.data(), b.size(), "Models/Rig", "Models/Rig.glb");
}

// An absolute tolerance on each component, for values that have been through a square root or
// trigonometry.
void expectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(ModelFile, AGoodFileGivesNodesMeshesSkinAndClipsInOurAxes) {
    eng::ModelData m = parse(test::riggedGlb().bytes());
    ASSERT_EQ(m.nodes.size(), 5u);
    EXPECT_EQ(m.roots, std::vector<int>{0});
    EXPECT_EQ(m.nodePath(m.findNode("Spine")), "Root/Hips/Spine");
    // Mirrored: the file's +x is our -x.
    expectNear(m.nodes[static_cast<size_t>(m.findNode("Box"))].position, {-2, 0, 0}, "node position");
    ASSERT_EQ(m.meshes.size(), 2u);
    const eng::ModelPrimitive& p = m.meshes[0].primitives[0];
    // The file's first corner is (1, 1, 0); only the sign of x changes.
    expectNear(p.positions[0], {-1, 1, 0}, "vertex");
    // Turned round with the mirror, the face keeps its outside: the normal made
    // from the triangle is the mirror of the file's own winding normal (-1,-1,-1).
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 1}));
    // From the corner (-1, 1, 0) the edges taken in the order 0, 2, 1 are (1, 1, 0) and (1, 0, 1),
    // and their cross product is (1, -1, -1). Keeping the file's order 0, 1, 2 would give the
    // opposite vector, pointing inward.
    expectNear(p.normals[0], Vec3{1, -1, -1}.normalized(), "normal");
    // Vertex joints index the skin's joint list, not the nodes: entry 1 of {1, 2} is node 2, the
    // Spine.
    EXPECT_EQ(p.joints[0][0], 1);
    EXPECT_FLOAT_EQ(p.weights[0][0], 1);
    EXPECT_EQ(m.materials[0].baseColor, (eng::Color{1, 0, 0, 1}));
    // The second mesh names no material, which the model stores as -1.
    EXPECT_EQ(m.meshes[1].primitives[0].material, -1);
    ASSERT_EQ(m.skins.size(), 1u);
    EXPECT_EQ(m.skins[0].joints, (std::vector<int>{1, 2}));
    ASSERT_NE(m.findClip("Bend"), nullptr);
    // The length comes from the last key time, 1 second.
    EXPECT_DOUBLE_EQ(m.findClip("Bend")->length, 1.0);
    EXPECT_TRUE(m.findClip("Snap")->channels[0].step);
}

TEST(ModelFile, TruncatedOrNotAGlbIsAClearError) {
    std::vector<uint8_t> good = test::riggedGlb().bytes();
    // 0, 4 and 11 end inside the 12-byte file header, 20 ends right after the JSON chunk's own
    // header, 40 falls within the JSON text, and the last cut loses a single byte of the binary
    // chunk.
    for (size_t keep :
         {size_t{0}, size_t{4}, size_t{11}, size_t{20}, size_t{40}, good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(keep));
        // Caught by hand rather than with EXPECT_THROW, because the error's file and text are
        // checked too.
        try {
            parse(cut);
            ADD_FAILURE() << "a file cut to " << keep << " bytes was accepted";
        } catch (const eng::ContentError& e) {
            EXPECT_EQ(e.file(), "Models/Rig.glb");
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // As long as a good file, so it has to be refused for its contents and not for its size.
    std::vector<uint8_t> text(good.size(), 'x');
    EXPECT_THROW(parse(text), eng::ContentError);
}

TEST(ModelFile, OutOfRangeReferencesAreRefusedWithTheirPlace) {
    // The damage is done to the JSON or the binary data before bytes() assembles the file. The
    // container's lengths therefore stay right, and the reader gets as far as the bad reference.
    struct Case {
        const char* name;
        std::function<void(test::Glb&)> damage;
        const char* field;  // where the error points
    };
    // The positions are three elements of 12 bytes in a view of exactly 36. An offset of only 4
    // already needs 40 bytes, so the check has to include where the last element ends.
    const Case cases[] = {
        {"accessor count past its view", [](test::Glb& g) { g.json["accessors"][0]["count"] = 1000; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"accessor offset past its view", [](test::Glb& g) { g.json["accessors"][0]["byteOffset"] = 4; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"view past its buffer", [](test::Glb& g) { g.json["bufferViews"][0]["byteOffset"] = 1 << 20; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"missing accessor", [](test::Glb& g) { g.json["meshes"][0]["primitives"][0]["indices"] = 99; },
         ""},  // the reader itself refuses it; the text says which
        {"index past the vertices",
         [](test::Glb& g) {
             // Overwrites the low byte of the first 16-bit index, making it 7 where the mesh has
             // three vertices.
             size_t at = g.json["bufferViews"][1]["byteOffset"].get<size_t>();
             g.bin[at] = 7;
         },
         "meshes[0].primitives[0]"},
        {"joint past the skin",
         [](test::Glb& g) {
             // Gives the first vertex joint 5 while the skin has two. The error points at node 3
             // because that node pairs the mesh with the skin; neither is wrong alone.
             size_t at = g.json["bufferViews"][2]["byteOffset"].get<size_t>();
             g.bin[at] = 5;
         },
         "nodes[3]"},
        {"child that does not exist", [](test::Glb& g) { g.json["nodes"][1]["children"] = {42}; },
         "nodes[1]"},
        {"cycle", [](test::Glb& g) { g.json["nodes"][2]["children"] = {1}; }, "nodes[2]"},
        {"skin joint that is no node",
         [](test::Glb& g) {
             // The rig has five nodes, so 9 names none of them.
             g.json["skins"][0]["joints"] = {1, 9};
         },
         "skins[0]"},
        {"clip on a missing node",
         [](test::Glb& g) { g.json["animations"][0]["channels"][0]["target"]["node"] = 17; },
         "animations[0].channels[0]"},
        {"wrong element type", [](test::Glb& g) { g.json["accessors"][0]["type"] = "VEC2"; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        // Numbers whose sums and products wrap round in 64 bits into an in-range answer.
        {"view offset that wraps",
         [](test::Glb& g) { g.json["bufferViews"][0]["byteOffset"] = ~uint64_t{0} - 7; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"accessor offset that wraps",
         [](test::Glb& g) { g.json["accessors"][0]["byteOffset"] = ~uint64_t{0} - 11; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"count whose bytes wrap",
         [](test::Glb& g) {
             // With a stride of 12 the last element starts at 2^62 * 12 = 3 * 2^64, which wraps to
             // 0 in 64 bits. A plain sum would then see 12 bytes used out of 36 and accept the
             // count. In the same way the view offset above, 2^64 - 8, plus 36 wraps to 28.
             g.json["bufferViews"][0]["byteStride"] = 12;
             g.json["accessors"][0]["count"] = (uint64_t{1} << 62) + 1;
         },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"count past the model's vertices", [](test::Glb& g) { g.json["accessors"][0]["count"] = 600000; },
         "meshes[0].primitives[0].POSITION (accessor 0)"},
        {"negative material", [](test::Glb& g) { g.json["meshes"][0]["primitives"][0]["material"] = -3; },
         "meshes[0].primitives[0]"},
    };
    for (const Case& c : cases) {
        // Each case damages its own new rig. Note that bytes() writes the "buffers" entry afresh,
        // so damage done there would be lost.
        test::Glb g = test::riggedGlb();
        c.damage(g);
        try {
            parse(g.bytes());
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const eng::ContentError& e) {
            // The place must match in full, so a refusal for some other reason fails the case; the
            // error's text is printed to show which one it was.
            EXPECT_EQ(e.field(), c.field) << c.name << ": " << e.what();
        }
    }
}

TEST(ModelFile, TooManyJointsForTheGpuIsRefused) {
    test::Glb g = test::riggedGlb();
    eng::ModelLimits tight;
    // The rig's skin has two joints, one more than this allows. The other limits keep their
    // defaults, so nothing else in the rig stands out.
    tight.maxJoints = 1;
    auto b = g.bytes();
    EXPECT_THROW(eng::parseModel(b.data(), b.size(), "Models/Rig", "Models/Rig.glb", tight),
                 eng::ContentError);
}

// Baked shade comes as COLOR_0: normalized shorts with alpha, or floats without; one colour a vertex.
TEST(ModelFile, VertexColoursAreReadWithOrWithoutAlpha) {
    {
        test::Glb g = test::riggedGlb();
        // The new accessor goes after the rig's seven and gets index 7, so the references already
        // in the JSON stay valid.
        int c =
            g.accessor(std::vector<uint16_t>{65535, 32768, 0, 65535, 0, 0, 0, 65535, 13107, 13107, 13107, 0},
                       5123, "VEC4", 3);
        // accessor() does not write this flag. With it a short is divided by 65535: 32768 gives
        // about 0.5 and 13107 gives 0.2.
        g.json["accessors"][c]["normalized"] = true;
        // Only the second mesh gets colours, so the first one shows what a mesh without them looks
        // like.
        g.json["meshes"][1]["primitives"][0]["attributes"]["COLOR_0"] = c;
        eng::ModelData m = parse(g.bytes());
        const auto& colors = m.meshes[1].primitives[0].colors;
        ASSERT_EQ(colors.size(), 3u);
        EXPECT_NEAR(colors[0].g, 0.5f, 1e-3f);
        EXPECT_NEAR(colors[2].r, 0.2f, 1e-3f);
        EXPECT_EQ(colors[2].a, 0.0f);
        EXPECT_TRUE(m.meshes[0].primitives[0].colors.empty());  // none given: white
    }
    {
        test::Glb g = test::riggedGlb();
        int c = g.accessor(std::vector<float>{0.25f, 0.5f, 1, 1, 1, 1, 0, 0, 0}, 5126, "VEC3", 3);
        g.json["meshes"][1]["primitives"][0]["attributes"]["COLOR_0"] = c;
        eng::ModelData m = parse(g.bytes());
        ASSERT_EQ(m.meshes[1].primitives[0].colors.size(), 3u);
        EXPECT_EQ(m.meshes[1].primitives[0].colors[0].r, 0.25f);
        // A colour without alpha is read as fully opaque.
        EXPECT_EQ(m.meshes[1].primitives[0].colors[0].a, 1.0f);
    }
    test::Glb g = test::riggedGlb();
    // The accessor is sound in itself; it only disagrees with the three positions. That is why the
    // error names the primitive and not the accessor.
    int c = g.accessor(std::vector<float>{1, 1, 1, 1, 1, 1}, 5126, "VEC3", 2);
    g.json["meshes"][1]["primitives"][0]["attributes"]["COLOR_0"] = c;
    try {
        parse(g.bytes());
        ADD_FAILURE() << "two colours for three vertices were accepted";
    } catch (const eng::ContentError& e) {
        EXPECT_EQ(e.field(), "meshes[1].primitives[0]") << e.what();
    }
}

// Builds a scene with a character at x = 10 and the rig on its child. The nodes of the model
// become objects below that child, and the controller starts in Bend and goes to Snap once the
// bool of that name is true.
class ModelScene : public test::WorldTest {
  protected:
    void SetUp() override {
        // The files have to be on disk before switchNow at the end, which loads the scene and
        // through it the controller and the model.
        auto b = test::riggedGlb().bytes();
        std::filesystem::create_directories(content / "Models");
        std::ofstream(content / "Models/Rig.glb", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        write("Animations/Rig.json", R"({"parameters": {"Snap": "bool"}, "layers": [{"entry": "Bend",
          "states": {"Bend": {"clip": "Models/Rig#Bend", "loop": false}, "Snap": {"clip": "Models/Rig#Snap", "loop": false}},
          "transitions": [{"from": "Bend", "to": "Snap", "conditions": [{"param": "Snap", "is": true}]}]}]})");
        // The animator sits on the character, the model on a child of it.
        write("scenes/build.json", R"({"scenes": ["S"]})");
        write("scenes/S.json", R"({"objects": [
          {"name": "Man", "position": [10, 0, 0], "components": [
            {"type": "Animator", "controller": "Animations/Rig"}],
           "children": [{"name": "Model", "components": [{"type": "ModelRenderer", "model": "Models/Rig"}]}]}]})");
        world->scenes().switchNow("S");
    }
    // The path runs from the scene's own objects, Man and Model, straight on into the model's node
    // names.
    eng::Entity* spine() { return world->findPath("Man/Model/Root/Hips/Spine"); }
    eng::Animator* animator() { return world->findPath("Man")->get<eng::Animator>(); }
};

TEST_F(ModelScene, NodesBecomeObjectsThatGameCodeFindsByName) {
    auto* mr = world->findPath("Man/Model")->get<eng::ModelRenderer>();
    ASSERT_NE(mr, nullptr);
    ASSERT_NE(spine(), nullptr);
    // Compares pointers: both ways of looking must reach the same object, not a copy of it.
    EXPECT_EQ(mr->node("Spine"), spine());
    // The character stands at 10 and Box is at -2 after the mirror, which makes 8.
    expectNear(mr->node("Box")->transform().position(), {8, 0, 0}, "a static node in the world");
}

TEST_F(ModelScene, AClipTurnsTheBoneAndTheJointMatrixFollows) {
    run(0.5);
    // The expected pose is worked out from the time the animator reports, so the steps of run()
    // need not add up to exactly 0.5. The bounds make sure the clip is really under way; at time 0
    // an unmoved spine would match.
    const double t = animator()->stateTime();
    ASSERT_GT(t, 0.4);
    ASSERT_LT(t, 0.6);
    // 90 degrees about the file's +y over one second, which our mirrored axes see as -y.
    const float angle = static_cast<float>(90 * t);
    // At 0.5 seconds the turn is 45 degrees and forward becomes about (-0.707, 0, 0.707).
    Vec3 fwd = spine()->transform().localRotation() * Vec3::forward();
    expectNear(fwd, {-std::sin(angle * eng::kDegToRad), 0, std::cos(angle * eng::kDegToRad)},
               "spine forward");

    // A vertex bound to the spine goes where the turned spine takes it.
    auto* mr = world->findPath("Man/Model")->get<eng::ModelRenderer>();
    // One matrix for each joint in the skin's order: 0 is Hips, 1 is Spine.
    std::vector<eng::Mat4> joints = mr->jointMatrices(0);
    ASSERT_EQ(joints.size(), 2u);
    const Vec3 rest{-1, 1, 0}, pivot{10, 1, 0};
    // Takes the vertex relative to the spine's rest place, turns it, and sets it down where the
    // spine stands in the world. At 45 degrees (-1, 0, 0) turns to about (-0.707, 0, -0.707) and
    // ends near (9.293, 1, -0.707).
    Vec3 want = pivot + Quat::axisAngle({0, 1, 0}, -angle * eng::kDegToRad) * (rest - Vec3{0, 1, 0});
    expectNear(joints[1].transformPoint(rest), want, "skinned vertex");
    // The hips did not move: their joint matrix keeps the rest pose where the model stands.
    expectNear(joints[0].transformPoint(rest), rest + Vec3{10, 0, 0}, "hips vertex");

    run(1.0);  // "loop": false holds the last key
    fwd = spine()->transform().localRotation() * Vec3::forward();
    // About 1.5 seconds have run on a clip of 1 second. Had it looped, the spine would be near the
    // halfway pose again instead of at the full 90 degrees.
    expectNear(fwd, {-1, 0, 0}, "held at the end");
}

TEST_F(ModelScene, SteppedKeysHoldUntilTheNextKey) {
    // Set before the first run, so nearly all the time that follows is spent in Snap.
    animator()->setBool("Snap", true);
    run(0.5);
    ASSERT_EQ(animator()->currentState(), "Snap");
    // The second key is at 1 second, so the rest pose still holds here. A linear clip would
    // already be turned by about 45 degrees.
    expectNear(spine()->transform().localRotation() * Vec3::forward(), {0, 0, 1}, "before the second key");
    // Brings the total to 1.1 seconds, which leaves some room past the key for the time taken to
    // enter the state.
    run(0.6);
    expectNear(spine()->transform().localRotation() * Vec3::forward(), {-1, 0, 0}, "after it");
}

TEST_F(ModelScene, ABadModelPathStopsTheSceneNamingTheField) {
    write("scenes/S.json", R"({"objects": [{"name": "Car", "components": [
      {"type": "ModelRenderer", "model": "Models/NoSuchCar"}]}]})");
    // A second world on the same folder, because the fixture's own has already loaded the good
    // scene in SetUp. The build list written there still names "S".
    eng::World w(content);
    try {
        w.scenes().switchNow("S");
        ADD_FAILURE() << "a missing model was accepted";
    } catch (const eng::ContentError& e) {
        EXPECT_EQ(e.objectPath(), "Car");
        EXPECT_EQ(e.field(), "ModelRenderer.model");
        // The scene gives the path without an extension; the message must name the actual file
        // that was looked for.
        EXPECT_NE(std::string(e.what()).find("Models/NoSuchCar.glb"), std::string::npos) << e.what();
    }
}

}  // namespace
