/*
 * Checks sound playback through the null audio device, which makes no sound but records what was
 * started and tracks which voices are still running. The fixture's tests drive one source on one
 * object, step the world to let clips run out, and read the device's records. The console tests
 * look at a separate list of started sounds that is emptied by each read. WAV parsing is tested on
 * files built in memory by a small writer, which can also produce broken ones.
 */
#include <cstring>

#include "platform/audio/audio.h"
#include "platform/scene/scenes.h"
#include "platform/ui/ui_fixture.h"
#include "shell/console/console_ui.h"

using namespace eng;
using namespace uitest;

namespace {
// Initialisers run in this order: the device is taken from the audio service, and the source needs
// its object to exist.
struct Sound : UiWorld {
    Audio& audio = w.service<Audio>();
    NullAudioDevice& dev = *audio.nullDevice();
    Entity* car = w.create("Car");
    AudioSource* src = car->add<AudioSource>();
};

// Builds a WAV file with a 44-byte header. A non-zero dataSizeDelta makes the data chunk claim
// more or fewer bytes than follow, while the RIFF size stays true. Numbers are copied in the
// machine's own byte order, so this relies on a little-endian host, as the format is
// little-endian.
std::vector<uint8_t> wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& samples, int32_t dataSizeDelta = 0) {
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // The 36 bytes are what follows this field before the samples: 4 for "WAVE", 8 + 16 for the
    // format chunk and 8 for the data chunk's header.
    u32(36 + static_cast<uint32_t>(samples.size()));
    put("WAVE", 4);
    put("fmt ", 4);
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(bits);
    put("data", 4);
    u32(static_cast<uint32_t>(static_cast<int32_t>(samples.size()) + dataSizeDelta));
    put(samples.data(), samples.size());
    return out;
}
}  // namespace

TEST_F(Sound, AOneShotOverlapsAPlayingSound) {
    src->clip = audio.loadClip("Sounds/Hum");  // half a second
    src->play();
    src->playOnce(audio.loadClip("Sounds/Button"));
    src->playOnce(audio.loadClip("Sounds/Button"));
    EXPECT_EQ(dev.playingCount(), 3u);
    EXPECT_TRUE(src->isPlaying());
    runSeconds(w, 0.2);  // the blips (0.12 s) are over, the hum goes on
    EXPECT_EQ(dev.playingCount(), 1u);
    EXPECT_TRUE(src->isPlaying());
    src->play();  // restarts the clip, does not add to it
    EXPECT_EQ(dev.playingCount(), 1u);
    runSeconds(w, 0.6);
    EXPECT_FALSE(src->isPlaying());
    // One record for each start, including the restart: Hum, Button, Button, Hum.
    ASSERT_EQ(dev.played().size(), 4u);
    EXPECT_EQ(dev.played()[1].clip, "Sounds/Button");
}

