// Voices, mixing with resampling, and the spectrum of the output.
#include "engine/audio/AudioEngine.h"

#include <kissfft/kiss_fftr.h>

#include "engine/audio/PitchKernel.h"
#include "engine/core/Threads.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::atomic<AudioEngine*> currentEngine{nullptr};

constexpr int scratchFrames = AudioEngine::outputRate / 5;

}  // namespace

void AudioEngine::setDeviceRendering(bool on) {
    if (on) {
        PitchKernel::shared();
    }
    deviceRendering_.store(on);
}

AudioEngine* AudioEngine::current() {
    return currentEngine.load();
}

void AudioEngine::setCurrent(AudioEngine* engine) {
    currentEngine.store(engine);
}

AudioEngine::AudioEngine(AudioMixer mixer, Streaming streaming)
    : mixer_(std::move(mixer)), scratch_(scratchFrames * 2) {
    if (streaming == Streaming::OnItsThread) {
        streamer_ = std::thread([this] { streamLoop(); });
    }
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
    {
        std::lock_guard lock(streamMutex_);
        stopStreaming_ = true;
    }
    streamWake_.notify_all();
    if (streamer_.joinable()) {
        streamer_.join();
    }
    for (auto& [block, epoch] : retiredBlocks_) {
        delete[] block;
    }
}

bool AudioEngine::mixMayHaveSeen(std::uint64_t epoch) const {
    return epoch % 2 == 1 && renderEpoch_.load() == epoch;
}

void AudioEngine::retire(std::shared_ptr<const AudioClip> clip) {
    if (clip) {
        retiredClips_.emplace_back(std::move(clip), renderEpoch_.load());
    }
    collectRetired();
}

void AudioEngine::collectRetired() {
    reclaimSilentVoices();
    std::erase_if(retiredClips_,
                  [this](const auto& entry) { return !mixMayHaveSeen(entry.second); });
}

void AudioEngine::watchStream(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip || !clip->isStreamed()) {
        return;
    }
    {
        std::lock_guard lock(streamMutex_);
        // One entry a clip, however often it plays: the streaming thread scans them all.
        const bool watched = std::any_of(streams_.begin(), streams_.end(),
                                         [&clip](const auto& weak) { return weak.lock() == clip; });
        if (!watched) {
            streams_.push_back(clip);
        }
    }
    streamWake_.notify_all();
}

void AudioEngine::streamLoop() {
    setCurrentThreadName("AudioStreaming");
    std::unique_lock lock(streamMutex_);
    while (!stopStreaming_) {
        lock.unlock();
        serviceStreams();
        lock.lock();
        if (streams_.empty() && retiredBlocks_.empty()) {
            // Nothing streams: the thread sleeps until a clip starts streaming (or the
            // engine goes), so a silent game costs no wake-ups.
            streamWake_.wait(lock, [this] { return stopStreaming_ || !streams_.empty(); });
        } else {
            streamWake_.wait_for(lock, std::chrono::milliseconds(10),
                                 [this] { return stopStreaming_; });
        }
    }
}

void AudioEngine::serviceStreams() {
    std::lock_guard service(serviceMutex_);
    std::vector<std::shared_ptr<const AudioClip>> clips;
    {
        std::lock_guard lock(streamMutex_);
        std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : streams_) {
            if (auto clip = weak.lock()) {
                clips.push_back(std::move(clip));
            }
        }
        std::erase_if(retiredBlocks_, [this](const auto& entry) {
            if (mixMayHaveSeen(entry.second)) {
                return false;
            }
            delete[] entry.first;
            return true;
        });
    }
    for (const auto& shared : clips) {
        // Streaming changes only the clip's block table, which is made for it.
        auto* clip = const_cast<AudioClip*>(shared.get());
        std::vector<bool> wanted(static_cast<std::size_t>(clip->blockCount()), false);
        for (const Voice& v : voicesInUse()) {
            if (!v.inUse.load() || v.clip.load() != clip ||
                v.state.load() == static_cast<int>(State::Stopped)) {
                continue;
            }
            const double frame = v.reportedGeneration.load() == v.positionGeneration.load()
                                     ? v.reportedFrame.load()
                                     : v.targetFrame.load();
            const int at =
                static_cast<int>(static_cast<std::int64_t>(frame) / AudioClip::blockFrames);
            for (int b = at; b <= at + 2 && b < clip->blockCount(); ++b) {
                wanted[static_cast<std::size_t>(b)] = true;
            }
            if (v.loop.load() && clip->blockCount() > 0) {
                wanted[0] = true;
            }
        }
        for (int b = 0; b < clip->blockCount(); ++b) {
            if (wanted[static_cast<std::size_t>(b)]) {
                clip->decodeBlock(b);
            } else if (clip->hasBlock(b)) {
                float* block = clip->unlinkBlock(b);
                std::lock_guard lock(streamMutex_);
                retiredBlocks_.emplace_back(block, renderEpoch_.load());
            }
        }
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
    reclaimSilentVoices();
    for (int i = 0; i < maxVoices; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!v.inUse.load()) {
            v.state.store(static_cast<int>(State::Stopped));
            v.volume.store(1);
            v.pitch.store(1);
            v.loop.store(false);
            v.group.store(-1);
            v.clip.store(nullptr);
            v.lettingGo.store(false);
            v.silent.store(true);
            v.inUse.store(true);
            if (i >= voicesBound_.load(std::memory_order_relaxed)) {
                voicesBound_.store(i + 1, std::memory_order_release);
            }
            return i;
        }
    }
    return -1;
}

