// The rules of the awaits that the screens and the text stage share.
#include "game/AwaitRules.h"

#include "script/CommandScript_cmdNames.h"

namespace game {

using N = script::CommandScript_cmdNames;

bool hasAChatPanel(const script::I_CommandActor* owner) {
    return owner != nullptr && owner->isAChatPanelOwner();
}

bool waitsInTheNamedPanel(std::string_view cmd) {
    // Typing, plain messages and pictures are not in this list, so they are not refused for want
    // of a panel.
    return cmd == N::COMMANDTAG_CHOICE || cmd == N::COMMANDTAG_AWAIT_TYPECOMMAND ||
           cmd == N::COMMANDTAG_AWAIT_SENDCOMMAND || cmd == N::COMMANDTAG_SAYS_AUTO;
}

engine::Result<void> mayAwaitInPanel(std::string_view cmd, std::string_view ownerTag,
                                     bool ownerHasPanel) {
    // Success is an empty result; only a listed command whose owner has no panel gets to the
    // refusal below.
    if (ownerHasPanel || !waitsInTheNamedPanel(cmd)) {
        return {};
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a literal plus a temporary.
    std::string refusal = "\"";
    refusal += ownerTag;
    refusal += "\" has no conversation panel, so nothing could answer ";
    refusal += cmd;
    refusal += " there; name a character or a group chat";
    return engine::fail(std::move(refusal));
}

void LogicStormAwait::runStarted() {
    run_ = Run::Going;
}

bool LogicStormAwait::runEnded() {
    // If the await came first, both fields are cleared so that the next run starts afresh, and
    // true tells the caller to resume the story. Otherwise the end is remembered for an await
    // still to come.
    if (awaited_) {
        awaited_ = false;
        run_ = Run::None;
        return true;
    }
    run_ = Run::EndedUnawaited;
    return false;
}

LogicStormAwait::Arrival LogicStormAwait::awaitArrived() {
    switch (run_) {
        case Run::Going:
            // The run stays Going; the later runEnded() sees this mark and releases the story.
            awaited_ = true;
            return Arrival::Waits;
        case Run::EndedUnawaited:
            // The remembered end is used up, so a second await without a new run gets NoRun.
            run_ = Run::None;
            return Arrival::RunAlreadyEnded;
        case Run::None:
            break;
    }
    return Arrival::NoRun;
}

std::string LogicStormAwait::noWaitNotice(Arrival arrival) {
    return arrival == Arrival::RunAlreadyEnded
               ? "GAME:AWAIT_END_OF_LOGIC_STORM: the run had already ended; the story goes on"
               : "GAME:AWAIT_END_OF_LOGIC_STORM: no Logic Storm run is going; the story goes on";
}

}  // namespace game
