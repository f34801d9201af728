// AudioChannel: one named channel of the sound manager, with two sources on the same host
// object so that a new clip can cross-fade over the one sounding, the fades, and the
// live record that a save stores.
//
// The channel is a small state machine over the source its present clip plays on:
// stopped, playing, fading to pause, paused and fading to stop, with a cross-fade on top
// (the clip before fading out on the other source). Every command has one result in every
// state, taken at once; what takes time (a fade) is stepped once a frame by one routine.
// A play whose clip is still loading waits beside the state: what sounds goes on until
// the clip is there, a stop drops the waiting play, a pause makes it start paused.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/GameSave.h"

namespace audio {

class SoundManager;

class AudioChannel : public std::enable_shared_from_this<AudioChannel> {
public:
    enum class State { Stopped, Playing, FadingToPause, Paused, FadingToStop };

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
    // Lets both sources fall silent and destroys them and the channel's routine on the frame
    // loop.
    void release();

    // Where the present clip stands (a clip that has played out counts as stopped).
    State state();
    // Whether a play waits for its clip to load.
    bool waitsForClip() const { return pending_.has_value(); }

    bool isLooping = false;
    game::AudioChannelInfo info;
    // True while a cross-fade has not yet made its incoming source the channel's own.
    bool awatingToSwitchAudioSources = false;
    // True while a play waits for its clip.
    bool awatingPlayCourotineToEnd = false;
    // The source the channel's clip plays on once every cross-fade has ended.
    int indx = 0;

    engine::AudioSource* source(int i) const {
        return audioSource_[static_cast<std::size_t>(i)].get();
    }

private:
    using Self = std::shared_ptr<AudioChannel>;
    enum class FadeEnd { Hold, Pause, Stop };
    struct Fade {
        bool running = false;
        float target = 1;
        float speed = 1;
        float t = 0;
        FadeEnd end = FadeEnd::Hold;
        bool switches = false;  // the source becomes the channel's own at the end
    };
    struct PendingPlay {
        std::string tag;
        bool fadeIn = false;
        float fadeSpeed = 1;
        float fromTime = 0;
        bool paused = false;  // a pause came while it waited
    };

    // Starts a fade on a source; a switch a fade it replaces carried goes on with it.
    void startFade(int sourceIndex, float target, float speed, FadeEnd end, bool switches = false);
    void cancelFade(int sourceIndex);
    // Ends a fade as if it had run its course.
    void finishFade(int sourceIndex);
    void startClip(const PendingPlay& play);
    // Stops the clip before, still fading out on the other source.
    void stopOutgoing();
    void updateSwitchFlag();
    void ensureDriven();
    // Steps every fade once a frame and starts a waiting play when its clip is there; ends
    // when nothing is left to do.
    static engine::Routine drive(Self self);
    bool hasWork() const;
    void step(float dt, bool skipping);

    SoundManager* owner_ = nullptr;
    std::array<engine::Handle<engine::AudioSource>, 2> audioSource_;
    std::array<Fade, 2> fades_{};
    State state_ = State::Stopped;
    std::optional<PendingPlay> pending_;
    engine::RoutineId driver_ = 0;
    bool released_ = false;
    int live_ = 0;  // the source the channel's present clip plays on
};

}  // namespace audio
