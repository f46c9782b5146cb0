// Damaged content: every fault is a ContentError naming the file, and none takes the
// program down (no escaping exception, no stack overflow).
#include <gtest/gtest.h>

#include <vector>

#include "platform/animation/animation.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/pictures/image.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "tests/platform/scene/core_fixture.h"

using namespace eng;

namespace {

// Target for damaged component data. The scenes below give its fields values that do not fit a
// float, an int, a bounded index or a nested list, and each kind of field must then be named in
// the error.
class FaultProbe : public Component {
  public:
    float speed = 0;
    int count = 0;
    int slot = 0;  // indexes a table of seven
    // Two levels deep so that an error has to spell out the whole position: 1e39 in the second
    // entry of the second row is reported as FaultProbe.grid[1][1], counting from zero.
    std::vector<std::vector<float>> grid;
    static void describe(Describe<FaultProbe>& d) {
        d.field("speed", &FaultProbe::speed);
        d.field("count", &FaultProbe::count);
        // Both bounds are allowed values: 6 loads, while -1 and 100 are refused with a message
        // that gives the range.
        d.field("slot", &FaultProbe::slot, 0, 6);
        d.field("grid", &FaultProbe::grid);
    }
};
ENG_COMPONENT(FaultProbe)

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    // nested(2, "[", "", "]") gives "[[]]". It loops instead of recursing, so a depth of 100000
    // costs the test itself no stack.
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

class ContentFaults : public test::WorldTest {
  protected:
    // gtest calls SetUp after the fixture is constructed, so the world already exists when the
    // scene list is written. Listing "Bad" lets loadBad switch to it by name.
    void SetUp() override { write("scenes/build.json", R"({"scenes": ["Bad"]})"); }

    // Loads scenes/Bad.json holding `text`; returns the error (empty when it loaded).
    std::optional<ContentError> loadBad(const std::string& text) {
        // Each call overwrites the same file, so one test can load many variants in turn under a
        // single scene name.
        write("scenes/Bad.json", text);
        try {
            world->scenes().switchNow("Bad");
        } catch (const ContentError& e) {
            // Only a ContentError becomes a result. An exception of another type passes through
            // and fails the test, which is how an escaping exception shows up.
            return e;
        }
        return std::nullopt;
    }
};

TEST_F(ContentFaults, DamagedScenesAreContentErrorsNamingFilePathAndField) {
    // The numbers fail at different stages. 1e999 does not fit a double, so the text itself is
    // refused before an object or field is known. 1e39 fits a double but not a float, whose
    // largest value is about 3.4e38, so the error can name object and field. 4294967296 is 2^32,
    // which would turn into 0 if it were cut to 32 bits.
    struct Case {
        std::string scene;
        // An empty path or field means the error must leave it empty too, because the fault was
        // met before an object was reached or outside a named one. An empty says accepts whatever
        // message comes, since find("") returns 0.
        std::string path, field, says;
    } cases[] = {
        {R"({"objects":[{"name":0.5}]})", "", "name", "expected a string"},
        {R"({"objects":[{"name":"A","children":[{"name":["B"]}]}]})", "A", "name", "expected a string"},
        {R"({"objects":[{"name":"A","position":[1e999,0,0]}]})", "", "", "number overflow"},
        {R"({"objects":[{"name":"A","position":[1e39,0,0]}]})", "A", "position", "out of range"},
        {R"({"objects":[{"name":"A","scale":[0,-1e300,0]}]})", "A", "scale", "out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","speed":-3.5e38}]}]})", "A",
         "FaultProbe.speed", "out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","count":4294967296}]}]})", "A",
         "FaultProbe.count", "expected an integer from"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","count":1e300}]}]})", "A",
         "FaultProbe.count", "expected an integer from"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","grid":[[1],[2,1e39]]}]}]})", "A",
         "FaultProbe.grid[1][1]", "out of range"},
        {R"({"objects":[{"name":"A","layer":-9223372036854775808}]})", "A", "layer", ""},
        // Nested far past any authored file: refused before the tree is built.
        {R"({"objects":[)" + nested(20000, R"({"name":"C","children":[)", "", "]}") + "]}", "", "",
         "nest deeper than 64 levels at line 1"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","grid":)" +
             nested(100000, "[", "", "]") + "}]}]}",
         "", "", "nest deeper than 64"},
    };
    for (const Case& c : cases) {
        std::optional<ContentError> e = loadBad(c.scene);
        // The message shows only the start of the scene: the one with 20000 nested objects is
        // about 520000 characters long.
        ASSERT_TRUE(e) << "loaded: " << c.scene.substr(0, 120);
        EXPECT_EQ(e->file(), "scenes/Bad.json");
        EXPECT_EQ(e->objectPath(), c.path) << e->what();
        EXPECT_EQ(e->field(), c.field) << e->what();
        EXPECT_NE(std::string(e->what()).find(c.says), std::string::npos) << e->what();
    }
    // And the world still loads a sound scene afterwards.
    EXPECT_FALSE(loadBad(R"({"objects":[{"name":"Fine","position":[1,2,3]}]})"));
    // The object must really be there: a load that reports no error but builds nothing would pass
    // the line above.
    EXPECT_NE(world->findPath("Fine"), nullptr);
}

