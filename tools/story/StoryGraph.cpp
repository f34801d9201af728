// The story graph.
#include "tools/story/StoryGraph.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Files.h"
#include "game/StoryFlags.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptSections.h"
#include "script/Utf8.h"
#include "tools/story/StoryLint.h"

// Turns the command scripts into a Graphviz graph and can have Graphviz draw it. A first pass over
// the scripts gathers the flag values they set and the files they jump to; a second turns each
// script into a list of items in line order, marks those no run can reach, and writes them as one
// cluster. Edges come last, found from each item's line and depth. The text of a coverage report,
// if given, only colours the nodes. The drawing step works on the finished text alone and passes
// this environment to the program it starts.
extern char** environ;

namespace story {

namespace {

using N = script::CommandScript_cmdNames;

// A section stands between its test and what it holds, so that one no run enters shows.
enum class Kind { Test, Section, Choice, Jump, JumpLine, Ending };

// Items stand in line order, and a test is followed at once by its section. writeEdges and next
// depend on both.
struct Item {
    // Counted from 1, as in the coverage text.
    std::size_t line = 0;
    Kind kind = Kind::Test;
    std::string label;
    std::string target;          // the file a jump reads
    std::size_t targetLine = 0;  // the line a line jump reads on at
    std::size_t end = 0;         // a test's section: its last line (0: never closed)
    // A test has the depth of the code around it, and its section node is one deeper.
    int depth = 0;               // sections around the line
    bool neverHolds = false;     // a test no run can pass
    bool unreachable = false;    // inside a section no run enters, or in a file none reads
};

// One script file with its items; `reached` is set by storyGraphDot, which knows the jumps of the
// other files.
struct Script {
    std::string file;  // below CommandScripts/
    std::vector<Item> items;
    bool reached = true;
};

// Quotes a text for DOT, for names and labels alike. Quotes and backslashes get a backslash, and a
// line break becomes the two characters \n, which Graphviz draws as a new line in a label.
std::string dotText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + "\"";
}

// A missing argument or one that is not text gives an empty string, so callers need not check the
// count first.
std::string textArg(const script::ScannedLine& s, std::size_t i) {
    return i < s.args.size() && script::isText(s.args[i]) ? script::asText(s.args[i])
                                                          : std::string();
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    engine::LineReader reader;
    if (reader.open(path)) {
        while (std::optional<std::string> line = reader.readLine()) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

// What the story sets anywhere: each flag's values, and the scripts jumped to.
struct StoryFacts {
    // Values pass through game::flagValue both here and where a test is compared with them, so the
    // two sides have the same form.
    std::map<std::string, std::set<std::uint8_t>> flagValues;
    std::set<std::string> jumpedTo;
};

// Builds the items in one walk over the lines, then marks what lies inside sections that are never
// entered. The facts must already cover all scripts, since a flag tested here may be set in
// another file.
Script readScript(const std::string& file, const std::vector<std::string>& lines,
                  const StoryFacts& facts) {
    Script script{file, {}, true};
    // Maps a test's line to the last line of its section, or to 0 when it is never closed.
    const std::map<std::size_t, std::size_t> ends = script::sectionEnds(lines);
    std::vector<int> depth(lines.size() + 2, 0);
    for (const auto& [test, end] : ends) {
        const std::size_t last = end == 0 ? lines.size() : end;
        for (std::size_t l = test + 1; l <= last; ++l) {
            ++depth[l];
        }
    }
    // Options of the nearest choice above in the file; at 0 or below, result tests are not judged.
    int choiceOptions = 0;
    for (std::size_t l = 1; l <= lines.size(); ++l) {
        const script::ScannedLine s = script::scanCommandLine(lines[l - 1]);
        Item item;
        item.line = l;
        item.depth = depth[l];
        const std::string& cmd = s.commandTag;
        if (s.conditionals > 0) {
            item.kind = Kind::Test;
            std::string test(script::trimWhiteSpace(lines[l - 1]));
            // The opening braces at the end of the test are left out of the label.
            while (!test.empty() && test.back() == '{') {
                test.pop_back();
            }
            item.label = fmt::format("{}: {}", l, test);
            item.end = ends.contains(l) ? ends.at(l) : 0;
            if (cmd == N::COMMANDTAG_FLAG_IFVALUE && s.args.size() == 2 &&
                script::isInteger(s.args[1])) {
                const std::string flag = textArg(s, 0);
                const auto values = facts.flagValues.find(flag);
                // Scripts that set a flag only to 1 and 2 make a test for 3 impossible. Flags the
                // game sets itself are left alone, because their values do not show in the
                // scripts.
                item.neverHolds =
                    !setByTheGame(flag) &&
                    (values == facts.flagValues.end() ||
                     !values->second.contains(game::flagValue(script::asInteger(s.args[1]))));
            } else if (cmd == N::COMMANDTAG_CHOICE_IFRESULT && choiceOptions > 0 &&
                       s.args.size() == 1 && script::isInteger(s.args[0])) {
                const int n = script::asInteger(s.args[0]);
                // Results count from 0, so after a choice with three options 0 to 2 can hold and 3
                // cannot.
                item.neverHolds = n < 0 || n >= choiceOptions;
            }
        } else if (!s.sends) {  // NOLINT(bugprone-branch-clone): each skip is a kind of line
            continue;
        } else if (cmd == N::COMMANDTAG_CHOICE && s.actorTag == N::ACTORTAG_PLAYER) {
            item.kind = Kind::Choice;
            item.label = fmt::format("{}: CHOICE in {}", l, textArg(s, 0));
            // The first argument is not an option: four arguments mean three options. The labels
            // number them from 0, as the result tests do.
            choiceOptions = static_cast<int>(s.args.size()) - 1;
            for (std::size_t i = 1; i < s.args.size(); ++i) {
                item.label += fmt::format("\n{}: {}", i - 1, textArg(s, i));
            }
        } else if (s.actorTag != N::ACTORTAG_GAME) {
            continue;
        } else if (cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
            item.kind = Kind::Jump;
            item.target = textArg(s, 0);
            item.label = fmt::format("{}: jump to {}", l, item.target);
        } else if (cmd == N::COMMANDTAG_JUMP_CMDLINE && !s.args.empty() &&
                   script::isInteger(s.args[0])) {
            item.kind = Kind::JumpLine;
            // The runner reads on two lines past the number it is given.
            item.targetLine = static_cast<std::size_t>(
                std::max<std::int64_t>(1, script::asInteger(s.args[0]) + 2));
            // The label shows the line reading goes on at, not the number written in the script: a
            // script's 10 is shown as 12, and a number that would land before the file starts
            // becomes 1.
            item.label = fmt::format("{}: jump to line {}", l, item.targetLine);
        } else if (cmd == N::COMMANDTAG_RUN_POSTCREDITS || cmd == N::COMMANDTAG_GAMEOVER ||
                   cmd == N::COMMANDTAG_FORCESHUTDOWN || cmd == N::COMMANDTAG_ENDOFSCRIPT) {
            item.kind = Kind::Ending;
            const std::string name = textArg(s, 0);
            item.label = fmt::format("{}: {}{}", l, cmd, name.empty() ? "" : " " + name);
        } else {
            continue;
        }
        const bool test = item.kind == Kind::Test;
        Item section;
        if (test) {
            section.kind = Kind::Section;
            // The first line inside, which may also be the line of a real item; nodeId adds a word
            // to keep the two names apart.
            section.line = l + 1;
            section.end = item.end;
            section.depth = item.depth + 1;
            section.label = item.end == 0
                                ? fmt::format("section, lines {} to the end, never closed", l + 1)
                                : fmt::format("section, lines {}-{}", l + 1, item.end);
        }
        script.items.push_back(std::move(item));
        if (test) {
            // Must come directly after its test, as writeEdges takes the element behind a test to
            // be its section.
            script.items.push_back(std::move(section));
        }
    }
    // A section no run enters holds nothing that runs, however deep.
    for (std::size_t i = 0; i < script.items.size(); ++i) {
        // The test itself stays reachable, since the story does read it; only what follows, up to
        // the section's end, is marked. A test marked this way then marks its own section in turn.
        const Item& test = script.items[i];
        if (test.kind != Kind::Test || (!test.neverHolds && !test.unreachable)) {
            continue;
        }
        for (std::size_t j = i + 1; j < script.items.size(); ++j) {
            const std::size_t line = script.items[j].line;
            // Items are in line order, so the first one past the end finishes the section. One
            // that is never closed runs to the end of the file.
            if (test.end != 0 && line > test.end) {
                break;
            }
            script.items[j].unreachable = true;
        }
    }
    return script;
}

// File and line make the name, so it is the same wherever an edge or a node mentions it.
std::string nodeId(const Script& script, const Item& item) {
    return dotText(fmt::format("{}:{}{}", script.file, item.line,
                               item.kind == Kind::Section ? " section" : ""));
}

// The item the story reads next after `i` (nothing inside a section it does not enter).
const Item* next(const Script& script, std::size_t i, std::size_t afterLine) {
    // Deeper items are passed over, as they are entered only through their own test. Shallower
    // ones are allowed, because reading runs on out of a section when it ends.
    const int depth = script.items[i].depth;
    for (std::size_t j = i + 1; j < script.items.size(); ++j) {
        if (script.items[j].line > afterLine && script.items[j].depth <= depth) {
            return &script.items[j];
        }
    }
    return nullptr;
}

struct Coverage {
    std::set<std::string> files;
    std::set<std::string> notRun;  // "FILE:LINE"
};

// Picks two kinds of line out of the text and ignores the rest: "coverage FILE: ..." names a
// covered file, and "  not run: FILE:LINE" a line that did not run. A summary that begins
// "coverage:" does not match, having a colon where the space must be.
Coverage readCoverage(const std::string& text) {
    Coverage coverage;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("coverage ") && line.find(": ") != std::string::npos) {
            // 9 is the length of "coverage ", and the name ends before the first colon and space.
            coverage.files.insert(line.substr(9, line.find(": ") - 9));
        } else if (line.starts_with("  not run: ")) {
            coverage.notRun.insert(line.substr(11));
        }
    }
    return coverage;
}

// Shape follows the kind, while style and colour follow what is known about running. Being
// unreachable comes first and hides any coverage, and a script the coverage does not name stays
// uncoloured.
std::string nodeAttributes(const Script& script, const Item& item, const Coverage& coverage) {
    std::vector<std::string> style;
    std::string shape = "box";
    switch (item.kind) {
        case Kind::Test:
            shape = "diamond";
            break;
        case Kind::Section:
            shape = "note";
            break;
        case Kind::Choice:
            style.emplace_back("rounded");
            break;
        case Kind::Jump:
        case Kind::JumpLine:
            shape = "cds";
            break;
        case Kind::Ending:
            shape = "doubleoctagon";
            break;
    }
    std::string label = item.label;
    std::string colours;
    if (item.unreachable || !script.reached) {
        style.emplace_back("dashed");
        label += "\n(unreachable)";
        colours = ", color=gray50, fontcolor=gray50";
    } else if (coverage.files.contains(script.file)) {
        style.emplace_back("filled");
        // Only unrun lines are listed, so in a covered file a line's absence from the list means
        // it ran.
        const bool ran = !coverage.notRun.contains(fmt::format("{}:{}", script.file, item.line));
        colours = ran ? ", fillcolor=\"#cfeccf\"" : ", fillcolor=\"#e4e4e4\", fontcolor=gray40";
        if (!ran) {
            label += "\n(not run)";
        }
    }
    if (item.kind == Kind::Test && item.neverHolds) {
        label += "\n(never holds)";
    }
    // Styles are joined with commas, so an unreachable choice is "rounded,dashed"; the comma is
    // why the value is quoted.
    std::string styles;
    for (const std::string& s : style) {
        styles += (styles.empty() ? "" : ",") + s;
    }
    return fmt::format("shape={}{}{}, label={}", shape,
                       styles.empty() ? "" : ", style=" + dotText(styles), colours, dotText(label));
}

void writeEdges(const Script& script, std::ostream& out) {
    const auto edge = [&](const Item& from, const Item* to, std::string_view label,
                          std::string_view extra = {}) {
        // Nothing follows, so no edge is drawn; callers can pass what next returns as it is.
        if (to == nullptr) {
            return;
        }
        out << "  " << nodeId(script, from) << " -> " << nodeId(script, *to);
        std::string attributes;
        if (!label.empty()) {
            attributes = "label=" + dotText(label);
        }
        if (!extra.empty()) {
            attributes += (attributes.empty() ? "" : ", ") + std::string(extra);
        }
        out << (attributes.empty() ? "" : " [" + attributes + "]") << ";\n";
    };
    for (std::size_t i = 0; i < script.items.size(); ++i) {
        const Item& item = script.items[i];
        switch (item.kind) {
            case Kind::Test:
                // The element behind a test is its section, so this index always exists.
                edge(item, &script.items[i + 1], "holds",
                     item.neverHolds ? "style=dashed, color=gray50" : "");
                // A section that is never closed takes up the rest of the file, leaving nowhere to
                // go on failing.
                if (item.end != 0) {
                    edge(item, next(script, i, item.end), "fails");
                }
                break;
            case Kind::Section:
                // One line less than the section's start, so an item on its very first line is
                // found. If the section holds no items, the edge leads to what follows it.
                edge(item, next(script, i, item.line - 1), "");
                break;
            case Kind::Jump:
                // Points at the node named after the file. DOT makes a node at its first mention,
                // so a jump to a file with no script still shows.
                out << "  " << nodeId(script, item) << " -> " << dotText(item.target)
                    << " [label=" << dotText(fmt::format("line {}", item.line)) << "];\n";
                edge(item, next(script, i, item.line), "after its end", "style=dashed");
                break;
            case Kind::JumpLine: {
                // The first item at or below the target line, at any depth: with items on 3, 9 and
                // 15, a jump to 12 leads to 15. A target past the last item gets no edge.
                const auto to =
                    std::find_if(script.items.begin(), script.items.end(),
                                 [&](const Item& it) { return it.line >= item.targetLine; });
                edge(item, to == script.items.end() ? nullptr : &*to, "jump");
                break;
            }
            case Kind::Ending:
                break;
            case Kind::Choice:
                edge(item, next(script, i, item.line), "");
                break;
        }
    }
}

}  // namespace