void AudioEngine::releaseVoice(int voice, std::shared_ptr<const AudioClip> clip) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (!v.inUse.load() || v.lettingGo.load()) {
        retire(std::move(clip));
        return;
    }
    // Stopped first, then asked whether it sounds: the mix marks a voice as sounding before
    // it reads the state, so either it sees the stop or this sees it sounding.
    v.state.store(static_cast<int>(State::Stopped));
    if (v.silent.load()) {
        freeVoice(voice);
        retire(std::move(clip));
        return;
    }
    fallingClips_[static_cast<std::size_t>(voice)] = std::move(clip);
    v.lettingGo.store(true);
}

void AudioEngine::freeVoice(int voice) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.state.store(static_cast<int>(State::Stopped));
    v.clip.store(nullptr);
    v.lettingGo.store(false);
    v.inUse.store(false);
    if (voice + 1 == voicesBound_.load(std::memory_order_relaxed)) {
        int bound = voice;
        while (bound > 0 && !voices_[static_cast<std::size_t>(bound - 1)].inUse.load()) {
            --bound;
        }
        voicesBound_.store(bound, std::memory_order_release);
    }
}

void AudioEngine::reclaimSilentVoices() {
    const int bound = voicesBound_.load(std::memory_order_relaxed);
    for (int i = 0; i < bound; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (v.lettingGo.load() && v.silent.load()) {
            freeVoice(i);
            if (auto& clip = fallingClips_[static_cast<std::size_t>(i)]) {
                retiredClips_.emplace_back(std::move(clip), renderEpoch_.load());
                clip.reset();
            }
        }
    }
}

bool AudioEngine::isSounding(int voice) const {
    return voice >= 0 && !voices_[static_cast<std::size_t>(voice)].silent.load();
}

bool AudioEngine::isDone(int voice) const {
    if (voice < 0) {
        return true;
    }
    const Voice& v = voices_[static_cast<std::size_t>(voice)];
    return v.state.load() == static_cast<int>(State::Stopped) || v.clip.load() == nullptr ||
           v.endedGeneration.load() == v.playGeneration.load();
}

int AudioEngine::voicesTaken() const {
    int taken = 0;
    for (const Voice& v : voicesInUse()) {
        taken += v.inUse.load() ? 1 : 0;
    }
    return taken;
}

std::span<AudioEngine::Voice> AudioEngine::voicesInUse() {
    return {voices_.data(), static_cast<std::size_t>(voicesBound_.load(std::memory_order_acquire))};
}

std::span<const AudioEngine::Voice> AudioEngine::voicesInUse() const {
    return {voices_.data(), static_cast<std::size_t>(voicesBound_.load(std::memory_order_acquire))};
}

void AudioEngine::play(int voice, const AudioClip* clip, double fromSeconds) {
    if (voice < 0) {
        return;
    }
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.clip.store(clip);
    // On a whole frame: a voice at the clip's rate then takes its samples as they are.
    v.targetFrame.store(
        clip != nullptr ? std::round(std::max(0.0, fromSeconds) * clip->sampleRate()) : 0);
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
    const double frame =
        clip != nullptr ? std::round(std::max(0.0, seconds) * clip->sampleRate()) : 0;
    v.targetFrame.store(frame);
    v.positionGeneration.fetch_add(1, std::memory_order_release);
}

