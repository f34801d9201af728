// CommandScriptReader: the read loop of the script thread. Keeps the open script file, the
// present position, the stack of positions to return to after a jump into another file and
// the result of the last line, and writes and restores those positions with a saved game.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Files.h"
#include "script/CommandScriptInterpreter.h"

namespace script {

class CommandScriptController;
class ScriptEdit;

struct cmdScriptPosition {
    // The full path; in a saved game the path from "/CommandScripts" on.
    std::string cmdScriptPath;
    // The line counter when the last accepted command of the file had been read (that
    // line's number from 1); 0 for a file just entered.
    std::int32_t presentLine = 0;
    std::int32_t lineBeforePresent = 0;

    friend bool operator==(const cmdScriptPosition&, const cmdScriptPosition&) = default;
};

// The runner's part of a saved game.
struct CommandScriptSavedState {
    std::vector<cmdScriptPosition> cmdScriptPositions;
    CommandScriptInterpreter_STATE cmdScriptInterpreterState;
};

class CommandScriptReader {
public:
    // The longest line a story may have.
    static constexpr std::size_t maxLineBytes = 64 * 1024;
    // The largest script read whole (while scripts are watched for edits).
    static constexpr std::size_t maxScriptBytes = 64 * 1024 * 1024;

    // Restores the positions from `save` when given, else starts at line 1 of
    // firstCommandScriptFilePath; then opens the present position.
    CommandScriptReader(std::string firstCommandScriptFilePath, CommandScriptController& ctrl,
                        const CommandScriptSavedState* save);
    ~CommandScriptReader();
    CommandScriptReader(const CommandScriptReader&) = delete;
    CommandScriptReader& operator=(const CommandScriptReader&) = delete;

    // What a tool learns of each line read: the file, the line number, whether the line
    // stood in a skipped section, and its result. Called on the script thread.
    struct LineEvent {
        const std::string& path;
        std::int32_t line;
        const std::string& text;
        bool skipped;
        const CommandScriptInterpreter_RETURN& result;
        bool conditionHeld;  // for a conditional line: whether its section runs
        // How the interpreter scanned the line; none where it was not scanned (an empty
        // line, a line of a skipped section).
        const ScannedLine* scanned;
    };
    using LineObserver = std::function<void(const LineEvent&)>;
    // Set before the thread starts.
    void setLineObserver(LineObserver observer) { lineObserver_ = std::move(observer); }

    // The body of the script thread.
    void runScript();
    // Script thread, inside JUMPTO_SCRIPT_FILE and JUMP_CMDLINE.
    void jumpToScriptFile(std::string path);
    void jumpToLine(std::int32_t line);

    void openScriptFile(cmdScriptPosition fileNLine);
    void closeScriptFile();

    // Frame loop, while the script thread waits in the lock or sleeps inside AUTOSAVE.
    void updateSaveFile(CommandScriptSavedState& save, bool isAutosave) const;
    // False (and logged) for a save whose positions leave the story folder.
    bool updateFromSaveFile(const CommandScriptSavedState& save);

    // The line whose command is running now (sleeping in it, say), or 0 between commands.
    // Any thread.
    std::int32_t lineInProgress() const {
        return stage_.load() == Stage::InCommand ? stageLine_.load() : 0;
    }

    // A command whose effect the player sees (a message, a picture, the player typing, a
    // death) takes a ticket on the script thread when it hands that effect to the frame
    // loop, and the frame loop hands the ticket back once the effect is on screen, in the
    // same step that puts it there. A save taken after that resumes past the command: what
    // it showed is in the save, and the rest of its wait is not owed.
    std::uint64_t expectDelivery() {
        const std::uint64_t ticket = lineSerial_.load();
        owedSerial_.store(ticket);
        return ticket;
    }
    void markDelivered(std::uint64_t ticket) { deliveredSerial_.store(ticket); }

    // Where the story stands, as FILE:LINE with FILE below CommandScripts/: the line whose
    // command runs or waits in the lock. Any thread.
    std::string place() const;

    // A jump to a script that does not exist: where the jump stands, the script it names,
    // and what the game does about it (a new game, unless the missing script is the one a
    // new game starts with: then the story ends).
    struct MissingScript {
        std::string place;
        std::string path;
        bool startsNewGame = false;
    };
    // Set once reading stopped for a missing script. Any thread.
    std::optional<MissingScript> missingScript() const;

