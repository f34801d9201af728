// Lint of command scripts.
#include "tools/story/StoryLint.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "game/AwaitRules.h"
#include "game/ChatActors.h"
#include "game/GameCommandTable.h"
#include "game/NarrativeTime.h"
#include "game/StoryFlags.h"
#include "script/CommandRefusals.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScriptReader.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptSections.h"
#include "script/Utf8.h"
#include "tools/story/StoryPacing.h"

namespace story {

namespace {

using N = script::CommandScript_cmdNames;
using script::ScannedLine;

// Which command table a line is checked against hangs on this kind: tableOf maps it to the
// signatures, speakerOf to a voice for the pacing. GroupChat has no table, and lintCommand turns
// such a line away before asking for one.
enum class ActorKind { Game, Character, Player, GroupChat, Sound };

// A stand-in the linter reads the scene with: the actor's tag and kind, nothing that runs.
struct ActorMark final : engine::Cloneable<ActorMark> {
    ActorKind kind = ActorKind::Character;
    std::string tag;
    bool hasPanel = false;  // a conversation of its own on the phone
};

// The actors of the scene by tag; `panelOwners` takes the tags of those with a panel.
std::map<std::string, ActorKind> actorsOfScene(const std::string& sceneFile,
                                               std::set<std::string>& panelOwners) {
    // A registry of its own: the linter reads the scene and runs nothing of it.
    engine::ComponentRegistry registry;
    // Builds the factory the registry keeps for one component name. The inner lambda captures the
    // fixed tag by value, because the string passed in is a temporary that dies at the end of the
    // add() statement. With a null tagProperty the fixed tag stands; otherwise it is what the tag
    // holds before the scene's property is read.
    const auto mark = [](ActorKind kind, const char* tagProperty, const std::string& fixed) {
        return [kind, tagProperty, fixed](const engine::PropertyReader& p) {
            auto m = std::make_unique<ActorMark>();
            m->kind = kind;
            m->tag = fixed;
            if (tagProperty != nullptr) {
                p.read(tagProperty, m->tag);
            }
            // Characters have a conversation unless the scene says not; group chats always.
            m->hasPanel = kind == ActorKind::GroupChat || kind == ActorKind::Character;
            // hasPanel is true at this point for a character, so the property is needed in the
            // scene just to turn the conversation off. Players, sounds and the game keep false and
            // have no such property read.
            if (kind == ActorKind::Character) {
                p.read("hasConversation", m->hasPanel);
            }
            return m;
        };
    };
    registry.add("NPC", mark(ActorKind::Character, "cmdNames_actorTag", ""));
    registry.add("Player", mark(ActorKind::Player, nullptr, "PLAYER"));
    registry.add("GroupChat", mark(ActorKind::GroupChat, "cmdNames_actorTag", ""));
    registry.add("SoundManager", mark(ActorKind::Sound, "cmdNameTag", "SOUND"));
    registry.add("Game", mark(ActorKind::Game, nullptr, "GAME"));
    engine::registerUiComponents(&registry);
    // The loop serves as the holder of the scene that is loaded into it. No frame of it is run
    // here, and it goes away with the function, which is why tags and kinds are copied out into
    // the map.
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    // Only the actors are read: the screens' components, which the linter does not build,
    // are not worth a line each on the author's terminal.
    engine::EngineLog::setEchoToStderr(false);
    engine::loadSceneFile(sceneFile, loop.activeScene(), registry);
    engine::EngineLog::setEchoToStderr(true);
    // GAME is seeded by hand, so the map holds it even when the scene has no actor container. The
    // loop below then adds to it and cannot replace it, since try_emplace leaves a tag that is
    // already there alone.
    std::map<std::string, ActorKind> actors{{"GAME", ActorKind::Game}};
    // Only direct children of this object count as actors; a mark placed deeper or elsewhere in
    // the scene is not found. A null container ends the loop before its first step.
    engine::GameObject* container = loop.findObject("CommandScriptActors");
    for (std::size_t i = 0; container != nullptr && i < container->childCount(); ++i) {
        if (const auto* m = container->child(i).getComponent<ActorMark>()) {
            // The first actor of a tag is the one found.
            if (actors.try_emplace(m->tag, m->kind).second && m->hasPanel) {
                // Tied to the insertion above: a second actor with the same tag adds no panel, so
                // the kind and the panel recorded for a tag come from the same object.
                panelOwners.insert(m->tag);
            }
        }
    }
    return actors;
}

// Gives the same signatures the actors themselves expose, so a command added to an actor's table
// is known to the linter and to the printed reference without a change here. A group chat gets the
// empty span after the switch.
std::span<const script::CommandSignature> tableOf(ActorKind kind) {
    switch (kind) {
        case ActorKind::Game:
            return game::gameCommandSignatures();
        case ActorKind::Character:
            return game::NPC::commandSignatures();
        case ActorKind::Player:
            return game::Player::commandSignatures();
        case ActorKind::Sound:
            return audio::SoundManager::commandSignatures();
        case ActorKind::GroupChat:
            break;
    }
    return {};
}

// The texts of a line's arguments as written (quoted ones with their quotes), split at the
// commas outside quotes, between the first '(' after the command and its ')'.
std::vector<std::string_view> writtenArguments(std::string_view line) {
    // The views point into the caller's line and are good only as long as its text is. For
    // VELKO:SAYS("a, b", 2); the result is "a, b" with its quotes, then 2: the comma inside the
    // quotes does not split. Empty parentheses give one empty view, which the caller has to skip.
    // Text after the last comma is left out if no closing ')' follows.
    std::vector<std::string_view> out;
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos) {
        return out;
    }
    bool quoted = false;
    bool escape = false;
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash hides the next character from the tests below, so an escaped quote inside a
        // text does not end it and a comma after that quote still belongs to the text.
        if (escape) {
            escape = false;
        } else if (c == '\\') {
            escape = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ')')) {
            out.push_back(script::trimWhiteSpace(line.substr(start, i - start)));
            start = i + 1;
            if (c == ')') {
                break;
            }
        }
    }
    return out;
}

