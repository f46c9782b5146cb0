#pragma once
// Sound: clips loaded from WAV files by resource path ("Sounds/Button" is
// content/Sounds/Button.wav), sources that play them, and a global listener
// volume. What reaches the speakers is a device's business: the desktop app
// plugs in a real one; headless runs use the null device, which records what
// played with its volume and pitch.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/serialize.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {

struct AudioClip {
    std::string path;  // the resource path it was loaded from
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

// Reads PCM WAV (8, 16, 24 or 32-bit integer, or 32-bit float; 1 or 2 channels)
// into 16-bit samples. Returns false with the reason on anything else.
bool parseWav(const uint8_t* data, size_t size, AudioClip& out, std::string& error);

using VoiceId = uint64_t;

// One playing sound is a voice; a source may have several (overlapping one-shots).
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // A position means a sound in the world; none, one heard as it is.
    virtual void play(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop,
                      const std::optional<Vec3>& position) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void pause(VoiceId voice, bool paused) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual void setPitch(VoiceId voice, float pitch) = 0;
    virtual void setPosition(VoiceId voice, Vec3 position) = 0;
    // True until the voice ends or is stopped (also while paused).
    virtual bool isPlaying(VoiceId voice) const = 0;
    virtual void setListenerVolume(float volume) = 0;
    virtual void setListenerPose(Vec3 /*position*/, Vec3 /*forward*/, Vec3 /*up*/) {}
    // Once a frame with the real time that passed.
    virtual void update(double /*realSeconds*/) {}
};

// Plays nothing; keeps the last sounds played, and lets a voice run for its clip's
// length (scaled by pitch) in real time so "is playing" answers as it would.
// Starting a sound allocates nothing: its record and its voice go into room made once.
class NullAudioDevice : public AudioDevice {
  public:
    struct Played {
        VoiceId voice = 0;
        std::string clip;
        std::string object;  // the path of the source's object, as the Audio service names it
        float volume = 1, pitch = 1;
        bool loop = false;
        std::optional<Vec3> position;
    };
    static constexpr size_t kKept = 512;  // the oldest records go past this

    NullAudioDevice();
    void play(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop,
              const std::optional<Vec3>& position) override;
    void stop(VoiceId voice) override;
    void pause(VoiceId voice, bool paused) override;
    void setVolume(VoiceId voice, float volume) override;
    void setPitch(VoiceId voice, float pitch) override;
    void setPosition(VoiceId, Vec3) override {}
    bool isPlaying(VoiceId voice) const override { return findVoice(voice) != nullptr; }
    void setListenerVolume(float v) override { listenerVolume_ = v; }
    void update(double realSeconds) override;

    // Every sound started since the device was made, kept or not.
    size_t playedCount() const { return playedCount_; }
    // The kept records, oldest first (a copy: for tests and tools).
    std::vector<Played> played() const;
    void nameObject(VoiceId voice, std::string_view path);
    size_t playingCount() const { return voices_.size(); }
    float listenerVolume() const { return listenerVolume_; }
    // The current volume of a playing voice (after later changes), or -1.
    float voiceVolume(VoiceId voice) const;

  private:
    struct Voice {
        VoiceId id = 0;
        double remaining = 0;
        float volume = 1, pitch = 1;
        bool loop = false, paused = false;
    };
    Voice* findVoice(VoiceId voice);
    const Voice* findVoice(VoiceId voice) const;
    std::vector<Voice> voices_;   // by id
    std::vector<Played> played_;  // a ring of kKept, the newest at playedCount_ - 1
    size_t playedCount_ = 0;
    float listenerVolume_ = 1;
};

class AudioSource;

class Audio : public Service {
  public:
    explicit Audio(World& world);

    void setDevice(std::unique_ptr<AudioDevice> device);
    AudioDevice& device() { return *device_; }
    // The null device when that is the one in use, else null.
    NullAudioDevice* nullDevice() { return dynamic_cast<NullAudioDevice*>(device_.get()); }

    // The clip at a resource path, loaded once. Throws ContentError when missing or broken.
    AudioClipRef loadClip(std::string_view path);
    // The same for game code: a missing clip is logged and gives null.
    AudioClipRef clip(std::string_view path);

    float listenerVolume() const { return listenerVolume_; }
    void setListenerVolume(float v);

    // Every sound started, oldest first: for the console and tests.
    struct Started {
        std::string clip;
        std::string object;
        float volume = 1, pitch = 1;
        bool loop = false;
    };
    std::vector<Started> takeStarted();

    // Used by sources.
    VoiceId startVoice(AudioSource& source, const AudioClip& clip, float volume, bool loop);
    void track(AudioSource* s);
    void untrack(AudioSource* s);
    void onStage(Stage s) override;

  private:
    World& world_;
    std::unique_ptr<AudioDevice> device_;
    std::map<std::string, AudioClipRef, std::less<>> clips_;
    float listenerVolume_ = 1;
    VoiceId nextVoice_ = 1;
    // The sounds started, kept for takeStarted() without allocating as they start: their
    // texts (clip, then the object's path) back to back in a ring of bytes made once.
    struct StartedRecord {
        size_t at = 0, clipSize = 0, objectSize = 0;
        float volume = 1, pitch = 1;
        bool loop = false;
    };
    void keepText(std::string_view text);
    std::string startedText_;
    std::vector<StartedRecord> started_;  // a ring, oldest at startedFirst_
    size_t startedFirst_ = 0, startedCount_ = 0, startedEnd_ = 0, startedBytes_ = 0;
    std::string pathScratch_;
    std::vector<Handle<AudioSource>> sources_;
};

class AudioSource : public Component {
  public:
    AudioClipRef clip;
    bool loop = false;
    bool playOnStart = false;  // plays when enabled
    bool spatial = false;      // heard from where the object is

    float volume() const { return volume_; }
    void setVolume(float v);
    float pitch() const { return pitch_; }
    void setPitch(float p);
    bool mute() const { return mute_; }
    void setMute(bool m);

    // Plays `clip` from the start (stopping its previous play); one-shots go on.
    void play();
    // Plays a clip over whatever plays; each call adds a voice.
    void playOnce(const AudioClipRef& c, float volumeScale = 1);
    // Stops the clip and every one-shot.
    void stop();
    void pause();
    void unpause();
    bool isPlaying();
    bool paused() const { return paused_; }

    void onEnable() override;
    void onDisable() override;
    void Play() { play(); }
    void Stop() { stop(); }
    static void describe(Describe<AudioSource>& d);

  private:
    friend class Audio;
    float effectiveVolume(float scale = 1) const;
    void prune();
    float volume_ = 1, pitch_ = 1;
    bool mute_ = false, paused_ = false;
    VoiceId main_ = 0;
    std::vector<std::pair<VoiceId, float>> oneShots_;  // voice, volume scale
};

// Where the player hears from (on the main camera); the first active one counts.
class SoundListener : public Component {
  public:
    static void describe(Describe<SoundListener>&) {}
};

// Authored as the resource path ("Sounds/Button") or null.
template <>
struct FieldCodec<AudioClipRef> {
    static void read(const Json& j, AudioClipRef& v, LoadContext& c);
    static Json write(const AudioClipRef& v) { return v ? Json(v->path) : Json(); }
};

}  // namespace eng
