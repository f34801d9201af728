// The mixer and voices, sample by sample: levels through volumes and groups, silence,
// pitch by resampling and through the mixer's pitch parameter, ends of clips, decoding.
#include <gtest/gtest.h>

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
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
    auto mixer =
        AudioMixer::loadFromXml(std::string(KELVANE_RESOURCES_DIR) + "/Audio/MainAudioMixer.xml");
    EXPECT_TRUE(mixer) << mixer.error();
    return std::move(mixer).value_or(AudioMixer{});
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

// A voice of the SFXMain group playing the clip in a loop; the clip must outlive it.
int loopingVoice(AudioEngine& engine, const AudioClip& clip) {
    const int voice = engine.acquireVoice();
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.setLoop(voice, true);
    engine.play(voice, &clip, 0);
    return voice;
}

// Renders half a second of one voice, after the 2 ms in which a gain change ramps (and the
// limiter's delay has let it through), and measures level and frequency of the left channel.
Rendered measure(AudioEngine& engine, int voice) {
    std::vector<float> out(2 * 24000);
    engine.render(out.data(), AudioEngine::gainRampFrames);  // a change ramps over a block
    engine.render(out.data(), engine::Limiter::delay);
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
    const auto clip = sine(1000, 2);
    const int voice = loopingVoice(engine, *clip);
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
    const auto clip = sine(1000, 2);
    const int voice = loopingVoice(engine, *clip);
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

// The mix looks only as far as the highest voice in use; voices given back and taken again,
// below it and at its top, are all still mixed.
TEST(Mixer, VoicesTakenAgainAreMixedWhereverTheyLie) {
    AudioEngine engine(gameMixer());
    const auto clip = sine(440, 1);
    std::array<int, 4> voices{};
    for (int& v : voices) {
        v = engine.acquireVoice();
    }
    EXPECT_EQ(voices, (std::array<int, 4>{0, 1, 2, 3})) << "taken lowest first";
    engine.releaseVoice(3);
    engine.releaseVoice(2);
    engine.releaseVoice(0);
    EXPECT_EQ(engine.acquireVoice(), 0);
    EXPECT_EQ(engine.acquireVoice(), 2);
    const int top = engine.acquireVoice();
    EXPECT_EQ(top, 3);
    for (int v : {0, 1, 2, 3}) {
        engine.releaseVoice(v);
    }
    const int again = engine.acquireVoice();
    engine.setGroup(again, engine.mixer().findGroup("SFXMain"));
    engine.play(again, clip.get(), 0);
    EXPECT_GT(measure(engine, again).rmsDb, -20) << "the only voice, taken after all went";
    const int above = loopingVoice(engine, *clip);
    EXPECT_EQ(above, 1);
    engine.releaseVoice(again);
    EXPECT_GT(measure(engine, above).rmsDb, -20) << "a voice above one given back";
    EXPECT_TRUE(engine.anyPlaying());
}

TEST(Mixer, UnheardVoicesMoveOnAndEndAsMixedOnesDo) {
    // The same plays, pauses and pitches on an engine that mixes and one that nobody hears,
    // a frame at a time: the voices stand at the same place and end in the same frame.
    struct Step {
        const char* what;
        double pitch;
        bool loop;
        int pauseAtFrame;  // -1: never
    };
    const auto clip = sine(200, 0.3);
    for (const Step& c : {Step{"a clip that ends mid-frame", 1, false, -1},
                          Step{"faster, so it ends sooner", 1.37, false, -1},
                          Step{"a loop goes round", 1.1, true, -1},
                          Step{"paused, it falls to silence and stays", 1, false, 7}}) {
        AudioEngine heard(gameMixer());
        AudioEngine unheard(gameMixer());
        unheard.setHeard(false);
        std::array<int, 2> voices{};
        std::array<AudioEngine*, 2> engines{&heard, &unheard};
        for (std::size_t e = 0; e < 2; ++e) {
            voices[e] = engines[e]->acquireVoice();
            engines[e]->setPitch(voices[e], static_cast<float>(c.pitch));
            engines[e]->setLoop(voices[e], c.loop);
            engines[e]->play(voices[e], clip.get(), 0.05);
        }
        for (int frame = 0; frame < 30; ++frame) {
            for (std::size_t e = 0; e < 2; ++e) {
                if (frame == c.pauseAtFrame) {
                    engines[e]->pause(voices[e]);
                }
                engines[e]->renderFor(1.0 / 60);
            }
            ASSERT_EQ(unheard.isPlaying(voices[1]), heard.isPlaying(voices[0]))
                << c.what << ", frame " << frame;
            ASSERT_NEAR(unheard.time(voices[1]), heard.time(voices[0]), 1e-6)
                << c.what << ", frame " << frame;
        }
        EXPECT_EQ(heard.isPlaying(voices[0]), c.loop) << c.what;
    }
}

TEST(Mixer, DecodesOnlyWhatItsSignatureAllows) {
    testing_support::TempFolder folder;
    const std::string path = folder / "tone.wav";
    ASSERT_TRUE(engine::writeWav(path, *sine(500, 0.5, 22050)));
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<engine::AudioClip> clip = *decoded;
    EXPECT_EQ(clip->sampleRate(), 48000) << "converted to the mix's rate when loaded";
    EXPECT_EQ(clip->frames(), 24000);
    const auto mp3 = engine::decodeAudio("x.mp3", "ID3\x03 not audio we ship");
    ASSERT_FALSE(mp3);
    EXPECT_NE(mp3.error().message.find("not an ogg, wav or flac"), std::string::npos);
    EXPECT_FALSE(engine::decodeAudio("bad.wav", "RIFF\x10\0\0\0WAVEjunk"));
}

// The level of a frequency in the left channel of a rendered output, in dB, from a Hann-
// windowed spectrum (the strongest bin within 50 Hz).
double levelAt(const std::vector<float>& out, int frames, double hz) {
    std::vector<kiss_fft_scalar> in(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (frames - 1));
        in[static_cast<std::size_t>(i)] =
            static_cast<float>(out[2 * static_cast<std::size_t>(i)] * w);
    }
    std::vector<kiss_fft_cpx> spectrum(static_cast<std::size_t>(frames / 2 + 1));
    kiss_fftr_cfg cfg = kiss_fftr_alloc(frames, 0, nullptr, nullptr);
    kiss_fftr(cfg, in.data(), spectrum.data());
    kiss_fftr_free(cfg);
    const double binHz = 48000.0 / frames;
    double best = 0;
    for (int b = static_cast<int>((hz - 50) / binHz); b <= static_cast<int>((hz + 50) / binHz);
         ++b) {
        const kiss_fft_cpx c = spectrum[static_cast<std::size_t>(b)];
        best = std::max(best,
                        std::sqrt(static_cast<double>(c.r) * c.r + static_cast<double>(c.i) * c.i));
    }
    return best > 0 ? 20 * std::log10(best) : -300;
}