// Puts a comma before each item but the first, so repeated(3, "x") gives "x,x,x" and the result
// can sit between JSON brackets as it is.
std::string repeated(size_t n, const std::string& item) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += (i ? "," : "") + item;
    return s;
}

// These scenes are valid JSON with too many entries or an index outside its range. 5000 children
// exceed the 4096 one object may hold, and the error names the list that is too long, not an entry
// in it.
TEST_F(ContentFaults, CountsAndIndexFieldsAreCappedNamingFilePathAndField) {
    struct Case {
        std::string scene;
        std::string path, field, says;
    } cases[] = {
        {R"({"objects":[{"name":"A","children":[)" + repeated(5000, R"({"name":"C"})") + "]}]}", "A",
         "children", "5000 children; one object holds at most 4096"},
        {R"({"objects":[)" + repeated(5000, R"({"name":"C"})") + "]}", "", "objects",
         "a scene holds at most"},
        {R"({"objects":[{"name":"A","components":[)" + repeated(300, R"({"type":"FaultProbe"})") + "]}]}",
         "A", "components", "300 components"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","slot":100}]}]})", "A",
         "FaultProbe.slot", "expected a number from 0 to 6, got 100"},
        {R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","slot":-1}]}]})", "A",
         "FaultProbe.slot", "from 0 to 6"},
    };
    for (const Case& c : cases) {
        std::optional<ContentError> e = loadBad(c.scene);
        ASSERT_TRUE(e) << "loaded: " << c.scene.substr(0, 120);
        EXPECT_EQ(e->file(), "scenes/Bad.json");
        EXPECT_EQ(e->objectPath(), c.path) << e->what();
        EXPECT_EQ(e->field(), c.field) << e->what();
        EXPECT_NE(std::string(e->what()).find(c.says), std::string::npos) << e->what();
    }
    // The upper bound itself must load, which catches a range check that is off by one.
    EXPECT_FALSE(loadBad(R"({"objects":[{"name":"A","components":[{"type":"FaultProbe","slot":6}]}]})"));

    // Every copy of a template counts: 60 x 60 copies of one with 60 components.
    write("Rep/Leaf.json",
          R"({"name":"Leaf","components":[)" + repeated(60, R"({"type":"FaultProbe"})") + "]}");
    // A Leaf counts 61 (one object and 60 components), so a Mid counts 1 + 60 x 61 = 3661. Sixty
    // of them under Top make 219661 with Top itself, past 200000, although no list in these files
    // holds more than 60 entries.
    write("Rep/Mid.json",
          R"({"name":"Mid","children":[)" + repeated(60, R"({"template":"Rep/Leaf"})") + "]}");
    std::optional<ContentError> e = loadBad(R"({"objects":[{"name":"Top","children":[)" +
                                            repeated(60, R"({"template":"Rep/Mid"})") + "]}]}");
    ASSERT_TRUE(e);
    // The scene is named, not a template, because neither template is too large alone; only the
    // scene's use of them is.
    EXPECT_EQ(e->file(), "scenes/Bad.json");
    EXPECT_NE(std::string(e->what()).find("grows past 200000 objects and components"), std::string::npos)
        << e->what();
    // One Mid under one object comes to 3662, so the same templates load when used sparingly.
    EXPECT_FALSE(loadBad(R"({"objects":[{"name":"Fine","children":[{"template":"Rep/Mid"}]}]})"));
}

// A picture's size is read from its header; content gets the web's limits on it.
TEST_F(ContentFaults, PicturesLargerThanTheWebAllowsAreRefusedNamingTheFile) {
    auto png = [&](const std::string& path, uint32_t w, uint32_t h) {
        // Writes the signature, the start of the IHDR chunk and zero bytes, with no image data at
        // all. A size check that needed decoded pixels could not work on this file. Width and
        // height go highest byte first: 4096 becomes 00 00 10 00.
        std::string b = "\x89PNG\r\n\x1a\n";
        // The length is given because the literal begins with zero bytes; without it the string
        // would end at the first one and be empty.
        b += std::string("\0\0\0\x0dIHDR", 8);
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8)
                b += static_cast<char>((v >> shift) & 0xff);
        write(path + ".png", b + std::string(17, '\0'));
    };
    png("Pics/Fine", 4096, 4096);
    EXPECT_EQ(loadSprite(*world, "Pics/Fine").width, 4096);
    // 4097x4096 is one column more than the size accepted above, and 8193x1 has very few pixels
    // but one very long side.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{8192, 8192}, {8193, 1}, {4097, 4096}}) {
        png("Pics/Huge", w, h);
        try {
            loadSprite(*world, "Pics/Huge");
            ADD_FAILURE() << w << "x" << h << " was accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), "Pics/Huge.png");
            EXPECT_NE(std::string(e.what()).find(std::to_string(w) + "x" + std::to_string(h)),
                      std::string::npos)
                << e.what();
        }
    }
}