// Whether a number reads as it is written: digits with an optional sign and decimal point.
bool plainNumber(std::string_view text) {
    // "-3", "1.5" and "5." pass. An empty text, "-" and "." fail for want of a digit, "+5" and
    // "1e3" at the first character that is neither a digit nor the first point.
    std::size_t i = text.starts_with('-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Gathers findings over a whole run and prints them at the end. The order of calls matters:
// setWerror and collectFlagsSet come first, because lintFile uses both as it goes, then lintFile
// once a script, then one of the print methods. Flags, findings and counts build up across files,
// while the last choice and the pacing start afresh with each file.
class Linter {
public:
    Linter(std::string dataDir, std::map<std::string, ActorKind> actors,
           std::set<std::string> panelOwners, std::ostream& out)
        : data_(std::move(dataDir)),
          actors_(std::move(actors)),
          panelOwners_(std::move(panelOwners)),
          out_(out) {
        // The tags are kept a second time as a plain list for the refusal messages, which take the
        // known tags in that form. They come in the map's sorted order.
        for (const auto& [tag, kind] : actors_) {
            actorTags_.push_back(tag);
        }
    }

    // The flags the story sets anywhere, so a flag read here and set nowhere can be told.
    void collectFlagsSet(const std::vector<std::string>& files) {
        // A file that cannot be opened adds no flags and raises no finding here; lintFile reports
        // it if it is linted. The actor and the rest of the line are not checked either: the
        // command tag and a text as first argument are enough for a flag to count as set.
        for (const std::string& path : files) {
            engine::LineReader reader;
            if (!reader.open(path)) {
                continue;
            }
            while (auto line = reader.readLine()) {
                const ScannedLine s = script::scanCommandLine(*line);
                if (s.commandTag == N::COMMANDTAG_FLAG_SETVALUE && !s.args.empty() &&
                    script::isText(s.args[0])) {
                    flagsSet_.insert(script::asText(s.args[0]));
                }
            }
        }
    }

    // Works in passes: read every line, pair the section braces, mark the lines that lie inside a
    // section, then lint line by line. The pairing must be complete first, since lintLine needs to
    // know whether its line closes a section or lies within one. Line numbers count from 1, so
    // lines[i] is line i + 1.
    void lintFile(const std::string& path) {
        ++counts.files;
        std::vector<std::string> lines;
        engine::LineReader reader;
        if (!reader.open(path)) {
            report(path, 1, 1, true, "the file cannot be read");
            return;
        }
        bool tooLong = false;
        while (auto line = reader.readLine(script::CommandScriptReader::maxLineBytes, &tooLong)) {
            if (tooLong) {
                report(path, static_cast<int>(lines.size() + 1), 1, true,
                       "the line is longer than 64 KB; the game refuses it");
                // The emptied line still takes its place in the vector, so the numbers of the
                // lines after it stay right. Being empty, it also passes through lintLine without
                // a second finding.
                line->clear();
            }
            lines.push_back(std::move(*line));
        }
        // Keyed by the line that opens a section, with the line that ends it as the value. Lines
        // count from 1, which leaves 0 free to mean that no end was found.
        const std::map<std::size_t, std::size_t> ends = script::sectionEnds(lines);
        std::set<std::size_t> closing;
        for (const auto& [test, end] : ends) {
            if (end == 0) {
                report(path, static_cast<int>(test), 1, true, "this '{' is never closed");
            } else {
                // A set, because several sections may end on the same line; here it matters just
                // that one does. How many end there is counted in sectionsEnding.
                closing.insert(end);
            }
        }
        // Which lines are inside a section, to warn about braces that count when it is
        // skipped.
        // Marked by counting section starts and ends along the lines, so that deep nesting
        // costs no more than flat text.
        std::vector<int> opened(lines.size() + 2, 0);
        for (const auto& [test, end] : ends) {
            const std::size_t last = std::min(end == 0 ? lines.size() : end, lines.size());
            if (test + 1 <= last) {
                ++opened[test + 1];
                --opened[last + 1];
            }
        }
        std::vector<bool> inside(lines.size() + 1, false);
        for (std::size_t l = 1, depth = 0; l <= lines.size(); ++l) {
            // The step may be negative while depth is unsigned, so the sum is made in signed
            // arithmetic and then cast back. It does not drop below zero, as each -1 stands behind
            // the +1 it belongs to.
            depth = static_cast<std::size_t>(static_cast<long long>(depth) + opened[l]);
            inside[l] = depth > 0;
        }
        // A CHOICE in one file must not be held against a CHOICE_IFRESULT in the next, so the
        // memory of the last choice is wiped with every file.
        lastChoiceOptions_ = 0;
        std::map<std::size_t, int> sectionsEnding;
        for (const auto& [test, end] : ends) {
            // Unclosed sections share the key 0 and add nothing to it. No line has that number, so
            // the lookup below does not meet it.
            sectionsEnding[end] += end == 0 ? 0 : 1;
        }
        pacing_.startFile();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The pacing learns of a section before it is given the line that opens it, and of the
            // section's end after the line that closes it. Whether the opener is a test command is
            // passed along with it.
            if (ends.contains(i + 1)) {
                pacing_.sectionOpens(
                    N::isTestCommand(script::scanCommandLine(lines[i]).commandTag));
            }
            lintLine(path, static_cast<int>(i + 1), lines[i], lines.size(), closing.contains(i + 1),
                     inside[i + 1]);
            const auto ending = sectionsEnding.find(i + 1);
            // One call for each section that ends here, so that openings and closings stay in
            // balance when one line ends several.
            for (int k = 0; ending != sectionsEnding.end() && k < ending->second; ++k) {
                pacing_.sectionCloses();
            }
        }
    }

    // A finding the story has: where, how bad, what.
    struct Finding {
        std::string path;
        // Counts from 1, as the column does. 0 marks a finding about a file or the story as a
        // whole: printText then leaves out the place, while printJson writes the zeros.
        int line;
        std::size_t column;
        bool error;
        std::string message;
    };

    // For findings with no line to point at, such as a missing script. It adds to the error count
    // directly and leaves refused_ alone, which concerns single lines.
    void reportStory(const std::string& path, const std::string& message) {
        ++counts.errors;
        findings_.push_back({path, 0, 0, true, message});
    }

    // Takes effect on findings reported from now on, because report() settles the severity as each
    // one comes in. Set later, it would leave earlier warnings as they are.
    void setWerror(bool werror) { werror_ = werror; }

    // The findings as compilers print them, and the summary line.
    void printText() const {
        for (const Finding& f : findings_) {
            out_ << f.path;
            if (f.line > 0) {
                out_ << ":" << f.line << ":" << f.column;
            }
            out_ << ": " << (f.error ? "error: " : "warning: ") << f.message << "\n";
        }
        out_ << counts.errors << " error(s), " << counts.warnings << " warning(s) in "
             << counts.files << " file(s)\n";
    }

    // Writes one JSON object: the findings first, then the totals. The separator is written before
    // an entry, so there is no comma after the last, and with no findings the array closes as an
    // empty one. Doubled braces in the format strings come out as single ones.
    void printJson() const {
        out_ << "{\"findings\": [";
        for (std::size_t i = 0; i < findings_.size(); ++i) {
            const Finding& f = findings_[i];
            out_
                << (i == 0 ? "\n" : ",\n")
                << fmt::format(
                       R"(  {{"file": "{}", "line": {}, "column": {}, "severity": "{}", "message": "{}"}})",
                       jsonText(f.path), f.line, f.column, f.error ? "error" : "warning",
                       jsonText(f.message));
        }
        out_ << fmt::format("\n], \"errors\": {}, \"warnings\": {}, \"files\": {}}}\n",
                            counts.errors, counts.warnings, counts.files);
    }

    LintCounts counts;

private:
    static std::string jsonText(std::string_view text) {
        std::string out;
        for (const char ch : text) {
            // The cast keeps the bytes of UTF-8 text whole. Where char is signed, a byte such as
            // 0xC3 is negative and would pass the test for control characters below; as unsigned
            // it is 195 and goes out unchanged.
            const auto c = static_cast<unsigned char>(ch);
            if (ch == '"' || ch == '\\') {
                out += '\\';
                out += ch;
            } else if (c < 0x20) {
                out += fmt::format("\\u{:04x}", c);
            } else {
                out += ch;
            }
        }
        return out;
    }

    void report(const std::string& path, int line, std::size_t column, bool error,
                const std::string& message) {
        // Counted before werror is applied, so refused_ grows for true errors only. lintCommand
        // compares it before and after the argument checks, and a warning raised to an error must
        // not change that outcome.
        refused_ += error ? 1 : 0;
        error = error || werror_;
        (error ? counts.errors : counts.warnings)++;
        findings_.push_back({path, line, column, error, message});
    }

    // Goes from the raw text inwards: bytes and control characters, braces, lines that send
    // nothing, text after the command, numbers, and at last the command itself. The first three
    // checks come before blank and comment lines are let go, so they cover comments too. Columns
    // are counted in the raw line, which is why the width of the leading space is carried along.
    void lintLine(const std::string& path, int number, const std::string& raw,
                  std::size_t lineCount, bool closesASection, bool insideASection) {
        if (const std::size_t bad = script::firstInvalidUtf8(raw); bad != std::string::npos) {
            report(path, number, bad + 1, true,
                   fmt::format("byte 0x{:02X} is not UTF-8; the game reads it as U+FFFD",
                               static_cast<unsigned char>(raw[bad])));
        }
        if (const std::optional<script::CodePoint> c = script::firstCharacterXmlCannotCarry(raw)) {
            report(path, number, c->offset + 1, false,
                   fmt::format("U+{:04X} is an invisible control character (a save keeps it "
                               "escaped)",
                               static_cast<std::uint32_t>(c->value)));
        }
        std::size_t leading = 0;
        const std::string_view line = script::trimWhiteSpace(raw, &leading);
        // The section's end is found by its brace wherever that stands, even in a comment or a
        // quoted text. A line that ends a section without starting with '}' therefore gets a
        // warning.
        if (closesASection && !line.starts_with('}')) {
            report(path, number, leading + 1, false,
                   "a brace on this line ends the section above whenever it is skipped");
        }
        if (line.empty() || line.starts_with("//")) {
            return;
        }
        const ScannedLine s = script::scanCommandLine(raw);
        // endColumn counts from 0 and findings from 1. With the ';' at index 20 the column is 21,
        // and text dropped after it is reported from column 22.
        const std::size_t column = s.endColumn + 1;
        // Neither a ';' nor a '{' was reached, so no command comes of this line. What remains is
        // to tell a closing brace from a command that broke off. Text that got no further than the
        // actor part is left without a finding, unless a number in it was bad.
        if (!s.sends && s.conditionals == 0) {
            if (line.front() == '}') {
                if (!closesASection) {
                    report(path, number, leading + 1, true, "this '}' closes nothing");
                }
                return;
            }
            if (s.badNumber || (s.phase != script::ScanPhase::Actor && !s.problem.empty())) {
                report(path, number, column, true, s.problem + "; the line sends nothing");
            } else if (s.phase == script::ScanPhase::Command &&
                       line.find('(') != std::string_view::npos) {
                report(path, number, leading + 1, true,
                       "no command tag before '(': the line sends nothing");
            }
            return;
        }
        // Looks at the whole line, quoted text included, because skipping a section counts braces
        // without regard to quotes. The line runs normally otherwise, hence a warning and not an
        // error.
        if (insideASection && s.sends && line.find_first_of("{}") != std::string_view::npos) {
            report(
                path, number, leading + 1, false,
                "a brace on this line counts as a section brace whenever its section is skipped");
        }
        if (s.sends) {
            // The scanner stops at the first ';': whatever follows it never runs.
            const std::string_view rest = script::trimWhiteSpace(
                std::string_view(raw).substr(std::min(raw.size(), s.endColumn + 1)));
            if (!rest.empty() && !rest.starts_with("//")) {
                report(
                    path, number, s.endColumn + 2, false,
                    "the game reads one command a line: \"" + std::string(rest) + "\" is dropped");
            }
        }
        for (const std::string_view arg : writtenArguments(line)) {
            // Unquoted arguments should be numbers. The digits, '-' and '.' are picked out the way
            // the message describes: "1e3" reads as 13, "+5" as 5, and "abc" as nothing.
            if (!arg.empty() && !arg.starts_with('"') && !plainNumber(arg)) {
                std::string readAs;
                for (const char c : arg) {
                    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                        readAs += c;
                    }
                }
                report(path, number, leading + 1, false,
                       "the number \"" + std::string(arg) + "\" reads as " +
                           (readAs.empty() ? std::string("nothing") : readAs) +
                           ": the game skips what is not a digit");
            }
        }
        lintCommand(path, number, line, leading, s, lineCount);
    }

    // A row of gates: a known actor, not a group chat, a command in its table, arguments that fit
    // one of its forms. Each gate returns on failure, since the next relies on it; lintArguments
    // in particular reads arguments by index without asking whether they are there. A wrong ';' or
    // '{' is reported but does not stop the checks that follow.
    void lintCommand(const std::string& path, int number, std::string_view line,
                     std::size_t leading, const ScannedLine& s, std::size_t lineCount) {
        const std::size_t colon = line.find(':');
        // The outer spaces are trimmed first, so blanks before the colon raise nothing, while
        // "VELKO2" is told to read as VELKO. The check goes on with the tag as scanned, which is
        // the one looked up.
        const std::string written(script::trimWhiteSpace(line.substr(0, colon)));
        if (written != s.actorTag) {
            report(path, number, leading + 1, false,
                   "the tag \"" + written + "\" reads as \"" + s.actorTag +
                       "\": digits, lower-case letters and spaces never reach a tag");
        }
        auto actor = actors_.find(s.actorTag);
        if (actor == actors_.end()) {
            report(path, number, leading + 1, true,
                   script::unknownActorRefusal(s.actorTag, actorTags_));
            return;
        }
        if (actor->second == ActorKind::GroupChat) {
            report(path, number, leading + 1, true, "group chats accept no commands");
            return;
        }
        const script::CommandSignature* signature =
            script::findSignature(tableOf(actor->second), s.commandTag);
        // The column of the first character after the colon. With two leading spaces and
        // VELKO:SAYS, leading is 2 and colon is 5, which gives column 9.
        const std::size_t commandColumn = leading + colon + 2;
        if (signature == nullptr) {
            report(path, number, commandColumn, true,
                   script::unknownCommandRefusal(s.actorTag, tableOf(actor->second), s.commandTag));
            return;
        }
        // A CHOICE with fewer than three arguments gets a message of its own, as it lacks the
        // panel or one of its two options. Other mismatches are worded from the signature's forms.
        if (!script::argsMatchAny(signature->forms, s.args)) {
            const bool choice = s.commandTag == N::COMMANDTAG_CHOICE;
            report(path, number, commandColumn, true,
                   choice && s.args.size() < 3
                       ? std::string("a CHOICE needs a panel and at least two options")
                       : s.actorTag + ":" + script::argumentsRefusal(*signature, s.args));
            return;
        }
        const bool test = N::isTestCommand(s.commandTag);
        if (s.sends && test) {
            report(
                path, number, commandColumn, true,
                s.commandTag +
                    " ends with ';': a test opens a section with '{'; the game refuses the line");
        }
        if (s.conditionals > 0 && !test) {
            report(
                path, number, commandColumn, true,
                s.commandTag + " is not a test: the game runs it and skips the section after '{'");
        }
        // Taken just before the argument checks, so the comparison below answers for those alone.
        // A line with mere warnings still goes to the pacing, with or without werror.
        const int refusedBefore = refused_;
        lintArguments(path, number, commandColumn, s, actor->second, lineCount);
        // The pace of the lines the game runs as written.
        if (refused_ == refusedBefore) {
            for (const std::string& late : pacing_.line(number, speakerOf(actor->second), s)) {
                report(path, number, commandColumn, false, late);
            }
        }
    }

    // For arguments that some forms of a command lack or give as a number: an index past the end
    // answers false instead of being read.
    bool textArg(const ScannedLine& s, std::size_t i) const {
        return i < s.args.size() && script::isText(s.args[i]);
    }

    // Checks what the forms cannot: that files, actors, flags, dates and results named in a line
    // exist or are in range. GAME and SOUND lines end in their own branches, so everything after
    // those two is about characters and the player.
    void lintArguments(const std::string& path, int number, std::size_t column,
                       const ScannedLine& s, ActorKind kind, std::size_t lineCount) {
        const std::string& cmd = s.commandTag;
        const auto textAt = [&s](std::size_t i) {
            return script::asText(s.args[i]);
        };
        if (kind == ActorKind::Game) {
            lintActorTagArgument(path, number, column, s);
            if (cmd == N::COMMANDTAG_FLAG_SETVALUE) {
                const std::int64_t value = script::asInteger(s.args[1]);
                if (value < 0 || value > 255) {
                    report(path, number, column, false,
                           fmt::format("a flag holds 0 to 255: {} is stored as {}", value,
                                       game::flagValue(value)));
                }
            }
            // flagsSet_ was filled from the whole story beforehand, so a flag set in a later file,
            // or in one not being linted, counts. Flags that setByTheGame knows are let through,
            // as no script line needs to set them.
            if ((cmd == N::COMMANDTAG_FLAG_IFVALUE || cmd == N::COMMANDTAG_FLAG_IFNOTVALUE) &&
                !flagsSet_.contains(textAt(0)) && !setByTheGame(textAt(0))) {
                std::string hint;
                // Starting at 3 with a strict comparison, a hint needs a distance of 1 or 2. Of
                // several equally near flags the first in sorted order is kept.
                std::size_t best = 3;
                for (const std::string& set : flagsSet_) {
                    if (const std::size_t d = script::editDistance(set, textAt(0)); d < best) {
                        best = d;
                        hint = " (did you mean \"" + set + "\"?)";
                    }
                }
                report(path, number, column, false,
                       "the flag \"" + textAt(0) + "\" is read here but set nowhere" + hint);
            }
            // Pairs with the date check further down, which looks at a fade's second argument only
            // when there are exactly two. With three or more the date has no effect, so its
            // presence is reported and its form is not.
            if ((cmd == N::COMMANDTAG_FADE_TO_BLACK || cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH) &&
                s.args.size() > 2 && textArg(s, 1)) {
                report(path, number, column, false,
                       "the date counts only as the second of exactly two arguments: with " +
                           std::to_string(s.args.size()) + " it is ignored");
            }
            if (cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
                const auto target = engine::resolveInside(data_ + "/CommandScripts", textAt(0));
                if (!target) {
                    report(path, number, column, true,
                           "\"" + textAt(0) + "\" leaves CommandScripts/");
                } else if (!engine::fileExists(*target)) {
                    report(path, number, column, true,
                           "no script \"" + textAt(0) + "\" in CommandScripts/");
                }
            } else if (cmd == N::COMMANDTAG_JUMP_CMDLINE) {
                const auto target = static_cast<std::int64_t>(script::asInteger(s.args[0])) + 2;
                if (target > static_cast<std::int64_t>(lineCount)) {
                    report(path, number, column, true,
                           "JUMP_CMDLINE(" + std::to_string(target - 2) + ") reads on at line " +
                               std::to_string(target) + ", past the end of the file (" +
                               std::to_string(lineCount) + " lines)");
                }
            } else if (cmd == N::COMMANDTAG_RUN_LOGIC_STORM) {
                const std::int64_t stage = script::asInteger(s.args[0]);
                if (stage < -1 || stage > 35) {
                    report(path, number, column, true,
                           "Logic Storm has no stage " + std::to_string(stage) +
                               " (stages are -1 to 35): the run would end at once as a failure");
                }
            } else if (cmd == N::COMMANDTAG_RUN_POSTCREDITS) {
                const auto endings = game::postCreditsEndingNames();
                if (std::find(endings.begin(), endings.end(), textAt(0)) == endings.end()) {
                    report(path, number, column, true,
                           "\"" + textAt(0) + "\" is not one of the seven endings");
                }
            } else if (cmd == N::COMMANDTAG_SET_CURRENTTIME ||
                       ((cmd == N::COMMANDTAG_FADE_TO_BLACK ||
                         cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH) &&
                        s.args.size() == 2 && textArg(s, 1))) {
                // SET_CURRENTTIME has its date first, the two fades have it second. The condition
                // above has made sure that a fade's second argument is there and is a text.
                const std::string date = textAt(cmd == N::COMMANDTAG_SET_CURRENTTIME ? 0 : 1);
                if (!game::parseNarrativeTime(date)) {
                    report(path, number, column, true,
                           "\"" + date + "\" is not a date in the form yyyy-MM-dd HH:mm");
                }
            }
            return;
        }
        if (kind == ActorKind::Sound) {
            if (cmd == N::COMMANDTAG_SOUND_PLAY) {
                const auto file = engine::resolveInside(data_, textAt(0));
                if (!file || !engine::fileExists(*file)) {
                    report(path, number, column, true,
                           "no sound file \"" + textAt(0) + "\" in the asset folder");
                }
                if (textAt(2) != "SFX" && textAt(2) != "OST" && textAt(2) != "UI") {
                    report(path, number, column, false,
                           "the channel type \"" + textAt(2) + "\" plays nothing (SFX, OST or UI)");
                }
            }
            return;
        }
        if (kind == ActorKind::Player && cmd == N::COMMANDTAG_CHOICE) {
            // The first argument is the panel and the rest are options. A CHOICE with a panel,
            // "Yes" and "No" has three arguments, so two options, and its results are 0 and 1.
            lastChoiceOptions_ = static_cast<int>(s.args.size()) - 1;
            lastChoiceLine_ = number;
        }
        // Compares with the nearest CHOICE above in the same file, by the order of lines and not
        // by the path a jump may take. With no choice above, lastChoiceOptions_ is 0 and there is
        // nothing to compare with.
        if (kind == ActorKind::Player && cmd == N::COMMANDTAG_CHOICE_IFRESULT &&
            lastChoiceOptions_ > 0) {
            const int index = script::asInteger(s.args[0]);
            if (index < 0 || index >= lastChoiceOptions_) {
                report(path, number, column, true,
                       fmt::format("the choice on line {} offers {} options (0 to {}): {} is never "
                                   "the result",
                                   lastChoiceLine_, lastChoiceOptions_, lastChoiceOptions_ - 1,
                                   index));
            }
        }
        if (cmd == N::COMMANDTAG_IMAGE) {
            // The file name is taken from the end, so a chat owner named in front does not shift
            // it.
            const std::string file = textAt(s.args.size() - 1);
            const auto picture = engine::resolveInside(data_ + "/CommandScriptsImages", file);
            if (!picture || !engine::fileExists(*picture)) {
                report(path, number, column, true,
                       "no picture \"" + file + "\" in CommandScriptsImages/");
            }
        }
        // The chat owner named first must be an actor.
        const bool ownerFirst =
            kind == ActorKind::Player
                ? cmd != N::COMMANDTAG_CHOICE_IFRESULT &&
                      cmd != N::COMMANDTAG_CHOICE_IGNORERESULT && !s.args.empty() && textArg(s, 0)
                : (cmd == N::COMMANDTAG_TYPING && s.args.size() == 2) ||
                      ((cmd == N::COMMANDTAG_SAYS || cmd == N::COMMANDTAG_SAYS_AUTO) &&
                       textArg(s, 1)) ||
                      (cmd == N::COMMANDTAG_IMAGE && s.args.size() == 3);
        // ownerFirst tells whether the first argument is a chat owner at all. A character's is one
        // only in the longer forms, for example SAYS with a text as second argument; with a single
        // text that text is the message. An unknown owner ends here, so the await rule below sees
        // a known tag, or the argument of IGNORE_CHOICETYPEAWAIT, which is excused from naming an
        // actor.
        if (ownerFirst && cmd != N::COMMANDTAG_IGNORE_CHOICETYPEAWAIT &&
            !actors_.contains(textAt(0))) {
            report(path, number, column, true,
                   s.actorTag + ":" +
                       script::actorTagArgumentRefusal(cmd, textAt(0), actorTags_,
                                                       script::TagRole::Panel));
        } else if (kind == ActorKind::Player && ownerFirst) {
            // The game refuses the line when it comes, by the same rule.
            if (const engine::Result<void> allowed =
                    game::mayAwaitInPanel(cmd, textAt(0), panelOwners_.contains(textAt(0)));
                !allowed) {
                report(path, number, column, true, allowed.error().message);
            }
        }
    }

    // GAME commands whose first argument names an actor ("ALL" where the command takes it).
    void lintActorTagArgument(const std::string& path, int number, std::size_t column,
                              const ScannedLine& s) {
        const std::string& cmd = s.commandTag;
        // These three commands accept "ALL" in place of a tag. The flag also picks the role named
        // in the refusal, so the message offers ALL just where it would work.
        const bool takesAll = cmd == N::COMMANDTAG_SET_ONLINE || cmd == N::COMMANDTAG_SET_OFFLINE ||
                              cmd == N::COMMANDTAG_CLEAR_CHATPANEL;
        const bool namesActor = takesAll || cmd == N::COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN ||
                                cmd == N::COMMANDTAG_CHANGECHATPANEL ||
                                cmd == N::COMMANDTAG_SEPARATOR_NEWMSG ||
                                cmd == N::COMMANDTAG_SEPARATOR_OLDMSG ||
                                cmd == N::COMMANDTAG_KILL || cmd == N::COMMANDTAG_RESURRECT;
        // A first argument that is missing or is a number cannot be a tag, so such a line is
        // passed over here.
        if (!namesActor || s.args.empty() || !script::isText(s.args[0])) {
            return;
        }
        const std::string& tag = script::asText(s.args[0]);
        if ((takesAll && tag == "ALL") || actors_.contains(tag)) {
            return;
        }
        report(path, number, column, true,
               "GAME:" + script::actorTagArgumentRefusal(
                             cmd, tag, actorTags_,
                             takesAll ? script::TagRole::ActorOrAll : script::TagRole::Actor));
    }

    // Sound lines count as Other for the pacing. The group chat case is there to complete the
    // switch: lintCommand has returned before a group chat gets this far.
    static StoryPacing::Speaker speakerOf(ActorKind kind) {
        switch (kind) {
            case ActorKind::Game:
                return StoryPacing::Speaker::Game;
            case ActorKind::Character:
                return StoryPacing::Speaker::Character;
            case ActorKind::Player:
                return StoryPacing::Speaker::Player;
            case ActorKind::Sound:
            case ActorKind::GroupChat:
                break;
        }
        return StoryPacing::Speaker::Other;
    }

    // Carries its state from line to line, so lines and section marks must reach it in file order,
    // with startFile() before the first line of each file.
    StoryPacing pacing_;
    // Errors found (warnings counted as errors aside).
    int refused_ = 0;
    // The root of the assets: scripts, pictures and sounds are looked up below it.
    std::string data_;
    std::map<std::string, ActorKind> actors_;
    std::vector<std::string> actorTags_;
    std::set<std::string> panelOwners_;
    // Held by reference, so the stream has to outlive the linter. Nothing is written to it before
    // one of the print methods runs.
    std::ostream& out_;
    std::set<std::string> flagsSet_;
    std::vector<Finding> findings_;
    bool werror_ = false;
    // 0 stands for no choice so far in this file, which turns the result check off.
    int lastChoiceOptions_ = 0;
    int lastChoiceLine_ = 0;
};

}  // namespace