void AudioEngine::setVolume(int voice, float volume) {
    if (voice >= 0) {
        // No NaN, infinity or negative gain reaches the mix.
        voices_[static_cast<std::size_t>(voice)].volume.store(
            std::isfinite(volume) ? std::clamp(volume, 0.0f, 16.0f) : 0.0f);
    }
}

void AudioEngine::setPitch(int voice, float pitch) {
    if (voice >= 0) {
        voices_[static_cast<std::size_t>(voice)].pitch.store(
            std::isfinite(pitch) ? std::clamp(pitch, 0.01f, 4.0f) : 1.0f);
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

bool AudioEngine::anyPlaying() const {
    for (int i = 0; i < static_cast<int>(voicesInUse().size()); ++i) {
        const Voice& v = voices_[static_cast<std::size_t>(i)];
        // A voice falling to silence still sounds for its ramp.
        if (v.inUse.load() && (isPlaying(i) || !v.silent.load())) {
            return true;
        }
    }
    return false;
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

void AudioEngine::reportPosition(Voice& v, std::uint32_t positioned) {
    // Read with the generation first (see time): the generation's release publishes the
    // frame stored before it. A voice that stands still (most of them, stopped) writes
    // nothing, every mix, to lines the frame loop reads.
    if (v.reportedFrame.load(std::memory_order_relaxed) != v.position) {
        v.reportedFrame.store(v.position, std::memory_order_release);
    }
    if (v.reportedGeneration.load(std::memory_order_relaxed) != positioned) {
        v.reportedGeneration.store(positioned, std::memory_order_release);
    }
}

// The part of mixing a voice that comes before its samples: takes the latest play, seek
// and gain; false (with the voice's place reported) where it has nothing to play.
bool AudioEngine::startVoiceMix(Voice& v, VoiceMix& m, int frames) {
    // Marked as sounding before the state is read (see releaseVoice).
    v.silent.store(false);
    const std::uint32_t generation = v.playGeneration.load(std::memory_order_acquire);
    const std::uint32_t positioned = v.positionGeneration.load(std::memory_order_acquire);
    if (positioned != v.seenPosition) {
        v.seenPosition = positioned;
        v.position = v.targetFrame.load();
    }
    m.generation = generation;
    m.positioned = positioned;
    m.clip = v.clip.load();
    // A voice that is paused or stopped still plays the 2 ms in which its gain falls to
    // silence, so it ends without a click.
    m.playing = v.state.load() == static_cast<int>(State::Playing);
    const bool fresh = v.seenPlay != generation;
    if (m.clip == nullptr || m.clip->frames() == 0 || v.endedGeneration.load() == generation ||
        (!m.playing && (fresh || v.appliedGain == 0))) {
        v.appliedGain = 0;
        v.rampTarget = 0;
        v.rampLeft = 0;
        v.mixedPlaying = false;
        reportPosition(v, positioned);
        v.silent.store(true);
        return false;
    }
    const int group = v.group.load();
    const bool grouped = group >= 0 && group < maxGroups;
    m.targetGain = m.playing
                       ? v.volume.load() *
                             (grouped ? groupGain_[static_cast<std::size_t>(group)].load() : 1.0f)
                       : 0.0f;
    if (fresh) {
        v.seenPlay = generation;
        v.appliedGain = 0;  // a new play rises from silence, without a click
        v.lastLeft = 0;
        v.lastRight = 0;
        v.rampTarget = 0;
        v.rampLeft = 0;
        v.mixedPlaying = false;
    }
    // A new target starts a ramp: the gain moves to it in a straight line and then holds
    // it exactly. A start, a pause or a stop takes 2 ms; a change of volume or level while
    // the voice plays on (a fade, written once a frame) takes the time until the next
    // change is due (a frame, and at least this block), so it is heard as a line.
    if (m.targetGain != v.rampTarget) {
        v.rampTarget = m.targetGain;
        v.rampLeft = m.playing && v.mixedPlaying
                         ? std::max({gainRampFrames, frames, frameSamples_.load()})
                         : gainRampFrames;
    }
    v.mixedPlaying = m.playing;
    m.gainStep =
        v.rampLeft > 0 ? (m.targetGain - v.appliedGain) / static_cast<float>(v.rampLeft) : 0.0f;
    m.step = static_cast<double>(m.clip->sampleRate()) / outputRate * v.pitch.load() *
             (grouped ? groupPitch_[static_cast<std::size_t>(group)].load() : 1.0f);
    return true;
}

// Where nobody hears the output: the voice moves on by `frames` as mixing would move it,
// its gain ramps and it ends at the same sample, but no sample is made.
void AudioEngine::advanceVoice(Voice& v, int frames) {
    VoiceMix m;
    if (!startVoiceMix(v, m, frames)) {
        return;
    }
    // A voice falling to silence moves only for the rest of its ramp.
    const int n = m.playing ? frames : std::min(frames, v.rampLeft);
    const int ramped = std::min(n, v.rampLeft);
    if (ramped > 0) {
        v.rampLeft -= ramped;
        v.appliedGain = v.rampLeft == 0 ? m.targetGain
                                        : v.appliedGain + m.gainStep * static_cast<float>(ramped);
    }
    const auto length = static_cast<double>(m.clip->frames());
    bool ended = false;
    double position = v.position;
    if (n > 0) {
        // The last sample taken stands at the start plus n - 1 steps: past the end there,
        // the voice ended within these frames.
        const double last = position + static_cast<double>(n - 1) * m.step;
        if (last >= length && !v.loop.load()) {
            ended = true;
            position = length;
        } else {
            position += static_cast<double>(n) * m.step;
            if (last >= length) {
                position = std::fmod(position, length);
            }
        }
    }
    v.position = position;
    reportPosition(v, m.positioned);
    if (ended) {
        v.endedGeneration.store(m.generation);
    }
    v.silent.store(ended || (v.appliedGain == 0 && v.rampTarget == 0));
}

// One frame of a clip for the interpolation's taps, wherever it lies: round the loop for a
// looping voice, silence before the start, after the end and in a block not yet decoded.
void AudioEngine::sampleAt(const AudioClip& clip, bool loop, std::int64_t frame, float& left,
                           float& right) {
    const std::int64_t length = clip.frames();
    if (frame < 0 || frame >= length) {
        if (!loop || length == 0) {
            return;
        }
        frame = ((frame % length) + length) % length;
    }
    std::int64_t first = 0;
    std::int64_t count = 0;
    const float* block =
        loop ? clip.loopBlock(frame, first, count) : clip.block(frame, first, count);
    if (block == nullptr) {
        return;
    }
    const float* s = block + (frame - first) * clip.channels();
    left = s[0];
    right = clip.channels() > 1 ? s[1] : left;
}

void AudioEngine::mixVoice(Voice& v, float* out, int frames) {
    VoiceMix m;
    if (!startVoiceMix(v, m, frames)) {
        return;
    }
    const AudioClip* clip = m.clip;
    const bool playing = m.playing;
    const float targetGain = m.targetGain;
    const std::uint32_t generation = m.generation;
    const std::uint32_t positioned = m.positioned;
    float gain = v.appliedGain;
    const float gainStep = m.gainStep;
    const double step = m.step;
    const bool loop = v.loop.load();
    const std::int64_t length = clip->frames();
    const int channels = clip->channels();
    std::int64_t first = 0;
    std::int64_t count = 0;
    const float* block = nullptr;
    double position = v.position;
    bool ended = false;
    // At the clip's rate a sample stands on a frame and is taken as it is.
    const bool atRate = step == 1.0;
    const PitchKernel::Band& band = PitchKernel::shared().band(step);
    const int taps = band.taps;
    for (int i = 0; i < frames; ++i) {
        if (!playing && v.rampLeft == 0) {
            break;  // the fall to silence is over
        }
        if (position >= static_cast<double>(length)) {
            if (!loop) {
                ended = true;
                break;
            }
            position = std::fmod(position, static_cast<double>(length));
        }
        const auto index = static_cast<std::int64_t>(position);
        if (block == nullptr || index < first || index >= first + count) {
            block = loop ? clip->loopBlock(index, first, count) : clip->block(index, first, count);
            if (block == nullptr) {
                // A streamed block on its way: the voice waits for it in silence, its last
                // sample fading out over a ramp instead of stopping dead, and rises again
                // from silence once the block is there.
                const int tail = std::min(gainRampFrames, frames - i);
                for (int j = 0; j < tail; ++j) {
                    const float k = 1.0f - static_cast<float>(j + 1) / static_cast<float>(tail);
                    out[2 * (i + j)] += v.lastLeft * k;
                    out[2 * (i + j) + 1] += v.lastRight * k;
                }
                v.lastLeft = 0;
                v.lastRight = 0;
                gain = 0;
                v.rampTarget = 0;
                v.rampLeft = 0;
                v.mixedPlaying = false;  // it comes back as a start does
                break;
            }
        }
        const float frac = static_cast<float>(position - static_cast<double>(index));
        float left = 0;
        float right = 0;
        if (frac == 0.0f && atRate) {
            const float* a = block + (index - first) * channels;
            left = a[0];
            right = channels > 1 ? a[1] : left;
        } else {
            // Band-limited: the taps around the position, weighted by the kernel's phase.
            const float at = frac * static_cast<float>(PitchKernel::phases);
            const int phase = std::min(static_cast<int>(at), PitchKernel::phases - 1);
            const float between = at - static_cast<float>(phase);
            const float* c0 = band.row(phase);
            const float* c1 = band.row(phase + 1);
            const std::int64_t from = index - (taps / 2 - 1);
            if (from >= first && from + taps <= first + count) {
                const float* s = block + (from - first) * channels;
                if (channels == 1) {
                    left = right = PitchKernel::mono(band, phase, between, s);
                } else if (channels == 2) {
                    PitchKernel::stereo(band, phase, between, s, left, right);
                } else {
                    for (int k = 0; k < taps; ++k) {
                        const float c = c0[k] + between * (c1[k] - c0[k]);
                        left += c * s[k * channels];
                        right += c * s[k * channels + 1];
                    }
                }
            } else {
                for (int k = 0; k < taps; ++k) {
                    float l = 0;
                    float r = 0;
                    sampleAt(*clip, loop, from + k, l, r);
                    const float c = c0[k] + between * (c1[k] - c0[k]);
                    left += c * l;
                    right += c * r;
                }
            }
        }
        if (v.rampLeft > 0) {
            gain = --v.rampLeft == 0 ? targetGain : gain + gainStep;
        }
        v.lastLeft = left * gain;
        v.lastRight = right * gain;
        out[2 * i] += v.lastLeft;
        out[2 * i + 1] += v.lastRight;
        position += step;
    }
    v.appliedGain = gain;
    v.position = ended ? static_cast<double>(length) : position;
    reportPosition(v, positioned);
    if (ended) {
        v.endedGeneration.store(generation);
    }
    v.silent.store(ended || (gain == 0 && v.rampTarget == 0));
}

void AudioEngine::render(float* out, int frames) {
    renderEpoch_.fetch_add(1);
    std::fill(out, out + 2 * frames, 0.0f);
    bool anyVoice = false;
    for (Voice& v : voicesInUse()) {
        if (v.inUse.load()) {
            mixVoice(v, out, frames);
            anyVoice = true;
        }
    }
    if (!anyVoice && limiter_.skipSilence(frames)) {
        // No voice and nothing left in the limiter's delay: the output is silence, the
        // limiter's gain recovers as it would over these frames, and the analysis history
        // fills with silence; nothing needs the samples.
        recoverInSilence(frames);
        renderEpoch_.fetch_add(1);
        return;
    }
    limiter_.process(out, frames);
    silenceInHistory_ = 0;
    int at = historyAt_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        history_[static_cast<std::size_t>(at)].store(out[2 * i], std::memory_order_relaxed);
        at = (at + 1) % historySize;
    }
    historyAt_.store(at, std::memory_order_release);
    renderEpoch_.fetch_add(1);
}

void AudioEngine::recoverInSilence(int frames) {
    // A history that is silence already stays so; only where it stands moves on.
    if (silenceInHistory_ < historySize) {
        int at = historyAt_.load(std::memory_order_relaxed);
        for (int i = 0; i < std::min(frames, historySize); ++i) {
            history_[static_cast<std::size_t>(at)].store(0.0f, std::memory_order_relaxed);
            at = (at + 1) % historySize;
        }
        silenceInHistory_ = std::min(historySize, silenceInHistory_ + frames);
    }
    historyAt_.store((historyAt_.load(std::memory_order_relaxed) + frames) % historySize,
                     std::memory_order_release);
}

void AudioEngine::renderFor(double seconds) {
    auto frames = static_cast<int>(std::lround(seconds * outputRate));
    if (!heard_.load()) {
        renderEpoch_.fetch_add(1);
        for (Voice& v : voicesInUse()) {
            if (v.inUse.load()) {
                advanceVoice(v, frames);
            }
        }
        limiter_.skipSilence(frames);
        recoverInSilence(frames);
        renderEpoch_.fetch_add(1);
        return;
    }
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
    engine->collectRetired();
    engine->frameSamples_.store(static_cast<int>(
        std::lround(std::clamp(unscaledDeltaTime, 0.0, 0.1) * static_cast<double>(outputRate))));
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
        bins[i] = std::sqrt(c.r * c.r + c.i * c.i) / (static_cast<float>(n) / 2);
    }
}

}  // namespace engine
