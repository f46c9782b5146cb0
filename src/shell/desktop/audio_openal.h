#pragma once
// Sound through OpenAL Soft. On a machine without a sound card (CI, Xvfb)
// opening the default device fails; the device then falls back to a silent
// output that still runs every voice in real time, so the game never stops
// for lack of sound. With a WAV path, OpenAL Soft's wave writer records what
// a player would hear.
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"

namespace shell::desk {

class OpenAlDevice : public eng::AudioDevice {
  public:
    enum class Output { Speakers, Silent, WaveFile };

    // OpenAL Soft reads its configuration once per process, so this must be
    // the first use of OpenAL. Null (with the reason) only when a WAV file was
    // asked for and cannot be made; without one it always gives a device.
    // The speakers are opened on a thread of their own (the sound system's start
    // takes about 15 ms of the first frame); the first call that needs them waits.
    static std::unique_ptr<OpenAlDevice> open(const std::string& waveFile, std::string& error);
    ~OpenAlDevice() override;

    Output output() {
        settle();
        return output_;
    }
    // Finishes the WAV file (its header holds the length) and moves it into place.
    bool close(std::string& error);

    void play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch, bool loop,
              const std::optional<eng::Vec3>& position) override;
    void stop(eng::VoiceId voice) override;
    void pause(eng::VoiceId voice, bool paused) override;
    void setVolume(eng::VoiceId voice, float volume) override;
    void setPitch(eng::VoiceId voice, float pitch) override;
    void setPosition(eng::VoiceId voice, eng::Vec3 position) override;
    bool isPlaying(eng::VoiceId voice) const override;
    void setListenerVolume(float volume) override;
    void setListenerPose(eng::Vec3 position, eng::Vec3 forward, eng::Vec3 up) override;
    void update(double realSeconds) override;

    size_t voiceCount() const { return voices_.size(); }

  private:
    OpenAlDevice() = default;
    bool start(std::string& error);
    // Waits for the opening thread, if any, then logs what it found and applies
    // the listener settings given meanwhile. A voice exists only after play(),
    // which settles first, so calls about a voice need not.
    void settle();
    // True while the speakers are still being opened (nothing can be sounding yet).
    bool stillOpening() const { return opening_.joinable() && !opened_.load(std::memory_order_acquire); }
    unsigned bufferFor(const eng::AudioClip& clip);
    unsigned takeSource();
    void release(std::map<eng::VoiceId, unsigned>::iterator it);

    struct Al;
    std::unique_ptr<Al> al_;
    Output output_ = Output::Silent;
    std::string waveTarget_, waveTemp_, tempDir_;
    std::map<std::string, unsigned> buffers_;  // by clip path
    std::map<eng::VoiceId, unsigned> voices_;  // voice -> source
    std::vector<eng::VoiceId> order_;          // oldest first, for stealing a source
    std::vector<unsigned> freeSources_;
    std::vector<short> scratch_;
    double owed_ = 0;  // silent output: frames of time not yet rendered
    bool closed_ = false;
    std::thread opening_;
    std::atomic<bool> opened_ = false;
    // What the opening found, logged by the main thread: (is a warning, text).
    std::vector<std::pair<bool, std::string>> notes_;
    std::optional<float> listenerVolume_;  // given while opening
    std::optional<std::array<eng::Vec3, 3>> listenerPose_;
};

}  // namespace shell::desk
