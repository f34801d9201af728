// The story at a terminal: the playthrough's events as a chat transcript, each choice asked
// as a numbered prompt, and the player's commands between (:save, :load, :flags, :skip,
// :quit). It reads its answers from any stream, so a pipe plays it as well as a keyboard.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/story/StoryPlay.h"

namespace story {

// How the story keeps time: as fast as it can be read, or with the clock on the wall.
enum class Pace { Fast, Real };

struct InteractiveOptions {
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    bool colour = false;  // only on a terminal
    bool echo = false;    // the answers are shown as read (they come from a pipe, unseen)
    Pace pace = Pace::Fast;
    // Where :save writes NAME.save and :load reads it.
    std::string savesDir;
};

// Plays the story until an ending, :quit or the end of the input; a :load plays on from
// the save named. The exit code is the playthrough's.
int playInteractive(PlayOptions options, const InteractiveOptions& terminal);

// True for a name :save and :load accept: letters, digits, '-' and '_', 1 to 64 of them, so a
// name never leads out of the saves' folder.
bool isSaveName(const std::string& name);

}  // namespace story
