// kelvane-story: tools for story authors.
#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include <unistd.h>

#include "engine/core/Files.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "game/StoryWarp.h"
#include "platform/StreamingAssets.h"
#include "tools/story/StoryExplore.h"
#include "tools/story/StoryGraph.h"
#include "tools/story/StoryInteractive.h"
#include "tools/story/StoryLint.h"
#include "tools/story/StoryLsp.h"
#include "tools/story/StoryPlay.h"

namespace {

// Registers six subcommands whose options write into the locals declared beside them, parses,
// resolves the folders, then runs the branch of the subcommand that was given. Each branch but the
// last returns by itself, so everything from the play options down belongs to play alone. Usage
// errors, a bad folder and an unreadable coverage file give 2, while work that was tried and
// failed gives 1.
int storyMain(int argc, char** argv) {
    CLI::App app{"kelvane-story: check and play Kelvane stories"};
    // Exactly one subcommand must be named, so at most one parsed() test below holds, and play
    // needs no test of its own: it is what remains when the other five have not returned.
    app.require_subcommand(1);
    std::string data;
    std::string resources;
    // Every subcommand gets its own --data and --resources, written after its name, yet all of
    // them fill the same two strings. Only one subcommand is parsed in a run, so they cannot
    // overwrite each other, and the path code below need not ask which one it was.
    const auto folders = [&](CLI::App* command) {
        command->add_option("--data", data,
                            "asset folder holding CommandScripts/, or a data archive of it");
        command->add_option("--resources", resources,
                            "packaged resources holding Scenes/ and Audio/");
    };
    CLI::App* lint = app.add_subcommand("lint", "report the lines the game would skip or refuse");
    folders(lint);
    std::vector<std::string> lintFiles;
    std::string format = "text";
    bool werror = false;
    lint->add_option("files", lintFiles, "only these script files (default: the whole story)");
    lint->add_option("--format", format, "text (as compilers print) or json")
        ->check(CLI::IsMember({"text", "json"}));
    lint->add_flag("--werror", werror, "count warnings as errors");
    CLI::App* commands = app.add_subcommand(
        "commands", "print every actor, command and argument form as a Markdown reference");
    folders(commands);
    CLI::App* graph = app.add_subcommand(
        "graph",
        "draw the story as a graph: scripts, jumps (file and line), bracketed sections with "
        "their tests, choices with their options, endings; unreachable ones marked");
    folders(graph);
    std::string graphFormat = "dot";
    graph
        ->add_option("--format", graphFormat,
                     "dot (Graphviz's text, always), svg or png (drawn by Graphviz's dot)")
        ->check(CLI::IsMember({"dot", "svg", "png"}));
    std::string coverageFrom;
    graph
        ->add_option("--coverage-from", coverageFrom,
                     "lay over it what `play --coverage` printed into this file: lines run "
                     "filled, lines not run greyed")
        ->check(CLI::ExistingFile);
    std::string graphOutput;
    graph->add_option("-o,--output", graphOutput, "write to this file (default: the output)");
    CLI::App* explore = app.add_subcommand(
        "explore",
        "play every combination of choices, breadth first, from the state kept at each choice: "
        "each ending with the shortest answers to it, what no combination reaches, stuck and "
        "looping paths");
    folders(explore);
    std::int64_t budget = 10000;
    explore->add_option("--budget", budget, "play at most this many stretches of story")
        ->check(CLI::PositiveNumber);
    // hardware_concurrency() may answer 0 when the count is unknown; max keeps the default at one
    // process or more. The range check applies only to a number given on the command line.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    explore
        ->add_option("--jobs", jobs,
                     "playthroughs at once, each in a process of its own "
                     "(default: one per core)")
        ->check(CLI::Range(1, 256));
    CLI::App* lsp = app.add_subcommand(
        "lsp",
        "speak the Language Server Protocol on the standard input and output, for "
        "editors: lint as you type, completion, hover, go to definition, symbols and a "
        "\"play from here\" lens");
    folders(lsp);
    CLI::App* play =
        app.add_subcommand("play", "play the story through, headless, in virtual time");
    folders(play);
    std::vector<int> choices;
    std::uint32_t seed = 0;
    bool skip = false;
    bool coverage = false;
    std::string until;
    // The delimiter splits one argument at its commas: 2,0,1 becomes three answers, used in that
    // order at the first three choices.
    play->add_option("--choices", choices, "the options to pick, in order (then the first)")
        ->delimiter(',');
    // The option itself is kept because the seed cannot tell whether it was given: 0 is both the
    // initial value and a seed one may ask for. Its count() decides further down.
    CLI::Option* random =
        play->add_option("--random", seed, "pick options at random from this seed");
    play->add_flag("--skip", skip, "skip mode: sleeps of 30 ms, no typing, no awaits");
    play->add_flag("--coverage", coverage, "print which command lines and sections ran");
    play->add_option("--until", until, "stop at FILE:LINE (FILE below CommandScripts/)");
    std::string screens = "stage";
    play->add_option("--screens", screens,
                     "stage (the fast text stage, the default) or real (the game's own screens, "
                     "headless, played by keys)")
        ->check(CLI::IsMember({"stage", "real"}));
    bool openingSeen = false;
    play->add_flag("--opening-seen", openingSeen,
                   "play as a returning player: no opening cinematic, the story starts with "
                   "MAIN/MainScript01.cMsg");
    std::string warp;
    play->add_option("--warp", warp,
                     "start at FILE:LINE (FILE below CommandScripts/), as if the story had "
                     "reached it: chapter, narrative time, flags, online states and the open "
                     "conversation from the lines before it; a line inside a bracketed section "
                     "is refused");
    std::vector<std::string> warpFlags;
    play->add_option("--flag", warpFlags,
                     "with --warp: set this story flag, as NAME=VALUE (0-255)");
    bool interactive = false;
    play->add_flag("--interactive", interactive,
                   "play it yourself: the story as a chat, each choice a numbered prompt; "
                   "between, :save NAME, :load NAME, :flags, :skip and :quit (answers are read "
                   "from the standard input, so a pipe plays too)");
    std::string pace;
    play->add_option("--pace", pace,
                     "with --interactive: real (the story keeps the wall clock's time; the "
                     "default on a terminal) or fast (as fast as it is read; the default in a "
                     "pipe)")
        ->check(CLI::IsMember({"real", "fast"}));
    std::string savesDir;
    play->add_option("--saves", savesDir,
                     "with --interactive: the folder of :save and :load (default: StorySaves/ "
                     "in the game's data folder)");
    std::string transcriptFormat;
    play->add_option("--transcript-format", transcriptFormat,
                     "where the run ends, export each conversation as the game's export button "
                     "does: html (a web page, pictures inside), md (Markdown) or txt (plain "
                     "text), one file per conversation into Exports/ of the game's user folder")
        ->check(CLI::IsMember({"html", "md", "txt"}));
    bool playWerror = false;
    play->add_flag("--werror", playWerror,
                   "fail (exit 1) on any refused line or missing picture or sound, as on a "
                   "stuck or looping story");
    std::string logicStorm = "solve";
    play->add_option("--logic-storm", logicStorm,
                     "play Logic Storm's runs: solve (the first accepted piece each time; the "
                     "first suspect offered where a murderer is named), fail (refused pieces, "
                     "else the countdown) or random (the --random seed)")
        ->check(CLI::IsMember({"solve", "fail", "random"}));
    std::int64_t maxLines = 0;
    double maxStoryTime = 24 * 3600;
    // Kept for its count(), like --random: the 0 in maxLines means "not given" and must not reach
    // the run as a limit.
    CLI::Option* maxLinesOption =
        play->add_option("--max-lines", maxLines,
                         "stop a looping story after this many lines (default: 10x its lines)")
            ->check(CLI::Validator(
                [](const std::string& text) {
                    // A validator answers with an empty string to accept and with the error text
                    // to refuse. Text that gives no number and numbers of 0 or below are both
                    // refused here.
                    const auto value = engine::parseInt64(text);
                    return value && *value > 0 ? std::string()
                                               : std::string("must be a whole number above 0");
                },
                "N>0", "above zero"));
    play->add_option("--max-story-time", maxStoryTime,
                     "stop after this many seconds of story time (default: 24 h)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // strtod reads as far as it can, so two pointer tests are needed: end at the start
                // means no number at all, and end short of the terminator means text left over. 90
                // and 1e3 pass, 90s stops at the s and is refused. inf parses, which is why
                // isfinite is asked, and nan fails the test above 0.
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                return end != text.c_str() && *end == '\0' && value > 0 && std::isfinite(value)
                           ? std::string()
                           : std::string("must be a number of seconds above 0");
            },
            "SECONDS>0", "above zero"));
    app.set_version_flag("--version", std::string("kelvane-story ") + KELVANE_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every usage error ends with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    // Only a folder that was named becomes an override; otherwise the field stays as it was and
    // Paths::resolve settles the folder, with argv[0] to go by.
    engine::PathOverrides overrides;
    if (!data.empty()) {
        overrides.assetFolder = data;
    }
    if (!resources.empty()) {
        overrides.resourcesFolder = resources;
    }
    const engine::Paths paths = engine::Paths::resolve(overrides, argv[0]);
    // A packaged story is read from its archive, unpacked into the cache first.
    std::optional<platform::StreamingAssets> archive;
    // Must come before any branch reads the asset folder. The optional is declared outside the
    // block so that the archive object lives until storyMain returns, not just until the unpacking
    // is done.
    if (paths.dataArchive) {
        archive.emplace(*paths.dataArchive, paths.cacheFolder);
        if (const engine::Result<void> unpacked = archive->finish(); !unpacked) {
            std::cerr << "kelvane-story: " << unpacked.error() << "\n";
            return 1;
        }
    }
    const std::string scene = paths.resourcesFolder + "/Scenes/Scene_01_Smartphone.xml";
    // Lint and lsp are handed this scene path directly, so it is checked here for both. The graph
    // and the command reference do not use it, and explore asks cannotPlay before it starts.
    if ((lint->parsed() || lsp->parsed()) && !engine::fileExists(scene)) {
        std::cerr << "kelvane-story: no scene " << scene << "; --resources names the folder\n";
        return 2;
    }
    if (graph->parsed()) {
        story::GraphOptions graphOptions;
        graphOptions.dataDir = paths.assetFolder;
        if (!coverageFrom.empty()) {
            // Parsing has checked that the file exists, but reading it can still fail, for example
            // for lack of permission, so the result is tested again.
            engine::Result<std::string> coverageText = engine::readWholeFile(coverageFrom);
            if (!coverageText) {
                std::cerr << "kelvane-story: " << coverageText.error().message << "\n";
                return 2;
            }
            graphOptions.coverage = std::move(*coverageText);
        }
        // The dot text is made whatever the format: it is either the result itself or the input
        // from which svg and png are drawn.
        const std::string dot = story::storyGraphDot(graphOptions);
        if (graphFormat == "dot") {
            if (graphOutput.empty()) {
                std::cout << dot;
                return 0;
            }
            const engine::Result<void> written = engine::atomicWrite(graphOutput, dot);
            if (!written) {
                std::cerr << "kelvane-story: " << written.error().message << "\n";
            }
            return written ? 0 : 1;
        }
        // Text still held by std::cout goes out first, so that it cannot land behind or inside a
        // drawing that reaches the same output by another way.
        std::cout.flush();
        // The sense is the reverse of a Result: a value is the reason for the failure, and an
        // empty optional means the drawing succeeded.
        const std::optional<std::string> failed = story::renderDot(
            dot, graphFormat,
            graphOutput.empty() ? std::nullopt : std::optional<std::string>(graphOutput));
        if (failed) {
            std::cerr << "kelvane-story: " << *failed << "\n";
            return 1;
        }
        return 0;
    }
    if (lsp->parsed()) {
        // The protocol owns the standard output: the engine's notices stay on the error
        // stream, and the game's own start line is not printed.
        return story::serveLanguage({paths.assetFolder, scene}, std::cin, std::cout);
    }
    if (commands->parsed()) {
        std::cout << story::commandReference();
        return 0;
    }
    if (lint->parsed()) {
        story::LintOptions lintOptions;
        lintOptions.files = lintFiles;
        lintOptions.format =
            format == "json" ? story::LintOptions::Format::Json : story::LintOptions::Format::Text;
        lintOptions.werror = werror;
        // Only the error count sets the exit code. --werror therefore works through lintOptions
        // alone: lintStory has to count the warnings among the errors for the run to fail.
        const story::LintCounts counts =
            story::lintStory(paths.assetFolder, scene, std::cout, lintOptions);
        return counts.errors > 0 ? 1 : 0;
    }
    // Explore and play share this type, but explore fills in the folders only. Choices, seed,
    // limits and the rest keep their defaults there, since it tries the choices itself.
    story::PlayOptions options;
    options.dataDir = paths.assetFolder;
    if (explore->parsed()) {
        options.resourcesDir = paths.resourcesFolder;
        // The process number keeps runs going on at the same time out of each other's files:
        // process 4242 gets kelvane-explore-4242 in the temporary folder.
        options.userDir =
            (std::filesystem::temp_directory_path() / fmt::format("kelvane-explore-{}", ::getpid()))
                .string();
        int code = 0;
        // A returned text is the reason why nothing can be played, and code, passed by reference,
        // is then the exit code to end with. Without a problem code is not looked at.
        if (std::optional<std::string> problem = story::cannotPlay(options, code)) {
            std::cerr << "kelvane-story: " << *problem << "\n";
            return code;
        }
        const story::ExploreResult explored = story::exploreStory({options, budget, jobs});
        story::printExploreReport(explored, jobs, std::cout);
        // The stuck list alone decides the exit code; anything else in the report is for reading
        // and does not fail the run.
        return explored.stuck.empty() ? 0 : 1;
    }
    options.resourcesDir = paths.resourcesFolder;
    // A user folder for this run alone, named by process number and removed after both the
    // interactive and the plain run. Nothing that should outlast the run belongs in it.
    options.userDir =
        (std::filesystem::temp_directory_path() / fmt::format("kelvane-story-{}", ::getpid()))
            .string();
    options.choices = choices;
    if (random->count() > 0) {
        options.randomSeed = seed;
    }
    options.skip = skip;
    options.coverage = coverage;
    options.logicStorm = logicStorm;
    if (maxLinesOption->count() > 0) {
        options.maxLines = maxLines;
    }
    options.maxStorySeconds = maxStoryTime;
    options.werror = playWerror;
    options.transcriptFormat = save::parseExportFormat(transcriptFormat);
    // Exports go below the persistent data folder and not into options.userDir, which is deleted
    // when the run is over.
    options.exportsDir = save::exportsFolderPath(paths.persistentDataFolder);
    options.openingSeen = openingSeen;
    options.screens = screens == "real" ? story::Screens::Real : story::Screens::Stage;
    // Splits at the last colon, so a colon inside the file's path does no harm:
    // MAIN/MainScript01.cMsg:120 becomes the path and the number 120. Without --until the text is
    // empty, no colon is found and no stopping place is set.
    if (const auto colon = until.rfind(':'); colon != std::string::npos) {
        options.until =
            std::make_pair(until.substr(0, colon), std::atoi(until.c_str() + colon + 1));
    }
    if (!warp.empty()) {
        // Two kinds of refusal follow. A target or flag that cannot be parsed is a usage error,
        // sent to the error stream with 2. A well-formed target that the plan refuses is an answer
        // about the story, printed on the output with 1.
        const engine::Result<game::WarpTarget> target = game::parseWarpTarget(warp, warpFlags);
        if (!target) {
            std::cerr << "kelvane-story: " << target.error().message << "\n";
            return 2;
        }
        game::WarpPlan plan = game::planWarp(paths.assetFolder, *target);
        if (!plan.save) {
            std::cout << "kelvane-story: --warp refused: " << plan.refusal << "\n";
            return 1;
        }
        for (const std::string& note : plan.notes) {
            std::cout << "WARP " << note << "\n";
        }
        // The save is moved out of the plan, so plan.save must not be read after this. Copies of
        // the options share this one constant save instead of each holding its own.
        options.startFrom = std::make_shared<const game::GameSave>(std::move(*plan.save));
    } else if (!warpFlags.empty()) {
        // Flags are used only in building the warp target, so without --warp they would have no
        // effect; the run stops instead of dropping them silently.
        std::cerr << "kelvane-story: --flag: only with --warp\n";
        return 2;
    }
    if (interactive) {
        if (options.screens == story::Screens::Real) {
            std::cerr << "kelvane-story: --interactive plays on the text stage, not with "
                         "--screens real\n";
            return 2;
        }
        story::InteractiveOptions terminal;
        terminal.in = &std::cin;
        terminal.out = &std::cout;
        // Input and output are asked separately, as either may be a pipe. The output decides
        // colour and the default pace; the input decides the echo, because piped answers are not
        // shown by any terminal and would be missing from what is read.
        const bool onTerminal = ::isatty(STDOUT_FILENO) != 0;
        // NO_COLOR counts as soon as it is set, whatever its value, even an empty one.
        terminal.colour = onTerminal && std::getenv("NO_COLOR") == nullptr;
        terminal.echo = ::isatty(STDIN_FILENO) == 0;
        // && binds tighter than ||: the pace is real when asked for, or when nothing was asked and
        // the output is a terminal. So --pace fast wins on a terminal, and a pipe without --pace
        // plays fast.
        terminal.pace =
            pace == "real" || (pace.empty() && onTerminal) ? story::Pace::Real : story::Pace::Fast;
        terminal.savesDir =
            savesDir.empty() ? paths.persistentDataFolder + "/StorySaves" : savesDir;
        const int code = story::playInteractive(options, terminal);
        // The exit code is held in code so that the folder can go first. remove_all does not mind
        // a folder that was never made, but throws on a real failure, which main turns into exit
        // code 1.
        std::filesystem::remove_all(options.userDir);
        return code;
    }
    const story::PlayResult result = story::playStory(options, std::cout);
    std::filesystem::remove_all(options.userDir);
    // Both tests are needed: a run that read no line yet ended well still gets its summary.
    if (result.linesRead == 0 && result.exitCode != 0) {
        return result.exitCode;  // nothing was played; the reason is printed
    }
    // Guards the two divisions below against a run too short to measure; the real time printed is
    // still the measured one. With 7200 s of story and 6000 lines in 0.5 s, the line shows 12000
    // lines/s and 14400x.
    const double real = result.realSeconds > 0 ? result.realSeconds : 1e-9;
    std::cout << fmt::format(
        "story time {:.1f} s, real time {:.3f} s, {} lines read ({:.0f} lines/s), {:.0f}x real "
        "time\n",
        result.storySeconds, result.realSeconds, result.linesRead,
        static_cast<double>(result.linesRead) / real, result.storySeconds / real);
    // One line covers both counts, each with its own plural, as in "1 refused line, 2 problems".
    // It only reports: the exit code was already settled in the result.
    if (result.refusals + result.problems > 0) {
        std::cout << fmt::format("{} refused {}, {} {}{}\n", result.refusals,
                                 result.refusals == 1 ? "line" : "lines", result.problems,
                                 result.problems == 1 ? "problem" : "problems",
                                 playWerror ? " (--werror: the run fails)" : "");
    }
    if (options.transcriptFormat) {
        std::cout << "conversations exported into " << options.exportsDir << "\n";
    }
    // The test keeps the percentage from dividing by zero, and 100.0 makes the division a floating
    // one: 45 of 60 lines print as 75%, where whole numbers divided first would give 0.
    if (coverage && result.commandLines > 0) {
        std::cout << fmt::format("coverage: {}/{} command lines ({:.0f}%)\n",
                                 result.commandLinesRun, result.commandLines,
                                 100.0 * result.commandLinesRun / result.commandLines);
    }
    return result.exitCode;
}

}  // namespace

// What the tool cannot go on from (no temporary folder, no memory) ends it with the reason,
// never with an unexplained abort.
int main(int argc, char** argv) {
    // Usage errors do not come this far, since storyMain catches the parser's exceptions itself
    // and returns 2.
    try {
        return storyMain(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kelvane-story: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "kelvane-story: stopped by an unknown error\n";
    }
    // Reached only after one of the handlers, because the try block returns.
    return 1;
}