// Hostile audio files: a damaged Vorbis stream is refused with a reason, and a file over the
// cap is refused without being read.
TEST(Mixer, HostileAudioFilesAreRefusedWithAReason) {
    const auto leak =
        engine::decodeAudioFile(testing_support::fixturePath("hostile/vorbis-library-leak.ogg"));
    ASSERT_FALSE(leak);
    EXPECT_FALSE(leak.error().message.empty());
    testing_support::TempFolder folder;
    const std::string huge = folder / "huge.wav";
    {
        std::ofstream out(huge, std::ios::binary);
        out << "RIFF";
    }
    std::filesystem::resize_file(huge, engine::maxAudioFileBytes + 1);  // sparse: no disk used
    const auto over = engine::decodeAudioFile(huge);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().message.find("over 64 MB"), std::string::npos) << over.error();
}

// A 44.1 kHz clip is converted with a band-limited resampler: no tone leaves an image
// (linear interpolation left one at -21 dBc for 10 kHz).
TEST(Mixer, ResamplingLeavesNoImages) {
    testing_support::TempFolder folder;
    for (const double hz : {1000.0, 5000.0, 10000.0, 15000.0}) {
        const std::string path = folder / "tone.wav";
        ASSERT_TRUE(engine::writeWav(path, *sine(hz, 1.0, 44100)));
        auto decoded = engine::decodeAudioFile(path);
        ASSERT_TRUE(decoded) << decoded.error();
        const std::shared_ptr<engine::AudioClip> clip = *decoded;
        AudioEngine engine(gameMixer());
        const int voice = engine.acquireVoice();
        engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
        engine.setVolume(voice, 0.5f);
        engine.play(voice, clip.get(), 0);
        constexpr int frames = 32768;
        std::vector<float> out(2 * (frames + 4800));
        engine.render(out.data(), 4800);  // past the start
        engine.render(out.data(), frames);
        const double image = 48000 - (44100 - hz);
        EXPECT_LT(levelAt(out, frames, image) - levelAt(out, frames, hz), -80) << hz << " Hz";
    }
}

