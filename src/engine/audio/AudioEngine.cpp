// Voices, mixing with resampling, and the spectrum of the output.
#include "engine/audio/AudioEngine.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::atomic<AudioEngine*> currentEngine{nullptr};

constexpr int scratchFrames = AudioEngine::outputRate / 5;

}  // namespace

AudioEngine* AudioEngine::current() {
    return currentEngine.load();
}

void AudioEngine::setCurrent(AudioEngine* engine) {
    currentEngine.store(engine);
}

AudioEngine::AudioEngine(AudioMixer mixer) : mixer_(std::move(mixer)), scratch_(scratchFrames * 2) {
    for (auto& g : groupGain_) {
        g.store(1);
    }
    for (auto& p : groupPitch_) {
        p.store(1);
    }
    for (auto& h : history_) {
        h.store(0);
    }
    syncMixer();
}

AudioEngine::~AudioEngine() {
    if (current() == this) {
        setCurrent(nullptr);
    }
}

void AudioEngine::syncMixer() {
    if (syncedRevision_ == mixer_.revision()) {
        return;
    }
    syncedRevision_ = mixer_.revision();
    const int count = std::min<int>(maxGroups, static_cast<int>(mixer_.groups().size()));
    for (int g = 0; g < count; ++g) {
        groupGain_[static_cast<std::size_t>(g)].store(mixer_.effectiveGain(g));
        groupPitch_[static_cast<std::size_t>(g)].store(mixer_.effectivePitch(g));
    }
}

int AudioEngine::acquireVoice() {
    for (int i = 0; i < maxVoices; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!v.inUse.load()) {
            v.state.store(static_cast<int>(State::Stopped));
            v.volume.store(1);
            v.pitch.store(1);
            v.loop.store(false);
            v.group.store(-1);
            v.clip.store(nullptr);
            v.inUse.store(true);
            return i;
        }
    }
    return -1;
}

void AudioEngine::releaseVoice(int voice) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.state.store(static_cast<int>(State::Stopped));
    v.clip.store(nullptr);
    v.inUse.store(false);
}

void AudioEngine::play(int voice, const AudioClip* clip, double fromSeconds) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.clip.store(clip);
    v.targetFrame.store(clip != nullptr ? std::max(0.0, fromSeconds) * clip->sampleRate() : 0);
    v.state.store(static_cast<int>(State::Playing));
    v.playGeneration.fetch_add(1, std::memory_order_release);
    v.positionGeneration.fetch_add(1, std::memory_order_release);
}

void AudioEngine::pause(int voice) {
    if (voice >= 0 && isPlaying(voice)) {
        voices_[static_cast<std::size_t>(voice)].state.store(static_cast<int>(State::Paused));
    }
}

void AudioEngine::unpause(int voice) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (v.state.load() == static_cast<int>(State::Paused)) {
        v.state.store(static_cast<int>(State::Playing));
    }
}

void AudioEngine::stop(int voice) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].state.store(static_cast<int>(State::Stopped));
    }
}

void AudioEngine::seek(int voice, double seconds) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    const AudioClip* clip = v.clip.load();
    const double frame = clip != nullptr ? std::max(0.0, seconds) * clip->sampleRate() : 0;
    v.targetFrame.store(frame);
    v.positionGeneration.fetch_add(1, std::memory_order_release);
}

void AudioEngine::setVolume(int voice, float volume) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].volume.store(volume);
    }
}

void AudioEngine::setPitch(int voice, float pitch) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].pitch.store(pitch);
    }
}

void AudioEngine::setLoop(int voice, bool loop) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].loop.store(loop);
    }
}

void AudioEngine::setGroup(int voice, int group) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].group.store(group);
    }
}

void AudioEngine::setPriority(int voice, int priority) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].priority.store(priority);
    }
}

bool AudioEngine::isPlaying(int voice) const {
    if (voice < 0) {
        return false;
    }
    const Voice& v = voices_[static_cast<std::size_t>(voice)];
    return v.state.load() == static_cast<int>(State::Playing) && v.clip.load() != nullptr &&
           v.endedGeneration.load() != v.playGeneration.load();
}

double AudioEngine::time(int voice) const {
    if (voice < 0) {
        return 0;
    }
    const Voice& v = voices_[static_cast<std::size_t>(voice)];
    const AudioClip* clip = v.clip.load();
    if (clip == nullptr) {
        return 0;
    }
    // Until the mix has taken the latest play or seek, the voice stands where it was put.
    const double frame = v.reportedGeneration.load() == v.positionGeneration.load()
                             ? v.reportedFrame.load()
                             : v.targetFrame.load();
    return frame / clip->sampleRate();
}

