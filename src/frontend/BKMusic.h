#pragma once
// The audio service of the front end, kept across scene loads: the music
// source, one-shot sounds on short-lived objects, looping sounds mirrored to
// the host, the endless voice chain, and the mute switch of the settings.
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/base/handle.h"
#include "platform/scene/routine.h"
#include "platform/scene/types.h"
#include "platform/ui/ui_events.h"

class BKMusic : public eng::Component {
  public:
    static eng::Handle<BKMusic> instance;

    eng::Ref<eng::AudioSource> bgmSource;
    std::vector<eng::Ref<eng::AudioSource>> BtnSources;
    std::vector<std::string> talkVoiceRes;  // clip names under "Sounds/"
    bool isStopVoice = false;

    void PlaySound(const std::string& path);
    void PlaySound(const std::string& path, float seconds);
    void PlaySound(int index);
    void PlayMusic(const std::string& path);
    void PlaySound1(const std::string& path);
    void stopSound1(const std::string& path);
    void PlayVoice();
    void PlayVoice(const std::vector<std::string>& clips);
    void ClaerVoice();
    void StopSounds();
    void OpenSounds();

    void onCreate() override;
    void onRemove() override;
    static void describe(eng::Describe<BKMusic>& d);

  private:
    eng::Entity* tempSound(const std::string& path, bool loop);
    eng::Routine voiceChain(std::vector<std::string> clips);
};

// Makes an object with a clickable look react to the pointer: it grows a
// little while pressed or hovered and settles back, on real time.
class ButtonAnime : public eng::Component, public eng::PointerHandler {
  public:
    float Rate = 1.15f;
    float btnTime = 0.25f;
    eng::Vec3 BaseScale{1, 1, 1};

    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kPointerEnter | eng::kPointerExit;
    }
    void onPointerDown(const eng::PointerEvent&) override { grow(); }
    void onPointerEnter(const eng::PointerEvent&) override { grow(); }
    void onPointerUp(const eng::PointerEvent&) override { settle(); }
    void onPointerExit(const eng::PointerEvent&) override { settle(); }
    void onStart() override;
    static void describe(eng::Describe<ButtonAnime>& d);

  private:
    void grow();
    void settle();
};

// An advert button that rocks back and forth for ever, on real time.
class AdBtnAnime : public eng::Component {
  public:
    float fadeTime = 1.0f;
    void onStart() override;
    static void describe(eng::Describe<AdBtnAnime>& d) { d.field("fadeTime", &AdBtnAnime::fadeTime); }
};
