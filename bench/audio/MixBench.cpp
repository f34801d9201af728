// Mixing cost: sixteen voices for one second of 48 kHz output in device-sized buffers of
// 1024 frames, each resampled (44.1 kHz clips, pitches off 1) or at the clips' rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "engine/audio/AudioEngine.h"

namespace {

// Sixteen looping stereo voices of a tone at `rate`, at pitches from 0.9 up when `offPitch`,
// mixed for one second of output a device block at a time.
void mixSixteen(benchmark::State& state, int rate, bool offPitch) {
    auto mixer = engine::AudioMixer::loadFromXml(std::string(KELVANE_RESOURCES_DIR) +
                                                 "/Audio/MainAudioMixer.xml");
    engine::AudioEngine audio(*mixer);
    std::vector<float> samples(static_cast<std::size_t>(rate) * 2 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / 2) / rate));
    }
    const engine::AudioClip clip("stereo", 2, rate, samples);
    for (int v = 0; v < 16; ++v) {
        const int voice = audio.acquireVoice();
        audio.setLoop(voice, true);
        audio.setPitch(voice, offPitch ? 0.9f + 0.0125f * static_cast<float>(v) : 1.0f);
        audio.setVolume(voice, 0.1f);
        audio.setGroup(voice, audio.mixer().findGroup(v % 2 ? "SFXMain" : "OSTMain"));
        audio.play(voice, &clip, 0.1 * v);
    }
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        for (int frames = 0; frames < engine::AudioEngine::outputRate; frames += 1024) {
            audio.render(out.data(), 1024);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of mixing per second of audio: the share of one core the mix takes.
    state.counters["share_of_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every voice resampled (44.1 kHz clips, pitches off 1): the band-limited interpolation.
void BM_Mix16VoicesOneSecond(benchmark::State& state) {
    mixSixteen(state, 44100, true);
}
BENCHMARK(BM_Mix16VoicesOneSecond)->Unit(benchmark::kMillisecond);

// The game's usual case: clips at the mix's rate (converted when loaded) and pitch 1, so the
// mix takes samples as they are; what is left is gains and the limiter.
void BM_Mix16VoicesAtTheClipsRate(benchmark::State& state) {
    mixSixteen(state, 48000, false);
}
BENCHMARK(BM_Mix16VoicesAtTheClipsRate)->Unit(benchmark::kMillisecond);

// The streaming thread's work for a long 44.1 kHz stereo clip: one block (1.37 s of 48 kHz
// output) read from a wav file and converted to the mix's rate, and, as a baseline, the same
// block of a 48 kHz clip read alone (so the difference is the conversion). The counter is the share
// of one core that keeping a playing voice fed costs.
void streamBlocks(benchmark::State& state, int rate) {
    const std::string path = "/tmp/kelvane-bench-stream-" + std::to_string(rate) + ".wav";
    std::vector<float> samples(static_cast<std::size_t>(rate) * 2 * 40);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / 2) / rate));
    }
    if (!engine::writeWav(path, engine::AudioClip("long", 2, rate, std::move(samples)))) {
        state.SkipWithError("cannot write the clip");
        return;
    }
    const std::shared_ptr<engine::AudioClip> clip = engine::decodeAudioFile(path).value_or(nullptr);
    if (!clip || !clip->isStreamed()) {
        state.SkipWithError("the clip does not stream");
        return;
    }
    int block = 0;
    for (auto _ : state) {
        clip->decodeBlock(block);
        state.PauseTiming();
        delete[] clip->unlinkBlock(block);
        block = (block + 1) % (clip->blockCount() - 1);
        state.ResumeTiming();
    }
    const double blockSeconds =
        static_cast<double>(engine::AudioClip::blockFrames) / engine::AudioEngine::outputRate;
    state.counters["share_of_a_core"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_StreamBlock44100Converted(benchmark::State& state) {
    streamBlocks(state, 44100);
}
void BM_StreamBlock48000(benchmark::State& state) {
    streamBlocks(state, 48000);
}
BENCHMARK(BM_StreamBlock44100Converted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamBlock48000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
