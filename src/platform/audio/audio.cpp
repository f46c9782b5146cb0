/*
 * Loads WAV files into 16-bit samples, starts them as numbered voices on an output device and
 * steers those voices while they run. An AudioSource asks Audio for a voice, keeps the number as
 * its main sound or one of its one-shots, and sends later volume, pitch and pause changes to the
 * device under it. Audio caches clips by path and logs started sounds in two fixed rings, one of
 * records and one of their text, until takeStarted() empties them. At the end of a frame it passes
 * on the listener's pose and the positions of spatial sources, then advances the device. The null
 * device plays nothing: it counts voices down and remembers recent plays.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/base/log.h"
#include "platform/scene/resource_path.h"

namespace eng {
namespace {
constexpr size_t kMaxWavBytes = 64u << 20;  // our clips are seconds long; this is minutes
constexpr size_t kMaxStartedKept = 4096;    // when nobody takes the log, the oldest go
constexpr size_t kStartedBytes = 1 << 17;   // the texts of the sounds kept

// An object's path ("A/B/C") into `out`, which keeps its room: no string is built on the way.
void writePath(const Entity& e, std::string& out) {
    // Objects nested deeper than this lose the top of their path, since the chain is filled from
    // the object upwards.
    constexpr size_t kDepth = 64;
    const Entity* chain[kDepth];
    size_t n = 0;
    for (const Entity* x = &e; x && n < kDepth; x = x->parent())
        chain[n++] = x;
    out.clear();
    // The chain holds C, B, A for an object C under B under A; reading it from the back gives
    // "A/B/C".
    while (n > 0) {
        out += chain[--n]->name();
        if (n > 0) out += '/';
    }
}

// Built byte by byte, so neither the machine's byte order nor the alignment of the pointer
// matters.
uint32_t le16(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8);
}
uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

// Walks the chunks first and checks the format afterwards, so the order of the chunks does not
// matter and unknown ones are skipped. The samples, rate and channels in `out` are written only
// after the last check; on failure they stay as they were.
bool parseWav(const uint8_t* d, size_t n, AudioClip& out, std::string& error) {
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    uint32_t format = 0, channels = 0, rate = 0, align = 0, bits = 0;
    bool haveFmt = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint8_t* id = d + pos;
        size_t size = le32(d + pos + 4);
        pos += 8;
        // Compared with what is left rather than by adding size to pos, so a huge size cannot wrap
        // round. pos is at most n here because the loop saw room for the chunk's header.
        if (size > n - pos) {
            error = std::string("the \"") + std::string(reinterpret_cast<const char*>(id), 4) +
                    "\" chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "the format chunk is too short";
                return false;
            }
            const uint8_t* f = d + pos;
            format = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            align = le16(f + 12);
            bits = le16(f + 14);
            // The size test covers the two bytes read at offset 24.
            if (format == 0xFFFE && size >= 26) format = le16(f + 24);  // extensible: the sub-format
            haveFmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            data = d + pos;
            dataSize = size;
        }
        // Chunks are padded to an even length: one of 5 bytes takes up 6. If the padding is absent
        // at the end of the file, pos lands one past n and the loop ends.
        pos += size + (size & 1);
    }
    if (!haveFmt || !data) {
        error = haveFmt ? "no data chunk" : "no format chunk";
        return false;
    }
    // Format 1 is integer PCM and 3 is floating point.
    bool intPcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool floatPcm = format == 3 && bits == 32;
    if (!intPcm && !floatPcm) {
        error =
            cat("unsupported sample format ", format, " with ", bits, " bits (expected PCM or 32-bit float)");
        return false;
    }
    if (channels < 1 || channels > 2) {
        error = cat(channels, " channels (expected 1 or 2)");
        return false;
    }
    if (rate < 1000 || rate > 384000) {
        error = cat("a sample rate of ", rate, " Hz");
        return false;
    }
    uint32_t bytes = bits / 8;
    // The loop below steps by the sample size alone, which is right only for tightly packed
    // frames: 16-bit stereo must have blocks of 4 bytes.
    if (align != channels * bytes) {
        error = cat("a block size of ", align, " bytes does not match ", channels, " channels of ", bits,
                    " bits");
        return false;
    }
    size_t count = dataSize / bytes;  // whole samples; a torn last frame is dropped below
    // For 16-bit stereo, 11 bytes give 5 whole samples; 5 % 2 leaves one without its partner, so 4
    // are kept, which is two frames.
    count -= count % channels;
    out.sampleRate = static_cast<int>(rate);
    out.channels = static_cast<int>(channels);
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = data + i * bytes;
        int16_t v = 0;
        if (floatPcm) {
            float f;
            std::memcpy(&f, s, 4);
            // Replaced before the clamp and rounding, which have no sensible result for a value
            // that is not a number.
            if (!std::isfinite(f)) f = 0;
            // Clamped first, as a float sample may exceed 1 and would then not fit 16 bits; 1.0
            // becomes 32767 and -1.0 becomes -32767.
            v = static_cast<int16_t>(std::lround(clampf(f, -1, 1) * 32767));
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128: 255 becomes 127 * 256 = 32512, and 0
            // becomes -32768.
            v = static_cast<int16_t>((int(s[0]) - 128) << 8);
        } else {
            // The top 16 bits of a little-endian signed sample.
            v = static_cast<int16_t>(le16(s + bytes - 2));
        }
        out.samples[i] = v;
    }
    return true;
}

// ---- the null device

NullAudioDevice::NullAudioDevice() : played_(kKept) {
    voices_.reserve(256);
    // Room for the usual paths, so that recording one copies into it.
    for (Played& p : played_) {
        p.clip.reserve(64);
        p.object.reserve(128);
    }
}

// Relies on voices_ being sorted by id, which play() keeps up. The pointer is good only until a
// voice is added or removed.
NullAudioDevice::Voice* NullAudioDevice::findVoice(VoiceId voice) {
    auto it = std::lower_bound(voices_.begin(), voices_.end(), voice,
                               [](const Voice& v, VoiceId id) { return v.id < id; });
    return it != voices_.end() && it->id == voice ? &*it : nullptr;
}

const NullAudioDevice::Voice* NullAudioDevice::findVoice(VoiceId voice) const {
    return const_cast<NullAudioDevice*>(this)->findVoice(voice);
}

void NullAudioDevice::play(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop,
                           const std::optional<Vec3>& position) {
    // playedCount_ only grows, and its remainder picks the slot, so once the ring is full each new
    // sound overwrites the oldest.
    Played& p = played_[playedCount_ % kKept];
    p.voice = voice;
    p.clip.assign(clip.path);
    // The slot may still carry the name of an older sound; nameObject() fills in the new one after
    // play().
    p.object.clear();
    p.volume = volume;
    p.pitch = pitch;
    p.loop = loop;
    p.position = position;
    ++playedCount_;
    Voice v;
    v.id = voice;
    // A pitch of zero or less would never end; real devices refuse it too.
    v.remaining = clip.length() / std::max(0.01f, pitch);
    v.volume = volume;
    v.pitch = pitch;
    v.loop = loop;
    // An id already present is replaced in place, so there is never more than one voice to an id.
    if (Voice* old = findVoice(voice)) {
        *old = v;
        return;
    }
    auto at = std::lower_bound(voices_.begin(), voices_.end(), voice,
                               [](const Voice& x, VoiceId id) { return x.id < id; });
    // Inserted at its sorted place; with the rising ids Audio hands out, that is the end.
    voices_.insert(at, v);
}

void NullAudioDevice::stop(VoiceId voice) {
    std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

// Returns the kept sounds oldest first. If the ring held 5 and 7 had been played, i would run from
// 2 to 6 and read slots 2, 3, 4, 0 and 1.
std::vector<NullAudioDevice::Played> NullAudioDevice::played() const {
    const size_t kept = std::min(playedCount_, kKept);
    std::vector<Played> out;
    out.reserve(kept);
    for (size_t i = playedCount_ - kept; i < playedCount_; ++i)
        out.push_back(played_[i % kKept]);
    return out;
}

void NullAudioDevice::nameObject(VoiceId voice, std::string_view path) {
    const size_t kept = std::min(playedCount_, kKept);
    for (size_t i = 0; i < kept; ++i) {
        // Searched from the newest back, because the sound being named has usually just started.
        // An id already overwritten is ignored.
        Played& p = played_[(playedCount_ - 1 - i) % kKept];
        if (p.voice == voice) {
            p.object.assign(path);
            return;
        }
    }
}

void NullAudioDevice::pause(VoiceId voice, bool paused) {
    if (Voice* v = findVoice(voice)) v->paused = paused;
}
void NullAudioDevice::setVolume(VoiceId voice, float volume) {
    if (Voice* v = findVoice(voice)) v->volume = volume;
}
void NullAudioDevice::setPitch(VoiceId voice, float pitch) {
    if (Voice* v = findVoice(voice)) v->pitch = pitch;
}

float NullAudioDevice::voiceVolume(VoiceId voice) const {
    const Voice* v = findVoice(voice);
    // -1 marks an unknown or ended voice, since 0 is a volume that a playing one can have.
    return v ? v->volume : -1;
}

void NullAudioDevice::update(double realSeconds) {
    // The test also does the countdown, once per voice. A 1 s clip at pitch 2 starts with 0.5 s
    // remaining and is dropped when that is used up; paused voices keep their time, and looping
    // ones stay until stopped.
    std::erase_if(voices_, [realSeconds](Voice& v) {
        if (!v.loop && !v.paused) v.remaining -= realSeconds;
        return !v.loop && v.remaining <= 0;
    });
}

// ---- the service

Audio::Audio(World& world)
    : world_(world),
      device_(std::make_unique<NullAudioDevice>()),
      startedText_(kStartedBytes, '\0'),
      started_(kMaxStartedKept) {
    pathScratch_.reserve(256);
}

// Writes over whatever is in the ring, so startVoice() must drop old records first until the new
// text fits.
void Audio::keepText(std::string_view text) {
    for (char c : text) {
        startedText_[startedEnd_] = c;
        startedEnd_ = (startedEnd_ + 1) % kStartedBytes;
    }
}

// Hands over the log oldest first and empties it, so a sound is reported once.
std::vector<Audio::Started> Audio::takeStarted() {
    std::vector<Started> out;
    out.reserve(startedCount_);
    // A text may run over the end of the ring and continue at its start, hence the remainder for
    // each character; `at` itself may also lie past the end.
    auto read = [this](size_t at, size_t n) {
        std::string t;
        t.reserve(n);
        for (size_t i = 0; i < n; ++i)
            t += startedText_[(at + i) % kStartedBytes];
        return t;
    };
    for (size_t i = 0; i < startedCount_; ++i) {
        const StartedRecord& r = started_[(startedFirst_ + i) % kMaxStartedKept];
        out.push_back(
            {read(r.at, r.clipSize), read(r.at + r.clipSize, r.objectSize), r.volume, r.pitch, r.loop});
    }
    // startedEnd_ may stay where it is: each record carries its own offset, so the ring can begin
    // anywhere.
    startedFirst_ = startedCount_ = startedBytes_ = 0;
    return out;
}

void Audio::setDevice(std::unique_ptr<AudioDevice> device) {
    if (!device) return;
    device_ = std::move(device);
    // The new device knows nothing of a volume set earlier.
    device_->setListenerVolume(listenerVolume_);
}

// Each path is read once and then shared from clips_. Failures throw ContentError and are not
// remembered, so a later call tries the file again.
AudioClipRef Audio::loadClip(std::string_view path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    std::string shown = std::string(path) + ".wav";
    // Checked before the path is turned into a file name, so a rejected one never reaches the
    // disk.
    if (!isSafeResourcePath(path)) throw ContentError(shown, "", "", "not a valid resource path");
    std::filesystem::path file = resourceFile(world_.content(), path, ".wav");
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) throw ContentError(shown, "", "", "no such sound under the content folder");
    // Checked before the buffer is allocated at the file's size.
    if (size > kMaxWavBytes)
        throw ContentError(shown, "", "", cat("the file is too large (", size, " bytes)"));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(file, std::ios::binary);
    // This also catches a file that could not be opened or is shorter than its reported size.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw ContentError(shown, "", "", "the file cannot be read");
    auto clip = std::make_shared<AudioClip>();
    clip->path = path;
    std::string error;
    if (!parseWav(bytes.data(), bytes.size(), *clip, error)) throw ContentError(shown, "", "", error);
    return clips_.emplace(std::string(path), clip).first->second;
}

// For callers that can go on without the sound: the error is logged and null returned, which
// playOnce() passes over quietly.
AudioClipRef Audio::clip(std::string_view path) {
    try {
        return loadClip(path);
    } catch (const ContentError& e) {
        logError(e.what());
        return nullptr;
    }
}

void Audio::setListenerVolume(float v) {
    // A value that is not finite is taken as silence, because clamping would not reliably remove
    // it.
    listenerVolume_ = std::isfinite(v) ? clampf(v, 0, 1) : 0;
    device_->setListenerVolume(listenerVolume_);
}

// Gives the sound a fresh id, starts it on the device and adds it to the log. The caller must keep
// the id, as Audio does not record which source owns it.
VoiceId Audio::startVoice(AudioSource& source, const AudioClip& clip, float volume, bool loop) {
    VoiceId id = nextVoice_++;
    std::optional<Vec3> at;
    // Without a position the device gets an empty optional, which tells it that the sound is not
    // placed in the world.
    if (source.spatial) at = source.transform().position();
    device_->play(id, clip, volume, source.pitch(), loop, at);
    writePath(source.entity(), pathScratch_);
    // Must follow play(), which makes the record that gets the name.
    if (NullAudioDevice* n = nullDevice()) n->nameObject(id, pathScratch_);
    std::string_view clipPath = clip.path, object = pathScratch_;
    // Text larger than the whole ring could never fit, and the loop below would drop every record
    // in vain. The clip's path is given up and the object's path cut to the ring's size.
    if (clipPath.size() + object.size() > kStartedBytes)
        clipPath = {}, object = object.substr(0, kStartedBytes);
    const size_t bytes = clipPath.size() + object.size();
    // Drops the oldest sounds until both a record slot and the text fit. The ring has 131072
    // bytes: with 131000 in use, 100 more would make 131100, so the oldest record goes first.
    while (startedCount_ > 0 && (startedCount_ >= kMaxStartedKept || startedBytes_ + bytes > kStartedBytes)) {
        const StartedRecord& oldest = started_[startedFirst_];
        startedBytes_ -= oldest.clipSize + oldest.objectSize;
        startedFirst_ = (startedFirst_ + 1) % kMaxStartedKept;
        --startedCount_;
    }
    StartedRecord& r = started_[(startedFirst_ + startedCount_) % kMaxStartedKept];
    // startedEnd_ is noted before keepText() moves it, and the clip's path must be written before
    // the object's, because takeStarted() reads them back in that order.
    r = {startedEnd_, clipPath.size(), object.size(), volume, source.pitch(), loop};
    keepText(clipPath);
    keepText(object);
    startedBytes_ += bytes;
    ++startedCount_;
    return id;
}

void Audio::track(AudioSource* s) {
    sources_.emplace_back(s);
}

void Audio::untrack(AudioSource* s) {
    // Handles whose source is already gone are dropped along the way.
    std::erase_if(sources_, [s](const Handle<AudioSource>& h) { return !h || h.get() == s; });
}

void Audio::onStage(Stage s) {
    if (s != Stage::EndOfFrame) return;
    // Without a listener in the world, the device is sent no new pose.
    if (SoundListener* l = world_.findFirst<SoundListener>()) {
        const Transform& t = l->transform();
        device_->setListenerPose(t.position(), t.forward(), t.up());
    }
    // Must come before the loop, which uses the sources without testing for null.
    std::erase_if(sources_, [](const Handle<AudioSource>& h) { return !h; });
    for (auto& h : sources_) {
        AudioSource* src = h.get();
        if (!src->spatial) continue;
        Vec3 p = src->transform().position();
        if (src->main_) device_->setPosition(src->main_, p);
        for (auto& [id, scale] : src->oneShots_)
            device_->setPosition(id, p);
    }
    // Real time, so sounds run on when game time is slowed or stopped.
    device_->update(world_.clock().unscaledDt());
}

// ---- sources

float AudioSource::effectiveVolume(float scale) const {
    // The product is clamped, not the scale: a one-shot of scale 2 plays at 1 while the source is
    // at 1, and at 0.8 once the source is turned down to 0.4.
    return mute_ ? 0 : clampf(volume_ * scale, 0, 1);
}

// Forgets voices that ended by themselves; the device does not report that, so it has to be asked.
void AudioSource::prune() {
    AudioDevice& d = world().service<Audio>().device();
    if (main_ && !d.isPlaying(main_)) main_ = 0;
    std::erase_if(oneShots_, [&d](auto& v) { return !d.isPlaying(v.first); });
}

void AudioSource::play() {
    if (!clip) return;
    if (!activeAndEnabled()) {
        logWarning("cannot play the sound of \"", entity().path(), "\": the source is disabled or hidden");
        return;
    }
    Audio& a = world().service<Audio>();
    // Playing again restarts the main sound instead of layering it; one-shots already running are
    // left alone.
    if (main_) a.device().stop(main_);
    main_ = a.startVoice(*this, *clip, effectiveVolume(), loop);
    paused_ = false;
}

void AudioSource::playOnce(const AudioClipRef& c, float volumeScale) {
    if (!c) return;
    if (!activeAndEnabled()) {
        logWarning("cannot play the sound of \"", entity().path(), "\": the source is disabled or hidden");
        return;
    }
    // Clears out finished one-shots, so that a source fired often does not collect dead ids.
    prune();
    float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0;
    VoiceId id = world().service<Audio>().startVoice(*this, *c, effectiveVolume(scale), false);
    // The scale is kept beside the id so that setVolume() can work out this voice's level again.
    oneShots_.emplace_back(id, scale);
}

void AudioSource::stop() {
    // Returns before asking for the service when there is nothing to stop.
    if (!main_ && oneShots_.empty()) return;
    AudioDevice& d = world().service<Audio>().device();
    if (main_) d.stop(main_);
    for (auto& [id, scale] : oneShots_)
        d.stop(id);
    main_ = 0;
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::pause() {
    AudioDevice& d = world().service<Audio>().device();
    paused_ = true;
    if (main_) d.pause(main_, true);
    for (auto& [id, scale] : oneShots_)
        d.pause(id, true);
}

void AudioSource::unpause() {
    if (!paused_) return;
    AudioDevice& d = world().service<Audio>().device();
    paused_ = false;
    if (main_) d.pause(main_, false);
    for (auto& [id, scale] : oneShots_)
        d.pause(id, false);
}

bool AudioSource::isPlaying() {
    // Pruned first, as ids of ended sounds would otherwise count as playing. A paused source
    // answers false although its voices are kept.
    prune();
    return !paused_ && (main_ != 0 || !oneShots_.empty());
}

void AudioSource::setVolume(float v) {
    volume_ = std::isfinite(v) ? clampf(v, 0, 1) : 0;
    // The value is stored even with nothing playing, and the next sound starts with it.
    if (!main_ && oneShots_.empty()) return;
    AudioDevice& d = world().service<Audio>().device();
    if (main_) d.setVolume(main_, effectiveVolume());
    for (auto& [id, scale] : oneShots_)
        d.setVolume(id, effectiveVolume(scale));
}

void AudioSource::setMute(bool m) {
    mute_ = m;
    // volume_ is unchanged by muting; passing it through setVolume() only sends the voices their
    // new effective level, 0 or the old one.
    setVolume(volume_);
}

void AudioSource::setPitch(float p) {
    // A pitch that is not finite falls back to 1, normal speed, unlike volume, which falls back to
    // silence.
    pitch_ = std::isfinite(p) ? p : 1;
    if (!main_ && oneShots_.empty()) return;
    AudioDevice& d = world().service<Audio>().device();
    if (main_) d.setPitch(main_, pitch_);
    for (auto& [id, scale] : oneShots_)
        d.setPitch(id, pitch_);
}

void AudioSource::onEnable() {
    // Tracked sources get their spatial voices moved at the end of the frame.
    world().service<Audio>().track(this);
    if (playOnStart) play();
}

void AudioSource::onDisable() {
    // A looping sound would not end by itself, so it is stopped when the source is disabled.
    stop();
    world().service<Audio>().untrack(this);
}

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip);
    d.field("loop", &AudioSource::loop);
    d.field("playOnStart", &AudioSource::playOnStart);
    d.field("spatial", &AudioSource::spatial);
    // Volume, pitch and mute are registered with their setters, so values written this way are
    // checked and reach running voices, which writing a plain field would not do.
    d.property("volume", &AudioSource::volume, &AudioSource::setVolume);
    d.property("pitch", &AudioSource::pitch, &AudioSource::setPitch);
    d.property("mute", &AudioSource::mute, &AudioSource::setMute);
    d.property("isPlaying", &AudioSource::isPlaying);
    d.op("Play", &AudioSource::Play);
    d.op("Stop", &AudioSource::Stop);
    d.op("Pause", &AudioSource::pause);
    d.op("UnPause", &AudioSource::unpause);
}

// A null in the content means no sound. loadClip() is used rather than clip(), so that a bad path
// fails the load at the place where it stands instead of leaving a silent source.
void FieldCodec<AudioClipRef>::read(const Json& j, AudioClipRef& v, LoadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) c.fail("expected a sound path such as \"Sounds/Button\", got " + jsonTypeName(j));
    if (!c.world) c.fail("sounds can only be read into a world");
    try {
        v = c.world->service<Audio>().loadClip(j.get<std::string>());
    } catch (const ContentError& e) {
        c.fail(e.what());
    }
}

ENG_COMPONENT(AudioSource)
ENG_COMPONENT(SoundListener)

}  // namespace eng
