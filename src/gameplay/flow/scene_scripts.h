#pragma once
// The small scripts that start each scene and hand over to the panels, the
// first-run weapon keys, and the object that brings the process-wide services
// (host receiver, language, music, UI root) into whichever scene runs first.
#include <memory>

#include "platform/audio/audio.h"
#include "platform/scene/scenes.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class StartScene : public eng::Component {
  public:
    void onStart() override;
};

class MenuScene : public eng::Component {
  public:
    void onStart() override;
    // Gives a fresh install its rifle, rockets and machine gun rounds and the two
    // weapons; a later start changes nothing.
    static void firstRunWeapons(eng::PrefStore& prefs);
};

class LoadScene : public eng::Component {
  public:
    void onStart() override;
};

class GameScene : public eng::Component {
  public:
    void ShowAd();
    void onCreate() override;
    void onStart() override;
    static void describe(eng::Describe<GameScene>& d) { d.op("ShowAd", &GameScene::ShowAd); }
};

class StartNextScene : public eng::Component {
  public:
    int mNextScene = 3;
    float mPlaySceneInSeconds = 1;
    void onStart() override;
    static void describe(eng::Describe<StartNextScene>& d) {
        d.field("mNextScene", &StartNextScene::mNextScene);
        d.field("mPlaySceneInSeconds", &StartNextScene::mPlaySceneInSeconds);
    }
};

// A menu script driven by buttons: play loads the gameplay scene step by step behind a bar.
class MainMenu : public eng::Component {
  public:
    eng::Ref<eng::Entity> LoadingDailog;
    eng::AudioClipRef startBtnSound;
    eng::Ref<eng::Slider> loadingSlider;
    std::shared_ptr<const eng::SceneLoad> asyncLevelLoad;
    eng::Ref<eng::AudioSource> myAudio;

    void PlayButton();
    void PlayButtonSound();
    void MoreGamesButton() { PlayButtonSound(); }
    void RateUsButton() { PlayButtonSound(); }
    void onStart() override;
    void onFixedStep() override;
    static void describe(eng::Describe<MainMenu>& d);
};

class FDScene : public eng::Component {
  public:
    void onStart() override;
};

class FDYScene : public eng::Component {
  public:
    void onStart() override;
};

// Makes the process-wide services from their template once per run, whichever
// scene comes first, so every scene has the device's language and the host's answers.
class ProcessServices : public eng::Component {
  public:
    eng::TemplateRef services;
    void onCreate() override;
    static void describe(eng::Describe<ProcessServices>& d) {
        d.field("services", &ProcessServices::services);
    }
};
