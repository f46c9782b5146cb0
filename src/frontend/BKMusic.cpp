/*
 * Plays the front end's sounds through three routes: a fixed music source, fixed button sources,
 * and temporary objects that share one tag. Volumes come from BrawnManager when a sound starts,
 * and the tag lets ClaerVoice remove the temporary objects together. The voice chain is a routine
 * that keeps making such objects, one clip after another. Two small components at the end animate
 * buttons through the tween service.
 */
#include "frontend/BKMusic.h"

#include <random>

#include "core/wallet/BrawnManager.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

ENG_COMPONENT(BKMusic)
ENG_COMPONENT(ButtonAnime)
ENG_COMPONENT(AdBtnAnime)

eng::Handle<BKMusic> BKMusic::instance;

namespace {
constexpr const char* kTempName = "SoundTempObj";
constexpr const char* kTempTag = "TempSounds";

// One generator serves all voice chains. Its seed is fixed, so the sequence of draws is the same
// after every launch.
std::minstd_rand& voiceDice() {
    static std::minstd_rand dice{20260101};
    return dice;
}
}  // namespace

void BKMusic::onCreate() {
    instance = this;
    // Stated behaviour: every launch starts unmuted, whatever the player chose before.
    BrawnManager::Instance().SoundValue(1.0f);
    BrawnManager::Instance().MusicValue(1.0f);
    world().keep(entity().root());
}

void BKMusic::onRemove() {
    // A newer BKMusic may already have put itself in instance; only the current holder may clear
    // it.
    if (instance.get() == this) instance.reset();
}

// The caller decides when the object goes: nothing here schedules its removal. The tag must stay
// on it, since ClaerVoice finds these objects by tag alone.
eng::Entity* BKMusic::tempSound(const std::string& path, bool loop) {
    eng::Entity* e = world().create(kTempName);
    e->setTag(kTempTag);
    auto* src = e->add<eng::AudioSource>();
    src->clip = world().service<eng::Audio>().clip(path);
    src->setVolume(BrawnManager::Instance().SoundValue());
    src->loop = loop;
    src->play();
    return e;
}

void BKMusic::PlaySound(const std::string& path) {
    PlaySound(path, 1.0f);
}

// The object goes after the given time, whatever the clip's length: with the default of 1 second,
// a 2.5 second clip is cut short.
void BKMusic::PlaySound(const std::string& path, float seconds) {
    world().remove(tempSound(path, false), seconds);
}

void BKMusic::PlaySound(int index) {
    // An index outside the list or an empty slot is logged and ignored; with three sources, 3 is
    // already refused.
    if (index < 0 || static_cast<size_t>(index) >= BtnSources.size() || !BtnSources[index]) {
        eng::logWarning("music: no button source ", index);
        return;
    }
    eng::AudioSource& s = *BtnSources[index];
    s.pause();
    s.setVolume(BrawnManager::Instance().SoundValue());
    s.setMute(false);
    s.loop = false;
    s.play();  // from the start
}

void BKMusic::PlayMusic(const std::string& path) {
    eng::AudioSource* s = bgmSource.get();
    if (!s) {
        eng::logWarning("music: no music source for ", path);
        return;
    }
    s->pause();
    s->setVolume(BrawnManager::Instance().MusicValue());
    s->setMute(false);
    s->clip = world().service<eng::Audio>().clip(path);
    s->play();
    eng::logInfo("播放音乐", path);
}

// The looping object gets no timed removal, unlike those of PlaySound.
void BKMusic::PlaySound1(const std::string& path) {
    tempSound(path, true);
    ClientIdeSystem::IS_AUDIO_CLIENT(ClientIde::PlaySound, path, true, 0, 0);
}

void BKMusic::stopSound1(const std::string& path) {
    ClientIdeSystem::IS_AUDIO_CLIENT(ClientIde::StopSound, path, true, 0, 0);
}

