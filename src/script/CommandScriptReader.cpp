// The read loop, jumps, and the script positions of saved games.
#include "script/CommandScriptReader.h"

#include <cstdio>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptHost.h"
#include "script/ScriptEdits.h"
#include "script/Utf8.h"

namespace script {

namespace {

constexpr std::string_view scriptsFolderMark = "/CommandScripts";

}  // namespace

cmdScriptPosition positionResumingAt(std::string path, std::int32_t line,
                                     std::int32_t lineBeforePresent) {
    if (line >= 3) {
        return {std::move(path), line - 2, lineBeforePresent};
    }
    return {std::move(path), 0, line == 2 ? 1 : 0};
}

std::string savedScriptPath(const std::string& fullPath, const std::string& assetFolderPath) {
    const std::string prefix = assetFolderPath + std::string(scriptsFolderMark);
    if (!assetFolderPath.empty() && fullPath.starts_with(prefix)) {
        return fullPath.substr(assetFolderPath.size());
    }
    const std::size_t at = fullPath.find(scriptsFolderMark);
    return at == std::string::npos ? fullPath : fullPath.substr(at);
}

namespace {

// The lines of a script as the reader counts them (a line ends at LF, CR or CR LF), and the
// closing braces from line `from` on.
struct ScriptCounts {
    std::int64_t lines = 0;
    std::int64_t closingBracesFrom = 0;
};

ScriptCounts countScript(std::string_view text, std::int64_t from) {
    ScriptCounts counts;
    bool open = false;  // a line has begun and not ended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            ++counts.lines;
            open = false;
            continue;
        }
        if (!open) {
            open = true;
        }
        if (c == '}' && counts.lines + 1 >= from) {
            ++counts.closingBracesFrom;
        }
    }
    if (open) {
        ++counts.lines;
    }
    return counts;
}

}  // namespace

engine::Result<void> checkSavedState(const CommandScriptSavedState& save,
                                     const std::string& assetFolderPath) {
    // A saved path is a story file below CommandScripts/, as a jump names one: anything else
    // (no such folder in the path, an absolute name or ".." after it, a link leading out)
    // makes the whole save one that cannot be loaded.
    const std::string scripts = assetFolderPath + std::string(scriptsFolderMark);
    for (const cmdScriptPosition& position : save.cmdScriptPositions) {
        const std::size_t at = position.cmdScriptPath.find(scriptsFolderMark);
        const std::string_view rest =
            at == std::string::npos
                ? std::string_view()
                : std::string_view(position.cmdScriptPath).substr(at + scriptsFolderMark.size());
        if (at == std::string::npos || !rest.starts_with('/') ||
            !engine::resolveInside(scripts, rest.substr(1))) {
            return engine::fail("The save's script position \"" + position.cmdScriptPath +
                                "\" leaves CommandScripts/");
        }
    }
    // A position beyond the end of its file, or a section to skip that no brace left in the
    // file closes, would end the story at once.
    for (std::size_t i = 0; i < save.cmdScriptPositions.size(); ++i) {
        const cmdScriptPosition& position = save.cmdScriptPositions[i];
        const std::string relative = std::string(position.cmdScriptPath.substr(
            position.cmdScriptPath.find(scriptsFolderMark) + scriptsFolderMark.size() + 1));
        const engine::Result<std::string> text =
            engine::readWholeFileBeneath(scripts, relative, 64 * 1024 * 1024);
        if (!text) {
            continue;  // a missing file starts a new game, as it always has
        }
        const std::int64_t p = position.presentLine;
        const std::int64_t resume =
            p >= 1 ? p + 2 : (p == 0 && position.lineBeforePresent == 1 ? 2 : 1);
        const ScriptCounts counts = countScript(*text, resume);
        if (resume > counts.lines + 1) {
            return engine::fail("The save's script position " + position.cmdScriptPath + " line " +
                                std::to_string(resume) + " is past the end of the file (" +
                                std::to_string(counts.lines) + " lines)");
        }
        const CommandScriptInterpreter_STATE& state = save.cmdScriptInterpreterState;
        const bool present = i + 1 == save.cmdScriptPositions.size();
        if (present && state.jumpBracketedSection &&
            (state.curlyBracketsPairCounter <= 0 ||
             state.curlyBracketsPairCounter > counts.closingBracesFrom)) {
            return engine::fail(
                "The save skips a section " + std::to_string(state.curlyBracketsPairCounter) +
                " braces deep, which nothing left in " + position.cmdScriptPath + " closes");
        }
    }
    return {};
}

