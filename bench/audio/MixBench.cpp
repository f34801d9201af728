// Mixing cost: sixteen voices, each resampled (44.1 kHz clips, pitches off 1), for one
// second of 48 kHz output in device-sized buffers of 1024 frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "engine/audio/AudioEngine.h"

namespace {

void BM_Mix16VoicesOneSecond(benchmark::State& state) {
    auto mixer = engine::AudioMixer::loadFromXml(
        std::string(KELVANE_RESOURCES_DIR) + "/Audio/MainAudioMixer.xml", nullptr);
    engine::AudioEngine audio(*mixer);
    std::vector<float> samples(44100 * 2 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / 2) / 44100));
    }
    const engine::AudioClip clip("stereo", 2, 44100, samples);
    for (int v = 0; v < 16; ++v) {
        const int voice = audio.acquireVoice();
        audio.setLoop(voice, true);
        audio.setPitch(voice, 0.9f + 0.0125f * static_cast<float>(v));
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
BENCHMARK(BM_Mix16VoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