TEST_F(Sound, TheNullDeviceRecordsVolumeAndPitch) {
    src->clip = audio.loadClip("Sounds/Engine");
    src->setVolume(0.5f);
    src->setPitch(1.2f);
    src->loop = true;
    src->play();
    src->playOnce(audio.loadClip("Sounds/Button"), 0.5f);
    src->setMute(true);
    src->playOnce(audio.loadClip("Sounds/Button"));
    ASSERT_EQ(dev.played().size(), 3u);
    const auto p = dev.played();
    EXPECT_EQ(p[0].clip, "Sounds/Engine");
    EXPECT_EQ(p[0].object, "Car");
    EXPECT_FLOAT_EQ(p[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(p[0].pitch, 1.2f);
    EXPECT_TRUE(p[0].loop);
    // A one-shot's own volume multiplies the source's: 0.5 * 0.5.
    EXPECT_FLOAT_EQ(p[1].volume, 0.25f);
    EXPECT_FLOAT_EQ(p[2].volume, 0);                  // muted: still played, silently
    EXPECT_FLOAT_EQ(dev.voiceVolume(p[0].voice), 0);  // muting reached the playing loop
    runSeconds(w, 3);
    EXPECT_TRUE(src->isPlaying());  // a loop does not end
    audio.setListenerVolume(0);
    EXPECT_FLOAT_EQ(dev.listenerVolume(), 0);
    car->setActive(false);  // a hidden source stops
    EXPECT_EQ(dev.playingCount(), 0u);
    // Playing on an inactive object does nothing, so the record count stays at 3.
    src->play();
    EXPECT_EQ(dev.played().size(), 3u);
}

TEST_F(Sound, TheNullDeviceKeepsTheNewestRecordsAndCountsThemAll) {
    const size_t n = NullAudioDevice::kKept + 3;
    src->clip = audio.loadClip("Sounds/Button");
    for (size_t i = 0; i < n; ++i) {
        // The pitch serves as a serial number, so the surviving records show which starts they
        // came from.
        src->setPitch(static_cast<float>(i));
        src->play();
    }
    EXPECT_EQ(dev.playedCount(), n);
    const auto p = dev.played();
    ASSERT_EQ(p.size(), NullAudioDevice::kKept);
    EXPECT_FLOAT_EQ(p.front().pitch, 3) << "the three oldest went";
    EXPECT_FLOAT_EQ(p.back().pitch, static_cast<float>(n - 1));
    EXPECT_EQ(p.back().object, "Car") << "the newest record is the one named";
    EXPECT_EQ(p.back().clip, "Sounds/Button");
    EXPECT_EQ(dev.playingCount(), 1u) << "each play stopped the one before";
    EXPECT_TRUE(dev.isPlaying(p.back().voice));
    EXPECT_FALSE(dev.isPlaying(p.front().voice));
}

TEST_F(Sound, PauseHoldsTheSound) {
    src->clip = audio.loadClip("Sounds/Hum");
    src->play();
    src->pause();
    EXPECT_FALSE(src->isPlaying());
    // The wait is longer than the half-second clip; had it gone on running while paused, nothing
    // would be left to resume.
    runSeconds(w, 1);
    src->unpause();
    EXPECT_TRUE(src->isPlaying());
    runSeconds(w, 0.6);
    EXPECT_FALSE(src->isPlaying());
}

TEST(AudioConsole, AudioListsTheSoundsStartedSinceTheLastCall) {
    World w(UI_TEST_CONTENT);
    w.scenes().switchNow("UiTest");
    EXPECT_EQ(consoleAudio(w), "ok []");
    EXPECT_EQ(consoleClick(w, "Menu/Play"), "ok");
    w.findPath("Menu/Play")->get<AudioSource>()->play();
    auto* src = w.findPath("Menu/Play")->get<AudioSource>();
    src->setVolume(0.8f);
    src->playOnce(src->clip);
    // The click adds no entry of its own: the two listed are play() at full volume and the
    // one-shot at 0.8. Reading the list empties it, hence the empty answer after this.
    EXPECT_EQ(consoleAudio(w),
              R"(ok [{"clip":"Sounds/Button","object":"Menu/Play","volume":1.0,"pitch":1.0,"loop":false},)"
              R"({"clip":"Sounds/Button","object":"Menu/Play","volume":0.8,"pitch":1.0,"loop":false}])");
    EXPECT_EQ(consoleAudio(w), "ok []");
}

TEST(AudioFiles, WavIsReadOrRefusedWithAReason) {
    std::vector<uint8_t> pcm16 = {0x00, 0x40, 0x00, 0xC0};  // 16384, -16384
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* reason;
    } cases[] = {
        {"16-bit mono", wav(1, 1, 22050, 16, pcm16), true, ""},
        {"8-bit", wav(1, 1, 8000, 8, {0x80, 0xC0}), true, ""},
        {"stereo", wav(1, 2, 44100, 16, pcm16), true, ""},
        {"data past the end", wav(1, 1, 22050, 16, pcm16, 1000), false, "runs past the end"},
        {"three channels", wav(1, 3, 22050, 16, {0, 0, 0, 0, 0, 0}), false, "3 channels"},
        {"compressed", wav(2, 1, 22050, 4, {0, 0}), false, "unsupported sample format"},
        {"rate zero", wav(1, 1, 0, 16, pcm16), false, "sample rate"},
        {"not a wave", std::vector<uint8_t>(40, 'x'), false, "not a RIFF WAVE"},
        {"empty", {}, false, "not a RIFF WAVE"},
    };
    for (auto& k : cases) {
        AudioClip c;
        std::string err;
        EXPECT_EQ(parseWav(k.bytes.data(), k.bytes.size(), c, err), k.ok) << k.what << ": " << err;
        if (!k.ok) {
            EXPECT_NE(err.find(k.reason), std::string::npos) << k.what << ": " << err;
        }
    }
    AudioClip c;
    std::string err;
    // 8-bit samples are unsigned around 128 and are widened by 256: 0x80 gives 0, 0xC0 gives 64 *
    // 256 = 16384, and 0x00 gives -128 * 256 = -32768.
    auto b = wav(1, 1, 8000, 8, {0x80, 0xC0, 0x00});
    ASSERT_TRUE(parseWav(b.data(), b.size(), c, err));
    EXPECT_EQ(c.samples, (std::vector<int16_t>{0, 16384, -32768}));
    // A float sample of 0.5 and one past full scale.
    float f[2] = {0.5f, 3.0f};
    std::vector<uint8_t> fb(8);
    std::memcpy(fb.data(), f, 8);
    // Format 3 marks IEEE float samples. 0.5 becomes 16384, and 3.0 is held at 32767 instead of
    // wrapping round.
    b = wav(3, 1, 8000, 32, fb);
    ASSERT_TRUE(parseWav(b.data(), b.size(), c, err));
    EXPECT_EQ(c.samples, (std::vector<int16_t>{16384, 32767}));

    World w(UI_TEST_CONTENT);
    EXPECT_THROW(w.service<Audio>().loadClip("Sounds/Missing"), ContentError);
    EXPECT_THROW(w.service<Audio>().loadClip("/etc/passwd"), ContentError);
    // The path would resolve to a real clip, but any ".." is turned down; this lookup answers with
    // null where loadClip throws.
    EXPECT_EQ(w.service<Audio>().clip("Sounds/../Sounds/Button"), nullptr);
    EXPECT_DOUBLE_EQ(w.service<Audio>().loadClip("Sounds/Hum")->length(), 0.5);
}

// Nobody asks for a long while: the newest sounds are kept, in order, the oldest go.
TEST(AudioConsole, TheSoundsKeptAreTheNewestWhenNobodyAsks) {
    World w(UI_TEST_CONTENT);
    w.scenes().switchNow("UiTest");
    auto* src = w.findPath("Menu/Play")->get<AudioSource>();
    ASSERT_NE(src, nullptr);
    constexpr int kStarts = 5000;  // past what is kept
    for (int i = 0; i < kStarts; ++i) {
        // The volume numbers the starts in a cycle of 100, enough to notice a lost or swapped
        // entry.
        src->setVolume(static_cast<float>(i % 100) / 100.0f);
        src->playOnce(src->clip);
    }
    std::vector<Audio::Started> kept = w.service<Audio>().takeStarted();
    ASSERT_EQ(kept.size(), 4096u);
    for (size_t i = 0; i < kept.size(); ++i) {
        // Index in the full run of the i-th kept sound. With 4096 of 5000 kept, the first is start
        // 904, whose volume is 0.04.
        const int start = kStarts - static_cast<int>(kept.size()) + static_cast<int>(i);
        ASSERT_FLOAT_EQ(kept[i].volume, static_cast<float>(start % 100) / 100.0f) << i;
        ASSERT_EQ(kept[i].clip, "Sounds/Button");
        ASSERT_EQ(kept[i].object, "Menu/Play");
    }
    EXPECT_TRUE(w.service<Audio>().takeStarted().empty());
}
