// Mission data that cannot be played is a content error when the scene loads.
#include "gameplay/mission/GameManager1.h"
#include "platform/scene/scenes.h"
#include "tests/platform/scene/core_fixture.h"

namespace {

// Writes a minimal one-scene content set in which the marker name and the spot's link are the
// parts a test can vary, so a failed load points at the value the test passed in.
class MissionContent : public test::WorldTest {
  protected:
    // A director with three vehicles, one mission with one marker, one spot.
    void writeScene(const std::string& markerName, int linkedLevel = 0) {
        write("scenes/build.json", R"({"scenes": ["City"]})");
        // The marker name goes in twice, as the end of the reference path and as the child's own
        // name. The reference therefore resolves even for a bad name, which leaves the index check
        // to reject it.
        write("scenes/City.json", R"({"objects": [
          {"name": "Director", "components": [{"type": "GameManager1",
            "otherVehicles": ["@Cars/A", "@Cars/B", "@Cars/C"], "Levels": "@Missions", "LevelSpots": "@Spots"}]},
          {"name": "Cars", "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]},
          {"name": "Spots", "children": [{"name": "Spot", "components": [{"type": "LevelSpot", "LinkedLevel": )" +
                                      std::to_string(linkedLevel) + R"(}]}]},
          {"name": "Missions", "children": [{"name": "M0", "active": false,
            "components": [{"type": "LevelStats", "otherVehiclePos": ["@Missions/M0/Markers/)" +
                                      markerName + R"("]}],
            "children": [{"name": "Markers", "children": [{"name": ")" +
                                      markerName + R"("}]}]}]}
        ]})");
    }
};

}  // namespace

TEST_F(MissionContent, VehicleMarkersMustNameAnIndexOfOtherVehicles) {
    // Three vehicles allow 0 to 2, so "3" is one past the end and "-1" is below the start. A
    // lenient number parser would read 1 from "1a", "+1" and "01x", so these show that the whole
    // name has to be a plain index.
    for (const char* bad : {"3", "x", "-1", "1a", "+1", "01x"}) {
        writeScene(bad);
        eng::World w(content);
        try {
            w.scenes().switchNow("City");
            ADD_FAILURE() << "marker \"" << bad << "\" was accepted";
        } catch (const eng::ContentError& e) {
            EXPECT_EQ(e.file(), "scenes/City.json") << bad;
            EXPECT_EQ(e.objectPath(), std::string("Missions/M0/Markers/") + bad) << bad;
            EXPECT_EQ(e.field(), "LevelStats.otherVehiclePos[0]") << bad;
            EXPECT_NE(std::string(e.what()).find("0 to 2"), std::string::npos) << e.what();
        }
    }
}

TEST_F(MissionContent, ValidMarkersLoad) {
    // The highest index that three vehicles allow, so an upper bound set one too low would show
    // here.
    writeScene("2");
    eng::World w(content);
    EXPECT_NO_THROW(w.scenes().switchNow("City"));
}

TEST_F(MissionContent, SpotsMustLinkToAMission) {
    // The marker "0" is valid, so the link is the one thing left to reject: the scene has a single
    // mission, index 0, and 4 points past it.
    writeScene("0", 4);
    eng::World w(content);
    try {
        w.scenes().switchNow("City");
        ADD_FAILURE() << "a spot linked to no mission was accepted";
    } catch (const eng::ContentError& e) {
        EXPECT_EQ(e.objectPath(), "Spots/Spot");
        EXPECT_EQ(e.field(), "LevelSpot.LinkedLevel");
    }
}
