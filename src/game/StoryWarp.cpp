// A start at any line of the story.
#include "game/StoryWarp.h"

#include <fmt/format.h>

#include <map>

#include "engine/core/Files.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "game/NarrativeTime.h"
#include "game/StoryFlags.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScriptReader.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptSections.h"
#include "script/Utf8.h"

namespace game {

namespace {

using N = script::CommandScript_cmdNames;

// The first scripts of a new game: every run passes what they set before a jump.
bool isFirstScript(const std::string& file) {
    // An exact comparison with the path as it was typed. The answer only decides whether planWarp
    // adds its note about earlier scripts; it changes nothing in the save.
    return file == "INTRO/INTRO.cMsg" || file == "MAIN/MainScript01.cMsg";
}

// What a line at the top of the file (in no section) does to the state a save keeps, or
// nothing. Commands that change it in ways no save could hold here are named in `unknown`.
struct Passed {
    // The last value written to each flag. The map sorts by name, so the order of writing is kept
    // beside it.
    std::map<std::string, std::uint8_t> flags;
    // Each name once, at its first write: the save lists its flags in this order.
    std::vector<std::string> flagOrder;
    // Empty until a line sets it; planWarp then falls back to chapter 0.
    std::optional<int> chapter;
    std::optional<NarrativeDateTime> time;
    std::optional<std::string> openPanel;
    std::vector<std::string> notes;

