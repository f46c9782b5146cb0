// The city's missions as a player sees them: the intros' moving cameras, the
// running objective's line and minimap marks, and the taxi's drop-off scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/language/language.h"
#include "core/language/language_components.h"
#include "core/wallet/keys.h"
#include "gameplay/hud/ObjectiveLine.h"
#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelSpot.h"
#include "gameplay/mission/LevelStats.h"
#include "platform/kits/minimap.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"

namespace {

class CityMission : public ::testing::Test {
  protected:
    eng::World world;
    GameManager1* gm = nullptr;

    void SetUp() override {
        world.prefs().setInt(game::keys::Level7Locked, 1);  // the convoy paid for
        world.scenes().switchNow("GamePlay");
        run(0.1);
        gm = GameManager1::instance.get();
        ASSERT_NE(gm, nullptr);
    }
    ~CityMission() override { LanguageManager::mLanguage = Language::English; }

    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i)
            world.runFrame(eng::World::kHeadlessStep);
    }
    eng::Entity* at(const std::string& path) {
        eng::Entity* e = world.findPath(path);
        EXPECT_NE(e, nullptr) << path;
        return e;
    }
    // Walks into the mission's spot and taps Accept, as a player does.
    void accept(int mission) {
        at("Spots/Spot" + std::to_string(mission))->get<LevelSpot>()->onEntered(*at("Player"));
        ASSERT_TRUE(at("HUD/Dialogs/MissionDailog")->activeInTree());
        ASSERT_TRUE(at("HUD/Dialogs/MissionDailog/Accept")->get<eng::Button>()->click());
    }
    bool lineShown() { return at("HUD/Canvas3/Objective/Panel")->activeInTree(); }
    std::string line() { return at("HUD/Canvas3/Objective/Panel/Text")->get<eng::Label>()->text; }
    bool marked(const std::string& path) {
        eng::Entity* e = at(path);
        auto m = at("HUD/Canvas1/MiniMap")->get<eng::Minimap>()->model();
        return std::any_of(m.marks.begin(), m.marks.end(), [&](auto& k) { return k.object == e; });
    }
    bool mainCameraOn() { return at("MainCamera")->get<eng::Camera>()->enabled(); }
};

