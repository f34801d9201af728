// The line scanner and the interpreter of the script language.
#include "script/CommandScriptInterpreter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/Numbers.h"
#include "script/CommandRefusals.h"
#include "script/CommandScript_cmdNames.h"
#include "script/Utf8.h"

namespace script {

namespace {

// A counter that a save may bring at its limit stays there instead of overflowing.
void bump(std::int32_t& counter, int by) {
    // Only a counter already at its limit is held, so the guard covers steps of 1 and -1, the ones
    // used below; a larger step needs a test on the distance left.
    if ((by > 0 && counter < std::numeric_limits<std::int32_t>::max()) ||
        (by < 0 && counter > std::numeric_limits<std::int32_t>::min())) {
        counter += by;
    }
}

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Turns the collected characters of a number into its value: a float when a "." was seen
// (always with "." as the decimal point), else a 32-bit signed decimal integer.
bool parseNumber(const std::string& buffer, bool isFloat, ScriptArgs& args) {
    // The dot alone picks the argument's type: `2` becomes a 32-bit integer and `2.0` a float,
    // even though the values match.
    if (isFloat) {
        if (auto f = engine::parseFloat(buffer)) {
            args.emplace_back(*f);
            return true;
        }
        return false;
    }
    if (auto i = engine::parseInt32(buffer)) {
        args.emplace_back(*i);
        return true;
    }
    return false;
}

}  // namespace

namespace {

// One character's bytes onto the text being read.
inline void keep(std::string& buffer, std::string_view bytes) {
    if (bytes.size() == 1) {
        buffer.push_back(bytes.front());
    } else {
        buffer.append(bytes);
    }
}

// A byte of a tag as most tags are written: an ASCII capital or an underscore.
inline bool isAsciiTagByte(char b) {
    return (b >= 'A' && b <= 'Z') || b == '_';
}

// A byte that ends a run of plain text inside quotes: a quote, a backslash, a slash, or a
// byte of a character beyond ASCII.
inline bool endsPlainText(unsigned char b) {
    return b >= 0x80 || b == '"' || b == '\\' || b == '/';
}

// Where the run of plain text from `at` ends (the first byte that ends it, or the line's
// end). Eight bytes are looked at together: a line's text is most of its length.
std::size_t plainTextEnd(std::string_view line, std::size_t at) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        // The high bit of each byte equal to `b`; a byte above (after) the first such byte
        // may show too, never one before it.
        const auto bytesEqual = [](std::uint64_t word, unsigned char b) {
            const std::uint64_t x = word ^ (ones * b);
            return (x - ones) & ~x & highs;
        };
        while (line.size() - at >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, line.data() + at, sizeof word);
            const std::uint64_t ends = (word & highs) | bytesEqual(word, '"') |
                                       bytesEqual(word, '\\') | bytesEqual(word, '/');
            if (ends != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
            }
            at += sizeof word;
        }
    }
    while (at < line.size() && !endsPlainText(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    return at;
}

}  // namespace