CommandScriptReader::CommandScriptReader(std::string firstCommandScriptFilePath,
                                         CommandScriptController& ctrl,
                                         const CommandScriptSavedState* save)
    : ctrl_(ctrl),
      interpreter_(ctrl.host(), save != nullptr ? save->cmdScriptInterpreterState
                                                : CommandScriptInterpreter_STATE{}) {
    if (save != nullptr && !save->cmdScriptPositions.empty() && updateFromSaveFile(*save)) {
        // Restored.
    } else {
        // A save without positions cannot say where it stood, and a refused one is not
        // taken in part: the story starts the first script from a fresh state.
        currentPosition_ = {std::move(firstCommandScriptFilePath), 0, 0};
        interpreter_.updateFromSaveFile(CommandScriptInterpreter_STATE{});
    }
    ctrl_.host().writeToDebugConsole("CMD SCRIPT READER - starting line=" +
                                     std::to_string(currentPosition_.presentLine));
    openScriptFile(currentPosition_);
}

CommandScriptReader::~CommandScriptReader() {
    closeScriptFile();
}

std::unique_lock<std::mutex> CommandScriptReader::sourceLock() {
    return watching_ ? std::unique_lock<std::mutex>(sourceMutex_) : std::unique_lock<std::mutex>();
}

void CommandScriptReader::openScriptFile(cmdScriptPosition fileNLine) {
    const std::unique_lock<std::mutex> source = sourceLock();
    currentPosition_ = std::move(fileNLine);
    if (!engine::fileExists(currentPosition_.cmdScriptPath)) {
        const std::string message =
            "CommandScriptReader: path of the commandScript file does not exist: " +
            currentPosition_.cmdScriptPath;
        std::fputs((message + "\n").c_str(), stdout);
        std::fflush(stdout);
        engine::EngineLog::error(message);
        // Nothing more of the old file is read while the new game is on its way. When the
        // missing file is the one a new game starts with, starting over would only find it
        // missing again: the story ends here instead.
        stopReading.store(true);
        closeScriptFile();
        const std::string newGameScript =
            CommandScriptController::firstScriptPath(ctrl_.host().assetFolderPath(), false);
        const bool startsNewGame = currentPosition_.cmdScriptPath != newGameScript;
        {
            MissingScript missing{place(), currentPosition_.cmdScriptPath, startsNewGame};
            std::lock_guard lock(placeMutex_);
            missingScript_ = std::move(missing);
        }
        if (startsNewGame) {
            ctrl_.host().requestNewGameFromTheStart(false);
        }
        return;
    }
    {
        const std::string saved =
            savedScriptPath(currentPosition_.cmdScriptPath, ctrl_.host().assetFolderPath());
        const std::string_view mark = scriptsFolderMark;
        std::lock_guard lock(placeMutex_);
        placeFile_ = saved.starts_with(mark) && saved.size() > mark.size()
                         ? saved.substr(mark.size() + 1)
                         : saved;
    }
    closeScriptFile();
    // Story scripts open below the story's script folder, beyond the reach of a link swapped
    // in after the path was checked.
    const std::string scripts = ctrl_.host().assetFolderPath() + std::string(scriptsFolderMark);
    const std::optional<std::string> below =
        engine::pathBelow(scripts, currentPosition_.cmdScriptPath);
    if (!below) {
        // Only story files are read as story.
        engine::EngineLog::error("CommandScriptReader: " + currentPosition_.cmdScriptPath +
                                 " is not below " + scripts + "; it is not read");
        stopReading.store(true);
        return;
    }
    if (watching_) {
        if (!openWatchedText(scripts, *below)) {
            return;
        }
    } else if (engine::Result<void> opened = ioReader_.openBeneath(scripts, *below); !opened) {
        engine::EngineLog::error("CommandScriptReader: cannot open " +
                                 currentPosition_.cmdScriptPath + ": " + opened.error().message);
        return;
    }
    skipToPresentLine();
}

