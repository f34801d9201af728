// The channel's play, pause, resume and stop routines and its fades.
#include "audio/AudioChannel.h"

#include <cmath>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"

namespace audio {

void AudioChannel::init(SoundManager& manager, engine::AudioSource& source, const std::string& tag,
                        const std::string& audioMixerTag, std::uint8_t channelInfosChannelType) {
    owner_ = &manager;
    source.playOnAwake = false;
    source.setLoop(isLooping);
    engine::AudioSource& spare = source.gameObject().addComponent<engine::AudioSource>();
    spare.setOutputAudioMixerGroup(source.outputAudioMixerGroup());
    spare.setVolume(source.volume());
    spare.setPitch(source.pitch());
    spare.setLoop(source.loop());
    spare.setPriority(source.priority());
    spare.playOnAwake = false;
    audioSource_ = {engine::Handle<engine::AudioSource>(&source),
                    engine::Handle<engine::AudioSource>(&spare)};
    info = game::AudioChannelInfo{};
    info.channelType = channelInfosChannelType;
    info.audioMixerGroup = audioMixerTag;
    info.cmdNameTag = tag;
    info.pitch = source.pitch();
    info.vol = source.volume();
    info.loop = source.loop();
}

void AudioChannel::init(SoundManager& manager, engine::AudioSource& source,
                        const game::AudioChannelInfo& savedInfo) {
    init(manager, source, savedInfo.cmdNameTag.value_or(""), savedInfo.audioMixerGroup.value_or(""),
         savedInfo.channelType);
    info = savedInfo;
    setVolume(savedInfo.vol);
    setPitch(savedInfo.pitch, savedInfo.pitchIsMixerBased);
    if ((savedInfo.isPlaying || savedInfo.isPaused) && savedInfo.presentAudioClipTag) {
        const bool wasPaused = savedInfo.isPaused;
        play(*savedInfo.presentAudioClipTag, false, 0.01f, savedInfo.currTime);
        if (wasPaused) {
            pause(false, 0.01f);
        }
    }
    for (auto& s : audioSource_) {
        if (s) {
            s->setLoop(savedInfo.loop);
        }
    }
}

void AudioChannel::startRoutine(engine::Routine routine, const char* name) {
    const engine::RoutineId id = owner_->startRoutine(std::move(routine), name);
    if (id != 0) {
        routines_.push_back(id);
    }
}

void AudioChannel::setVolume(float vol) {
    if (getCurrentSource() != nullptr && (vol > 1 || vol < 0)) {
        for (auto& s : audioSource_) {
            if (s) {
                s->setVolume(1);
            }
        }
    }
    info.vol = vol;
}

void AudioChannel::setPitch(float newPitch, bool onMixer) {
    if (newPitch < 0.01f || newPitch > 1.99f) {
        return;
    }
    info.pitch = newPitch;
    info.pitchIsMixerBased = onMixer;
    engine::AudioSource* current = source(indx);
    if (onMixer && current != nullptr && current->outputAudioMixerGroup() >= 0) {
        owner_->setMixerFloat("PITCH_SHIFT", newPitch);
        return;
    }
    for (auto& s : audioSource_) {
        if (s) {
            s->setPitch(newPitch);
        }
    }
}

engine::AudioSource* AudioChannel::getCurrentSource() const {
    return source(indx ^ (awatingToSwitchAudioSources ? 1 : 0));
}

game::AudioChannelInfo AudioChannel::getAudioChannelInfo() {
    if (engine::AudioSource* s = getCurrentSource()) {
        info.currTime = static_cast<float>(s->time());
        info.isPlaying = s->isPlaying();
        info.vol = s->volume();
        info.loop = s->loop();
    }
    return info;
}

void AudioChannel::release() {
    for (engine::RoutineId id : routines_) {
        owner_->stopRoutine(id);
    }
    routines_.clear();
    std::array<engine::Handle<engine::AudioSource>, 2> sources = audioSource_;
    engine::FrameLoop::current()->queue().enqueue(
        [sources] {
            if (!sources[0]) {
                return;
            }
            for (const auto& s : sources) {
                if (s) {
                    s->release();
                }
            }
        },
        "AudioChannel.release");
}

void AudioChannel::play(const std::string& loadedAudioTag, bool fadeIn, float fadeSpeed,
                        float fromTime) {
    info.presentAudioClipTag = loadedAudioTag;
    info.isPaused = false;
    startRoutine(playRoutine(shared_from_this(), fadeIn, fadeSpeed, fromTime), "AudioChannel.play");
}

engine::Routine AudioChannel::playRoutine(Self self, bool fadeIn, float fadeSpeed, float fromTime) {
    self->awatingPlayCourotineToEnd = true;
    SoundManager* owner = self->owner_;
    const std::string tag = self->info.presentAudioClipTag.value_or("");
    while (!owner->isClipLoaded(tag)) {
        co_await engine::nextFrame();
    }
    const std::shared_ptr<engine::AudioClip> clip = owner->cachedClip(tag);
    engine::AudioSource* current = self->source(self->indx);
    engine::AudioSource* spare = self->source(1 - self->indx);
    if (current == nullptr || spare == nullptr) {
        self->awatingPlayCourotineToEnd = false;
        co_return;
    }
    if (current->isPlaying()) {
        spare->setClip(clip);
        spare->setTime(fromTime);
        spare->setLoop(self->isLooping);
        spare->setVolume(0);
        spare->Play();
        if (fadeIn) {
            self->startRoutine(fade(self, 1, fadeSpeed, 1 - self->indx, true), "AudioChannel.fade");
            self->startRoutine(fade(self, 0, fadeSpeed, self->indx, false), "AudioChannel.fade");
        } else {
            spare->setVolume(1);
            self->startRoutine(fade(self, 0, 0.5f, self->indx, true), "AudioChannel.fade");
        }
    } else {
        current->setClip(clip);
        current->setTime(fromTime);
        current->setLoop(self->isLooping);
        if (fadeIn) {
            current->setVolume(0);
            self->startRoutine(fade(self, 1, fadeSpeed, self->indx, false), "AudioChannel.fade");
        } else {
            current->setVolume(1);
        }
        current->Play();
    }
    self->awatingPlayCourotineToEnd = false;
}

engine::Routine AudioChannel::fade(Self self, float volTarget, float fadeSpeed, int sourceIndex,
                                   bool switchAudioSourcesAfterFade) {
    engine::AudioSource* audioSource = self->source(sourceIndex);
    if (audioSource == nullptr) {
        co_return;
    }
    if (switchAudioSourcesAfterFade) {
        if (engine::AudioSource* spare = self->source(1 - self->indx)) {
            spare->setTime(0);
        }
        self->awatingToSwitchAudioSources = true;
    }
    float t = 0;
    while (std::fabs(audioSource->volume() - volTarget) > 0.01f && !SoundManager::isSkipping()) {
        const float v = audioSource->volume();
        audioSource->setVolume(v + (volTarget - v) * std::min(t, 1.0f));
        t += static_cast<float>(engine::Time::deltaTime()) * fadeSpeed;
        co_await engine::nextFrame();
    }
    if (volTarget < 0.01f) {
        audioSource->setVolume(0);
        if (audioSource->isPlaying()) {
            audioSource->Stop();
        }
    } else {
        audioSource->setVolume(volTarget > 0.99f ? 1.0f : volTarget);
    }
    if (switchAudioSourcesAfterFade) {
        self->awatingToSwitchAudioSources = false;
        self->indx = 1 - self->indx;
    }
}

engine::Routine AudioChannel::waitForSourceSwitch(Self self) {
    while (self->awatingToSwitchAudioSources) {
        co_await engine::nextFrame();
    }
}

void AudioChannel::pause(bool fadeIn, float fadeSpeed) {
    info.isPaused = true;
    startRoutine(pauseRoutine(shared_from_this(), fadeIn, fadeSpeed), "AudioChannel.pause");
}

engine::Routine AudioChannel::pauseRoutine(Self self, bool fadeIn, float fadeSpeed) {
    co_await engine::nextFrame();
    while (self->awatingPlayCourotineToEnd) {
        co_await engine::nextFrame();
    }
    co_await waitForSourceSwitch(self);
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || !current->isPlaying()) {
        co_return;
    }
    if (fadeIn) {
        co_await fade(self, 0.02f, fadeSpeed, self->indx, false);
    }
    current->Pause();
}

void AudioChannel::resume(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    startRoutine(resumeRoutine(shared_from_this(), fadeIn, fadeSpeed), "AudioChannel.resume");
}

engine::Routine AudioChannel::resumeRoutine(Self self, bool fadeIn, float fadeSpeed) {
    co_await waitForSourceSwitch(self);
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || current->isPlaying()) {
        co_return;
    }
    if (fadeIn) {
        current->setVolume(0);
        self->startRoutine(fade(self, 1, fadeSpeed, self->indx, false), "AudioChannel.fade");
    }
    current->UnPause();
}

void AudioChannel::stop(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    startRoutine(stopRoutine(shared_from_this(), fadeIn, fadeSpeed), "AudioChannel.stop");
}

engine::Routine AudioChannel::stopRoutine(Self self, bool fadeIn, float fadeSpeed) {
    co_await waitForSourceSwitch(self);
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || !current->isPlaying()) {
        co_return;
    }
    if (fadeIn) {
        self->startRoutine(fade(self, 0, fadeSpeed, self->indx, false), "AudioChannel.fade");
    } else {
        current->Stop();
    }
}

}  // namespace audio
