/*
 * Plays voices through OpenAL into one of three outputs: the speakers, a wave file, or a silent
 * loopback whose mix is pulled and thrown away. For the speakers the device opens on its own
 * thread, and settle joins it, logs what it noted and applies the listener settings held back
 * meanwhile. play ties a cached buffer to a source; release and update bring finished sources back
 * to a free list for reuse. close frees the OpenAL objects, closes the device and then copies a
 * finished wave file to its target, in that order.
 */
#include "shell/desktop/audio_openal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"

namespace shell::desk {

namespace fs = std::filesystem;

namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card the audio libraries print a page of errors before our
// one warning says the same. OpenAL Soft is told to keep quiet unless the user
// asked otherwise, and the ALSA library it loads gets a handler that drops its
// messages; the library stays loaded so the handler stays in place.
void quietAudioLibraries() {
#ifdef __EMSCRIPTEN__
    return;  // Web Audio: no ALSA, and a page cannot load libraries
#endif
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    // Without the ALSA library there are no messages of its to drop, and a library lacking the
    // symbol is left as it is.
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(&ignoreAlsaMessage);
}
constexpr size_t kMaxVoices = 64;
constexpr int kSilentRate = 44100;

// The wave writer's path goes through OpenAL Soft's config file, where "#"
// starts a comment and "$" expands a variable; our temporary path has neither.
bool plainPath(const std::string& p) {
    // Lists what is allowed rather than what is harmful, so characters nobody thought of are
    // refused too: "/tmp/a-1" passes, "/tmp/my files" fails on its space.
    return std::all_of(p.begin(), p.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
               c == '.' || c == '_' || c == '-';
    });
}

// Flipping z turns (1, 2, 3) into (1, 2, -3). Positions and both listener directions must all go
// through here; mixing converted and unconverted vectors would swap sides or front and back.
eng::Vec3 toAl(eng::Vec3 v) {
    return {v.x, v.y, -v.z};  // OpenAL's listener looks along -z by default; ours along +z
}
}  // namespace

// A null context means that nothing can sound, and methods that reach OpenAL test for it or work
// on voices that exist only with one. render is set only when start falls back to the loopback
// device.
struct OpenAlDevice::Al {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;  // the silent output pulls its mix
};

// With a wave file everything happens before returning, and failure gives null and an error text.
// Otherwise the device is returned at once, possibly still opening, and a lack of sound is not an
// error.
std::unique_ptr<OpenAlDevice> OpenAlDevice::open(const std::string& waveFile, std::string& error) {
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice);
    d->al_ = std::make_unique<Al>();
    if (!waveFile.empty()) {
        // Make sure the target can be written before any sound is mixed for it,
        // without touching what it holds until the new file is complete.
        std::error_code ec;
        // Asked before the probe, because opening for append creates a missing file. If the start
        // fails, only a file that the probe made is removed.
        const bool existed = fs::exists(waveFile, ec);
        std::ofstream probe(waveFile, std::ios::binary | std::ios::app);
        if (!probe) {
            error = eng::cat("cannot write the sound to ", waveFile);
            return nullptr;
        }
        probe.close();
        d->waveTarget_ = waveFile;
        const bool started = d->start(error);
        d->settle();
        if (!started) {
            if (!existed) fs::remove(waveFile, ec);
            return nullptr;
        }
        return d;
    }
#ifdef __EMSCRIPTEN__
    // A page has no threads here; opening Web Audio takes no time worth hiding anyway.
    std::string ignored;
    d->start(ignored);
    d->opened_.store(true, std::memory_order_release);
    d->settle();
#else
    // Set here, not on the opening thread: nothing else may change the environment while
    // the main thread reads it.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The thread keeps the object's address, which stays the same when the unique_ptr moves to the
    // caller. Destruction is covered as well: the destructor calls close, whose settle joins the
    // thread before the members go.
    OpenAlDevice* raw = d.get();
    raw->opening_ = std::thread([raw] {
        std::string ignored;  // the speakers' start always gives a device, silent at worst
        raw->start(ignored);
        // Stored last and with release order, so a thread that reads true with acquire also sees
        // everything start wrote.
        raw->opened_.store(true, std::memory_order_release);
    });
#endif
    return d;
}