bool CommandScriptReader::openWatchedText(const std::string& scripts, const std::string& below) {
    engine::Result<std::string> text = engine::readWholeFileBeneath(scripts, below, maxScriptBytes);
    if (!text) {
        engine::EngineLog::error("CommandScriptReader: cannot open " +
                                 currentPosition_.cmdScriptPath + ": " + text.error().message);
        return false;
    }
    // A script its writer has not finished is read up to its last complete line.
    sourceWhole_ = !beingWritten_.contains(currentPosition_.cmdScriptPath);
    sourceText_ = sourceWhole_ ? std::move(*text) : std::string(completeLines(*text));
    ioReader_.openText(sourceText_, currentPosition_.cmdScriptPath);
    return true;
}

void CommandScriptReader::skipToPresentLine() {
    unsafeLineCounter_ = 0;
    // A position whose presentLine is P resumes at line P + 2; a fresh one at line 1; the
    // pair (0, 1) at line 2 (see positionResumingAt).
    const std::int32_t p = currentPosition_.presentLine;
    const std::int64_t discard = p >= 1 ? std::int64_t{p} + 1
                                 : p == 0 && currentPosition_.lineBeforePresent == 1 ? 1
                                                                                     : 0;
    for (std::int64_t discarded = 0; discarded < discard && !ioReader_.atEnd(); ++discarded) {
        ioReader_.readLineView();
        ++unsafeLineCounter_;
    }
    if (unsafeLineCounter_ < discard) {
        engine::EngineLog::error("CommandScriptReader: line " + std::to_string(discard + 1) +
                                 " of " + currentPosition_.cmdScriptPath +
                                 " is past the end of the file (" +
                                 std::to_string(unsafeLineCounter_) + " lines)");
    }
    stage_.store(Stage::Idle);
    stageLine_.store(unsafeLineCounter_);
}

std::string CommandScriptReader::place() const {
    const std::int32_t line = stageLine_.load();
    std::lock_guard lock(placeMutex_);
    return placeFile_ + ":" + std::to_string(line);
}

std::optional<CommandScriptReader::MissingScript> CommandScriptReader::missingScript() const {
    std::lock_guard lock(placeMutex_);
    return missingScript_;
}

void CommandScriptReader::closeScriptFile() {
    if (!ioReader_.isOpen()) {
        return;
    }
    if (engine::Result<void> closed = ioReader_.close(); !closed) {
        engine::EngineLog::error("CommandScriptReader: error closing the script file: " +
                                 closed.error().message);
    }
}

void CommandScriptReader::leaveLoop() {
    stopReading.store(true);
    {
        const std::unique_lock<std::mutex> lock = sourceLock();
        closeScriptFile();
    }
    endOfCMDScript.store(true);
    engine::EngineLog::log("...End of CMDScript Thread");
}

void CommandScriptReader::reportBadNumber(std::int32_t line, const std::string& problem) const {
    ctrl_.host().writeToDebugConsole(currentPosition_.cmdScriptPath + ":" + std::to_string(line) +
                                     ": " + problem + "; the line was not sent");
}

void CommandScriptReader::reportRefusal(const std::string& path, std::int32_t line,
                                        const std::string& reason) {
    // Once per line and run: a line read again (a loop, a jump back) says it once.
    if (!refusalsReported_.insert({path, line}).second) {
        return;
    }
    engine::EngineLog::warning(path + ":" + std::to_string(line) + ": refused: " + reason);
}

