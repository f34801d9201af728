// StoryWarp: a start at any line of the story, with flags set, as if the story had reached
// it — for authors trying a scene without playing up to it. The record it makes is a save
// like any other, so the game and the story tool start from it the way they load a game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Result.h"
#include "game/GameSave.h"

namespace game {

struct WarpTarget {
    std::string file;  // below CommandScripts/
    int line = 0;      // from 1
    // Set after what the earlier lines set: the author's word wins.
    std::vector<std::pair<std::string, std::uint8_t>> flags;
};

// "MAIN/MainScript01.cMsg:40" and "NAME=VALUE" flags (VALUE 0 to 255) as a target, or the
// reason the text is not one.
engine::Result<WarpTarget> parseWarpTarget(std::string_view fileAndLine,
                                           const std::vector<std::string>& flags);

struct WarpPlan {
    // The save to start from; none when the warp is refused (the reason in `refusal`).
    std::optional<GameSave> save;
    std::string refusal;
    // What was taken from the earlier lines, and what could not be known.
    std::vector<std::string> notes;
};

// Reads the target's script up to the line: the chapter, the narrative time, the flags, the
// conversations set online or offline and the open conversation of the lines every run
// passes (those outside any bracketed section) become the save's. A line inside a bracketed
// section is refused: whether the section runs depends on its test.
WarpPlan planWarp(const std::string& assetFolderPath, const WarpTarget& target);

}  // namespace game
