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

// Runs the fresh set-up first, because the sources must exist before volume, pitch and clip can be
// put back.
void AudioChannel::init(SoundManager& manager, engine::AudioSource& source,
                        const game::AudioChannelInfo& savedInfo) {
    init(manager, source, savedInfo.cmdNameTag.value_or(""), savedInfo.audioMixerGroup.value_or(""),
         savedInfo.channelType);
    // The set-up above filled info from the source, so the whole saved record replaces it here.
    info = savedInfo;
    setVolume(savedInfo.vol);
    setPitch(savedInfo.pitch, savedInfo.pitchIsMixerBased);
    // Either flag is enough to restart the clip: a paused one is started at its saved position and
    // then paused, which leaves something for a later resume to go on with.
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
    // Zero stands for no running routine, as in fadeOf_, so release would have nothing to stop.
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
    for (engine::RoutineId id : routines_) {
        owner_->stopRoutine(id);
    }
    routines_.clear();
    // The queued work holds its own copies of the handles, so it doesn't need the channel to be
    // alive when it runs.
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
            // The sources' own object goes with them, so replaced channels leave nothing.
            engine::GameObject::destroy(sources[0]->gameObject());
        },
        "AudioChannel.release");
}

// The older fade on this source is stopped first, so two fades never pull one volume in different
// directions. The id is returned for callers that wait for the end, as pauseRoutine does.
engine::RoutineId AudioChannel::startFade(int sourceIndex, float volTarget, float fadeSpeed,
                                          int switchTo) {
    cancelFade(sourceIndex);
    engine::RoutineId& running = fadeOf_[static_cast<std::size_t>(sourceIndex)];
    running = owner_->startRoutine(
        fade(shared_from_this(), volTarget, fadeSpeed, sourceIndex, switchTo), "AudioChannel.fade");
    return running;
}

void AudioChannel::cancelFade(int sourceIndex) {
    engine::RoutineId& running = fadeOf_[static_cast<std::size_t>(sourceIndex)];
    if (running != 0 && owner_->isRoutineRunning(running)) {
        owner_->stopRoutine(running);
    }
    running = 0;
}

// The tag is recorded at once, and the routine reads it from info. Raising commands_ makes earlier
// waiting commands give way: if this is command 4 and a stop follows as 5, a play still waiting
// for its clip sees 4 against 5 and ends. The channel must be held by a shared_ptr, as
// shared_from_this requires; the routine's copy keeps it alive across waits.
void AudioChannel::play(const std::string& loadedAudioTag, bool fadeIn, float fadeSpeed,
                        float fromTime) {
    info.presentAudioClipTag = loadedAudioTag;
    info.isPaused = false;
    startRoutine(playRoutine(shared_from_this(), ++commands_, fadeIn, fadeSpeed, fromTime),
                 "AudioChannel.play");
}

engine::Routine AudioChannel::playRoutine(Self self, std::uint64_t command, bool fadeIn,
                                          float fadeSpeed, float fromTime) {
    self->awatingPlayCourotineToEnd = true;
    // Clears the flag on every way out, including the early returns; otherwise pauseRoutine would
    // wait forever.
    engine::ScopeGuard done([&self] { self->awatingPlayCourotineToEnd = false; });
    SoundManager* owner = self->owner_;
    const std::string tag = self->info.presentAudioClipTag.value_or("");
    while (!owner->isClipLoaded(tag)) {
        co_await engine::nextFrame();
        if (self->superseded(command)) {
            co_return;
        }
    }
    const std::shared_ptr<engine::AudioClip> clip = owner->cachedClip(tag);
    // What plays now is the channel's present clip, wherever a cross-fade stands.
    const int live = self->live_;
    engine::AudioSource* current = self->source(live);
    engine::AudioSource* spare = self->source(1 - live);
    if (current == nullptr || spare == nullptr) {
        co_return;
    }
    if (current->isPlaying()) {
        self->cancelFade(1 - live);  // a fade-out of an older clip still on the spare
        spare->setClip(clip);
        spare->setTime(fromTime);
        spare->setLoop(self->isLooping);
        spare->setVolume(0);
        spare->Play();
        // live_ moves at once while indx waits for the fade to finish. With live at 0, the new
        // clip starts on source 1; a third clip arriving mid-fade then fades out source 1 and
        // reuses source 0.
        self->live_ = 1 - live;
        if (fadeIn) {
            self->startFade(1 - live, 1, fadeSpeed, 1 - live);
            self->startFade(live, 0, fadeSpeed);
        } else {
            // The new clip sounds at full volume immediately, so the only fade is the old clip's,
            // and that one carries the switch.
            spare->setVolume(1);
            self->startFade(live, 0, 0.5f, 1 - live);
        }
    } else {
        current->setClip(clip);
        current->setTime(fromTime);
        current->setLoop(self->isLooping);
        if (fadeIn) {
            current->setVolume(0);
            self->startFade(live, 1, fadeSpeed);
        } else {
            // An older fade left running would go on changing the volume set on the next line.
            self->cancelFade(live);
            current->setVolume(1);
        }
        current->Play();
    }
}

