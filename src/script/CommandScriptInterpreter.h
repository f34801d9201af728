// CommandScriptInterpreter: scans one script line into actor tag, command tag and
// arguments, evaluates conditional lines, skips the bracketed sections whose condition
// failed, and hands each command to its actor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/I_CommandActor.h"
#include "script/ScriptValues.h"

namespace script {

// Saved with every game, so a game saved while a section is skipped resumes skipping.
struct CommandScriptInterpreter_STATE {
    std::int32_t counter_InterpretedCommands = 0;
    std::int32_t curlyBracketsPairCounter = 0;
    bool jumpBracketedSection = false;

    friend bool operator==(const CommandScriptInterpreter_STATE&,
                           const CommandScriptInterpreter_STATE&) = default;
};

struct CommandScriptInterpreter_RETURN {
    // A diagnostic text of the line ("ACTOR:COMMAND"); nothing acts on it.
    std::string cmd;
    bool isValid = false;
    bool isAnAwaitableType = false;
    // Set when a number of the argument list did not parse: the line sent nothing.
    std::string numberError;
    // Why a command line was not valid (no such actor, a refused command, a number that
    // did not parse, a missing ';'), for the story's author; empty for valid lines and for
    // free text.
    std::string refusal;
};

// Where scanning of a line stood when it ended.
enum class ScanPhase { Actor, Command, Arguments, AfterArguments };

// One line (outside skip mode) split the way the interpreter reads it. The interpreter
// acts on it; the story linter checks it without running anything.
struct ScannedLine {
    std::string actorTag;
    std::string commandTag;
    ScriptArgs args;
    ScanPhase phase = ScanPhase::Actor;
    // How many `{` followed the argument list: each evaluates the condition.
    int conditionals = 0;
    // A `;` followed the argument list: the command is sent.
    bool sends = false;
    // Why a line that got past its actor tag sends nothing, for messages; empty otherwise.
    std::string problem;
    // Byte offset in the untrimmed line where scanning ended.
    std::size_t endColumn = 0;
    bool cutByComment = false;
    bool inString = false;
    bool badNumber = false;
};

// Scans a line outside skip mode, without sending anything.
ScannedLine scanCommandLine(std::string_view rawLine);

class CommandScriptInterpreter {
public:
    // `state` is the saved state of a loaded game, or a zeroed state for a new one.
    CommandScriptInterpreter(ActorDirectory& actors, CommandScriptInterpreter_STATE state = {});

    // Script thread: one raw line, in file order.
    CommandScriptInterpreter_RETURN processTextLine(std::string_view textLine);
    CommandScriptInterpreter_RETURN sendCommand(std::string_view actor, std::string_view cmd,
                                                const ScriptArgs& param);
    bool sendCommand_ifCheck(std::string_view actor, std::string_view cmd, const ScriptArgs& param);

    const CommandScriptInterpreter_STATE& state() const { return state_; }
    // Script thread: how the line last processed was scanned; none for an empty line or a
    // line of a section being skipped, which are not scanned.
    const ScannedLine* lastScan() const { return lastScan_ ? &*lastScan_ : nullptr; }
    void updateSaveFile(CommandScriptInterpreter_STATE& saved) const { saved = state_; }
    void updateFromSaveFile(const CommandScriptInterpreter_STATE& saved) { state_ = saved; }

private:
    void skipBracketedLine(std::string_view line);

    ActorDirectory& actors_;
    CommandScriptInterpreter_STATE state_;
    std::optional<ScannedLine> lastScan_;
};

}  // namespace script