// Every intro moves its camera over the mission's ground for its length, with the
// mission's name as caption, and hands back to the player's camera at the end.
TEST_F(CityMission, EachIntroMovesItsCameraAndEndsOnThePlayersCamera) {
    struct Case {
        int mission;
        double length;
        const char* part;  // the shot below the intro object, "" for the intro itself
        const char* en;
        const char* cn;
    };
    const Case cases[] = {{1, 6, "", "Break the car ring", "捣毁汽车团伙"},
                          {3, 6, "", "Sky hunt", "空中猎杀"},
                          {4, 5, "", "Getaway", "逃亡"},
                          {7, 6, "/Part1", "Last stand", "最后一战"},
                          {7, 9, "/Part2", "Here they come", "他们来了"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mission " + std::to_string(c.mission) + c.part);
        if (c.mission == 7) LanguageManager::mLanguage = Language::Chinese;
        world.scenes().switchNow("GamePlay");  // the labels take the language on load
        run(0.1);
        gm = GameManager1::instance.get();
        accept(c.mission);
        const std::string shot = "Missions/Mission" + std::to_string(c.mission) + "/Intro" + c.part;
        if (std::string(c.part) == "/Part2") run(6);
        run(0.2);
        ASSERT_TRUE(at(shot)->activeInTree());
        EXPECT_FALSE(mainCameraOn());
        EXPECT_FALSE(lineShown()) << "no objective line over an intro";
        eng::Entity* cam = at(shot + "/Camera");
        EXPECT_EQ(eng::Camera::main(world), cam->get<eng::Camera>()) << "the screen shows the intro's camera";
        const auto* label = at(shot + "/Caption/Title")->get<eng::Label>();
        EXPECT_EQ(label->text, c.mission == 7 ? c.cn : c.en);
        eng::Vec3 from = cam->transform().position();
        run(c.length / 2);
        eng::Vec3 half = cam->transform().position();
        run(c.length / 2 - 0.4);
        eng::Vec3 to = cam->transform().position();
        EXPECT_GT((half - from).length(), 2.0f) << "the camera moves";
        EXPECT_GT((to - half).length(), 0.3f) << "and is still moving late in the shot";
        run(0.5);
        EXPECT_FALSE(at(shot)->activeInTree());
        if (std::string(c.part) != "/Part1") {
            EXPECT_TRUE(mainCameraOn()) << "the player's camera is back";
            EXPECT_EQ(eng::Camera::main(world), at("MainCamera")->get<eng::Camera>());
            EXPECT_TRUE(lineShown());
        }
        LanguageManager::mLanguage = Language::English;
    }
}

// The line follows the running objective in the player's language, and the minimap
// marks that objective's targets only; both go when the mission is over.
TEST_F(CityMission, TheObjectiveLineAndMarksFollowTheRunningObjective) {
    EXPECT_FALSE(lineShown()) << "free roam shows no objective";
    EXPECT_FALSE(marked("Missions/Mission7/Gunmen/PadGunmanA"));
    accept(7);
    run(16);
    ASSERT_NE(gm->runningObjective(), nullptr);
    EXPECT_TRUE(lineShown());
    EXPECT_EQ(line(), "Hold the helipad: take out the 6 gunmen");
    EXPECT_TRUE(marked("Missions/Mission7/Gunmen/PadGunmanA"));
    EXPECT_TRUE(marked("Missions/Mission7/Gunmen/PadGunmanF"));
    EXPECT_FALSE(marked("Missions/Mission7/Wave/WaveGunmanA")) << "the next objective's targets wait";

    LanguageManager::mLanguage = Language::Chinese;
    run(0.1);
    EXPECT_EQ(line(), "守住停机坪：消灭6名枪手");

    gm->updateObjective();  // as the last gunman's death does
    run(0.1);
    EXPECT_EQ(line(), "击落2架直升机并消灭4名枪手");
    EXPECT_TRUE(marked("Missions/Mission7/Wave/WaveGunmanA"));
    EXPECT_TRUE(marked("Missions/Mission7/Wave/WaveGunshipB"));
    EXPECT_FALSE(marked("Missions/Mission7/Gunmen/PadGunmanA")) << "a finished objective's are not marked";
    EXPECT_TRUE(marked("City/Buildings/Block32A")) << "the city's own marks stay";

    gm->gameOver = true;  // lost: the clock ran out
    run(0.1);
    EXPECT_FALSE(lineShown());
    EXPECT_FALSE(marked("Missions/Mission7/Wave/WaveGunmanA"));
}

// Under the line, what is left of the objective's targets, by kind, in the player's language.
TEST_F(CityMission, TheObjectiveLineCountsWhatIsLeft) {
    auto count = [&] { return at("HUD/Canvas3/Objective")->get<ObjectiveLine>()->shownCount(); };
    accept(7);
    run(16);
    ASSERT_NE(gm->runningObjective(), nullptr);
    EXPECT_EQ(count(), "Gunmen 6/6");
    // A gunman that dies leaves its objective, as it does when shot down.
    at("Missions/Mission7/Gunmen/PadGunmanA")->setParent(nullptr);
    run(0.1);
    EXPECT_EQ(count(), "Gunmen 5/6");
    LanguageManager::mLanguage = Language::Chinese;
    run(0.1);
    EXPECT_EQ(count(), "枪手 5/6") << "the totals outlive a change of language";
    gm->updateObjective();
    run(0.1);
    EXPECT_EQ(count(), "枪手 4/4   炮艇 2/2");
    world.remove(at("Missions/Mission7/Wave/WaveGunshipA"));
    run(0.1);
    EXPECT_EQ(count(), "枪手 4/4   炮艇 1/2");
    LanguageManager::mLanguage = Language::English;
    run(0.1);
    EXPECT_EQ(count(), "Gunmen 4/4   Gunships 1/2");
}

TEST(ObjectiveCount, KindsWithoutTargetsAreLeftOut) {
    const int none[ObjectiveLine::kKinds] = {0, 0, 0};
    const int cars[ObjectiveLine::kKinds] = {0, 2, 0}, carsOf[ObjectiveLine::kKinds] = {0, 3, 0};
    const int mixed[ObjectiveLine::kKinds] = {4, 0, 1}, mixedOf[ObjectiveLine::kKinds] = {4, 3, 1};
    EXPECT_EQ(ObjectiveLine::countText(Language::English, none, none), "") << "a drive counts nothing";
    EXPECT_EQ(ObjectiveLine::countText(Language::English, cars, carsOf), "Cars 2/3");
    EXPECT_EQ(ObjectiveLine::countText(Language::Chinese, mixed, mixedOf), "枪手 4/4   汽车 0/3   炮艇 1/1");
}

// A boarding objective has no targets of its own: its vehicle is marked until the player is in.
TEST_F(CityMission, ABoardingObjectiveMarksItsVehicle) {
    EXPECT_FALSE(marked("VehiclePlay/NormalCar"));
    accept(4);
    run(5.5);
    EXPECT_EQ(line(), "Get into the car");
    EXPECT_EQ(at("HUD/Canvas3/Objective")->get<ObjectiveLine>()->shownCount(), "") << "nothing to count";
    EXPECT_TRUE(marked("VehiclePlay/NormalCar"));
    EXPECT_FALSE(marked("Vehicles/Tank"));
    gm->updateObjective();  // as getting in does
    run(0.1);
    EXPECT_FALSE(marked("VehiclePlay/NormalCar"));
    EXPECT_TRUE(marked("Missions/Mission4/Hideout/HideoutDrop"));
}

// The opening story the city's HUD runs: four pages, each in both languages.
TEST_F(CityMission, TheOpeningStoryHasFourPagesInBothLanguages) {
    auto* ui = gm->uiManRef.get();
    ASSERT_EQ(ui->initialStoryText.size(), 4u);
    ASSERT_EQ(ui->initialStorySprites.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(ui->initialStorySprites[i].get(), nullptr) << i;
        eng::Entity* page = ui->initialStoryText[i].get();
        ASSERT_NE(page, nullptr) << i;
        auto* text = page->get<LanguageTextComponent>();
        ASSERT_NE(text, nullptr) << page->path();
        EXPECT_FALSE(text->EnglishText.empty()) << page->path();
        EXPECT_FALSE(text->ChineseText.empty()) << page->path();
    }
}

// The taxi's drop-off: its camera, the passenger walking off before the HUD takes him
// away at 2.5 s, and the player's camera back after 8 s.
TEST_F(CityMission, TheDropOffScenePlaysAtTheHarbourMarket) {
    accept(2);
    run(5.2);
    ASSERT_EQ(gm->runningObjective(), at("Missions/Mission2/0"));
    EXPECT_EQ(line(), "Drive your passenger to the harbour market");
    EXPECT_TRUE(marked("Missions/Mission2/0/HarbourDrop"));
    gm->uiManRef->PlayPickDropAnim(0);
    eng::Entity* passenger = at("DropOffScenes/DropOff0")->child(0);
    eng::Entity* cam = at("DropOffScenes/DropOff0/Camera");
    run(0.1);
    eng::Vec3 out = passenger->transform().position();
    eng::Vec3 drop = at("Missions/Mission2/0/HarbourDrop")->transform().position();
    EXPECT_LT((out - drop).length(), 3.0f) << "he gets out at the drop point";
    EXPECT_FALSE(mainCameraOn());
    EXPECT_EQ(eng::Camera::main(world), cam->get<eng::Camera>());
    run(2.2);
    EXPECT_GT(passenger->transform().position().z - out.z, 2.0f) << "and walks toward the market";
    eng::Vec3 before = cam->transform().position();
    run(0.4);
    EXPECT_FALSE(passenger->activeInTree());
    EXPECT_GT((cam->transform().position() - before).length(), 5.0f) << "the camera cuts as he goes";
    run(5.5);
    EXPECT_FALSE(at("DropOffScenes/DropOff0")->activeInTree());
    EXPECT_TRUE(mainCameraOn());
    EXPECT_EQ(eng::Camera::main(world), at("MainCamera")->get<eng::Camera>());
}

}  // namespace
