// AppOptions: the command line of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Paths.h"

namespace app {

struct AppOptions {
    engine::PathOverrides paths;
    int windowWidth = 540;
    int windowHeight = 960;
    bool windowSizeGiven = false;  // --window was given
    bool fullscreen = false;
    bool headless = false;
    bool virtualTime = false;
    std::optional<std::int64_t> frames;
    // Written with the last frame, at the window size.
    std::optional<std::string> screenshot;
    // The scene to start in instead of the game's own (a scene file's name without ".xml").
    std::optional<std::string> scene;
    // Straight into the story: no splash cards, the main menu hidden at the start.
    bool play = false;
    // An author's start at a line, with flags set (--warp FILE:LINE --flag NAME=VALUE).
    std::optional<std::string> warp;
    std::vector<std::string> warpFlags;
    // The debug console unlocked from the start, for testers.
    bool debugConsole = false;
    // An author's live reload: the story's scripts watched for edits (with the console).
    bool watch = false;
    // The run's input and frame steps written to a journal, or taken from one.
    std::optional<std::string> record;
    std::optional<std::string> replay;
};

// Parses the options; on --help or an error, returns none and sets exitCode to what the
// process should end with (the message has been printed).
std::optional<AppOptions> parseOptions(int argc, char** argv, int& exitCode);

}  // namespace app