void CommandScriptReader::runScript() {
    SkipSwitches& skip = ctrl_.host().skipSwitches();
    while (true) {
        bool atEnd = false;
        {
            const std::unique_lock<std::mutex> lock = sourceLock();
            atEnd = ioReader_.atEnd();
        }
        if (atEnd && watching_ && awaitRestOfScript()) {
            continue;
        }
        if (atEnd) {
            if (stopReading.load() || lastPlaceBeforeJump_.empty()) {
                break;
            }
            cmdScriptPosition back;
            {
                const std::unique_lock<std::mutex> lock = sourceLock();
                back = std::move(lastPlaceBeforeJump_.back());
                lastPlaceBeforeJump_.pop_back();
            }
            openScriptFile(std::move(back));
            if (stopReading.load()) {
                leaveLoop();
                return;
            }
            continue;
        }
        if (stopReading.load()) {
            break;
        }
        // Bytes that are no UTF-8 read as U+FFFD: flags, saves and the screen only ever
        // carry valid text.
        // The line is copied out of the reader's buffer (a reload or a jump inside the line
        // replaces that buffer) into one string kept from line to line.
        bool tooLong = false;
        std::string& line = lineText_;
        std::int32_t number = 0;
        {
            const std::unique_lock<std::mutex> lock = sourceLock();
            ++unsafeLineCounter_;
            line.assign(ioReader_.readLineView(maxLineBytes, &tooLong).value_or(""));
            if (firstInvalidUtf8(line) != std::string_view::npos) {
                line = validUtf8(std::move(line));
            }
            number = unsafeLineCounter_;
            stageLine_.store(number);
            lineSerial_.fetch_add(1);
            stage_.store(Stage::InCommand);
        }
        if (tooLong) {
            // No story line is this long: the line is refused whole, not run cut short.
            reportRefusal(currentPosition_.cmdScriptPath, number, "the line is longer than 64 KB");
            line.clear();
        }
        const bool skipped = interpreter_.state().jumpBracketedSection;
        // A jump inside the line moves the position; the observer hears where the line was.
        const std::string path = lineObserver_ ? currentPosition_.cmdScriptPath : std::string();
        interpreterReturn_ = interpreter_.processTextLine(line);
        {
            // A jump inside the line reopened a file; the stage follows the new counter.
            const std::unique_lock<std::mutex> lock = sourceLock();
            stageLine_.store(unsafeLineCounter_);
            stage_.store(Stage::Idle);
        }
        if (lineObserver_) {
            lineObserver_({path, number, line, skipped, *interpreterReturn_,
                           !interpreter_.state().jumpBracketedSection, interpreter_.lastScan()});
        }
        if (!interpreterReturn_->numberError.empty()) {
            reportBadNumber(number, interpreterReturn_->numberError);
        }
        if (!interpreterReturn_->refusal.empty()) {
            reportRefusal(currentPosition_.cmdScriptPath, number, interpreterReturn_->refusal);
        }
        if (stopReading.load()) {
            break;
        }
        if (interpreterReturn_->isValid) {
            {
                const std::unique_lock<std::mutex> lock = sourceLock();
                currentPosition_.lineBeforePresent = currentPosition_.presentLine;
                if (stopReading.load()) {
                    break;
                }
                currentPosition_.presentLine = unsafeLineCounter_;
            }
            if (stopReading.load()) {
                break;
            }
            stage_.store(Stage::InLock);
            ctrl_.awaitResumeScriptOrder();
            stage_.store(Stage::Idle);
        }
        if (skip.killSkipTrigger.load()) {
            skip.isSkipping.store(false);
            skip.killSkipTrigger.store(false);
        }
    }
    leaveLoop();
}

void CommandScriptReader::watchForEdits() {
    watching_ = true;
    // The first script was opened as a file when the reader was made: it is taken again,
    // whole, at the same place.
    if (ioReader_.isOpen()) {
        openScriptFile(currentPosition_);
    }
}

