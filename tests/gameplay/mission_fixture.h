#pragma once
// The MissionTest scene in a world of its own, with the loop run in game
// seconds and shortcuts for what a player does there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/language/language.h"
#include "core/wallet/store.h"
#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelSpot.h"
#include "gameplay/mission/MissionTarget.h"
#include "gameplay/mission/Timer.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "tests/test_content.h"

namespace test {

class MissionScene : public ::testing::Test {
  protected:
    std::unique_ptr<eng::World> world;
    GameManager1* gm = nullptr;
    Timer* timer = nullptr;
    UIManager* ui = nullptr;
    std::filesystem::path contentDir;  // empty: the game's own content

    MissionScene() { open(); }
    ~MissionScene() override { LanguageManager::mLanguage = Language::English; }

    // Builds the world; a test may give the store first (the disk, a seeded one).
    void open(std::unique_ptr<eng::PrefStore> store = nullptr) {
        world.reset();
        // A test's own folder goes in front of the tests' and the shipped content.
        world = std::make_unique<eng::World>(
            contentDir.empty()
                ? testContent()
                : eng::ContentFolders({contentDir, SC_TEST_CONTENT, eng::World::defaultContentDir()}));
        if (store) world->setPrefs(std::move(store));
        world->scenes().switchNow("MissionTest");
        frames(1);
        gm = GameManager1::instance.get();
        ASSERT_NE(gm, nullptr);
        timer = gm->entity().get<Timer>();
        ui = gm->entity().get<UIManager>();
    }
    eng::PrefStore& prefs() { return world->prefs(); }

    eng::Entity* at(std::string_view path) {
        eng::Entity* e = world->findPath(path);
        EXPECT_NE(e, nullptr) << path;
        return e;
    }
    bool shown(std::string_view path) { return at(path)->activeInTree(); }
    template <class T>
    T* comp(std::string_view path) {
        eng::Entity* e = at(path);
        T* c = e ? e->get<T>() : nullptr;
        EXPECT_NE(c, nullptr) << path;
        return c;
    }
    std::string offerText() { return comp<eng::Label>("HUD/Dialogs/MissionDailog/MissionText")->text; }
    bool cameraOn() { return comp<eng::Camera>("MainCamera")->enabled(); }
    bool musicOn() { return comp<eng::AudioSource>("MainCamera")->enabled(); }
    // Sounds started since the last call, as "clip @ object".
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (auto& s : world->service<eng::Audio>().takeStarted())
            out.push_back(s.clip + " @ " + s.object);
        return out;
    }
    bool heard(const std::string& soundAtObject) {
        for (auto& s : sounds())
            if (s == soundAtObject) return true;
        return false;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world->runFrame(eng::World::kHeadlessStep);
    }
    void run(double seconds) {
        frames(static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep - 1e-9)));
    }

    void walkInto(std::string_view spot) {
        at(cat("Spots/", spot))->get<LevelSpot>()->onEntered(*at("Player"));
    }
    static std::string cat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
    // Offers and accepts the mission of a spot.
    void accept(std::string_view spot) {
        walkInto(spot);
        gm->AcceptMission();
    }
    void destroy(std::string_view path) { at(path)->get<MissionTarget>()->Destroy(); }
};

}  // namespace test
