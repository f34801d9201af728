// Audio sources on top of the engine's voices.
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <utility>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"

namespace engine {

// Each source takes one engine voice when built and keeps it until release, forwarding settings to
// it while holding its own copies. The clip that was set is only what the next Play will use; the
// clip being played is held separately, because the voice knows it by raw pointer. A position set
// beforehand waits in pendingTime_ until Play consumes it.
AudioSource::AudioSource() : engine_(AudioEngine::current()) {
    if (engine_ != nullptr) {
        voice_ = engine_->acquireVoice();
        if (voice_ < 0) {
            EngineLog::warning("AudioSource: every voice is taken; this source stays silent");
        }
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
    // The engine is used only while it is still the current one. The voice lets go of the clip
    // before the clip is retired, and retiring keeps it alive for a mix still reading it.
    if (engine_ != nullptr && voice_ >= 0 && AudioEngine::current() == engine_) {
        engine_->releaseVoice(voice_);
        engine_->retire(std::move(playing_));
    }
    // Both onDestroy and the destructor come through here; with no voice left, the second call
    // skips the engine.
    voice_ = -1;
    playing_.reset();
}

double AudioSource::time() const {
    return engine_ != nullptr && voice_ >= 0 ? engine_->time(voice_) : pendingTime_;
}

void AudioSource::setTime(double seconds) {
    pendingTime_ = std::max(0.0, seconds);
    // A voice that holds this clip moves now; otherwise the next play starts there.
    if (engine_ != nullptr && playing_ && playing_ == clip_) {
        engine_->seek(voice_, pendingTime_);
    }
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
    // The old clip is held in previous until the voice has its new pointer, so it cannot be freed
    // while the voice still refers to it.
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
    // The position serves one play; the next starts from the beginning unless setTime is called
    // again.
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
    if (engine_ != nullptr) {
        engine_->stop(voice_);
    }
    // Forgets any position set earlier, so a Play after Stop starts at zero.
    pendingTime_ = 0;
}

bool AudioSource::isPlaying() const {
    return engine_ != nullptr && engine_->isPlaying(voice_);
}

}  // namespace engine
