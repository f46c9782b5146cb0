/*
 * Starts each scene by showing its first panel, and loads the next scene where the script's job is
 * to move on. The start, menu and load scripts first set the time scale back to 1, so a hold left
 * by the previous scene cannot freeze them. Scene changes go either through the loading panel,
 * through a timed routine, or through a stepwise load whose progress fills a slider. One further
 * script creates the services that outlive a single scene.
 */
#include "gameplay/flow/scene_scripts.h"

#include <algorithm>

#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/BKMusic.h"
#include "frontend/MainPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/load_panels.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_message.h"
#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/scene/content.h"
#include "platform/scene/routine.h"
#include "platform/scene/world.h"

ENG_COMPONENT(StartScene)
ENG_COMPONENT(MenuScene)
ENG_COMPONENT(LoadScene)
ENG_COMPONENT(GameScene)
ENG_COMPONENT(StartNextScene)
ENG_COMPONENT(MainMenu)
ENG_COMPONENT(FDScene)
ENG_COMPONENT(FDYScene)
ENG_COMPONENT(ProcessServices)

void StartScene::onStart() {
    world().clock().setTimeScale(1);
    UIManager1::Instance().ShowPanel<StartPanel>();
}

void MenuScene::firstRunWeapons(eng::PrefStore& prefs) {
    // The flag is 0 only before the first run; afterwards the player's ammunition must not be
    // overwritten.
    if (prefs.getInt(game::keys::FirstTime) != 0) return;
    prefs.setInt(game::keys::FirstTime, 1);
    prefs.setInt(game::keys::RifleAmmo, 50);
    // Despite the key's name, 1 means the weapon is owned; UIManager::isWeaponLocked reads it the
    // same way.
    prefs.setInt(game::keys::weaponLocked(1), 1);
    prefs.setInt(game::keys::MissileAmmo, 10);
    prefs.setInt(game::keys::weaponLocked(2), 1);
    prefs.setInt(game::keys::MachineGunAmmo, 30);
    (void)prefs.flushInBackground([](const eng::PrefStore::FlushResult& r) {
        if (!r.ok) eng::logError("menu: the first-run weapons were not saved: ", r.error);
    });
}

void MenuScene::onStart() {
    world().clock().setTimeScale(1);
    firstRunWeapons(game::prefs());
    UIManager1::Instance().ShowPanel<MainPanel>();
    AdShow::ReqOperate(1);
}

void LoadScene::onStart() {
    world().clock().setTimeScale(1);
    UIManager1& ui = UIManager1::Instance();
    ui.ShowPanel<LoadPanel>();
    ui.HidePanel<MainPanel>();
    ui.HidePanel("LevelPanel");
    // The gameplay scene loads only when the panel calls this function back, after its animation.
    if (LoadPanel* load = ui.GetPanel<LoadPanel>()) {
        eng::World* w = &world();
        load->GoMain([w] { loadSceneByName(*w, "GamePlay"); });
    }
}

void GameScene::onCreate() {
    game::prefs().setInt(game::keys::GunDrawn, 0);
    game::flushPrefs();
    UIManager1::Instance().ShowPanel<GamePanel>();
}

void GameScene::onStart() {
    // Called by name after a delay of 1, so the string and the op in describe have to change
    // together.
    invoke("ShowAd", 1);
}

void GameScene::ShowAd() {
    AdShow::ReqOperate(2);
}

namespace {
eng::Routine loadAfter(eng::World& world, double seconds, int index) {
    // Waits in game time, so a stopped clock also holds back the scene change.
    co_await eng::GameSeconds{seconds};
    const auto& list = world.scenes().buildList();
    // The negative test comes before the cast, which would turn -1 into a huge index. The default
    // index 3 needs a build list of at least four scenes.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        eng::logError("scenes: no scene at build index ", index, " (the build list has ", list.size(), ")");
        co_return;
    }
    loadSceneByName(world, list[static_cast<size_t>(index)]);
}
}  // namespace

void StartNextScene::onStart() {
    startRoutine(loadAfter(world(), mPlaySceneInSeconds, mNextScene));
}

void MainMenu::onStart() {
    myAudio = entity().get<eng::AudioSource>();
    world().service<eng::Device>().setNeverSleep(true);
}

void MainMenu::onFixedStep() {
    // Nothing to report until PlayButton has started a load.
    if (!asyncLevelLoad) return;
    if (eng::Slider* s = loadingSlider.get())
        s->setValue(std::clamp(asyncLevelLoad->progress(), 0.0f, 1.0f));
    else
        eng::logInfo("Async not loaded!");
}

void MainMenu::PlayButton() {
    if (eng::AudioSource* a = myAudio.get(); a && startBtnSound) a->playOnce(startBtnSound);
    if (eng::Entity* d = LoadingDailog.get()) d->setActive(true);
    if (world().scenes().indexOf("GamePlay") < 0) {
        eng::logError("menu: no scene \"GamePlay\" in the build list");
        return;
    }
    // Kept in the field because onFixedStep reads its progress on later steps.
    asyncLevelLoad = world().scenes().loadStepwise("GamePlay");
}

void MainMenu::PlayButtonSound() {
    if (eng::AudioSource* a = myAudio.get()) a->play();
}

void MainMenu::describe(eng::Describe<MainMenu>& d) {
    d.field("LoadingDailog", &MainMenu::LoadingDailog);
    d.field("startBtnSound", &MainMenu::startBtnSound);
    d.field("loadingSlider", &MainMenu::loadingSlider);
    d.field("myAudio", &MainMenu::myAudio);
    d.op("PlayButton", &MainMenu::PlayButton);
    d.op("PlayButtonSound", &MainMenu::PlayButtonSound);
    d.op("MoreGamesButton", &MainMenu::MoreGamesButton);
    d.op("RateUsButton", &MainMenu::RateUsButton);
}

void FDScene::onStart() {
    // Shows the notice for as long as the panel cannot be made.
    showPanelOrNotice("FDPanel");
}

void FDYScene::onStart() {
    showPanelOrNotice("FDYPanel");
}

void ProcessServices::onCreate() {
    // Made already this run (or by whoever set up the host receiver).
    if (BKMusic::instance || ClientIdeMessage::Instance()) return;
    if (services.empty()) {
        eng::logError("scenes: ProcessServices on \"", entity().path(), "\" names no services template");
        return;
    }
    try {
        world().resources().instantiate(services.path);
    } catch (const eng::ContentError& e) {
        eng::logError("scenes: the process-wide services cannot be made: ", e.what());
    }
    UIManager1::Instance().canvas();
}
