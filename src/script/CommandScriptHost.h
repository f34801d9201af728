// What the script runner needs of the game around it: the actors, the debug console, the
// asset folder, the skip switches and a way to start over when a script file is missing.
// The director implements it.
#pragma once

#include <atomic>
#include <string>

#include "script/I_CommandActor.h"

namespace script {

// The chat's skip state: set by the skip button on the frame loop, read and cleared by the
// script thread at a line boundary.
struct SkipSwitches {
    std::atomic<bool> isSkipping{false};
    std::atomic<bool> killSkipTrigger{false};
};

class CommandScriptHost : public ActorDirectory {
public:
    // Any thread: queues a trace line for the debug console.
    virtual void writeToDebugConsole(std::string msg) = 0;
    // Any thread: false when a trace line written now would be dropped (the console locked,
    // the story skipping), so that none need be made.
    virtual bool debugConsoleTakesLines() const { return true; }
    // Any thread: starts a new game from the first script once the frame loop gets to it.
    virtual void requestNewGameFromTheStart(bool playIntro) = 0;
    virtual SkipSwitches& skipSwitches() = 0;
    // The folder holding CommandScripts/; set before the runner is made, never changed.
    virtual const std::string& assetFolderPath() const = 0;
    virtual bool shouldRunIntroOnStartUp() const = 0;
};

}  // namespace script