    // Live reload (the game's --watch). Set before the thread starts: scripts are then read
    // whole into memory when opened, so an edit on disk never reaches the reader half-way
    // through a line, and an edit is taken by reloadScript.
    void watchForEdits();
    bool watchesForEdits() const { return watching_; }
    // What an edit of a script did to the story.
    struct Reload {
        enum class Kind {
            NotRead,    // the story is not reading that script now
            Unchanged,  // nothing changed that the reader had (or can read yet)
            Ahead,      // only lines after the present one changed: they play as they now are
            Behind,     // the present line or one before it changed (of the script being
                        // read, or of one the story returns to)
            Waiting,    // the script is still being written: taken once it is whole
        };
        Kind kind = Kind::NotRead;
        // The first line (from 1) the edit touches, and the line the story stands at in the
        // script (its present line, or where it returns to), both in the old text.
        std::int32_t firstChangedLine = 0;
        std::int32_t storyLine = 0;
    };
    // Frame loop: the script at `fullPath` is now `text`. `whole`: its writer has finished
    // (otherwise only its complete lines are read, and the reader waits at their end rather
    // than take the end of the file for the end of the script). `edit`: from the text the
    // game knew before, for the positions the story returns to in that script.
    Reload reloadScript(const std::string& fullPath, std::string_view text, bool whole,
                        const ScriptEdit& edit);

    void requestStop() { stopReading.store(true); }
    bool hasEnded() const { return endOfCMDScript.load(); }

    const cmdScriptPosition& currentPosition() const { return currentPosition_; }
    const std::vector<cmdScriptPosition>& positionStack() const { return lastPlaceBeforeJump_; }
    const std::optional<CommandScriptInterpreter_RETURN>& lastResult() const {
        return interpreterReturn_;
    }
    CommandScriptInterpreter& interpreter() { return interpreter_; }

    std::atomic<bool> stopReading{false};
    std::atomic<bool> endOfCMDScript{false};

private:
    // Where the script thread stands, for a save taken on the frame loop meanwhile.
    enum class Stage { Idle, InCommand, InLock };

    void leaveLoop();
    // Held by the script thread while it reads or moves in the present script, and by the
    // frame loop while it puts an edit in; only while scripts are watched.
    std::unique_lock<std::mutex> sourceLock();
    // Script thread, at the end of a script still being written: waits for more of it.
    // True when there is more to read.
    bool awaitRestOfScript();
    // Opens the text of the present position, the lock held.
    bool openWatchedText(const std::string& scripts, const std::string& below);
    void skipToPresentLine();
    void reportBadNumber(std::int32_t line, const std::string& problem) const;
    void reportRefusal(const std::string& path, std::int32_t line, const std::string& reason);
    // The first line of the present file that has not run yet, or that runs again. A
    // command whose effect is on screen does not run again, even when its wait goes on; one
    // whose effect is still on its way, an awaitable command still pending and a command
    // still running that showed nothing lasting (a sleep, a typing delay) run again;
    // AUTOSAVE, which the save is made inside, does not.
    std::int32_t resumeLine(bool isAutosave) const;

    CommandScriptController& ctrl_;
    CommandScriptInterpreter interpreter_;
    engine::LineReader ioReader_;
    std::string lineText_;  // the line being run, its room kept from line to line
    cmdScriptPosition currentPosition_;
    // The back is the top: the file to return to when the present one ends.
    std::vector<cmdScriptPosition> lastPlaceBeforeJump_;
    std::optional<CommandScriptInterpreter_RETURN> interpreterReturn_;
    std::int32_t unsafeLineCounter_ = 0;
    std::atomic<Stage> stage_{Stage::Idle};
    std::atomic<std::int32_t> stageLine_{0};  // the line the stage is at
    // Counts the lines read; the tickets of expectDelivery are such counts.
    std::atomic<std::uint64_t> lineSerial_{0};
    std::atomic<std::uint64_t> owedSerial_{~std::uint64_t{0}};
    std::atomic<std::uint64_t> deliveredSerial_{~std::uint64_t{0}};
    LineObserver lineObserver_;
    bool watching_ = false;
    std::mutex sourceMutex_;
    // The text of the present script as read, and whether it is whole; while watching.
    std::string sourceText_;
    bool sourceWhole_ = true;
    // The scripts the game has seen being written and not yet finished.
    std::set<std::string> beingWritten_;
    std::set<std::pair<std::string, std::int32_t>> refusalsReported_;
    // The present file below CommandScripts/ and a missing script met, for other threads.
    mutable std::mutex placeMutex_;
    std::string placeFile_;
    std::optional<MissingScript> missingScript_;
};

// The position whose opening resumes reading at `line` of the file. Opening discards
// presentLine + 1 lines when presentLine is 1 or more, and nothing otherwise, so line 2 has
// no such number: it is stored as presentLine 0 with lineBeforePresent 1, a pair no runner
// writes for any other position, which this reader opens at line 2 (one that reads it as
// the plain rule says starts the file again, as before).
cmdScriptPosition positionResumingAt(std::string path, std::int32_t line,
                                     std::int32_t lineBeforePresent);

// Whether a saved state can be loaded, or why not: a path that leaves the story's script
// folder, a position past the end of its file, a section to skip that nothing left in the
// file closes.
engine::Result<void> checkSavedState(const CommandScriptSavedState& save,
                                     const std::string& assetFolderPath);

// "/CommandScripts" and what follows it in a full script path, as a save stores it. A
// path below `assetFolderPath` is cut after that folder, so a "/CommandScripts" in the
// folder's own path does not confuse it.
std::string savedScriptPath(const std::string& fullPath, const std::string& assetFolderPath);

}  // namespace script