bool CommandScriptReader::awaitRestOfScript() {
    // A script still being written has not ended where its complete lines end: the reader
    // waits (in script sleeps, which count game time) until more of it is there or its
    // writer has finished.
    while (!stopReading.load()) {
        {
            const std::unique_lock<std::mutex> lock = sourceLock();
            if (!ioReader_.atEnd()) {
                return true;
            }
            if (sourceWhole_) {
                return false;
            }
        }
        if (!ctrl_.threadSleep(100)) {
            return false;
        }
    }
    return false;
}

CommandScriptReader::Reload CommandScriptReader::reloadScript(const std::string& fullPath,
                                                              std::string_view text, bool whole,
                                                              const ScriptEdit& edit) {
    const std::unique_lock<std::mutex> lock = sourceLock();
    Reload out;
    if (whole) {
        beingWritten_.erase(fullPath);
    } else {
        beingWritten_.insert(fullPath);
    }
    // The places the story returns to in that script keep their lines.
    for (cmdScriptPosition& position : lastPlaceBeforeJump_) {
        if (position.cmdScriptPath != fullPath || edit.changesNothing()) {
            continue;
        }
        const std::int32_t resumesAfter = ScriptEdit::resumeLine(position) - 1;
        if (edit.touchesFirst(resumesAfter) && out.kind != Reload::Kind::Behind) {
            out = {Reload::Kind::Behind, edit.firstChangedLine(), resumesAfter};
        }
        position = edit.moved(position);
    }
    if (!watching_ || currentPosition_.cmdScriptPath != fullPath || !ioReader_.isOpen()) {
        return out;
    }
    const std::string_view next = whole ? text : completeLines(text);
    const ScriptEdit own = ScriptEdit::between(sourceText_, next);
    const std::int32_t read = unsafeLineCounter_;
    if (own.changesNothing()) {
        sourceWhole_ = sourceWhole_ || whole;
        if (out.kind != Reload::Kind::Behind) {
            out = {Reload::Kind::Unchanged, 0, read};
        }
        return out;
    }
    // Of a script still being written only lines past the present one are taken, and only
    // while every line read stands as it was: the rest waits until the writer has finished.
    if (!whole && (std::ssize(scriptLines(next)) <= read || own.touchesFirst(read))) {
        return {Reload::Kind::Waiting, own.firstChangedLine(), read};
    }
    out = {own.touchesFirst(read) ? Reload::Kind::Behind : Reload::Kind::Ahead,
           own.firstChangedLine(), read};
    const std::int32_t readNow = own.linesReadAfter(read);
    currentPosition_.presentLine = own.linesReadAfter(currentPosition_.presentLine);
    currentPosition_.lineBeforePresent = own.linesReadAfter(currentPosition_.lineBeforePresent);
    stageLine_.store(own.linesReadAfter(stageLine_.load()));
    sourceText_ = std::string(next);
    sourceWhole_ = whole;
    ioReader_.openText(sourceText_, currentPosition_.cmdScriptPath);
    for (unsafeLineCounter_ = 0; unsafeLineCounter_ < readNow && !ioReader_.atEnd();
         ++unsafeLineCounter_) {
        ioReader_.readLineView();
    }
    return out;
}

void CommandScriptReader::jumpToScriptFile(std::string path) {
    // The return resumes after the jump line itself, whatever stands between it and the
    // last accepted command (blank lines, comments, an opening brace): resuming at the
    // jump line would take the jump again, for ever.
    {
        const std::unique_lock<std::mutex> lock = sourceLock();
        lastPlaceBeforeJump_.push_back(positionResumingAt(
            currentPosition_.cmdScriptPath, unsafeLineCounter_ + 1, currentPosition_.presentLine));
    }
    openScriptFile({std::move(path), 0, 0});
}

void CommandScriptReader::jumpToLine(std::int32_t line) {
    // JUMP_CMDLINE(n) reads line n + 2 next, and n of 0 or less restarts the file.
    cmdScriptPosition position;
    {
        const std::unique_lock<std::mutex> lock = sourceLock();
        currentPosition_.presentLine = line;
        currentPosition_.lineBeforePresent = 0;
        position = currentPosition_;
    }
    openScriptFile(std::move(position));
}