void OpenAlDevice::settle() {
    // joinable is tested first on purpose: while the thread may still run, notes_ is its own and
    // must not be read here. With nothing pending this returns at once, which lets other methods
    // call it freely.
    if (!opening_.joinable() && notes_.empty()) return;
    // Blocks until the device is open if the thread has not finished. After the join, notes_, al_
    // and output_ belong to the caller's thread.
    if (opening_.joinable()) opening_.join();
    for (auto& [warning, text] : notes_) {
        if (warning)
            eng::logWarning(text);
        else
            eng::logInfo(text);
    }
    // Cleared before the held settings are applied, since the two setters call settle again; with
    // the thread joined and the notes gone, that inner call returns at once. The exchange empties
    // each held setting for the same reason.
    notes_.clear();
    if (listenerVolume_) setListenerVolume(*std::exchange(listenerVolume_, std::nullopt));
    if (listenerPose_) {
        const auto [position, forward, up] = *std::exchange(listenerPose_, std::nullopt);
        setListenerPose(position, forward, up);
    }
}

// May run on the opening thread, so it collects messages in notes_ for settle to log. It returns
// false only for the wave file; the speakers fall back to silence and return true.
bool OpenAlDevice::start(std::string& error) {
    if (!waveTarget_.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        // Falls back to the current folder when the temporary one is unknown or has characters the
        // config file cannot carry.
        if (ec || !plainPath(base.string())) base = fs::current_path(ec);
        if (ec || !plainPath(base.string())) {
            error =
                eng::cat("the temporary folder ", base.string(),
                         " has characters OpenAL Soft's config file cannot hold; set TMPDIR to a plain path");
            return false;
        }
        std::string templ = (base / "steelcity-sound-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so templ then holds the real folder
        // name.
        if (!mkdtemp(templ.data())) {
            error = eng::cat("cannot make a temporary folder in ", base.string(), " for the sound file");
            return false;
        }
        tempDir_ = templ;
        waveTemp_ = (fs::path(tempDir_) / "mix.wav").string();
        std::string conf = (fs::path(tempDir_) / "alsoft.conf").string();
        std::ofstream c(conf);
        c << "[general]\ndrivers = wave\n[wave]\nfile = " << waveTemp_ << "\n";
        // Closed here so that the text is on disk before OpenAL Soft reads it. Both variables must
        // likewise be set before the first OpenAL call, which is when the library takes in its
        // configuration.
        c.close();
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        al_->device = alcOpenDevice(nullptr);
        fs::remove(conf, ec);  // read at the first OpenAL call; no longer needed
        if (!al_->device) {
            error = eng::cat("OpenAL Soft's wave writer cannot open ", waveTemp_);
            return false;
        }
        output_ = Output::WaveFile;
    } else {
        // Has to come before the device is opened, since a failing open is what makes ALSA print.
        quietAudioLibraries();
        al_->device = alcOpenDevice(nullptr);
        output_ = Output::Speakers;
    }
    if (!al_->device) {
        // No sound card: a loopback device that we pull from and throw away.
        notes_.emplace_back(true,
                            "desktop: no sound device could be opened; the game runs with silent output");
        output_ = Output::Silent;
        // These are extension functions, so they are asked for by name and may be absent. Both are
        // required: a loopback device that could not be rendered from would never advance its
        // voices.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        al_->render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        al_->device = openLoopback && al_->render ? openLoopback(nullptr) : nullptr;
        if (!al_->device) return true;  // not even that: voices simply do not sound
        // A loopback device has no hardware to take a format from, so it is stated here as key and
        // value pairs ended by 0. Stereo shorts match the two samples a frame that update makes
        // room for.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                ALC_STEREO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_SHORT_SOFT,
                                ALC_FREQUENCY,
                                kSilentRate,
                                0};
        al_->context = alcCreateContext(al_->device, attrs);
    } else {
        al_->context = alcCreateContext(al_->device, nullptr);
    }
    if (!al_->context || !alcMakeContextCurrent(al_->context)) {
        // The context goes before the device it was made on. Both pointers are then nulled, so
        // later calls see that there is no context and close does not free them twice.
        if (al_->context) alcDestroyContext(al_->context);
        alcCloseDevice(al_->device);
        al_->device = nullptr;
        al_->context = nullptr;
        if (output_ == Output::WaveFile) {
            error = "OpenAL Soft cannot start mixing into the sound file";
            return false;
        }
        notes_.emplace_back(true,
                            "desktop: the sound device gives no mixing context; the game runs without sound");
        output_ = Output::Silent;
        return true;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (output_ == Output::Speakers)
        notes_.emplace_back(false,
                            eng::cat("desktop: sound on ", alcGetString(al_->device, ALC_DEVICE_SPECIFIER)));
    if (output_ == Output::WaveFile)
        notes_.emplace_back(false, eng::cat("desktop: sound mixed into ", waveTarget_));
    return true;
}

OpenAlDevice::~OpenAlDevice() {
    std::string error;
    if (!close(error)) eng::logError("desktop: ", error);
}

bool OpenAlDevice::close(std::string& error) {
    settle();
    // A second call does nothing and reports success, so the destructor may follow an explicit
    // close. An error from the first call goes to its caller; the destructor can only log one.
    if (closed_) return true;
    closed_ = true;
    if (al_ && al_->context) {
        // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
        // uses.
        for (auto& [voice, source] : voices_) {
            alSourceStop(source);
            alDeleteSources(1, &source);
        }
        voices_.clear();
        for (ALuint s : freeSources_)
            alDeleteSources(1, &s);
        freeSources_.clear();
        for (auto& [path, buffer] : buffers_)
            alDeleteBuffers(1, &buffer);
        buffers_.clear();
        // A context should not be current when it is destroyed, so it is detached first.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(al_->context);
        al_->context = nullptr;
    }
    if (al_ && al_->device) {
        alcCloseDevice(al_->device);  // the wave writer completes its header here
        al_->device = nullptr;
    }
    bool ok = true;
    if (output_ == Output::WaveFile && !waveTemp_.empty()) {
        std::error_code ec;
        fs::copy_file(waveTemp_, waveTarget_, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = eng::cat("cannot move the sound file to ", waveTarget_, ": ", ec.message(),
                             " (it stays at ", waveTemp_, ")");
            ok = false;
        }
    }
    // After a failed copy the folder is kept, because it holds the only complete recording; the
    // error text says where.
    if (!tempDir_.empty() && ok) {
        std::error_code ec;
        fs::remove_all(tempDir_, ec);
    }
    return ok;
}

// Each clip is uploaded once and kept until close. The key is its path, or its address when it has
// none, so a clip without a path must stay where it is for as long as its buffer is used. 0 means
// that it cannot be played, and that result is not cached.
unsigned OpenAlDevice::bufferFor(const eng::AudioClip& clip) {
    std::string key = clip.path.empty() ? eng::cat("@", static_cast<const void*>(&clip)) : clip.path;
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second;
    ALuint b = 0;
    if (clip.channels < 1 || clip.channels > 2 || clip.sampleRate <= 0 || clip.samples.empty()) return 0;
    alGenBuffers(1, &b);
    // The size is in bytes and samples counts both channels: one second of stereo at 44100 Hz is
    // 88200 samples, 176400 bytes. OpenAL copies the data, so the clip's memory is not needed
    // afterwards.
    alBufferData(b, clip.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, clip.samples.data(),
                 static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        eng::logWarning("desktop: OpenAL refused the clip ", clip.path);
        return 0;
    }
    buffers_.emplace(key, b);
    return b;
}

// Tries a released source first, then makes room once 64 voices are in use, and creates a new one
// otherwise. Returns 0 when OpenAL has none left to give.
unsigned OpenAlDevice::takeSource() {
    if (!freeSources_.empty()) {
        ALuint s = freeSources_.back();
        freeSources_.pop_back();
        return s;
    }
    if (voices_.size() >= kMaxVoices) {
        // The oldest voice gives way: a new sound matters more than a fading one.
        while (!order_.empty()) {
            eng::VoiceId oldest = order_.front();
            order_.erase(order_.begin());
            // order_ may still name voices that have been stopped since the last update; those are
            // dropped until a live one is found to release.
            if (auto it = voices_.find(oldest); it != voices_.end()) {
                release(it);
                break;
            }
        }
        // The list is no longer empty, so the inner call returns from its first branch.
        if (!freeSources_.empty()) return takeSource();
    }
    ALuint s = 0;
    alGenSources(1, &s);
    return alGetError() == AL_NO_ERROR ? s : 0;
}

// Stops the source before taking its buffer away, as OpenAL refuses to change the buffer of a
// playing one. Erasing makes the iterator invalid, and the id stays in order_ until update or
// takeSource drops it.
void OpenAlDevice::release(std::map<eng::VoiceId, unsigned>::iterator it) {
    ALuint s = it->second;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    freeSources_.push_back(s);
    voices_.erase(it);
}

void OpenAlDevice::play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch, bool loop,
                        const std::optional<eng::Vec3>& position) {
    // Waits for the device if it is still opening, so the first sound may block until then.
    settle();
    if (!al_->context) return;
    // A voice id that is already in use starts over: its old source is freed first, so an id has
    // at most one source.
    if (auto it = voices_.find(voice); it != voices_.end()) release(it);
    ALuint buffer = bufferFor(clip);
    if (!buffer) return;
    ALuint s = takeSource();
    if (!s) return;
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    // The source may come from an earlier voice, so gain, pitch, looping and placement are set
    // again for each sound. OpenAL takes no negative gain and no pitch of 0 or less, hence the
    // limits.
    alSourcef(s, AL_GAIN, std::max(0.0f, volume));
    alSourcef(s, AL_PITCH, std::clamp(pitch, 0.01f, 10.0f));
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    if (position) {
        eng::Vec3 p = toAl(*position);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(s, AL_POSITION, p.x, p.y, p.z);
        // With the clamped inverse model and the default rolloff, the sound is at full gain up to
        // 6 units away, at 6/12 = 0.5 at 12 units, and stays at 6/300 = 0.02 from 300 on.
        alSourcef(s, AL_REFERENCE_DISTANCE, 6);
        alSourcef(s, AL_MAX_DISTANCE, 300);
    } else {
        // Relative to the listener at distance zero, the sound neither pans nor fades as the
        // listener moves.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
    }
    alSourcePlay(s);
    voices_[voice] = s;
    order_.push_back(voice);
}