engine::Routine AudioChannel::fade(Self self, float volTarget, float fadeSpeed, int sourceIndex,
                                   int switchTo) {
    engine::AudioSource* audioSource = self->source(sourceIndex);
    if (audioSource == nullptr) {
        co_return;
    }
    const bool switches = switchTo != noSwitch;
    if (switches) {
        if (engine::AudioSource* spare = self->source(1 - self->indx)) {
            spare->setTime(0);
        }
        // Counted, because cross-fades can overlap: with two pending, the first to end leaves 1
        // and the flag stays up; the second leaves 0 and clears it.
        ++self->pendingSwitches_;
        self->awatingToSwitchAudioSources = true;
    }
    // A fade stopped by a later one (or by the channel's release) still gives up its switch.
    engine::ScopeGuard pending([&self, switches] {
        if (switches) {
            self->awatingToSwitchAudioSources = --self->pendingSwitches_ > 0;
        }
    });
    float t = 0;
    // A source already within 0.01 of the target skips the loop, and so does a fade while the game
    // is skipping; both land on the final value below.
    while (std::fabs(audioSource->volume() - volTarget) > 0.01f && !SoundManager::isSkipping()) {
        // Each step moves a share of the way that grows with t; the share is set for the
        // 120 frames a second the game aims at and scaled to the frame's time, so a fade
        // takes as long at any frame rate.
        const float dt = static_cast<float>(engine::Time::deltaTime());
        // With t at 0.5, a frame of 1/120 s moves half the way; one of 1/60 s moves 1 - 0.5 * 0.5
        // = 0.75, the same as two short frames. Capping t at 1 keeps the base of the power from
        // going negative, which would give NaN for a fractional exponent.
        const float share = 1.0f - std::pow(1.0f - std::min(t, 1.0f), dt * 120.0f);
        const float v = audioSource->volume();
        audioSource->setVolume(v + (volTarget - v) * share);
        t += dt * fadeSpeed;
        co_await engine::nextFrame();
    }
    // Fading to silence also stops the source, which is how stopRoutine's fade ends playback.
    if (volTarget < 0.01f) {
        audioSource->setVolume(0);
        if (audioSource->isPlaying()) {
            audioSource->Stop();
        }
    } else {
        audioSource->setVolume(volTarget > 0.99f ? 1.0f : volTarget);
    }
    // Reached only by a fade that ran to its end; one that was stopped gives up its pending count
    // but leaves indx alone.
    if (switches) {
        self->indx = switchTo;
    }
}

// Returns without waiting a frame when no switch is pending. Callers read indx only after this,
// since until then it may name the outgoing source.
engine::Routine AudioChannel::waitForSourceSwitch(Self self) {
    while (self->awatingToSwitchAudioSources) {
        co_await engine::nextFrame();
    }
}

void AudioChannel::pause(bool fadeIn, float fadeSpeed) {
    info.isPaused = true;
    startRoutine(pauseRoutine(shared_from_this(), ++commands_, fadeIn, fadeSpeed),
                 "AudioChannel.pause");
}

engine::Routine AudioChannel::pauseRoutine(Self self, std::uint64_t command, bool fadeIn,
                                           float fadeSpeed) {
    co_await engine::nextFrame();
    while (self->awatingPlayCourotineToEnd) {
        co_await engine::nextFrame();
    }
    co_await waitForSourceSwitch(self);
    // Checked after all the waits, as a newer command may have come during any of them.
    if (self->superseded(command)) {
        co_return;
    }
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || !current->isPlaying()) {
        co_return;
    }
    if (fadeIn) {
        // The target is 0.02 and not 0 because a fade to below 0.01 stops the source, and Pause
        // needs it still playing.
        const engine::RoutineId fading = self->startFade(self->indx, 0.02f, fadeSpeed);
        while (self->owner_->isRoutineRunning(fading)) {
            co_await engine::nextFrame();
            if (self->superseded(command)) {
                co_return;  // the later command has the source now
            }
        }
    }
    current->Pause();
}

void AudioChannel::resume(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    startRoutine(resumeRoutine(shared_from_this(), ++commands_, fadeIn, fadeSpeed),
                 "AudioChannel.resume");
}

engine::Routine AudioChannel::resumeRoutine(Self self, std::uint64_t command, bool fadeIn,
                                            float fadeSpeed) {
    co_await waitForSourceSwitch(self);
    if (self->superseded(command)) {
        co_return;
    }
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || current->isPlaying()) {
        co_return;
    }
    if (fadeIn) {
        // Silenced before UnPause, so the clip comes back from nothing instead of at its old
        // volume.
        current->setVolume(0);
        self->startFade(self->indx, 1, fadeSpeed);
    }
    current->UnPause();
}

void AudioChannel::stop(bool fadeIn, float fadeSpeed) {
    info.isPaused = false;
    startRoutine(stopRoutine(shared_from_this(), ++commands_, fadeIn, fadeSpeed),
                 "AudioChannel.stop");
}

engine::Routine AudioChannel::stopRoutine(Self self, std::uint64_t command, bool fadeIn,
                                          float fadeSpeed) {
    co_await waitForSourceSwitch(self);
    if (self->superseded(command)) {
        co_return;
    }
    engine::AudioSource* current = self->source(self->indx);
    if (current == nullptr || !current->isPlaying()) {
        co_return;
    }
    // Despite its name, fadeIn here asks for a fade-out.
    if (fadeIn) {
        self->startFade(self->indx, 0, fadeSpeed);
    } else {
        // Ends any fade still running on the source, so it doesn't keep changing the volume after
        // the stop.
        self->cancelFade(self->indx);
        current->Stop();
    }
}

}  // namespace audio
