// The mixer and voices, sample by sample: levels through volumes and groups, silence,
// pitch by resampling and through the mixer's pitch parameter, ends of clips, decoding.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>

#include "engine/audio/AudioEngine.h"
#include "support/TempFolder.h"

namespace {

using engine::AudioClip;
using engine::AudioEngine;
using engine::AudioMixer;

AudioMixer gameMixer() {
    std::string error;
    auto mixer = AudioMixer::loadFromXml(
        std::string(KELVANE_RESOURCES_DIR) + "/Audio/MainAudioMixer.xml", &error);
    EXPECT_TRUE(mixer) << error;
    return *mixer;
}

std::shared_ptr<AudioClip> sine(double hz, double seconds, int rate = 48000) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return std::make_shared<AudioClip>("sine", 1, rate, std::move(samples));
}

struct Rendered {
    double rmsDb;
    double hz;
};

// Renders half a second of one voice and measures level and frequency of the left channel.
Rendered measure(AudioEngine& engine, int voice) {
    std::vector<float> out(2 * 24000);
    engine.render(out.data(), 24000);
    double sum = 0;
    int crossings = 0;
    for (int i = 0; i < 24000; ++i) {
        sum += out[2 * i] * out[2 * i];
        if (i > 0 && out[2 * (i - 1)] < 0 && out[2 * i] >= 0) {
            ++crossings;
        }
    }
    (void)voice;
    const double rms = std::sqrt(sum / 24000);
    return {rms > 0 ? 20 * std::log10(rms / (1 / std::sqrt(2.0))) : -144, crossings / 0.5};
}

TEST(Mixer, GroupTreeAndLookUp) {
    const AudioMixer mixer = gameMixer();
    EXPECT_EQ(mixer.groups()[static_cast<std::size_t>(mixer.findGroup("UIMain"))].path,
              "Master/UI/UIMain");
    EXPECT_EQ(mixer.findGroup("OST"), mixer.findGroup("Master/OST"));
    EXPECT_EQ(mixer.findGroup("AUTO"), -1);
    const int player = mixer.findGroup("OSTPlayerAndMainMenu");
    const int main = mixer.findGroup("OSTMain");
    EXPECT_NE(mixer.groups()[static_cast<std::size_t>(player)].parent, main)
        << "the soundtrack player stays outside what VOLUME_OSTMain controls";
}

TEST(Mixer, LevelsThroughVolumeAndGroups) {
    AudioEngine engine(gameMixer());
    const int voice = engine.acquireVoice();
    const auto clip = sine(1000, 2);
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.setLoop(voice, true);
    engine.play(voice, clip.get(), 0);
    EXPECT_NEAR(measure(engine, voice).rmsDb, 0.0, 0.05);
    engine.setVolume(voice, 0.5f);
    EXPECT_NEAR(measure(engine, voice).rmsDb, -6.02, 0.05);
    engine.setVolume(voice, 1);
    engine.mixer().setFloat("VOLUME_SFX", -6.0206f);
    engine.syncMixer();
    EXPECT_NEAR(measure(engine, voice).rmsDb, -6.02, 0.05);
    engine.mixer().setFloat("VOLUME_MASTER", -144);
    engine.syncMixer();
    EXPECT_EQ(measure(engine, voice).rmsDb, -144);
    engine.mixer().setFloat("VOLUME_MASTER", 0);
    engine.syncMixer();
    engine.setVolume(voice, 0);
    EXPECT_EQ(measure(engine, voice).rmsDb, -144);
}