void OpenAlDevice::stop(eng::VoiceId voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) release(it);
}

// alSourcePlay resumes a paused source where it stopped, but starts one that is already playing
// from its beginning. Unknown ids are ignored.
void OpenAlDevice::pause(eng::VoiceId voice, bool paused) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    if (paused)
        alSourcePause(it->second);
    else
        alSourcePlay(it->second);
}

void OpenAlDevice::setVolume(eng::VoiceId voice, float volume) {
    if (auto it = voices_.find(voice); it != voices_.end())
        alSourcef(it->second, AL_GAIN, std::max(0.0f, volume));
}

void OpenAlDevice::setPitch(eng::VoiceId voice, float pitch) {
    if (auto it = voices_.find(voice); it != voices_.end())
        alSourcef(it->second, AL_PITCH, std::clamp(pitch, 0.01f, 10.0f));
}

void OpenAlDevice::setPosition(eng::VoiceId voice, eng::Vec3 position) {
    if (auto it = voices_.find(voice); it != voices_.end()) {
        eng::Vec3 p = toAl(position);
        alSource3f(it->second, AL_POSITION, p.x, p.y, p.z);
    }
}

bool OpenAlDevice::isPlaying(eng::VoiceId voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(it->second, AL_SOURCE_STATE, &state);
    // A paused voice, or one not yet started, still counts as playing; only a stopped one has
    // ended. After update has collected a finished voice, its id is unknown and the answer is
    // false as well.
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_INITIAL;
}

