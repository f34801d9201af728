// AudioEngine: the voices and the mix. The main thread sets each voice's clip, position,
// volume, pitch, loop, group and state through atomics; the audio thread (the device's
// callback, or whoever renders into memory) reads them, mixes into the output and reports
// positions and ends back through atomics. The audio side never blocks and never
// allocates.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/Limiter.h"

namespace engine {

class AudioEngine {
public:
    static constexpr int outputRate = outputSampleRate;
    // Gains change over this many samples (2 ms), so no volume change, start or fade steps.
    static constexpr int gainRampFrames = 96;
    // Two a channel: enough for a story's channels and the screens' own at once.
    static constexpr int maxVoices = 256;
    static constexpr int maxGroups = 64;
    static constexpr int spectrumBins = 64;

    enum class Streaming { OnItsThread, ByCaller };
    // ByCaller leaves serviceStreams to the caller, so tests decide when blocks arrive.
    explicit AudioEngine(AudioMixer mixer, Streaming streaming = Streaming::OnItsThread);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine of the process, if audio is on.
    static AudioEngine* current();
    static void setCurrent(AudioEngine* engine);

    // Main thread.
    AudioMixer& mixer() { return mixer_; }
    // Passes the mixer's levels and pitches on to the audio thread after a change.
    void syncMixer();
    // Frame loop. A voice given back while it sounds falls to silence over the ramp first
    // and only then goes back to the pool; `clip` (what it plays) is kept alive until then.
    int acquireVoice();
    void releaseVoice(int voice, std::shared_ptr<const AudioClip> clip = nullptr);
    // Whether the mix has the voice at a gain above silence (or rising to one), so that
    // cutting it now would be heard.
    bool isSounding(int voice) const;
    // Whether the voice has nothing more to play: stopped, or at the end of its clip.
    bool isDone(int voice) const;
    // How many voices are taken, those still falling to silence included.
    int voicesTaken() const;
    // The clip must live until the voice plays something else or is released.
    void play(int voice, const AudioClip* clip, double fromSeconds);
    void pause(int voice);
    void unpause(int voice);
    void stop(int voice);
    void seek(int voice, double seconds);
    void setVolume(int voice, float volume);
    void setPitch(int voice, float pitch);
    void setLoop(int voice, bool loop);
    void setGroup(int voice, int group);
    void setPriority(int voice, int priority);
    bool isPlaying(int voice) const;
    // Whether any voice plays or still falls to silence: without one the output is silence,
    // and a device may rest.
    bool anyPlaying() const;
    double time(int voice) const;
    // The spectrum of what was heard last: 64 bins of channel 0, triangular window.
    void spectrum(float* bins) const;

    // Audio thread: mixes `frames` stereo frames into `out` (interleaved, overwritten).
    void render(float* out, int frames);
    // Renders `seconds` of output into a scratch buffer; the null host keeps time so.
    void renderFor(double seconds);
    // Main thread, once a frame: passes mixer changes on and, when no device renders,
    // renders the frame's time into memory so voices advance and end as they would.
    static void frameUpdate(double unscaledDeltaTime);
    // Main thread: a clip the main thread lets go of is freed only once no mix that may
    // still read it is running; a streamed clip gets its blocks decoded ahead of its voices.
    void retire(std::shared_ptr<const AudioClip> clip);
    // Frees the clips no mix can still read and the voices given back that have fallen
    // silent; frameUpdate does it once a frame.
    void collectRetired();
    void watchStream(const std::shared_ptr<const AudioClip>& clip);
    // How many streamed clips the streaming thread watches.
    std::size_t watchedStreams() const {
        std::lock_guard lock(streamMutex_);
        return streams_.size();
    }
    // The streaming work: decodes the blocks that playing voices will need next and drops
    // those far from every voice. Its thread calls it every few milliseconds; tests call it
    // directly.
    void serviceStreams();
    // Whether a device's callback renders, so the null host must not. A device's thread
    // never builds the pitch tables: they are built here, before its callback starts.
    void setDeviceRendering(bool on);
    bool deviceRendering() const { return deviceRendering_.load(); }
    // Whether anyone hears what renderFor makes. Where nobody does (a headless playthrough),
    // it moves the voices on and ends them as mixing would, without making a sample; the
    // analysis history holds silence.
    void setHeard(bool heard) { heard_.store(heard); }
    bool heard() const { return heard_.load(); }

private:
    enum class State : int { Stopped, Playing, Paused };

