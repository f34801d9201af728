// The channel's play, pause, resume and stop routines and its fades.
#include "audio/AudioChannel.h"

#include <cmath>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"

namespace audio {

// Source 0 takes its loop setting from isLooping before the spare copies it, so isLooping has to
// be set before this call. The spare sits on the same object with the same mixer group, volume,
// pitch and priority, which lets either source carry a clip without an audible difference. Neither
// plays on awake, so the channel stays silent until a command comes.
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
            pause(false, 0.01f);  // it starts paused where it stood, without a sound
        }
    }
    for (auto& s : audioSource_) {
        if (s) {
            s->setLoop(savedInfo.loop);
        }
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

// A pitch outside 0.01 to 1.99 is dropped whole: 2.0 leaves both the record and the sources as
// they were. A mixer-based pitch goes to the mixer and leaves the sources alone, but a source
// without a mixer group (a negative index) falls back to its own pitch.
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

// Goes by live_, not indx, so during a cross-fade this is already the incoming source.
engine::AudioSource* AudioChannel::getCurrentSource() const {
    return source(live_);
}

// Brings the record up to date from the live source before copying it out; if that source is gone,
// the last known values are returned. isPaused is not read here, since the commands themselves
// keep it.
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
    released_ = true;
    if (driver_ != 0) {
        owner_->stopRoutine(driver_);
        driver_ = 0;
    }
    pending_.reset();
    std::array<engine::Handle<engine::AudioSource>, 2> sources = audioSource_;
    // The sources give their voices back now: each falls to silence over the mix's ramp.
    for (const auto& s : sources) {
        if (s) {
            s->release();
        }
    }
    engine::FrameLoop::current()->queue().enqueue(
        [sources] {
            if (!sources[0]) {
                return;
            }
            // The sources' own object goes with them, so replaced channels leave nothing.
            engine::GameObject::destroy(sources[0]->gameObject());
        },
        "AudioChannel.release");
}

AudioChannel::State AudioChannel::state() {
    if (state_ != State::Stopped && state_ != State::Paused) {
        // A clip that played out (or a source stopped from outside) has stopped.
        engine::AudioSource* current = source(live_);
        if (current == nullptr || !current->isPlaying()) {
            cancelFade(live_);
            state_ = State::Stopped;
        }
    }
    return state_;
}

void AudioChannel::updateSwitchFlag() {
    awatingToSwitchAudioSources = fades_[0].switches || fades_[1].switches;
    awatingPlayCourotineToEnd = pending_.has_value();
}

void AudioChannel::startFade(int sourceIndex, float target, float speed, FadeEnd end,
                             bool switches) {
    Fade& f = fades_[static_cast<std::size_t>(sourceIndex)];
    const bool carried = f.running && f.switches;
    f = Fade{true, target, speed, 0, end, switches || carried};
    updateSwitchFlag();
    ensureDriven();
}

void AudioChannel::cancelFade(int sourceIndex) {
    Fade& f = fades_[static_cast<std::size_t>(sourceIndex)];
    if (f.switches) {
        indx = live_;  // the swap it would have made at its end
    }
    f = Fade{};
    updateSwitchFlag();
}

void AudioChannel::finishFade(int sourceIndex) {
    Fade f = fades_[static_cast<std::size_t>(sourceIndex)];
    fades_[static_cast<std::size_t>(sourceIndex)] = Fade{};
    engine::AudioSource* s = source(sourceIndex);
    if (s != nullptr) {
        if (f.target < 0.01f) {
            s->setVolume(0);
            if (s->isPlaying()) {
                s->Stop();
            }
        } else if (f.end == FadeEnd::Pause) {
            s->setVolume(f.target);
            s->Pause();
        } else {
            s->setVolume(f.target > 0.99f ? 1.0f : f.target);
        }
    }
    if (sourceIndex == live_) {
        if (f.end == FadeEnd::Pause) {
            state_ = State::Paused;
        } else if (f.end == FadeEnd::Stop || f.target < 0.01f) {
            state_ = State::Stopped;
        }
    }
    if (f.switches) {
        // The live source becomes the channel's own: the one the cross-fade brought in.
        indx = live_;
    }
    updateSwitchFlag();
}

bool AudioChannel::hasWork() const {
    return pending_.has_value() || fades_[0].running || fades_[1].running;
}

void AudioChannel::ensureDriven() {
    if (released_ || owner_ == nullptr || !hasWork()) {
        return;
    }
    if (driver_ != 0 && owner_->isRoutineRunning(driver_)) {
        return;
    }
    driver_ = owner_->startRoutine(drive(shared_from_this()), "AudioChannel.drive");
}

engine::Routine AudioChannel::drive(Self self) {
    engine::ScopeGuard done([&self] { self->driver_ = 0; });
    while (!self->released_ && self->hasWork()) {
        co_await engine::nextFrame();
        if (self->released_) {
            break;
        }
        self->step(static_cast<float>(engine::Time::deltaTime()), SoundManager::isSkipping());
    }
}

void AudioChannel::step(float dt, bool skipping) {
    if (pending_ && owner_->prepareClip(pending_->tag)) {
        const PendingPlay play = *pending_;
        pending_.reset();
        startClip(play);
    }
    for (int i = 0; i < 2; ++i) {
        Fade& f = fades_[static_cast<std::size_t>(i)];
        engine::AudioSource* s = source(i);
        if (!f.running) {
            continue;
        }
        if (s == nullptr || skipping || std::fabs(s->volume() - f.target) <= 0.01f) {
            finishFade(i);
            continue;
        }
        // Each step moves a share of the way that grows with t; the share is set for the
        // 120 frames a second the game aims at and scaled to the frame's time, so a fade
        // takes as long at any frame rate.
        const float share = 1.0f - std::pow(1.0f - std::min(f.t, 1.0f), dt * 120.0f);
        const float v = s->volume();
        s->setVolume(v + (f.target - v) * share);
        f.t += dt * f.speed;
    }
    updateSwitchFlag();
}

