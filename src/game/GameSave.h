// GameSave: the record of one saved game, filled by the parts that own the state and given
// back to them when the game is loaded. Plain data; the save files hold it as XML.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/CommandScriptInterpreter.h"
#include "script/CommandScriptReader.h"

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

// A moment with the offset from universal time it was taken in.
struct SaveTimeStamp {
    std::chrono::system_clock::time_point utc{};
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

struct GameSave {
    GameSaveDisplayInfo info;
    // Lists that were never set stay absent; an empty list is kept as empty.
    std::optional<std::vector<KeyValuePair<std::string, std::uint8_t>>> flags;
    std::optional<std::vector<cmdScriptPosition>> cmdScriptPositions;
    CommandScriptInterpreter_STATE cmdScriptInterpreterState;
    std::optional<std::string> sendTextBarText;
    std::optional<std::string> currentlyOpenChatPanelTag;
    std::int16_t currentResultPlayerChoice = -1;
};

}  // namespace game
