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
    // True while a cross-fade has not yet made its incoming source the channel's own.
    bool awatingToSwitchAudioSources = false;
    bool awatingPlayCourotineToEnd = false;
    // The source the channel's clip plays on once every cross-fade has ended.
    int indx = 0;

    engine::AudioSource* source(int i) const {
        return audioSource_[static_cast<std::size_t>(i)].get();
    }

private:
    using Self = std::shared_ptr<AudioChannel>;
    // No source index to switch to.
    static constexpr int noSwitch = -1;

    void startRoutine(engine::Routine routine, const char* name);
    // One fade a source: a new one replaces the one running on it.
    engine::RoutineId startFade(int sourceIndex, float volTarget, float fadeSpeed,
                                int switchTo = noSwitch);
    void cancelFade(int sourceIndex);
    static engine::Routine playRoutine(Self self, std::uint64_t command, bool fadeIn,
                                       float fadeSpeed, float fromTime);
    // Fades a source to the target; with a switch index, that source becomes the channel's
    // own at the end (the index is set, never flipped, so overlapping cross-fades agree).
    static engine::Routine fade(Self self, float volTarget, float fadeSpeed, int sourceIndex,
                                int switchTo);
    // Pause, resume and stop wait for a running cross-fade to swap the sources.
    static engine::Routine waitForSourceSwitch(Self self);
    static engine::Routine pauseRoutine(Self self, std::uint64_t command, bool fadeIn,
                                        float fadeSpeed);
    static engine::Routine resumeRoutine(Self self, std::uint64_t command, bool fadeIn,
                                         float fadeSpeed);
    static engine::Routine stopRoutine(Self self, std::uint64_t command, bool fadeIn,
                                       float fadeSpeed);
    // Whether a later command has come since this one: a command that waited then gives
    // way, so the channel ends as the last command asked.
    bool superseded(std::uint64_t command) const { return command != commands_; }

    SoundManager* owner_ = nullptr;
    std::array<engine::Handle<engine::AudioSource>, 2> audioSource_;
    std::array<engine::RoutineId, 2> fadeOf_{};
    std::vector<engine::RoutineId> routines_;
    std::uint64_t commands_ = 0;  // how many play, pause, resume and stop commands came
    int live_ = 0;                // the source the channel's present clip plays on
    int pendingSwitches_ = 0;
};

}  // namespace audio