// The path as typed is tried first and may lie anywhere; the limit to the scripts' folder holds
// for the second try alone. "INTRO/INTRO.cMsg" is thus found from another working directory,
// unless a file of that relative path exists there, which then wins.
engine::Result<std::string> scriptArgument(const std::string& scriptsFolder,
                                           const std::string& file) {
    if (engine::fileExists(file)) {
        return file;
    }
    // Not a file as typed: the path below CommandScripts/, as warp's FILE:LINE takes it, and
    // never one that leads out of that folder.
    const std::optional<std::string> inside = engine::resolveInside(scriptsFolder, file);
    if (!inside) {
        return engine::fail("no such script: \"" + file + "\" is no file, and below " +
                            scriptsFolder + "/ it would lead out of that folder");
    }
    if (!engine::fileExists(*inside)) {
        return engine::fail("no such script: tried \"" + file + "\" and \"" + *inside + "\"");
    }
    return *inside;
}

// Reads the actors from the scene, gathers the flags of the whole story, lints the files asked
// for, or all of them if none is named, and prints once at the end. The story is listed in full
// even for a single file; otherwise a flag set in another script would be reported as set nowhere.
LintCounts lintStory(const std::string& dataDir, const std::string& sceneFile, std::ostream& out,
                     const LintOptions& options) {
    std::set<std::string> panelOwners;
    std::map<std::string, ActorKind> actors = actorsOfScene(sceneFile, panelOwners);
    Linter linter(dataDir, std::move(actors), std::move(panelOwners), out);
    linter.setWerror(options.werror);
    const std::string folder = dataDir + "/CommandScripts";
    const std::vector<std::string> story =
        engine::listFiles(folder, "*.cMsg", engine::ListDepth::Recursive);
    // An empty folder is one finding, not three: the two scripts a new game starts with are looked
    // for only when there is a story. They are also left out when files are named, since the
    // question is then about those files.
    if (story.empty()) {
        linter.reportStory(folder, "no story here: the folder holds no .cMsg file");
    } else if (options.files.empty()) {
        for (const char* first : {"INTRO/INTRO.cMsg", "MAIN/MainScript01.cMsg"}) {
            if (!engine::fileExists(folder + "/" + first)) {
                linter.reportStory(folder + "/" + first,
                                   "a new game starts here, and the file is missing");
            }
        }
    }
    linter.collectFlagsSet(story);
    for (const std::string& file : options.files.empty() ? story : options.files) {
        // Paths from the listing and names from the caller take the same way. A name that leads to
        // no file becomes a finding, and the remaining files are still linted.
        const engine::Result<std::string> path = scriptArgument(folder, file);
        if (!path) {
            linter.reportStory(file, path.error().message);
            continue;
        }
        linter.lintFile(*path);
    }
    if (options.format == LintOptions::Format::Json) {
        linter.printJson();
    } else {
        linter.printText();
    }
    return linter.counts;
}

