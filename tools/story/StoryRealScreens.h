// The game's own screens played headless for `play --screens real`: the real scene on the
// null host in virtual time, nothing drawn, and a player who acts only through input events
// (keys), as a player at the keyboard would. What the screens show goes to the transcript in
// the stage's words, so the two can be compared line for line at the story's level.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "tools/story/StoryStage.h"

namespace story {

class RealScreensPlayer {
public:
    RealScreensPlayer(engine::FrameLoop& loop, StageShared& shared);
    ~RealScreensPlayer();
    RealScreensPlayer(const RealScreensPlayer&) = delete;
    RealScreensPlayer& operator=(const RealScreensPlayer&) = delete;

    // Before a frame: looks at the phone and, where it waits for the player, acts once (the
    // keys go on the loop's input queue, taken by the frame that follows).
    void act();
    // Frame loop: the story's line for the post-credits with this ending, or for the game
    // over, was read; the run ends once the screens show it.
    // A set piece plays out in story time (a Logic Storm run): the story waiting for it is
    // not stuck.
    bool setPieceRunning() const;

private:
    void press(engine::Key key);
    bool playLogicStorm();
    bool playInstaller();
    void choose();

    engine::FrameLoop& loop_;
    StageShared& shared_;
    // Frames to let pass before acting again: a key's effect shows a frame or two later.
    int rest_ = 0;
    // Logic Storm: the piece held down, and for how many frames.
    int holding_ = 0;
    bool choosing_ = false;
    bool boxTapped_ = false;  // for the choice on its way
    int reaction_ = 0;
    std::size_t installerStep_ = 0;
};

// The story-level lines of a transcript, for comparing the stage with the real screens:
// messages with their sender and panel, choices, flags set, jumps, endings, refusals and
// problems; no time stamps.
std::vector<std::string> storyLevel(const std::string& transcript);

}  // namespace story