// Nesting has to be counted across files: a template placed as a child continues the depth of the
// object that holds it instead of starting again at zero.
TEST_F(ContentFaults, ObjectsAndTemplatesShareOneNestingCap) {
    // A chain of templates each holding the next under a child: fine while short.
    for (int i = 0; i < 8; ++i)
        write("Chain/T" + std::to_string(i) + ".json",
              i == 7 ? R"({"name":"End"})"
                     : R"({"name":"T","children":[{"template":"Chain/T)" + std::to_string(i + 1) + R"("}]})");
    EXPECT_NE(world->resources().build("Chain/T0"), nullptr);

    // A template that contains itself, directly or through another, ends at the cap.
    write("Loop/A.json", R"({"name":"A","children":[{"template":"Loop/B"}]})");
    // Each turn of the loop adds three levels, A, B and Deeper, so plain objects and templates
    // both use up the cap of 64. Each file alone is shallow, and only the running depth can stop
    // the build.
    write("Loop/B.json", R"({"name":"B","children":[{"name":"Deeper","children":[{"template":"Loop/A"}]}]})");
    try {
        world->resources().build("Loop/A");
        FAIL() << "a template loop was built";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("nest deeper than 64 levels"), std::string::npos) << e.what();
        // The error names the template that build was asked for, even though the loop also runs
        // through Loop/B.
        EXPECT_EQ(e.file(), "Loop/A.json");
    }
}

TEST_F(ContentFaults, DamagedAnimatorAndLayerFilesAreContentErrors) {
    const std::pair<const char*, const char*> animators[] = {
        {R"({"layers": [{"name": 5, "states": {"Idle": {}}}]})", "cannot be read"},
        {R"({"layers": [{"states": {"Idle": {}}, "transitions": 7}]})", "cannot be read"},
        {R"({"layers": [{"states": {"Idle": {}}, "transitions": [{"from": "Idle", "to": "Idle",
             "conditions": [{"parameter": "n", "equals": 1e999}]}]}]})",
         "number overflow"},
    };
    for (auto& [text, says] : animators) {
        write("Animations/Bad.json", text);
        try {
            world->service<Animations>().loadController("Animations/Bad");
            ADD_FAILURE() << "loaded: " << text;
        } catch (const ContentError& e) {
            // The file is named with its folder and extension, although loadController was given
            // neither the extension nor a full path.
            EXPECT_EQ(e.file(), "Animations/Bad.json");
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }

    // layers.json is read when physics starts; a bad one leaves every layer colliding.
    const char* layerFiles[] = {R"({"ignore": [[4294967297, 1]]})", R"({"ignore": [[-4294967295, 1]]})",
                                R"({"ignore": [[1, 1e999]]})"};
    // The first two numbers are 2^32 + 1 and -2^32 + 1. Both become 1 if cut to 32 bits, which
    // would make layer 1 ignore itself, so the check below asks about exactly that pair.
    for (const char* text : layerFiles) {
        auto dir = test::freshDir("layers");
        std::filesystem::create_directories(dir / "physics");
        std::ofstream(dir / "physics" / "layers.json") << text;
        // Drops lines logged earlier, so that the search below sees only what this world logs.
        Log::take();
        {
            // The world gets its own folder, filled beforehand, and ends with this block, before
            // the folder is deleted. Here a bad file does not throw: the world starts, and the
            // fault is only logged.
            World w(dir);
            EXPECT_TRUE(w.service<Physics>().layersCollide(1, 1)) << text;
        }
        std::string log;
        for (auto& l : Log::take())
            log += l;
        EXPECT_NE(log.find("physics/layers.json"), std::string::npos) << log;
        std::filesystem::remove_all(dir);
    }
}

TEST(NestingCheck, CountsOnlyRealBracketsAndSaysWhere) {
    // An empty result means no problem, and a depth equal to the limit is still allowed.
    EXPECT_EQ(nestingProblem("[[[]]]", 3), "");
    // Brackets inside strings do not count, even after an escaped quote, which must not be taken
    // for the end of the string.
    EXPECT_EQ(nestingProblem(R"(["[[[[", "\"[[[["])", 1), "");
    EXPECT_EQ(nestingProblem("// [[[[\n[ /* {{{{ */ ]", 1), "");
    // Line and column count from 1 and point at the bracket that goes too deep: the brace is level
    // 1, the bracket in column 8 level 2, and the one in column 9 level 3.
    EXPECT_EQ(nestingProblem("{\n  \"a\": [[1]]}", 2),
              "arrays and objects nest deeper than 2 levels at line 2, column 9");
    // Without comments a slash is just a character, and brackets after it count.
    EXPECT_NE(nestingProblem("[\"x\", /[[", 2, false), "");
}

}  // namespace