// Reads the scripts once into `text` and collects the facts, then reads the items from the same
// lines. The second pass cannot be merged with the first, since facts from the last file may
// change what the first one shows.
std::string storyGraphDot(const GraphOptions& options) {
    const std::string root = options.dataDir + "/CommandScripts/";
    std::vector<std::string> files;
    for (const std::string& path :
         engine::listFiles(root, "*.cMsg", engine::ListDepth::Recursive)) {
        // Names are kept below the scripts' folder, the form jump targets are compared in.
        files.push_back(path.starts_with(root) ? path.substr(root.size()) : path);
    }
    // Sorted so that clusters come out in the same order whatever order the folder was listed in.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::vector<std::string>> text;
    StoryFacts facts;
    for (const std::string& file : files) {
        text[file] = readLines(root + file);
        for (const std::string& line : text[file]) {
            const script::ScannedLine s = script::scanCommandLine(line);
            // Only lines sent by the game set flags or jump between files here; readScript asks
            // the same of jumps.
            if (!s.sends || s.actorTag != N::ACTORTAG_GAME) {
                continue;
            }
            if (s.commandTag == N::COMMANDTAG_FLAG_SETVALUE && s.args.size() == 2 &&
                script::isInteger(s.args[1])) {
                facts.flagValues[textArg(s, 0)].insert(
                    game::flagValue(script::asInteger(s.args[1])));
            } else if (s.commandTag == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
                facts.jumpedTo.insert(textArg(s, 0));
            }
        }
    }
    const Coverage coverage = options.coverage ? readCoverage(*options.coverage) : Coverage{};
    std::ostringstream out;
    out << "digraph story {\n"
           "  graph [rankdir=TB, fontname=\"DejaVu Sans\", fontsize=12];\n"
           "  node [fontname=\"DejaVu Sans\", fontsize=10];\n"
           "  edge [fontname=\"DejaVu Sans\", fontsize=9];\n";
    std::vector<Script> scripts;
    for (const std::string& file : files) {
        Script script = readScript(file, text[file], facts);
        // A new game starts with one of the first two; any other is read only by a jump.
        script.reached = file == "INTRO/INTRO.cMsg" || file == "MAIN/MainScript01.cMsg" ||
                         facts.jumpedTo.contains(file);
        scripts.push_back(std::move(script));
    }
    // Graphviz frames a subgraph whose name begins with "cluster", and the number keeps the names
    // distinct.
    for (std::size_t c = 0; c < scripts.size(); ++c) {
        const Script& script = scripts[c];
        out << "  subgraph cluster_" << c << " {\n"
            << "    label="
            << dotText(script.file + (script.reached ? "" : " (nothing jumps here)")) << ";\n"
            << (script.reached ? "" : "    style=dashed;\n") << "    " << dotText(script.file)
            << " [shape=folder, label=" << dotText(script.file) << "];\n";
        for (const Item& item : script.items) {
            out << "    " << nodeId(script, item) << " [" << nodeAttributes(script, item, coverage)
                << "];\n";
        }
        out << "  }\n";
    }
    // Edges are written outside the clusters: a node mentioned inside one becomes part of it, so a
    // jump would pull its target into the wrong frame.
    for (const Script& script : scripts) {
        const auto first = std::find_if(script.items.begin(), script.items.end(),
                                        [](const Item& item) { return item.depth == 0; });
        if (first != script.items.end()) {
            out << "  " << dotText(script.file) << " -> " << nodeId(script, *first) << ";\n";
        }
        writeEdges(script, out);
    }
    out << "}\n";
    return out.str();
}