ScannedLine scanCommandLine(std::string_view rawLine) {
    ScannedLine out;
    std::size_t leading = 0;
    const std::string_view line = trimWhiteSpace(rawLine, &leading);

    std::string buffer;
    bool escape = false;
    bool inNumber = false;
    bool isFloat = false;
    char32_t previous = 0;

    // Takes the ASCII bytes from `i` to `end` as they stand, when there are any.
    const auto takeRun = [&](std::size_t& i, std::size_t end) {
        if (end == i) {
            return false;
        }
        buffer.append(line.data() + i, end - i);
        out.endColumn = leading + end - 1;
        previous = static_cast<unsigned char>(line[end - 1]);
        i = end;
        return true;
    };
    for (std::size_t i = 0; i < line.size();) {
        // Inside quotes, a run of plain ASCII (no quote, backslash or slash) is text as it
        // stands: taken at once.
        if (out.phase == ScanPhase::Arguments && out.inString && !escape &&
            takeRun(i, plainTextEnd(line, i))) {
            continue;
        }
        if ((out.phase == ScanPhase::Actor || out.phase == ScanPhase::Command) && !escape) {
            // A tag's run of ASCII capitals and underscores is taken at once.
            std::size_t end = i;
            while (end < line.size() && isAsciiTagByte(line[end])) {
                ++end;
            }
            if (takeRun(i, end)) {
                continue;
            }
        }
        // ASCII, as most of a line is, needs no decoding.
        const auto lead = static_cast<unsigned char>(line[i]);
        const CodePoint cp = lead < 0x80 ? CodePoint{lead, i, 1} : decodeAt(line, i);
        const char32_t c = cp.value;
        const std::string_view bytes(line.data() + cp.offset, cp.length);
        out.endColumn = leading + i;
        i += cp.length;

        // Two raw slashes in a row end the line wherever they stand, inside quotes too.
        if (previous == '/' && c == '/') {
            out.cutByComment = true;
            out.problem = "two slashes end the line here";
            return out;
        }
        previous = c;

        if (c == '\\' && !escape) {
            escape = true;
            continue;
        }
        const bool escaped = escape;
        escape = false;

        switch (out.phase) {
            case ScanPhase::Actor:
                if (isUpperCaseLetter(c) || c == '_') {
                    keep(buffer, bytes);
                } else if (c == ':') {
                    out.actorTag = std::exchange(buffer, {});
                    out.phase = ScanPhase::Command;
                }
                break;
            case ScanPhase::Command:
                if (isUpperCaseLetter(c) || c == '_') {
                    keep(buffer, bytes);
                } else if (c == '(') {
                    out.commandTag = std::exchange(buffer, {});
                    out.phase = ScanPhase::Arguments;
                    // Room for the arguments most commands take, made once.
                    out.args.reserve(4);
                }
                break;
            case ScanPhase::Arguments:
                if (c == '"' && !out.inString) {
                    out.inString = true;
                } else if (out.inString) {
                    if (c == '"' && !escaped) {
                        out.args.emplace_back(std::exchange(buffer, {}));
                        out.inString = false;
                    } else {
                        keep(buffer, bytes);
                    }
                } else if (c == '-' || isDigit(c)) {
                    keep(buffer, bytes);
                    inNumber = true;
                } else if (inNumber) {
                    if (c == '.') {
                        keep(buffer, bytes);
                        isFloat = true;
                    } else if (c == ',' || c == ')') {
                        if (!parseNumber(buffer, isFloat, out.args)) {
                            out.badNumber = true;
                            out.problem = "\"" + buffer + "\" is not a valid " +
                                          (isFloat ? "float" : "32-bit integer");
                            return out;
                        }
                        buffer.clear();
                        inNumber = false;
                        isFloat = false;
                    }
                }
                if (c == ')' && !out.inString) {
                    buffer.clear();
                    out.phase = ScanPhase::AfterArguments;
                }
                break;
            case ScanPhase::AfterArguments:
                if (c == ';') {
                    out.sends = true;
                    return out;
                }
                if (c == '{') {
                    ++out.conditionals;
                }
                break;
        }
    }
    out.endColumn = leading + line.size();
    if (out.phase == ScanPhase::Arguments) {
        out.problem = out.inString ? "unclosed string" : "unclosed argument list";
    } else if (out.phase == ScanPhase::AfterArguments && out.conditionals == 0) {
        out.problem = "missing ';' after the argument list";
    }
    return out;
}

CommandScriptInterpreter::CommandScriptInterpreter(ActorDirectory& actors,
                                                   CommandScriptInterpreter_STATE state)
    : actors_(actors), state_(state) {}

// Works on bytes, since in UTF-8 a brace byte never occurs inside a longer character. With the
// depth at 1, `} {` clears the skip flag at the first brace and leaves the depth at 1; the next
// failed condition sets the depth afresh.
void CommandScriptInterpreter::skipBracketedLine(std::string_view line) {
    // Every brace counts, inside quotes and after two slashes as well; the line that
    // brings the depth back to 0 is still skipped, and counting goes on to its end.
    for (const char c : line) {
        if (c == '{') {
            bump(state_.curlyBracketsPairCounter, 1);
        } else if (c == '}') {
            bump(state_.curlyBracketsPairCounter, -1);
        }
        if (state_.curlyBracketsPairCounter == 0) {
            state_.jumpBracketedSection = false;
        }
    }
}