void OpenAlDevice::setListenerVolume(float volume) {
    // While the device opens, the value is kept for settle to apply instead of waiting here. A
    // later call overwrites it, so the last one wins; setListenerPose does the same.
    if (stillOpening()) {
        listenerVolume_ = volume;
        return;
    }
    settle();
    if (al_->context) alListenerf(AL_GAIN, std::max(0.0f, volume));
}

void OpenAlDevice::setListenerPose(eng::Vec3 position, eng::Vec3 forward, eng::Vec3 up) {
    if (stillOpening()) {
        listenerPose_ = std::array<eng::Vec3, 3>{position, forward, up};
        return;
    }
    settle();
    if (!al_->context) return;
    eng::Vec3 p = toAl(position), f = toAl(forward), u = toAl(up);
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    // OpenAL expects the forward vector first and the up vector after it.
    const ALfloat orientation[] = {f.x, f.y, f.z, u.x, u.y, u.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void OpenAlDevice::update(double realSeconds) {
    if (stillOpening()) return;  // nothing sounds yet, so no time to render
    settle();
    if (!al_->context) return;
    if (output_ == Output::Silent && al_->render) {
        // Pull the mix so voices advance and end as they would on a speaker.
        owed_ += std::clamp(realSeconds, 0.0, 1.0) * kSilentRate;
        // Only whole frames can be rendered, and the remainder is carried over: at 1/144 s an
        // update owes 306.25 frames, renders 306 and keeps 0.25. The limit of one second keeps a
        // long stall from asking for more than about 44100 frames at once.
        auto frames = static_cast<ALCsizei>(owed_);
        owed_ -= frames;
        if (frames > 0) {
            scratch_.resize(static_cast<size_t>(frames) * 2);
            al_->render(al_->device, scratch_.data(), frames);
        }
    }
    for (auto it = voices_.begin(); it != voices_.end();) {
        ALint state = AL_STOPPED;
        alGetSourcei(it->second, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // Taken before release, which erases the entry that it points to.
            auto next = std::next(it);
            release(it);
            it = next;
        } else {
            ++it;
        }
    }
    // Drops the ids of voices that ended here or were stopped since the last update, so order_
    // does not grow with every sound played.
    std::erase_if(order_, [&](eng::VoiceId v) { return voices_.count(v) == 0; });
}

}  // namespace shell::desk
