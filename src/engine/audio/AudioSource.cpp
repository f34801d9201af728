// Audio sources on top of the engine's voices.
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <utility>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"

namespace engine {

AudioSource::AudioSource() : engine_(AudioEngine::current()) {}

bool AudioSource::takeVoice() {
    if (engine_ == nullptr || AudioEngine::current() != engine_) {
        return false;
    }
    if (voice_ >= 0) {
        return true;
    }
    voice_ = engine_->acquireVoice();
    if (voice_ < 0) {
        EngineLog::warning("AudioSource: every voice is taken; this source stays silent");
        return false;
    }
    engine_->setLoop(voice_, loop_);
    engine_->setVolume(voice_, volume_);
    engine_->setPitch(voice_, pitch_);
    engine_->setPriority(voice_, priority_);
    engine_->setGroup(voice_, group_);
    return true;
}

void AudioSource::letVoiceGo() {
    if (voice_ >= 0 && engine_ != nullptr && AudioEngine::current() == engine_) {
        engine_->releaseVoice(voice_, std::move(playing_));
    }
    voice_ = -1;
    playing_.reset();
}

void AudioSource::update() {
    if (voice_ >= 0 && engine_ != nullptr && engine_->isDone(voice_)) {
        letVoiceGo();
    }
}

// The copy takes a voice of its own, and the setters bring that voice into line with the copied
// settings. The position and the clip being played are not carried over.
AudioSource::AudioSource(const AudioSource& other) : AudioSource() {
    clip_ = other.clip_;
    playOnAwake = other.playOnAwake;
    setLoop(other.loop_);
    setVolume(other.volume_);
    setPitch(other.pitch_);
    setPriority(other.priority_);
    setOutputAudioMixerGroup(other.group_);
}

AudioSource::~AudioSource() {
    release();
}

void AudioSource::onDestroy() {
    release();
}

void AudioSource::release() {
    letVoiceGo();
}

double AudioSource::time() const {
    return engine_ != nullptr && voice_ >= 0 ? engine_->time(voice_) : pendingTime_;
}

void AudioSource::setTime(double seconds) {
    pendingTime_ = std::max(0.0, seconds);
    // A voice that holds this clip moves now; otherwise the next play starts there.
    if (engine_ == nullptr || voice_ < 0 || !playing_ || playing_ != clip_) {
        return;
    }
    if (engine_->isSounding(voice_) && engine_->isPlaying(voice_)) {
        // A jump while it sounds: the old place falls to silence on its voice while the
        // new one rises on another, so the seek is a 2 ms cross-fade, not a step.
        std::shared_ptr<const AudioClip> clip = playing_;
        letVoiceGo();
        if (takeVoice()) {
            playing_ = std::move(clip);
            engine_->play(voice_, playing_.get(), std::min(pendingTime_, playing_->length()));
            engine_->watchStream(playing_);
        }
        pendingTime_ = 0;
        return;
    }
    engine_->seek(voice_, pendingTime_);
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    if (engine_ != nullptr) {
        engine_->setLoop(voice_, loop);
    }
}

void AudioSource::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (engine_ != nullptr) {
        engine_->setVolume(voice_, volume_);
    }
}

void AudioSource::setPitch(float pitch) {
    pitch_ = pitch;
    if (engine_ != nullptr) {
        engine_->setPitch(voice_, pitch);
    }
}

void AudioSource::setPriority(int priority) {
    priority_ = std::clamp(priority, 0, 256);
    if (engine_ != nullptr) {
        engine_->setPriority(voice_, priority_);
    }
}

void AudioSource::setOutputAudioMixerGroup(int group) {
    group_ = group;
    if (engine_ != nullptr) {
        engine_->setGroup(voice_, group);
    }
}

void AudioSource::Play() {
    if (engine_ != nullptr && voice_ >= 0 && engine_->isSounding(voice_)) {
        letVoiceGo();  // what sounds falls to silence on its own voice
    }
    if (!clip_ || !takeVoice()) {
        letVoiceGo();
        pendingTime_ = 0;
        return;
    }
    std::shared_ptr<const AudioClip> previous = std::exchange(playing_, clip_);
    if (engine_ != nullptr) {
        // A position set before the play is where it starts.
        engine_->play(voice_, playing_.get(),
                      playing_ ? std::min(pendingTime_, playing_->length()) : 0);
        engine_->watchStream(playing_);
        // The mix may still be reading the clip it played before.
        if (previous != playing_) {
            engine_->retire(std::move(previous));
        }
    }
    pendingTime_ = 0;
}

void AudioSource::Pause() {
    if (engine_ != nullptr) {
        engine_->pause(voice_);
    }
}

void AudioSource::UnPause() {
    if (engine_ != nullptr) {
        engine_->unpause(voice_);
    }
}

void AudioSource::Stop() {
    letVoiceGo();
    pendingTime_ = 0;
}

bool AudioSource::isPlaying() const {
    return engine_ != nullptr && engine_->isPlaying(voice_);
}

}  // namespace engine