// The list is taken by value because the routine outlives the call that started it. An empty list
// ends the chain at once; otherwise it runs until isStopVoice is seen or the routine is stopped.
eng::Routine BKMusic::voiceChain(std::vector<std::string> clips) {
    while (!clips.empty()) {
        // A draw of 10 with three clips picks index 1. The same clip may come twice running.
        const std::string& name = clips[voiceDice()() % clips.size()];
        eng::Entity* e = tempSound("Sounds/" + name, false);
        if (isStopVoice) {
            world().remove(e);
            co_return;
        }
        auto* src = e->get<eng::AudioSource>();
        double length = src && src->clip ? src->clip->length() : 0;
        // The object can be removed during the wait, so a handle is kept across it and tested
        // afterwards instead of the raw pointer.
        eng::Handle<eng::Entity> finished(e);
        // A clip that failed to load must not spin the chain within one frame.
        co_await eng::GameSeconds{std::max(length, 0.1)};
        if (eng::Entity* done = finished.get()) world().remove(done, 1.0);
    }
}

void BKMusic::PlayVoice() {
    PlayVoice(talkVoiceRes);
}

void BKMusic::PlayVoice(const std::vector<std::string>& clips) {
    startRoutine(voiceChain(clips));
}

void BKMusic::ClaerVoice() {
    // The routines stop first, so no chain goes on to make a new object after the sweep. The sweep
    // takes every object with the tag, one-shots and loops included, not just voices.
    stopAllRoutines();
    isStopVoice = true;
    for (eng::Entity* e : world().findAllWithTag(kTempTag))
        world().remove(e);
}

void BKMusic::StopSounds() {
    world().service<eng::Audio>().setListenerVolume(0);
    BrawnManager::Instance().MusicValue(0);
    BrawnManager::Instance().SoundValue(0);
    ClaerVoice();
}

void BKMusic::OpenSounds() {
    world().service<eng::Audio>().setListenerVolume(1);
    BrawnManager::Instance().MusicValue(1);
    BrawnManager::Instance().SoundValue(1);
}

void BKMusic::describe(eng::Describe<BKMusic>& d) {
    d.field("bgmSource", &BKMusic::bgmSource);
    d.field("BtnSources", &BKMusic::BtnSources);
    d.field("talkVoiceRes", &BKMusic::talkVoiceRes);
    d.field("isStopVoice", &BKMusic::isStopVoice);
    // PlaySound is overloaded, so the cast names the variant that takes only a path.
    d.op("PlaySound", static_cast<void (BKMusic::*)(const std::string&)>(&BKMusic::PlaySound));
    d.op("PlayMusic", &BKMusic::PlayMusic);
    d.op("PlaySound1", &BKMusic::PlaySound1);
    d.op("stopSound1", &BKMusic::stopSound1);
    d.op("PlayVoice", static_cast<void (BKMusic::*)()>(&BKMusic::PlayVoice));
    d.op("ClaerVoice", &BKMusic::ClaerVoice);
    d.op("StopSounds", &BKMusic::StopSounds);
    d.op("OpenSounds", &BKMusic::OpenSounds);
}

void ButtonAnime::onStart() {
    // The scale found at start becomes the resting scale and replaces the described value, so the
    // object must already have its full size by then.
    BaseScale = transform().localScale();
}

void ButtonAnime::grow() {
    // The target is computed from BaseScale, not from the current scale: a hover followed by a
    // press both aim at 1.15 times the base and do not add up.
    world()
        .service<eng::Tweens>()
        .scale(entity(), BaseScale * Rate, btnTime)
        .ease(eng::Ease::OutBounce)
        .realTime();
}

void ButtonAnime::settle() {
    world().service<eng::Tweens>().scale(entity(), BaseScale, btnTime).ease(eng::Ease::OutBounce).realTime();
}

void ButtonAnime::describe(eng::Describe<ButtonAnime>& d) {
    d.field("Rate", &ButtonAnime::Rate);
    d.field("btnTime", &ButtonAnime::btnTime);
    d.field("BaseScale", &ButtonAnime::BaseScale);
}

void AdBtnAnime::onStart() {
    auto& tw = world().service<eng::Tweens>();
    // Yoyo runs the 20 degree turn forwards and then backwards. The loop has no end of its own, so
    // it is linked to the entity.
    tw.sequence()
        .append(tw.rotate(entity(), {0, 0, 20}, fadeTime).ease(eng::Ease::Linear))
        .loops(eng::kLoopForever, eng::LoopMode::Yoyo)
        .realTime()
        .linkTo(entity());
}
