// Live reload: the author's edits, taken while the story plays (the game's --watch).
#include <fmt/format.h>

#include "engine/core/Clock.h"
#include "game/Game.h"

namespace game {

// Takes the script edits the watch has found and passes each through three steps: the moments kept
// for going back are moved along with the lines, the running reader gets the new text, and the
// debug console tells the author the outcome. Only an edit behind the story leads to an offer to
// restart, since what is on screen then came from the old text. The watch is used unchecked, so it
// must exist before the first call.
void Game::takeScriptEdits() {
    for (const ScriptWatch::Edit& edit : scriptWatch_->edits(engine::Time::unscaledTime())) {
        // The moments kept to go back to follow their lines, so a restart lands on the
        // choice it was taken at, wherever the edit moved it.
        if (edit.whole) {
            choiceSaves_.edited(script::savedScriptPath(edit.fullPath, assetFolderPath_),
                                edit.edit);
        }
        script::CommandScriptReader::Reload reload;
        // Without a living interpreter there is no reader to update. The kept moments have been
        // moved all the same, and the report below gets a default Reload.
        if (cmdScriptCtr && !cmdScriptCtr->isKilled()) {
            reload = cmdScriptCtr->reader().reloadScript(edit.fullPath, edit.text, edit.whole,
                                                         edit.edit);
        }
        tellScriptEdit(edit, reload);
    }
}

// Turns the reader's verdict into a message. Every kind but Behind returns from inside the switch,
// so the code after it deals with that one case.
void Game::tellScriptEdit(const ScriptWatch::Edit& edit,
                          const script::CommandScriptReader::Reload& reload) {
    using Kind = script::CommandScriptReader::Reload::Kind;
    const std::string& file = edit.relative;
    switch (reload.kind) {
        case Kind::Unchanged:
            return;
        case Kind::NotRead:
            // A partly written file the story is not reading is passed over in silence.
            if (edit.whole) {
                writeToDebugConsole(fmt::format(
                    "Live reload: {} changed; the story is not reading it now and plays the new "
                    "text when it gets there",
                    file));
            }
            return;
        case Kind::Waiting:
            writeToDebugConsole(fmt::format(
                "Live reload: {} is still being written; its edit at line {} is taken once its "
                "writer has finished",
                file, reload.firstChangedLine));
            return;
        case Kind::Ahead:
            writeToDebugConsole(
                edit.whole
                    ? fmt::format("Live reload: {} changed at line {}, ahead of the story (line "
                                  "{}): it plays on with the new text",
                                  file, reload.firstChangedLine, reload.storyLine)
                    : fmt::format("Live reload: {} is still being written: the story reads it up "
                                  "to its last complete line",
                                  file));
            return;
        case Kind::Behind:
            break;
    }
    const std::string why = fmt::format(
        "Live reload: {} changed at line {}, behind the story (line {}): what is on screen came "
        "from the old text, and the story plays on with the new one.",
        file, reload.firstChangedLine, reload.storyLine);
    // Checked before offering, because a restart needs an answered choice to return to; without
    // one the author gets the reason as plain text.
    if (!canGoBackToTheLastChoice()) {
        writeToDebugConsole(why +
                            " No choice has been answered yet to go back to: a new game shows "
                            "the edit.");
        return;
    }
    // The restart is only offered, and the story plays on unless it is taken up. With no console
    // set there is nowhere to offer it, and the message is dropped.
    if (MyDebugConsole) {
        MyDebugConsole->offerRestartFromLastChoice(
            why + " Restart from the last choice to play the edit.");
    }
}

}  // namespace game