// Lets lintArguments tell a misspelt flag from one that no script sets because the game does. The
// match is by exact case: "isAlive_VELKO" passes and "IsAlive_VELKO" does not. The names after the
// loop must match in full.
bool setByTheGame(std::string_view flag) {
    for (const std::string_view prefix :
         {"isOffline_", "isAlive_", "APPoints_", "HeartRate_", "hasLeft_", "LogicStorm_"}) {
        if (flag.starts_with(prefix)) {
            return true;
        }
    }
    return flag == "Game4_MiniGameInstalled" || flag == "Game4_MiniGameCompleted" ||
           flag == "ScreenFX_isBlackoutOn";
}

// Flattens the four command tables into one list, each entry with the actor it belongs to and
// whether the command is a test. Tags are copied into strings, so the result does not lean on the
// tables. Group chats are absent because they have no commands.
std::vector<CommandForms> commandForms() {
    std::vector<CommandForms> all;
    for (const auto& [kind, who] :
         {std::pair{ActorKind::Game, "GAME"}, std::pair{ActorKind::Character, "a character"},
          std::pair{ActorKind::Player, "PLAYER"}, std::pair{ActorKind::Sound, "SOUND"}}) {
        for (const script::CommandSignature& signature : tableOf(kind)) {
            all.push_back({who, std::string(signature.tag), script::formsText(signature),
                           N::isTestCommand(signature.tag)});
        }
    }
    return all;
}