    struct Voice {
        // Written by the main thread.
        std::atomic<bool> inUse{false};
        std::atomic<const AudioClip*> clip{nullptr};
        std::atomic<std::uint32_t> playGeneration{0};
        // Where a play or a seek puts the voice; the latest of them wins.
        std::atomic<double> targetFrame{0};
        std::atomic<std::uint32_t> positionGeneration{0};
        std::atomic<int> state{static_cast<int>(State::Stopped)};
        std::atomic<float> volume{1};
        std::atomic<float> pitch{1};
        std::atomic<bool> loop{false};
        std::atomic<int> group{-1};
        std::atomic<int> priority{128};
        // Written by the audio thread.
        std::atomic<double> reportedFrame{0};
        std::atomic<std::uint32_t> reportedGeneration{0};
        std::atomic<std::uint32_t> endedGeneration{0};
        // False from the moment the mix may make a sample of it until its gain is 0 again.
        std::atomic<bool> silent{true};
        // Given back while sounding: the frame loop frees it once it is silent.
        std::atomic<bool> lettingGo{false};
        // The audio thread's own.
        double position = 0;
        std::uint32_t seenPosition = 0;
        float appliedGain = 0;      // the gain the last sample had; ramps toward the target
        float rampTarget = 0;       // the target the running ramp goes to
        int rampLeft = 0;           // samples of it still to come
        bool mixedPlaying = false;  // whether the last mix played it (not paused, stopped)
        float lastLeft = 0;         // the voice's last output, for a fade when its data runs out
        float lastRight = 0;
        std::uint32_t seenPlay = 0;
    };

    // What the start of mixing a voice takes from it for its samples.
    struct VoiceMix {
        const AudioClip* clip = nullptr;
        bool playing = false;
        float targetGain = 0;
        float gainStep = 0;  // a sample, while the ramp runs
        double step = 1;     // clip frames an output frame
        std::uint32_t generation = 0;
        std::uint32_t positioned = 0;
    };
    bool startVoiceMix(Voice& voice, VoiceMix& mix, int frames);
    // Frees the voices given back that have fallen silent (frame loop).
    void reclaimSilentVoices();
    void freeVoice(int voice);
    // Publishes where the voice stands for the frame loop (time, streaming).
    static void reportPosition(Voice& voice, std::uint32_t positioned);
    void mixVoice(Voice& voice, float* out, int frames);
    static void sampleAt(const AudioClip& clip, bool loop, std::int64_t frame, float& left,
                         float& right);
    void advanceVoice(Voice& voice, int frames);
    // Silence out: the history takes zeros.
    void recoverInSilence(int frames);
    void streamLoop();
    bool mixMayHaveSeen(std::uint64_t epoch) const;

    AudioMixer mixer_;
    Limiter limiter_;  // the master bus's; the audio thread's own
    std::array<Voice, maxVoices> voices_;
    // The clips of voices falling to silence after they were given back (frame loop's own).
    std::array<std::shared_ptr<const AudioClip>, maxVoices> fallingClips_;
    // How many samples the frame loop's changes of a gain lie apart: a changed gain moves
    // to its new value in a straight line over that time, so a fade written once a frame is
    // heard as a line, not a staircase.
    std::atomic<int> frameSamples_{0};
    // One past the highest voice in use: voices are taken lowest first, so the mix and the
    // checks look at these few rather than at every voice there could be.
    std::atomic<int> voicesBound_{0};
    std::span<Voice> voicesInUse();
    std::span<const Voice> voicesInUse() const;
    std::array<std::atomic<float>, maxGroups> groupGain_;
    std::array<std::atomic<float>, maxGroups> groupPitch_;
    unsigned syncedRevision_ = ~0u;
    static constexpr int historySize = 128;
    std::array<std::atomic<float>, historySize> history_;
    std::atomic<int> historyAt_{0};
    // How many of the history's last samples are silence (at most all of them); the
    // rendering thread's own.
    int silenceInHistory_ = 0;
    std::vector<float> scratch_;
    std::atomic<bool> deviceRendering_{false};
    std::atomic<bool> heard_{true};
    // Odd while a render runs; a pointer taken out at an even count is free at once, at
    // an odd one once the count has moved on.
    std::atomic<std::uint64_t> renderEpoch_{0};
    std::vector<std::pair<std::shared_ptr<const AudioClip>, std::uint64_t>> retiredClips_;
    mutable std::mutex streamMutex_;
    std::mutex serviceMutex_;  // one service at a time: a clip's decoder is not shared
    std::vector<std::weak_ptr<const AudioClip>> streams_;
    std::vector<std::pair<float*, std::uint64_t>> retiredBlocks_;
    std::condition_variable streamWake_;
    bool stopStreaming_ = false;
    std::thread streamer_;
};

}  // namespace engine
