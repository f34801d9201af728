// AudioChannel: one named channel of the sound manager, with two sources on the same host
// object so that a new clip can cross-fade over the one sounding, the fades, and the
// live record that a save stores.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/GameSave.h"

namespace audio {

class SoundManager;

class AudioChannel : public std::enable_shared_from_this<AudioChannel> {
public:
    // A fresh channel: `source` becomes source 0, a second source is made beside it.
    void init(SoundManager& manager, engine::AudioSource& source, const std::string& tag,
              const std::string& audioMixerTag, std::uint8_t channelInfosChannelType);
    // A channel rebuilt from a save, which restarts what it was playing.
    void init(SoundManager& manager, engine::AudioSource& source,
              const game::AudioChannelInfo& savedInfo);

    void play(const std::string& loadedAudioTag, bool fadeIn, float fadeSpeed, float fromTime = 0);
    void pause(bool fadeIn, float fadeSpeed);
    void resume(bool fadeIn, float fadeSpeed);
    void stop(bool fadeIn, float fadeSpeed);
    void setPitch(float newPitch, bool onMixer);
    void setVolume(float vol);
    engine::AudioSource* getCurrentSource() const;
    game::AudioChannelInfo getAudioChannelInfo();
    // Destroys both sources and the channel's routines on the frame loop.
    void release();

    bool isLooping = false;
    game::AudioChannelInfo info;
    bool awatingToSwitchAudioSources = false;
    bool awatingPlayCourotineToEnd = false;
    int indx = 0;

    engine::AudioSource* source(int i) const {
        return audioSource_[static_cast<std::size_t>(i)].get();
    }

private:
    using Self = std::shared_ptr<AudioChannel>;
    void startRoutine(engine::Routine routine, const char* name);
    static engine::Routine playRoutine(Self self, bool fadeIn, float fadeSpeed, float fromTime);
    static engine::Routine fade(Self self, float volTarget, float fadeSpeed, int sourceIndex,
                                bool switchAudioSourcesAfterFade);
    // Pause, resume and stop wait for a running cross-fade to swap the sources.
    static engine::Routine waitForSourceSwitch(Self self);
    static engine::Routine pauseRoutine(Self self, bool fadeIn, float fadeSpeed);
    static engine::Routine resumeRoutine(Self self, bool fadeIn, float fadeSpeed);
    static engine::Routine stopRoutine(Self self, bool fadeIn, float fadeSpeed);

    SoundManager* owner_ = nullptr;
    std::array<engine::Handle<engine::AudioSource>, 2> audioSource_;
    std::vector<engine::RoutineId> routines_;
};

}  // namespace audio
