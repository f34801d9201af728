// What releases two of the story's waits, decided once for the game's screens, the text
// stage of kelvane-story and its linter: an await in a conversation that has no panel, and
// the wait for the end of a Logic Storm run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"
#include "script/I_CommandActor.h"

namespace game {

// A conversation the player can answer in: an actor that owns a chat panel.
bool hasAChatPanel(const script::I_CommandActor* owner);

// The player's commands that wait for the player in the panel of the actor they name first:
// a choice, the tap on the message box, the tap on send, the automatic message.
bool waitsInTheNamedPanel(std::string_view cmd);

// Whether a command that waits in the panel of `ownerTag` may wait there: refused, with the
// reason, when that actor has no panel (nothing could ever answer it, so the story would wait
// for ever); a command that waits in no panel may always.
engine::Result<void> mayAwaitInPanel(std::string_view cmd, std::string_view ownerTag,
                                     bool ownerHasPanel);

// The wait for the end of a Logic Storm run (GAME:AWAIT_END_OF_LOGIC_STORM). A run that ends
// before its await is remembered until the await comes, and an await with no run going
// returns at once, so the story never waits for a run that cannot end. Lives on the frame
// loop, one for each scene (a run does not outlive its scene).
class LogicStormAwait {
public:
    enum class Arrival { Waits, RunAlreadyEnded, NoRun };

    // A run has started.
    void runStarted();
    // The run has ended: true when the story waits for it and is to go on now.
    bool runEnded();
    // The await has arrived: whether it waits for the run's end or returns at once.
    Arrival awaitArrived();
    // The log line for an await that returns at once.
    static std::string noWaitNotice(Arrival arrival);
    bool isAwaited() const { return awaited_; }

private:
    enum class Run { None, Going, EndedUnawaited };
    Run run_ = Run::None;
    bool awaited_ = false;
};

}  // namespace game
