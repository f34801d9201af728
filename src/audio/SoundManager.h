// SoundManager: everything audible. Three families of named channels (effects, music,
// interface) routed into the mixer, the player's volumes as mixer levels with fades, the
// clip cache, the audio part of saves, and the script actor "SOUND".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/AudioChannel.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioLoader.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "script/CommandTable.h"
#include "script/I_CommandActor.h"

namespace game {
class GameSettings;
}

namespace audio {

enum class ChannelType : std::uint8_t { SFX = 0, OST = 1, UI = 2 };

class SoundManager final : public engine::Component,
                           public script::I_CommandActor,
                           public game::I_SoundManager,
                           public game::I_SaveContributor,
                           public game::UsesScreenSeams {
public:
    static constexpr const char* AUDIOMIXER_CHATAPP_NEWTEXT = "ChatApp_newText";
    static constexpr const char* AUDIOMIXER_OSTPLAYER_MAINCHANNEL = "OSTPlayerAndMainMenu";

    SoundManager();
    ~SoundManager() override;
    std::unique_ptr<engine::Component> clone() const override;
    unsigned frameCalls() const override { return engine::frameCallsOf<SoundManager>(); }

    static SoundManager* Instance() { return instance_; }
    // Whether the story is being skipped: fades then end at once.
    static bool isSkipping();
    static float ZeroOneFloat_To_dB(float zeroToOne);
    static float dB_To_ZeroOneFloat(float dB);
    // The argument forms of the SOUND commands, shared with the story linter.
    static std::span<const script::CommandSignature> commandSignatures();

    // I_CommandActor.
    std::string getCmdNameTag() const override { return cmdNameTag; }
    std::string getFirstName() const override { return "Sound Manager"; }
    bool isAChatPanelOwner() const override { return false; }
    bool startUpReadinessCheck() const override { return true; }
    engine::Color32 getPrimaryColor() const override { return {0, 0, 0, 255}; }
    engine::Color32 getSecondaryColor() const override { return {0, 0, 0, 255}; }
    engine::Text* getChatPanelTitle() const override;
    engine::Image* getChatPanelBackground() const override;
    float getPrimaryPitchChange() const override { return 1; }
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override;

    // Channels, per family.
    void addChannel(ChannelType type, const std::string& channelID,
                    const std::string& audioMixerGroup);
    void addChannel(ChannelType type, const game::AudioChannelInfo& savedInfo);
    void removeChannel(ChannelType type, const std::string& channelID);
    void playChannel(ChannelType type, const std::string& channelID, const std::string& clipNameTag,
                     float pitch, bool useAudioMixerForPitchChange, bool loop, bool fadeIn,
                     float fadeSpeed);
    void stopChannel(ChannelType type, const std::string& channelID, float fadeSpeed = 0.005f);
    void pauseChannel(ChannelType type, const std::string& channelID, float fadeSpeed = 0.005f);
    void resumeChannel(ChannelType type, const std::string& channelID, float fadeSpeed = 0.005f);
    void stopAllChannels(ChannelType type);
    engine::AudioSource* getCurrentAudioSource(ChannelType type,
                                               const std::string& channelID) const;
    AudioChannel* channel(ChannelType type, const std::string& channelID) const;

    void addChannel_SFX(const std::string& id, const std::string& group) {
        addChannel(ChannelType::SFX, id, group);
    }
    void addChannel_OST(const std::string& id, const std::string& group) {
        addChannel(ChannelType::OST, id, group);
    }
    void addChannel_UI(const std::string& id, const std::string& group) override {
        addChannel(ChannelType::UI, id, group);
    }
    // The effects' way: the clip once on an effects channel, at pitch 1, without a fade, when
    // it is loaded; a clip that is not (a character with no spoken name) plays nothing.
    static void playEffect(const std::string& channelID, const std::string& clipNameTag);
    void playChannel_UI(const std::string& channelID, const std::string& clipNameTag, float pitch,
                        bool useAudioMixerForPitchChange, bool loop, bool fadeIn,
                        float fadeSpeed) override {
        playChannel(ChannelType::UI, channelID, clipNameTag, pitch, useAudioMixerForPitchChange,
                    loop, fadeIn, fadeSpeed);
    }

    // The self-voicing beside the sound manager (see VoiceReader).
    void readMessageAloud(const script::I_CommandActor& sender, const std::string& text,
                          bool isPicture) override;
    void setSelfVoicing(bool on) override;

    // Volumes: 0 to 1 in, decibels in the mixer. The parameter names of the mixer.
    void setChannelVolume(const char* parameter, float vol);
    void setChannelVolume(const char* parameter, float vol, float fadeSpeed);
    float getChannelVolume(const char* parameter) const;
    void lockMasterVolume(bool lock) { isLocked_masterVolume = lock; }
    void refreshValues_fromSettings(const game::GameSettings& settings);
    void setMixerFloat(const char* parameter, float value);

    // Clips.
    void loadAudioClip(const std::string& filePath, const std::string& loadedClipsTagName,
                       bool loadFromStreamingAssets) override;
    // Whether the clip is known by its tag (a packaged one may not be decoded yet).
    bool isClipLoaded(const std::string& nameTag) const;
    // Whether a known clip can start now. A packaged clip not yet decoded is handed to the
    // loader thread here (decoded at once where nothing is heard) and is ready when it comes
    // back; in virtual time that is the next frame.
    bool prepareClip(const std::string& nameTag);
    // A load from the asset folder is on its way.
    bool loadPending(const std::string& nameTag) const;
    std::shared_ptr<engine::AudioClip> cachedClip(const std::string& nameTag) const;
    const std::vector<game::AudioClipInfo>& loadedClips() const { return loadedClips_; }
    int getAudioMixerGroup(const std::string& name) const;

    // Saves.
    void updateSaveFile(game::GameSave& save) override;
    static engine::Routine updateFromSaveFile(engine::Handle<engine::Component> self,
                                              std::shared_ptr<const game::GameSave> save);

    std::string cmdNameTag = "SOUND";
    bool isLocked_masterVolume = false;
    engine::GameObject* SFX_ObjChannel = nullptr;
    engine::GameObject* OST_ObjChannel = nullptr;
    engine::GameObject* UI_ObjChannel = nullptr;
    int mainMixer = -1;
    int SFXMixer = -1;
    int OSTMixer = -1;
    int OSTMixer_MAIN = -1;
    int UIMixer = -1;

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    using ChannelMap = std::vector<std::pair<std::string, std::shared_ptr<AudioChannel>>>;
    struct Family {
        ChannelMap channels;
        engine::GameObject* host = nullptr;
        int defaultGroup = -1;
        std::uint8_t code = 0;
    };
    Family& family(ChannelType type) { return families_[static_cast<std::size_t>(type)]; }
    const Family& family(ChannelType type) const {
        return families_[static_cast<std::size_t>(type)];
    }
    std::shared_ptr<AudioChannel> makeChannel(ChannelType type, const std::string& channelID,
                                              const std::string& audioMixerGroup);
    void putChannel(Family& f, const std::string& id, std::shared_ptr<AudioChannel> channel);
    void storeClip(game::AudioClipInfo info);
    // Hands the file to the loader thread; the clip is loaded once it comes back.
    void requestLoad(const std::string& file, const std::string& folder, game::AudioClipInfo info);
    void clipArrived(const std::string& tag, std::shared_ptr<engine::AudioClip> clip,
                     const std::string& error);
    void decodedArrived(const std::string& tag, const std::string& path,
                        std::shared_ptr<engine::AudioClip> clip, const std::string& error);
    // Decodes a clip not yet decoded on this thread, now.
    void decodeNow(const std::string& nameTag) const;
    static const script::CommandTable<SoundManager>& commandTable();
    // A SOUND line: its channel work queued to the frame loop, then the release.
    bool soundCommand(std::string_view cmd, const script::ScriptArgs& in);
    void queuePlay(const std::string& path, const std::string& channelID, const std::string& type,
                   bool loop);
    void queueChannelAction(std::string_view cmd, const std::string& channelID,
                            const std::string& type);
    static engine::Routine fadeParameter(engine::Handle<engine::Component> self,
                                         std::string parameter, float target, float fadeSpeed);

    static SoundManager* instance_;
    engine::AudioEngine* engine_ = nullptr;
    std::array<Family, 3> families_;
    // A packaged clip is decoded when it is first played: most (the screens' own sounds,
    // the intro's music) never play in a run, and decoded they weigh megabytes. Its file, by
    // tag, until then; the decoded clip fills its entry. `decoding_` holds the tags the
    // loader thread is decoding.
    mutable std::vector<game::AudioClipInfo> loadedClips_;
    mutable std::unordered_map<std::string, std::string> undecoded_;
    std::unordered_set<std::string> decoding_;
    std::unordered_map<std::string, std::size_t> clipIndex_;
    // The clips on their way from the loader thread, in the order asked for. A save taken
    // meanwhile names them beside the loaded ones, so loading it asks for them again.
    std::vector<game::AudioClipInfo> pendingClips_;
    std::unique_ptr<engine::AudioLoader> loader_;
    // Parameters kept here when there is no audio engine, so levels still read back.
    std::map<std::string, float, std::less<>> parameters_;
};

}  // namespace audio
