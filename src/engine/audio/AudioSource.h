// AudioSource: a playback voice on an object: clip, position, loop, volume, pitch,
// priority and output group; play, pause, unpause, stop. It holds one of the engine's
// voices only while it plays or is paused: a source that is stopped or has played its clip
// out gives its voice back, so the voices a scene's many channels need are those that
// sound. Whatever ends a voice (a stop, a new play or a seek while it sounds, the source's
// end) lets it fall to silence over the engine's ramp. Without an audio engine it keeps
// its settings and stays silent.
#pragma once

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioEngine;

class AudioSource final : public Cloneable<AudioSource> {
public:
    AudioSource();
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    void setClip(std::shared_ptr<const AudioClip> clip) { clip_ = std::move(clip); }
    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
    double time() const;
    void setTime(double seconds);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }
    // Clamped to 0 to 1.
    void setVolume(float volume);
    float pitch() const { return pitch_; }
    void setPitch(float pitch);
    int priority() const { return priority_; }
    void setPriority(int priority);
    // A group index of the engine's mixer, or -1 for none.
    int outputAudioMixerGroup() const { return group_; }
    void setOutputAudioMixerGroup(int group);
    bool playOnAwake = false;

    void Play();
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;
    // Silences the source for good and gives its voice back to the engine.
    void release();
    // Whether it holds one of the engine's voices.
    bool hasVoice() const { return voice_ >= 0; }

protected:
    void onDestroy() override;
    // Gives the voice back once the clip has played out.
    void update() override;

private:
    // Takes a voice and gives it the source's settings; false when every voice is taken.
    bool takeVoice();
    // Lets the voice fall to silence and go back to the engine, with the clip it plays.
    void letVoiceGo();

    AudioEngine* engine_ = nullptr;
    int voice_ = -1;
    std::shared_ptr<const AudioClip> clip_;
    // The clip the voice plays, kept alive while it does.
    std::shared_ptr<const AudioClip> playing_;
    double pendingTime_ = 0;
    bool loop_ = false;
    float volume_ = 1;
    float pitch_ = 1;
    int priority_ = 128;
    int group_ = -1;
};

}  // namespace engine