void AudioEngine::mixVoice(Voice& v, float* out, int frames) {
    const std::uint32_t generation = v.playGeneration.load(std::memory_order_acquire);
    const std::uint32_t positioned = v.positionGeneration.load(std::memory_order_acquire);
    if (positioned != v.seenPosition) {
        v.seenPosition = positioned;
        v.position = v.targetFrame.load();
    }
    const AudioClip* clip = v.clip.load();
    if (clip == nullptr || clip->frames() == 0 ||
        v.state.load() != static_cast<int>(State::Playing) ||
        v.endedGeneration.load() == generation) {
        v.reportedFrame.store(v.position);
        v.reportedGeneration.store(positioned);
        return;
    }
    const int group = v.group.load();
    const bool grouped = group >= 0 && group < maxGroups;
    const float gain =
        v.volume.load() * (grouped ? groupGain_[static_cast<std::size_t>(group)].load() : 1.0f);
    const double step = static_cast<double>(clip->sampleRate()) / outputRate * v.pitch.load() *
                        (grouped ? groupPitch_[static_cast<std::size_t>(group)].load() : 1.0f);
    const bool loop = v.loop.load();
    const std::int64_t length = clip->frames();
    const int channels = clip->channels();
    const float* samples = clip->samples();
    double position = v.position;
    bool ended = false;
    for (int i = 0; i < frames; ++i) {
        if (position >= static_cast<double>(length)) {
            if (!loop) {
                ended = true;
                break;
            }
            position = std::fmod(position, static_cast<double>(length));
        }
        const auto index = static_cast<std::int64_t>(position);
        const float frac = static_cast<float>(position - static_cast<double>(index));
        const std::int64_t next = index + 1 < length ? index + 1 : (loop ? 0 : index);
        const float* a = samples + index * channels;
        const float* b = samples + next * channels;
        const float left = a[0] + (b[0] - a[0]) * frac;
        const float right = channels > 1 ? a[1] + (b[1] - a[1]) * frac : left;
        out[2 * i] += left * gain;
        out[2 * i + 1] += right * gain;
        position += step;
    }
    v.position = ended ? static_cast<double>(length) : position;
    v.reportedFrame.store(v.position);
    v.reportedGeneration.store(positioned);
    if (ended) {
        v.endedGeneration.store(generation);
    }
}

void AudioEngine::render(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    for (Voice& v : voices_) {
        if (v.inUse.load()) {
            mixVoice(v, out, frames);
        }
    }
    int at = historyAt_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        history_[static_cast<std::size_t>(at)].store(out[2 * i], std::memory_order_relaxed);
        at = (at + 1) % historySize;
    }
    historyAt_.store(at, std::memory_order_release);
}

void AudioEngine::renderFor(double seconds) {
    auto frames = static_cast<int>(std::lround(seconds * outputRate));
    while (frames > 0) {
        const int chunk = std::min(frames, scratchFrames);
        render(scratch_.data(), chunk);
        frames -= chunk;
    }
}

void AudioEngine::frameUpdate(double unscaledDeltaTime) {
    AudioEngine* engine = current();
    if (engine == nullptr) {
        return;
    }
    engine->syncMixer();
    if (!engine->deviceRendering()) {
        engine->renderFor(unscaledDeltaTime);
    }
}

void AudioEngine::spectrum(float* bins) const {
    constexpr int n = historySize;
    std::array<kiss_fft_scalar, n> input{};
    const int at = historyAt_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        const float w = 1.0f - std::fabs(2.0f * static_cast<float>(i) / (n - 1) - 1.0f);
        input[static_cast<std::size_t>(i)] =
            history_[static_cast<std::size_t>((at + i) % n)].load(std::memory_order_relaxed) * w;
    }
    std::array<kiss_fft_cpx, n / 2 + 1> output{};
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr(cfg, input.data(), output.data());
    kiss_fftr_free(cfg);
    for (int i = 0; i < spectrumBins; ++i) {
        const kiss_fft_cpx c = output[static_cast<std::size_t>(i)];
        bins[i] = std::sqrt(c.r * c.r + c.i * c.i) / (n / 2);
    }
}

}  // namespace engine
