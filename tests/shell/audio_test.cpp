#include "shell/desktop/audio_openal.h"

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "tests/platform/scene/core_fixture.h"

using shell::desk::OpenAlDevice;

namespace {

eng::AudioClip tone(double seconds) {
    eng::AudioClip c;
    c.path = "Test/Tone";
    c.sampleRate = 22050;
    c.channels = 1;
    c.samples.resize(static_cast<size_t>(seconds * c.sampleRate));
    for (size_t i = 0; i < c.samples.size(); ++i)
        c.samples[i] = static_cast<int16_t>((i % 50) * 400 - 10000);
    return c;
}

// Without a sound card the device mixes into nothing, yet voices start, run
// their length in real time and end, as the game expects of a speaker.
TEST(OpenAlDevice, SilentOutputRunsVoicesInRealTime) {
    std::string error;
    auto d = OpenAlDevice::open("", error);
    ASSERT_TRUE(d) << error;
    if (d->output() != OpenAlDevice::Output::Silent) GTEST_SKIP() << "this machine has a sound card";
    const eng::AudioClip clip = tone(0.5);

    d->play(1, clip, 1, 1, false, std::nullopt);
    EXPECT_TRUE(d->isPlaying(1));
    d->update(0.3);
    EXPECT_TRUE(d->isPlaying(1));
    d->update(0.3);
    EXPECT_FALSE(d->isPlaying(1));

    d->play(2, clip, 1, 2, false, eng::Vec3{3, 0, 4});  // twice the pitch: half the time
    d->update(0.3);
    EXPECT_FALSE(d->isPlaying(2));

    d->play(3, clip, 1, 1, true, std::nullopt);
    d->play(4, clip, 1, 1, false, std::nullopt);
    d->pause(4, true);
    for (int i = 0; i < 10; ++i)
        d->update(0.1);
    EXPECT_TRUE(d->isPlaying(3));  // a loop goes on
    EXPECT_TRUE(d->isPlaying(4));  // a paused voice waits
    d->pause(4, false);
    d->update(0.6);
    EXPECT_FALSE(d->isPlaying(4));
    d->stop(3);
    EXPECT_FALSE(d->isPlaying(3));
    EXPECT_EQ(d->voiceCount(), 0u);

    // More voices than sources: the oldest give way and the newest sound.
    for (eng::VoiceId v = 10; v < 110; ++v)
        d->play(v, clip, 1, 1, true, std::nullopt);
    EXPECT_LE(d->voiceCount(), 64u);
    EXPECT_TRUE(d->isPlaying(109));
    EXPECT_FALSE(d->isPlaying(10));
}

TEST(OpenAlDevice, AnUnwritableWaveFileIsRefused) {
    auto dir = test::freshDir("wav");
    std::string error;
    std::string target = (dir / "missing" / "out.wav").string();
    EXPECT_FALSE(OpenAlDevice::open(target, error));
    EXPECT_NE(error.find(target), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