// Returns nothing on success and otherwise the message to show. Without an output path the drawing
// goes to this process's own standard output, which the child inherits.
std::optional<std::string> renderDot(const std::string& dot, const std::string& format,
                                     const std::optional<std::string>& outputPath) {
    // The DOT text goes through a file of our own; `dot` is found on the PATH and given
    // fixed arguments, never a shell.
    const std::filesystem::path source =
        std::filesystem::temp_directory_path() / fmt::format("kelvane-graph-{}.dot", ::getpid());
    if (const engine::Result<void> written = engine::atomicWrite(source.string(), dot); !written) {
        return written.error().message;
    }
    std::vector<std::string> args{"dot", "-T" + format, source.string()};
    if (outputPath) {
        args.insert(args.end(), {"-o", *outputPath});
    }
    // These pointers lead into `args`, which must stay unchanged until the program is started.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    // Returns an error number of its own, 0 meaning started. Only then is there a child to wait
    // for.
    const int spawned = ::posix_spawnp(&child, "dot", nullptr, nullptr, argv.data(), environ);
    int status = 0;
    if (spawned == 0) {
        ::waitpid(child, &status, 0);
    }
    std::error_code ignored;
    // Removed only after the wait, since the child reads it, and before the results are judged, so
    // failures leave no file behind either. Failing to remove it does not spoil a finished
    // drawing.
    std::filesystem::remove(source, ignored);
    if (spawned != 0) {
        return "--format " + format +
               " draws with Graphviz's dot, which is not installed (Debian package graphviz); "
               "--format dot needs nothing";
    }
    // An exit status exists only after a normal exit, so that is asked first; a child ended by a
    // signal counts as a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "Graphviz's dot could not draw the graph";
    }
    return std::nullopt;
}

}  // namespace story