void AudioChannel::stopOutgoing() {
    const int outgoing = 1 - live_;
    cancelFade(outgoing);
    if (engine::AudioSource* s = source(outgoing); s != nullptr && s->isPlaying()) {
        s->Stop();  // it falls to silence over the mix's ramp
    }
}

void AudioChannel::play(const std::string& loadedAudioTag, bool fadeIn, float fadeSpeed,
                        float fromTime) {
    info.presentAudioClipTag = loadedAudioTag;
    info.isPaused = false;
    PendingPlay play{loadedAudioTag, fadeIn, fadeSpeed, fromTime, false};
    if (owner_->prepareClip(loadedAudioTag)) {
        pending_.reset();
        startClip(play);
    } else {
        // What sounds goes on until the clip is there.
        pending_ = play;
        updateSwitchFlag();
        ensureDriven();
    }
}

void AudioChannel::startClip(const PendingPlay& play) {
    const std::shared_ptr<engine::AudioClip> clip = owner_->cachedClip(play.tag);
    engine::AudioSource* current = source(live_);
    engine::AudioSource* spare = source(1 - live_);
    if (current == nullptr || spare == nullptr) {
        return;
    }
    const State was = state();
    if (was == State::Playing || was == State::FadingToPause || was == State::FadingToStop) {
        // Cross-fade: the new clip comes in on the other source while this one fades out.
        // A clip before it still fading out there falls to silence over the mix's ramp.
        const int outgoing = live_;
        const int incoming = 1 - live_;
        cancelFade(incoming);
        spare->setClip(clip);
        spare->setTime(play.fromTime);
        spare->setLoop(isLooping);
        spare->setVolume(0);
        spare->Play();
        live_ = incoming;
        fades_[static_cast<std::size_t>(outgoing)].switches = false;
        if (play.fadeIn) {
            startFade(incoming, 1, play.fadeSpeed, FadeEnd::Hold, true);
            startFade(outgoing, 0, play.fadeSpeed, FadeEnd::Stop);
        } else {
            spare->setVolume(1);
            startFade(outgoing, 0, 0.5f, FadeEnd::Stop, true);
        }
    } else {
        // Silent or paused: the clip starts on this source (a paused one is silent already).
        cancelFade(live_);
        current->setClip(clip);
        current->setTime(play.fromTime);
        current->setLoop(isLooping);
        current->setVolume(play.fadeIn ? 0.0f : 1.0f);
        current->Play();
        if (play.fadeIn) {
            startFade(live_, 1, play.fadeSpeed, FadeEnd::Hold);
        }
    }
    state_ = State::Playing;
    if (play.paused) {
        pause(false, play.fadeSpeed);
    }
}

void AudioChannel::pause(bool fadeIn, float fadeSpeed) {
    if (pending_) {
        pending_->paused = true;
        info.isPaused = true;
    }
    engine::AudioSource* current = source(live_);
    switch (state()) {
        case State::Stopped:
        case State::Paused:
        case State::FadingToStop:  // a stop under way goes on: pause does not undo it
            break;
        case State::Playing:
        case State::FadingToPause:
            info.isPaused = true;
            if (fadeIn) {
                if (state_ == State::Playing) {
                    startFade(live_, 0.02f, fadeSpeed, FadeEnd::Pause);
                    state_ = State::FadingToPause;
                }
            } else {
                cancelFade(live_);
                current->Pause();
                state_ = State::Paused;
            }
            break;
    }
}

void AudioChannel::resume(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    if (pending_) {
        pending_->paused = false;
    }
    engine::AudioSource* current = source(live_);
    switch (state()) {
        case State::Stopped:
        case State::Playing:
        case State::FadingToStop:  // a resume does not undo a stop
            break;
        case State::FadingToPause:
            // Back up from wherever the fade stands: no jump.
            if (fadeIn) {
                startFade(live_, 1, fadeSpeed, FadeEnd::Hold);
            } else {
                cancelFade(live_);
                current->setVolume(1);
            }
            state_ = State::Playing;
            break;
        case State::Paused:
            cancelFade(live_);
            if (fadeIn) {
                current->setVolume(0);
                startFade(live_, 1, fadeSpeed, FadeEnd::Hold);
            } else {
                current->setVolume(1);  // not left at the pause's 2 %
            }
            current->UnPause();
            state_ = State::Playing;
            break;
    }
}

void AudioChannel::stop(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    pending_.reset();
    updateSwitchFlag();
    engine::AudioSource* current = source(live_);
    if (!fadeIn) {
        stopOutgoing();
    }
    switch (state()) {
        case State::Stopped:
            break;
        case State::Paused:
            // A paused clip is silent: it stops at once, and a later resume finds nothing.
            cancelFade(live_);
            current->Stop();
            state_ = State::Stopped;
            break;
        case State::Playing:
        case State::FadingToPause:
        case State::FadingToStop:
            if (fadeIn) {
                if (state_ != State::FadingToStop) {
                    startFade(live_, 0, fadeSpeed, FadeEnd::Stop);
                    state_ = State::FadingToStop;
                }
            } else {
                cancelFade(live_);
                current->Stop();  // it falls to silence over the mix's ramp
                state_ = State::Stopped;
            }
            break;
    }
}

}  // namespace audio