// What is no number (from a save, say) never reaches the mix: the output stays finite.
TEST(Mixer, ValuesThatAreNoNumbersStopAtTheDoor) {
    AudioEngine engine(gameMixer());
    const int voice = engine.acquireVoice();
    const auto clip = sine(1000, 2);
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.setLoop(voice, true);
    engine.play(voice, clip.get(), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine.setPitch(voice, nan);
    engine.setVolume(voice, inf);
    engine.mixer().setFloat("VOLUME_SFX", nan);
    engine.mixer().setFloat("PITCH_SHIFT", -inf);
    engine.syncMixer();
    std::vector<float> out(2 * 4800);
    engine.render(out.data(), 4800);
    for (const float sample : out) {
        ASSERT_TRUE(std::isfinite(sample));
    }
    EXPECT_EQ(*engine.mixer().getFloat("VOLUME_SFX"), -144.0f)
        << "a level that is no number is silence";
    engine.setVolume(voice, -1);
    engine.mixer().setFloat("VOLUME_SFX", 0);
    engine.syncMixer();
    EXPECT_EQ(measure(engine, voice).rmsDb, -144) << "a negative volume is silence, not NaN";
}

TEST(Mixer, PitchScalesTheFrequency) {
    AudioEngine engine(gameMixer());
    const int voice = engine.acquireVoice();
    const auto clip = sine(440, 4, 44100);
    engine.setLoop(voice, true);
    engine.setGroup(voice, engine.mixer().findGroup("ChatApp_newText"));
    engine.play(voice, clip.get(), 0);
    EXPECT_NEAR(measure(engine, voice).hz, 440, 4) << "resampled from 44.1 kHz";
    engine.setPitch(voice, 1.5f);
    EXPECT_NEAR(measure(engine, voice).hz, 660, 4);
    engine.setPitch(voice, 1);
    engine.mixer().setFloat("PITCH_SHIFT", 0.5f);
    engine.syncMixer();
    EXPECT_NEAR(measure(engine, voice).hz, 220, 4);
}

TEST(Mixer, AClipThatEndsStopsPlaying) {
    AudioEngine engine(gameMixer());
    const int voice = engine.acquireVoice();
    const auto clip = sine(100, 0.25);
    engine.play(voice, clip.get(), 0.1);
    EXPECT_TRUE(engine.isPlaying(voice));
    EXPECT_NEAR(engine.time(voice), 0.1, 1e-9);
    engine.renderFor(0.1);
    EXPECT_NEAR(engine.time(voice), 0.2, 1e-3);
    engine.renderFor(0.1);
    EXPECT_FALSE(engine.isPlaying(voice));
    engine.play(voice, clip.get(), 0);
    EXPECT_TRUE(engine.isPlaying(voice)) << "a new play is playing before the mix has seen it";
}

TEST(Mixer, DecodesOnlyWhatItsSignatureAllows) {
    testing_support::TempFolder folder;
    const std::string path = folder / "tone.wav";
    ASSERT_TRUE(engine::writeWav(path, *sine(500, 0.5, 22050)));
    std::string error;
    const auto clip = engine::decodeAudioFile(path, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->sampleRate(), 22050);
    EXPECT_EQ(clip->frames(), 11025);
    EXPECT_EQ(engine::decodeAudio("x.mp3", "ID3\x03 not audio we ship", &error), nullptr);
    EXPECT_NE(error.find("not an ogg, wav or flac"), std::string::npos);
    EXPECT_EQ(engine::decodeAudio("bad.wav", "RIFF\x10\0\0\0WAVEjunk", &error), nullptr);
}

TEST(Mixer, LongClipsStreamBlockByBlock) {
    testing_support::TempFolder folder;
    const int rate = 48000;
    const int seconds = 30;
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds * 2));
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        // A slow ramp on the left tells where in the clip a sample comes from.
        samples[2 * f] = static_cast<float>(f) / static_cast<float>(rate * seconds);
        samples[2 * f + 1] = 0;
    }
    const std::string path = folder / "long.wav";
    ASSERT_TRUE(engine::writeWav(path, AudioClip("long", 2, rate, samples)));
    std::string error;
    const std::shared_ptr<const AudioClip> clip = engine::decodeAudioFile(path, &error);
    ASSERT_TRUE(clip) << error;
    ASSERT_TRUE(clip->isStreamed());

    AudioEngine engine(gameMixer(), AudioEngine::Streaming::ByCaller);
    const int voice = engine.acquireVoice();
    engine.play(voice, clip.get(), 20.0);
    for (int play = 0; play < 1000; ++play) {
        engine.watchStream(clip);  // every play of it watches it again
    }
    EXPECT_EQ(engine.watchedStreams(), 1u) << "one entry a clip, however often it plays";
    std::vector<float> out(2 * 480);
    engine.render(out.data(), 480);
    EXPECT_EQ(out[0], 0.0f) << "before its block is decoded the voice waits in silence";
    EXPECT_NEAR(engine.time(voice), 20.0, 1e-6);

    engine.serviceStreams();
    engine.render(out.data(), 480);
    EXPECT_NEAR(out[0], 20.0f / seconds, 1e-3);
    EXPECT_NEAR(out[2 * 479], (20.0f + 479.0f / rate) / seconds, 1e-3);
    EXPECT_FALSE(clip->hasBlock(0)) << "blocks far from every voice are not decoded";

    engine.seek(voice, 1.0);
    engine.serviceStreams();
    engine.render(out.data(), 480);
    EXPECT_NEAR(out[0], 1.0f / seconds, 1e-3);
    EXPECT_FALSE(clip->hasBlock(clip->blockCount() - 1));
}

TEST(Mixer, SpectrumPeaksAtTheTone) {
    AudioEngine engine(gameMixer());
    const int voice = engine.acquireVoice();
    // Bin i of 64 covers i * 375 Hz; 3000 Hz falls on bin 8.
    const auto clip = sine(3000, 1);
    engine.setLoop(voice, true);
    engine.play(voice, clip.get(), 0);
    engine.renderFor(0.05);
    float bins[AudioEngine::spectrumBins];
    engine.spectrum(bins);
    const auto peak = std::max_element(bins, bins + AudioEngine::spectrumBins) - bins;
    EXPECT_EQ(peak, 8);
}

}  // namespace