    // Writing a=1, b=2, a=3 leaves the order a, b with a at 3. The lookup has to come before the
    // assignment, because flags[name] creates the entry and the name would never reach flagOrder.
    void setFlag(const std::string& name, std::uint8_t value) {
        if (!flags.contains(name)) {
            flagOrder.push_back(name);
        }
        flags[name] = value;
    }
};

// Adds one line's effect to `passed`. Call it in line order, and only for lines outside sections:
// a later line overwrites the value an earlier one left. Lines that send nothing, or send to
// another actor than GAME, have no effect.
void passLine(const script::ScannedLine& s, int number, Passed& passed) {
    if (!s.sends || s.actorTag != N::ACTORTAG_GAME) {
        return;
    }
    const std::string& cmd = s.commandTag;
    // A missing or non-text argument reads as an empty string, so the branches below need only one
    // test for both.
    const auto text = [&](std::size_t i) {
        return i < s.args.size() && script::isText(s.args[i]) ? script::asText(s.args[i])
                                                              : std::string();
    };
    // Nothing for a missing or non-integer argument, which makes the branch that needs it fail and
    // the line pass without effect. An argument of 0 still counts as present.
    const auto integer = [&](std::size_t i) -> std::optional<std::int32_t> {
        if (i < s.args.size() && script::isInteger(s.args[i])) {
            return script::asInteger(s.args[i]);
        }
        return std::nullopt;
    };
    // The value wraps as it does for flags in play: 300 is stored as 44 and -1 as 255.
    if (cmd == N::COMMANDTAG_FLAG_SETVALUE && integer(1)) {
        passed.setFlag(text(0), flagValue(*integer(1)));
    } else if (cmd == N::COMMANDTAG_NEWCHAPTER && integer(0)) {
        // Chapters wrap like flags: 257 becomes chapter 1.
        passed.chapter = flagValue(*integer(0));
    } else if (cmd == N::COMMANDTAG_SET_CURRENTTIME ||
               ((cmd == N::COMMANDTAG_FADE_TO_BLACK || cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH) &&
                s.args.size() == 2)) {
        // SET_CURRENTTIME has the time as its first argument, the fades as their second; a fade
        // with any other number of arguments leaves the time alone. Text that does not parse keeps
        // the time of an earlier line.
        if (const auto dt =
                parseNarrativeTime(text(cmd == N::COMMANDTAG_SET_CURRENTTIME ? 0 : 1))) {
            passed.time = *dt;
        }
    } else if (cmd == N::COMMANDTAG_SET_ONLINE || cmd == N::COMMANDTAG_SET_OFFLINE) {
        // ALL names no single conversation, so there is no one flag to write and a note is left
        // instead.
        if (text(0) == "ALL") {
            passed.notes.push_back(fmt::format(
                "line {}: {}(\"ALL\") is not applied (which actors it reaches is the scene's)",
                number, cmd));
        } else if (!text(0).empty()) {
            // The state of a conversation is an ordinary flag. Going online writes 0 rather than
            // removing it, since a flag never written differs from one that is 0.
            passed.setFlag("isOffline_" + text(0), cmd == N::COMMANDTAG_SET_OFFLINE ? 1 : 0);
        }
    } else if (cmd == N::COMMANDTAG_CHANGECHATPANEL && !text(0).empty()) {
        passed.openPanel = text(0);
    } else if (cmd == N::COMMANDTAG_KILL || cmd == N::COMMANDTAG_RESURRECT ||
               cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE || cmd == N::COMMANDTAG_JUMP_CMDLINE) {
        passed.notes.push_back(fmt::format("line {}: {} is not applied{}", number, cmd,
                                           cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE
                                               ? " (what the script it reads sets is not known)"
                                               : ""));
    }
}

}  // namespace

engine::Result<WarpTarget> parseWarpTarget(std::string_view fileAndLine,
                                           const std::vector<std::string>& flags) {
    const auto fail = [](std::string why) {
        return engine::fail(std::move(why));
    };
    WarpTarget target;
    const std::size_t colon = fileAndLine.rfind(':');
    const std::optional<std::int64_t> line =
        colon == std::string_view::npos ? std::nullopt
                                        : engine::parseInt64(fileAndLine.substr(colon + 1));
    // The upper limit keeps the later cast to int in range, and a colon at position 0 means an
    // empty file name. Without a colon `line` is empty, so the npos value never reaches substr
    // below.
    if (!line || *line < 1 || *line > 1'000'000'000 || colon == 0) {
        return fail("--warp takes FILE:LINE (FILE below CommandScripts/, LINE from 1), not \"" +
                    std::string(fileAndLine) + "\"");
    }
    target.file = std::string(fileAndLine.substr(0, colon));
    target.line = static_cast<int>(*line);
    for (const std::string& flag : flags) {
        // The first equals sign splits: "A=B=3" has the value text "B=3", which is no number and
        // is refused.
        const std::size_t equals = flag.find('=');
        const std::optional<std::int64_t> value =
            equals == std::string::npos
                ? std::nullopt
                : engine::parseInt64(std::string_view(flag).substr(equals + 1));
        // Out of range is an error here, not wrapped as script values are: 256 is refused instead
        // of becoming 0.
        if (equals == 0 || !value || *value < 0 || *value > 255) {
            return fail("--flag takes NAME=VALUE with VALUE 0 to 255, not \"" + flag + "\"");
        }
        // A repeated name is kept twice; planWarp applies them in order, so the last one wins.
        target.flags.emplace_back(flag.substr(0, equals), static_cast<std::uint8_t>(*value));
    }
    return target;
}

// Checks the path, then the line, then the sections, and returns at the first refusal with `save`
// still empty. Only after that are the earlier lines replayed and the save put together, in
// memory.
WarpPlan planWarp(const std::string& assetFolderPath, const WarpTarget& target) {
    WarpPlan plan;
    const std::string scripts = assetFolderPath + "/CommandScripts";
    const std::optional<std::string> path = engine::resolveInside(scripts, target.file);
    if (!path) {
        plan.refusal = "\"" + target.file + "\" leads out of CommandScripts/";
        return plan;
    }
    engine::LineReader reader;
    if (!engine::fileExists(*path) || !reader.open(*path)) {
        plan.refusal = "no script \"" + target.file + "\" in CommandScripts/";
        return plan;
    }
    std::vector<std::string> lines;
    // The whole script is read, not just the lines up to the target, because a section around the
    // target may close after it.
    while (std::optional<std::string> line = reader.readLine()) {
        lines.push_back(std::move(*line));
    }
    if (static_cast<std::size_t>(target.line) > lines.size()) {
        plan.refusal = fmt::format("{} has {} lines: there is no line {}", target.file,
                                   lines.size(), target.line);
        return plan;
    }
    // Must be at least 1, as parseWarpTarget ensures: `where - 1` below is unsigned and would wrap
    // at 0.
    const auto where = static_cast<std::size_t>(target.line);
    // From the line number of each test to that of its closing line, both counted from 1; an end
    // of 0 marks a section that is never closed.
    const std::map<std::size_t, std::size_t> ends = script::sectionEnds(lines);
    // A section holds the lines after its test up to the one that closes it.
    for (const auto& [test, end] : ends) {
        if (test < where && (end == 0 || where <= end)) {
            plan.refusal = fmt::format(
                "{}:{} is inside the bracketed section that line {} opens (\"{}\"): whether it "
                "runs depends on that test. Warp to line {}, where the test decides (set its "
                "flags with --flag), or {}",
                target.file, target.line, test, script::trimWhiteSpace(lines[test - 1]), test,
                end == 0 ? std::string("close the section") : fmt::format("past line {}", end));
            return plan;
        }
    }
    Passed passed;
    // Indexed by line number, so element 0 is unused.
    std::vector<bool> inSection(lines.size() + 1, false);
    for (const auto& [test, end] : ends) {
        // Sections that open at or after the target give an empty range, as only the lines before
        // it are replayed.
        for (std::size_t l = test + 1; l <= std::min(end == 0 ? lines.size() : end, where - 1);
             ++l) {
            inSection[l] = true;
        }
    }
    int unknownLines = 0;
    int firstUnknown = 0;
    // Stops short of the target's own line, which the saved position names as the place to resume.
    for (std::size_t l = 1; l < where; ++l) {
        const script::ScannedLine s = script::scanCommandLine(lines[l - 1]);
        if (inSection[l]) {
            const bool matters = s.sends && s.actorTag == N::ACTORTAG_GAME;
            // Every GAME line in a section counts, even one whose command would not alter the
            // save. The counter is 0 only at the first, whose number is kept for the note.
            if (matters && unknownLines++ == 0) {
                firstUnknown = static_cast<int>(l);
            }
            continue;
        }
        passLine(s, static_cast<int>(l), passed);
    }
    if (!isFirstScript(target.file)) {
        plan.notes.push_back("the scripts that lead to " + target.file +
                             " are not read: set what they set with --flag");
    }
    if (unknownLines > 0) {
        plan.notes.push_back(fmt::format(
            "{} GAME line(s) inside bracketed sections before the warp, from line {}, are not "
            "applied (their tests cannot be known here): set what they set with --flag",
            unknownLines, firstUnknown));
    }
    for (std::string& note : passed.notes) {
        plan.notes.push_back(std::move(note));
    }
    // Runs after the replay so that these values replace the script's. A flag already set keeps
    // its place in the order; a new one goes last.
    for (const auto& [name, value] : target.flags) {
        passed.setFlag(name, value);
    }
    GameSave save;
    save.info.currChapter = passed.chapter.value_or(0);
    save.flags.emplace();
    for (const std::string& name : passed.flagOrder) {
        save.flags->push_back({name, passed.flags[name]});
    }
    if (passed.time) {
        // The save has no separate field filled for the time: it travels as flags, and none are
        // added when no line set it.
        for (const auto& [name, value] : narrativeTimeFlags(*passed.time)) {
            save.flags->push_back({name, value});
        }
    }
    save.currentlyOpenChatPanelTag = passed.openPanel;
    save.dialog.emplace();
    save.cmdScriptPositions.emplace();
    save.cmdScriptPositions->push_back(script::positionResumingAt(
        script::savedScriptPath(*path, assetFolderPath), target.line, 0));
    // Nothing was sent before the warp: no message of it is to be hidden.
    save.resumesPastDelivered = true;
    // Put in front because its figures are known only now. Its count leaves out the narrative
    // time's flags, so the 6 must match the number narrativeTimeFlags returns.
    plan.notes.insert(
        plan.notes.begin(),
        fmt::format("warp to {}:{}: chapter {}, narrative time {}, {} flag(s)", target.file,
                    target.line, save.info.currChapter,
                    passed.time ? formatNarrativeTime(*passed.time) : std::string("as a new game"),
                    save.flags->size() - (passed.time ? 6 : 0)));
    // Moved last, since the note above still reads the save.
    plan.save = std::move(save);
    return plan;
}

}  // namespace game