// The tags come sorted and without duplicates, as they are a map's keys, and GAME is among them
// whatever the scene holds. The panel owners are collected because actorsOfScene asks for a place
// to put them, and are dropped here.
std::vector<std::string> sceneActorTags(const std::string& sceneFile) {
    std::set<std::string> panelOwners;
    std::vector<std::string> tags;
    for (const auto& [tag, kind] : actorsOfScene(sceneFile, panelOwners)) {
        tags.push_back(tag);
    }
    return tags;
}

// Writes Markdown with one table per kind of actor. Being built from tableOf, it follows the
// signatures as they change; just the titles and descriptions are kept by hand.
std::string commandReference() {
    struct Kind {
        ActorKind kind;
        const char* title;
        const char* who;
    };
    // The order of this array is the order of the chapters. A new kind of actor with commands
    // needs an entry here, and one in commandForms, to be listed.
    const Kind kinds[] = {
        {ActorKind::Game, "GAME", "The director: flags, flow, screens and set pieces"},
        {ActorKind::Character, "Characters", "Each character, by its own tag (VELKO, TAVIK, ...)"},
        {ActorKind::Player, "PLAYER", "The player"},
        {ActorKind::Sound, "SOUND", "The sound manager"},
    };
    std::string text =
        "# Story commands\n\nEvery command the actors of a story accept, with the argument "
        "forms they check a line against (`kelvane-story commands` prints this from the same "
        "tables the game and `lint` use). A line is `ACTOR:COMMAND(arguments);`; a test "
        "opens a section with `{` instead of `;`. Group chats accept no commands.\n";
    for (const Kind& k : kinds) {
        text +=
            fmt::format("\n## {}\n\n{}.\n\n| command | arguments |\n|---|---|\n", k.title, k.who);
        for (const script::CommandSignature& signature : tableOf(k.kind)) {
            std::string forms;
            for (const auto& form : signature.forms) {
                // Forms of one command are alternatives, so they share a table cell, each in
                // backticks and joined with "or".
                forms += (forms.empty() ? "" : " or ") + std::string("`") +
                         script::describeForm(form) + "`";
            }
            const bool test = N::isTestCommand(signature.tag);
            text += fmt::format("| `{}`{} | {} |\n", signature.tag, test ? " (test)" : "", forms);
        }
    }
    return text;
}

}  // namespace story