std::int32_t CommandScriptReader::resumeLine(bool isAutosave) const {
    const std::int32_t at = stageLine_.load();
    const std::uint64_t serial = lineSerial_.load();
    const bool delivered = deliveredSerial_.load() == serial;
    const bool owed = owedSerial_.load() == serial && !delivered;
    switch (stage_.load()) {
        case Stage::InCommand:
            if (delivered) {
                return at + 1;
            }
            return isAutosave ? at + 1 : at;
        case Stage::InLock: {
            if (delivered) {
                return at + 1;
            }
            if (owed) {
                return at;
            }
            // Waiting after the command on `at`: an awaitable one whose wait is not over
            // (the next-line or the await flag still set) is offered again.
            const CMDScript_MasterLock& lock = ctrl_.masterLock();
            const bool pending = lock.inReadNextScriptLinePaused() || lock.inAwaitPaused();
            return interpreterReturn_ && interpreterReturn_->isAnAwaitableType && pending ? at
                                                                                          : at + 1;
        }
        case Stage::Idle:
            break;
    }
    return at + 1;
}

void CommandScriptReader::updateSaveFile(CommandScriptSavedState& save, bool isAutosave) const {
    std::vector<cmdScriptPosition> positions(lastPlaceBeforeJump_.rbegin(),
                                             lastPlaceBeforeJump_.rend());
    // The stored line is the first that has not run yet, so nothing of the story is lost
    // and nothing that ran is taken twice (but a command that had not finished).
    const cmdScriptPosition& present = currentPosition_;
    const std::int32_t resume = resumeLine(isAutosave);
    const std::int32_t before =
        resume > present.presentLine ? present.presentLine : present.lineBeforePresent;
    positions.push_back(positionResumingAt(present.cmdScriptPath, resume, before));
    const std::string& asset = ctrl_.host().assetFolderPath();
    for (cmdScriptPosition& position : positions) {
        position.cmdScriptPath = savedScriptPath(position.cmdScriptPath, asset);
    }
    save.cmdScriptPositions = std::move(positions);
    interpreter_.updateSaveFile(save.cmdScriptInterpreterState);
    // The count of commands run is that of the lines before the resume line: a command
    // counted that runs again once loaded is taken off, one still running that will not run
    // again is counted, so a loaded game counts as the game never left.
    std::int32_t& counted = save.cmdScriptInterpreterState.counter_InterpretedCommands;
    const std::int32_t at = stageLine_.load();
    if (stage_.load() == Stage::InLock && resume == at && counted > 0) {
        --counted;
    } else if (stage_.load() == Stage::InCommand && resume > at) {
        ++counted;
    }
}

bool CommandScriptReader::updateFromSaveFile(const CommandScriptSavedState& save) {
    std::vector<cmdScriptPosition> positions = save.cmdScriptPositions;
    const std::string& asset = ctrl_.host().assetFolderPath();
    if (const engine::Result<void> takeable = checkSavedState(save, asset); !takeable) {
        engine::EngineLog::error(takeable.error().message +
                                 "; the story starts from its first script");
        return false;
    }
    bool everyPathHadAFolderBefore = true;
    for (cmdScriptPosition& position : positions) {
        const std::size_t at = position.cmdScriptPath.find(scriptsFolderMark);
        everyPathHadAFolderBefore = everyPathHadAFolderBefore && at > 0;
        position.cmdScriptPath = asset + position.cmdScriptPath.substr(at);
    }
    if (everyPathHadAFolderBefore) {
        engine::EngineLog::log("loading a legacy (v1.05 or lower) save...");
    }
    interpreter_.updateFromSaveFile(save.cmdScriptInterpreterState);
    currentPosition_ = positions.back();
    positions.pop_back();
    // The first saved position is the top of the stack.
    lastPlaceBeforeJump_.assign(positions.rbegin(), positions.rend());
    return true;
}

}  // namespace script
