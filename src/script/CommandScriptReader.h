// CommandScriptReader: the read loop of the script thread. Keeps the open script file, the
// present position, the stack of positions to return to after a jump into another file and
// the result of the last line, and writes and restores those positions with a saved game.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "script/CommandScriptInterpreter.h"

namespace script {

class CommandScriptController;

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
    void updateFromSaveFile(const CommandScriptSavedState& save);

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
    void leaveLoop();
    void reportBadNumber(const std::string& problem) const;

    CommandScriptController& ctrl_;
    CommandScriptInterpreter interpreter_;
    engine::LineReader ioReader_;
    cmdScriptPosition currentPosition_;
    // The back is the top: the file to return to when the present one ends.
    std::vector<cmdScriptPosition> lastPlaceBeforeJump_;
    std::optional<CommandScriptInterpreter_RETURN> interpreterReturn_;
    std::int32_t unsafeLineCounter_ = 0;
    LineObserver lineObserver_;
};

// "/CommandScripts" and what follows it in a full script path, as a save stores it. A
// path below `assetFolderPath` is cut after that folder, so a "/CommandScripts" in the
// folder's own path does not confuse it.
std::string savedScriptPath(const std::string& fullPath, const std::string& assetFolderPath);

}  // namespace script
