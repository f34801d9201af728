// GameSave: the record of one saved game, filled by the parts that own the state and given
// back to them when the game is loaded. Plain data; the save files hold it as XML.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/CommandScriptInterpreter.h"
#include "script/CommandScriptReader.h"

namespace engine {
class AudioClip;
}

namespace game {

using script::cmdScriptPosition;
using script::CommandScriptInterpreter_STATE;

// The game's own serialisable pair record.
template <typename K, typename V>
struct KeyValuePair {
    K Key{};
    V Value{};

    friend bool operator==(const KeyValuePair&, const KeyValuePair&) = default;
};

struct SavePosition {
    float x = 0;  // menu page
    float y = 0;  // slot within the page

    friend bool operator==(const SavePosition&, const SavePosition&) = default;
};

// Hundreds of nanoseconds: the precision of save time stamps, wide enough for any year.
using SaveTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

// A moment with the offset from universal time it was taken in.
struct SaveTimeStamp {
    std::chrono::time_point<std::chrono::system_clock, SaveTicks> utc{};
    std::int32_t utcOffsetMinutes = 0;

    friend bool operator==(const SaveTimeStamp&, const SaveTimeStamp&) = default;
};

struct GameSaveDisplayInfo {
    SaveTimeStamp timeStamp;
    std::optional<std::string> path;
    SavePosition pos;
    std::int32_t playtime_minutes = 0;
    std::int32_t currChapter = 0;
    bool autosave = false;

    friend bool operator==(const GameSaveDisplayInfo&, const GameSaveDisplayInfo&) = default;
};

// The saved content of one chat panel.
struct ChatPanelSavedInfo {
    // Owner tag and text of each kept message, oldest first; pictures and separators are
    // "IMAGE@" and a file name or separator mark.
    std::optional<std::vector<KeyValuePair<std::string, std::string>>> ownerAndMessage =
        std::vector<KeyValuePair<std::string, std::string>>{};
    // The cover bars of a group chat; none when it has no cover bars.
    std::optional<std::vector<bool>> charCoverBars_activeBars = std::vector<bool>{};
    std::int32_t unreadMsgCount = 0;

    friend bool operator==(const ChatPanelSavedInfo&, const ChatPanelSavedInfo&) = default;
};

// The saved state of one sound channel.
struct AudioChannelInfo {
    static constexpr std::uint8_t CHANNELTYPE_NULL = 99;
    static constexpr std::uint8_t CHANNELTYPE_SFX = 0;
    static constexpr std::uint8_t CHANNELTYPE_OST = 1;
    static constexpr std::uint8_t CHANNELTYPE_UI = 2;

    std::uint8_t channelType = CHANNELTYPE_NULL;
    std::optional<std::string> audioMixerGroup;
    std::optional<std::string> presentAudioClipTag;
    std::optional<std::string> cmdNameTag;
    float pitch = 1;
    float vol = 1;
    float currTime = 0;
    bool pitchIsMixerBased = false;
    bool loop = false;
    bool isPlaying = false;
    bool isPaused = false;

    friend bool operator==(const AudioChannelInfo&, const AudioChannelInfo&) = default;
};

// One clip of the sound manager's cache; the clip itself is never written.
struct AudioClipInfo {
    std::shared_ptr<engine::AudioClip> clip;
    std::optional<std::string> nameTag = std::string();
    std::optional<std::string> path = std::string();
    bool isFromStreamingAssets = false;

    friend bool operator==(const AudioClipInfo& a, const AudioClipInfo& b) {
        return a.nameTag == b.nameTag && a.path == b.path &&
               a.isFromStreamingAssets == b.isFromStreamingAssets;
    }
};

struct GameSave {
    GameSaveDisplayInfo info;
    // Lists that were never set stay absent; an empty list is kept as empty.
    std::optional<std::vector<AudioClipInfo>> loadedAudio;
    std::optional<std::vector<AudioChannelInfo>> audioChannelsStatus;
    std::optional<std::vector<KeyValuePair<std::string, std::uint8_t>>> flags;
    std::optional<std::vector<KeyValuePair<std::string, ChatPanelSavedInfo>>> dialog;
    std::optional<std::vector<cmdScriptPosition>> cmdScriptPositions;
    CommandScriptInterpreter_STATE cmdScriptInterpreterState;
    std::optional<std::string> sendTextBarText;
    std::optional<std::string> currentlyOpenChatPanelTag;
    std::int16_t currentResultPlayerChoice = -1;
    // Set in the saves this game writes: their positions stand past every command whose
    // effect the record holds, so loading has no sent message to hide. Saves of other
    // writers lack it, and the first message after loading them that repeats its panel's
    // newest is taken for the resumed command sending it again.
    bool resumesPastDelivered = false;
    // The installer the story armed and the player has not launched yet.
    bool installerArmed = false;
    // The game saved had no opening cinematic left to play: the player saw it, or began with
    // the first chapter (`--play`). Loading such a save never plays it, whatever the
    // preferences say. Saves written before it lack it; their story position tells instead.
    bool openingCinematicPast = false;

    friend bool operator==(const GameSave&, const GameSave&) = default;
};

}  // namespace game