// Sixteen loud voices together: the master bus never goes beyond full scale, and a voice
// starts from silence instead of with a step.
TEST(Mixer, TheOutputStaysWithinFullScaleAndStartsWithoutAStep) {
    AudioEngine engine(gameMixer());
    const auto clip = sine(300, 1);
    for (int i = 0; i < 16; ++i) {
        const int voice = engine.acquireVoice();
        engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
        engine.play(voice, clip.get(), 0);
    }
    std::vector<float> out(2 * 24000);
    engine.render(out.data(), 24000);
    float peak = 0;
    for (const float s : out) {
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.9f) << "limited, not silenced";

    AudioEngine quiet(gameMixer());
    const auto dc = std::make_shared<AudioClip>("dc", 1, 48000, std::vector<float>(4800, 0.5f));
    const int voice = quiet.acquireVoice();
    quiet.setGroup(voice, quiet.mixer().findGroup("SFXMain"));
    quiet.play(voice, dc.get(), 0);
    quiet.render(out.data(), 480);
    for (int i = 1; i < 480; ++i) {
        ASSERT_LE(std::fabs(out[2 * i] - out[2 * (i - 1)]),
                  0.5f / AudioEngine::gainRampFrames + 1e-6f)
            << "sample " << i;
    }
    EXPECT_FLOAT_EQ(out[2 * 200], 0.5f) << "at its level after the ramp";
}

// Without a voice the mixer renders silence without mixing, and the limiter's gain comes back
// over the silence as it would have: a sound after it plays at its own level.
TEST(Mixer, SilenceBetweenSoundsLetsTheLimiterRecover) {
    AudioEngine engine(gameMixer());
    const auto loud = sine(300, 1);
    std::vector<int> voices;
    for (int i = 0; i < 16; ++i) {
        voices.push_back(engine.acquireVoice());
        engine.setGroup(voices.back(), engine.mixer().findGroup("SFXMain"));
        engine.play(voices.back(), loud.get(), 0);
    }
    std::vector<float> out(2 * 48000);
    engine.render(out.data(), 4800);  // loud enough to pull the gain well down
    for (const int v : voices) {
        engine.releaseVoice(v);
    }
    // Given back while they sound, the voices fall to silence over the ramp, and then the
    // frame loop takes them back.
    engine.render(out.data(), AudioEngine::gainRampFrames + engine::Limiter::delay);
    EXPECT_EQ(out[2 * (AudioEngine::gainRampFrames + engine::Limiter::delay - 1)], 0.0f);
    engine.collectRetired();
    EXPECT_EQ(engine.voicesTaken(), 0);
    engine.render(out.data(), 48000);  // a second with no voice at all
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
    std::array<float, AudioEngine::spectrumBins> bins{};
    engine.spectrum(bins.data());
    EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](float b) { return b == 0.0f; }));

    const auto dc = std::make_shared<AudioClip>("dc", 1, 48000, std::vector<float>(4800, 0.5f));
    const int voice = engine.acquireVoice();
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.play(voice, dc.get(), 0);
    engine.render(out.data(), 480);
    EXPECT_NEAR(out[2 * 200], 0.5f, 1e-4f) << "the gain is back at full";
}

// Stops, pauses and resumes fall and rise over 2 ms: no sample steps by more than the ramp.
TEST(Mixer, StopsPausesAndResumesWithoutAStep) {
    AudioEngine engine(gameMixer());
    const auto dc = std::make_shared<AudioClip>("dc", 1, 48000, std::vector<float>(48000, 0.5f));
    const int voice = loopingVoice(engine, *dc);
    std::vector<float> left;
    std::vector<float> out(2 * 480);
    const auto render = [&] {
        engine.render(out.data(), 480);
        for (int i = 0; i < 480; ++i) {
            left.push_back(out[2 * static_cast<std::size_t>(i)]);
        }
    };
    render();
    engine.pause(voice);
    render();
    EXPECT_EQ(left.back(), 0.0f) << "silent once paused";
    engine.unpause(voice);
    render();
    EXPECT_FLOAT_EQ(left.back(), 0.5f);
    engine.stop(voice);
    render();
    EXPECT_EQ(left.back(), 0.0f);
    const float ramp = 0.5f / AudioEngine::gainRampFrames + 1e-6f;
    for (std::size_t i = 1; i < left.size(); ++i) {
        ASSERT_LE(std::fabs(left[i] - left[i - 1]), ramp) << "sample " << i;
    }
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
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<const AudioClip> clip = *decoded;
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
    // Past the start's 2 ms ramp (and the limiter's delay), the ramp of the clip itself says
    // where it plays from.
    constexpr int delay = engine::Limiter::delay;
    const int after = AudioEngine::gainRampFrames + delay;
    EXPECT_NEAR(out[2 * after], (20.0f + static_cast<float>(after - delay) / rate) / seconds, 1e-3);
    EXPECT_NEAR(out[2 * 479], (20.0f + static_cast<float>(479 - delay) / rate) / seconds, 1e-3);
    EXPECT_FALSE(clip->hasBlock(0)) << "blocks far from every voice are not decoded";

    engine.seek(voice, 1.0);
    engine.serviceStreams();
    engine.render(out.data(), 480);
    EXPECT_NEAR(out[2 * delay], 1.0f / seconds, 1e-3);
    EXPECT_FALSE(clip->hasBlock(clip->blockCount() - 1));
}