// Blank, skipped and purely conditional lines return the default result, with isValid false and no
// refusal, so the reader goes on to the next line without waiting or logging.
CommandScriptInterpreter_RETURN CommandScriptInterpreter::processTextLine(
    std::string_view textLine) {
    CommandScriptInterpreter_RETURN result;
    lastScan_.reset();
    const std::string_view line = trimWhiteSpace(textLine);
    if (state_.jumpBracketedSection) {
        if (!line.empty()) {
            skipBracketedLine(line);
        }
        return result;
    }
    if (line.empty()) {
        return result;
    }
    const ScannedLine& scanned = lastScan_.emplace(scanCommandLine(line));
    if (scanned.badNumber) {
        result.cmd = scanned.actorTag + ":" + scanned.commandTag;
        result.numberError = scanned.problem;
        result.refusal = scanned.problem + "; the line sends nothing";
        return result;
    }
    // Each brace asks the actor again and the last answer decides. The depth starts at 1 for the
    // brace on this line: a nested `{` makes it 2, its `}` 1, and the section's own `}` 0, which
    // ends the skipping.
    for (int i = 0; i < scanned.conditionals; ++i) {
        if (sendCommand_ifCheck(scanned.actorTag, scanned.commandTag, scanned.args)) {
            state_.jumpBracketedSection = false;
        } else {
            state_.jumpBracketedSection = true;
            state_.curlyBracketsPairCounter = 1;
        }
    }
    if (scanned.sends) {
        if (CommandScript_cmdNames::isTestCommand(scanned.commandTag)) {
            // Sent, a test would hold the runner for ever: nothing would release it.
            result.cmd = scanned.actorTag + ":" + scanned.commandTag;
            result.refusal = result.cmd + " is a test: it opens a section with '{', not ';'";
            return result;
        }
        return sendCommand(scanned.actorTag, scanned.commandTag, scanned.args);
    }
    // A line that names an actor and a command and opens an argument list meant to send
    // something; free text (no argument list) stays silent.
    if (scanned.conditionals == 0 && !scanned.problem.empty() &&
        (scanned.phase == ScanPhase::Arguments || scanned.phase == ScanPhase::AfterArguments)) {
        result.cmd = scanned.actorTag + ":" + scanned.commandTag;
        result.refusal = scanned.problem + "; the line sends nothing";
    }
    return result;
}

CommandScriptInterpreter_RETURN CommandScriptInterpreter::sendCommand(std::string_view actor,
                                                                      std::string_view cmd,
                                                                      const ScriptArgs& param) {
    CommandScriptInterpreter_RETURN result;
    result.cmd = std::string(actor) + ":" + std::string(cmd);
    I_CommandActor* target = actors_.getActor(actor);
    bool actorIsPlayer = false;
    if (target != nullptr) {
        actorIsPlayer = target->getCmdNameTag() == CommandScript_cmdNames::ACTORTAG_PLAYER;
        ScriptOutput output;
        result.isValid = target->command(cmd, param, output);
        if (result.isValid) {
            bump(state_.counter_InterpretedCommands, 1);
        } else if (const std::string* reason =
                       output.empty() ? nullptr : std::get_if<std::string>(&output.front())) {
            result.refusal = result.cmd + " was refused: " + *reason;
        } else if (!(actorIsPlayer &&
                     cmd == CommandScript_cmdNames::COMMANDTAG_IGNORE_CHOICETYPEAWAIT)) {
            // Reported, except IGNORE_CHOICETYPEAWAIT, which counts as not valid on purpose
            // (the runner neither waits on it nor records it).
            result.refusal = result.cmd + " was refused by its actor";
        }
    } else {
        result.refusal = unknownActorRefusal(actor, actors_.actorTags());
    }
    result.isAnAwaitableType =
        CommandScript_cmdNames::checkIfCmdIsAwaitableType(cmd, actorIsPlayer);
    return result;
}

bool CommandScriptInterpreter::sendCommand_ifCheck(std::string_view actor, std::string_view cmd,
                                                   const ScriptArgs& param) {
    I_CommandActor* target = actors_.getActor(actor);
    if (target == nullptr) {
        return false;
    }
    ScriptOutput output;
    // The command's return value is not consulted: the output alone carries the answer, and the
    // counter of interpreted commands stays as it was.
    target->command(cmd, param, output);
    if (output.empty()) {
        return false;
    }
    // Only a bool in first place can be a yes. An integer 1 yields a null pointer here and counts
    // as false, as do a missing actor and an empty output, so the section is skipped.
    const bool* answer = std::get_if<bool>(&output.front());
    return answer != nullptr && *answer;
}

}  // namespace script