// A long 44.1 kHz clip streams block by block, each block converted as it is decoded: across
// the join of two blocks a tone has no image and no step, as if converted whole.
TEST(Mixer, StreamedClipsAreConvertedWithoutImagesOrJoins) {
    testing_support::TempFolder folder;
    const std::string path = folder / "long.wav";
    const double hz = 10000;
    ASSERT_TRUE(engine::writeWav(path, *sine(hz, 65.0, 44100)));
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<const AudioClip> clip = *decoded;
    ASSERT_TRUE(clip->isStreamed());
    EXPECT_EQ(clip->sampleRate(), engine::outputSampleRate);
    EXPECT_NEAR(clip->length(), 65.0, 1e-3);

    AudioEngine engine(gameMixer(), AudioEngine::Streaming::ByCaller);
    const int voice = engine.acquireVoice();
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.setVolume(voice, 0.5f);
    // 0.3 s before the first join of blocks.
    const double join = static_cast<double>(AudioClip::blockFrames) / engine::outputSampleRate;
    engine.play(voice, clip.get(), join - 0.3);
    engine.watchStream(clip);
    engine.serviceStreams();
    constexpr int frames = 32768;
    std::vector<float> out(2 * (frames + 4800));
    engine.render(out.data(), 4800);  // past the start's ramp
    engine.serviceStreams();
    engine.render(out.data(), frames);
    const double image = 48000 - (44100 - hz);
    EXPECT_LT(levelAt(out, frames, image) - levelAt(out, frames, hz), -80);
    // Sample by sample the tone where the clip's time says it is, across the join.
    float amplitude = 0;
    for (int i = 0; i < frames; ++i) {
        amplitude = std::max(amplitude, std::fabs(out[2 * i]));
    }
    const double start = join - 0.3 + (4800.0 - engine::Limiter::delay) / 48000;
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = start + i / 48000.0;
        const double expected = amplitude * std::sin(2 * std::numbers::pi * hz * t);
        worst = std::max(worst, std::fabs(out[2 * i] - expected));
    }
    EXPECT_LT(worst, 0.005 * amplitude);
}

// A clip that loops joins its end to its start without a step (a tone that fills the clip
// in whole periods stays a clean tone through the loop point).
TEST(Mixer, ALoopJoinsItsEndToItsStart) {
    AudioEngine engine(gameMixer());
    const auto clip = sine(300, 0.1);  // 30 whole periods
    const int voice = loopingVoice(engine, *clip);
    engine.setVolume(voice, 0.5f);
    std::vector<float> out(2 * 9600);
    engine.render(out.data(), 480);
    engine.render(out.data(), 9600);  // through the loop point twice
    const float most = static_cast<float>(2 * std::numbers::pi * 300 / 48000) * 1.01f;
    for (int i = 1; i < 9600; ++i) {
        ASSERT_LE(std::fabs(out[2 * i] - out[2 * (i - 1)]), most) << "sample " << i;
    }
    EXPECT_TRUE(engine.isPlaying(voice));
}

// A streamed block that is late: the voice fades out over the ramp instead of stopping dead,
// waits in silence, and rises again from silence when the block arrives.
TEST(Mixer, AnUnderrunFadesOutAndBackIn) {
    testing_support::TempFolder folder;
    const std::string path = folder / "long.wav";
    const int rate = engine::outputSampleRate;
    ASSERT_TRUE(engine::writeWav(
        path,
        AudioClip("dc", 2, rate, std::vector<float>(static_cast<std::size_t>(rate) * 50, 0.5f))));
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<AudioClip> clip = *decoded;
    ASSERT_TRUE(clip->isStreamed());
    AudioEngine engine(gameMixer(), AudioEngine::Streaming::ByCaller);
    const int voice = engine.acquireVoice();
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.watchStream(clip);
    const double join = static_cast<double>(AudioClip::blockFrames) / rate;
    engine.play(voice, clip.get(), join - 0.05);
    engine.serviceStreams();
    delete[] clip->unlinkBlock(1);  // the next block is late
    std::vector<float> left;
    std::vector<float> out(2 * 4800);
    const auto render = [&] {
        engine.render(out.data(), 4800);
        for (int i = 0; i < 4800; ++i) {
            left.push_back(out[2 * static_cast<std::size_t>(i)]);
        }
    };
    render();  // into the late block
    EXPECT_EQ(left.back(), 0.0f) << "silent while it waits";
    engine.serviceStreams();
    render();
    EXPECT_FLOAT_EQ(left.back(), 0.5f) << "playing again";
    const float ramp = 0.5f / AudioEngine::gainRampFrames + 1e-6f;
    for (std::size_t i = 1; i < left.size(); ++i) {
        ASSERT_LE(std::fabs(left[i] - left[i - 1]), ramp) << "sample " << i;
    }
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
