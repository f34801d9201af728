// kelvane-story: tools for story authors.
#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include <unistd.h>

#include "engine/core/Files.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "platform/StreamingAssets.h"
#include "tools/story/StoryLint.h"
#include "tools/story/StoryPlay.h"

namespace {

int storyMain(int argc, char** argv) {
    CLI::App app{"kelvane-story: check and play Kelvane stories"};
    app.require_subcommand(1);
    std::string data;
    std::string resources;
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
    CLI::App* play =
        app.add_subcommand("play", "play the story through, headless, in virtual time");
    folders(play);
    std::vector<int> choices;
    std::uint32_t seed = 0;
    bool skip = false;
    bool coverage = false;
    std::string until;
    play->add_option("--choices", choices, "the options to pick, in order (then the first)")
        ->delimiter(',');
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
    CLI::Option* maxLinesOption =
        play->add_option("--max-lines", maxLines,
                         "stop a looping story after this many lines (default: 10x its lines)")
            ->check(CLI::Validator(
                [](const std::string& text) {
                    const auto value = engine::parseInt64(text);
                    return value && *value > 0 ? std::string()
                                               : std::string("must be a whole number above 0");
                },
                "N>0", "above zero"));
    play->add_option("--max-story-time", maxStoryTime,
                     "stop after this many seconds of story time (default: 24 h)")
        ->check(CLI::Validator(
            [](const std::string& text) {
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
    if (paths.dataArchive) {
        archive.emplace(*paths.dataArchive, paths.cacheFolder);
        if (const engine::Result<void> unpacked = archive->finish(); !unpacked) {
            std::cerr << "kelvane-story: " << unpacked.error() << "\n";
            return 1;
        }
    }
    const std::string scene = paths.resourcesFolder + "/Scenes/Scene_01_Smartphone.xml";
    if (lint->parsed() && !engine::fileExists(scene)) {
        std::cerr << "kelvane-story: no scene " << scene << "; --resources names the folder\n";
        return 2;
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
        const story::LintCounts counts =
            story::lintStory(paths.assetFolder, scene, std::cout, lintOptions);
        return counts.errors > 0 ? 1 : 0;
    }
    story::PlayOptions options;
    options.dataDir = paths.assetFolder;
    options.resourcesDir = paths.resourcesFolder;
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
    options.openingSeen = openingSeen;
    options.screens = screens == "real" ? story::Screens::Real : story::Screens::Stage;
    if (const auto colon = until.rfind(':'); colon != std::string::npos) {
        options.until =
            std::make_pair(until.substr(0, colon), std::atoi(until.c_str() + colon + 1));
    }
    const story::PlayResult result = story::playStory(options, std::cout);
    std::filesystem::remove_all(options.userDir);
    if (result.linesRead == 0 && result.exitCode != 0) {
        return result.exitCode;  // nothing was played; the reason is printed
    }
    const double real = result.realSeconds > 0 ? result.realSeconds : 1e-9;
    std::cout << fmt::format(
        "story time {:.1f} s, real time {:.3f} s, {} lines read ({:.0f} lines/s), {:.0f}x real "
        "time\n",
        result.storySeconds, result.realSeconds, result.linesRead,
        static_cast<double>(result.linesRead) / real, result.storySeconds / real);
    if (result.refusals + result.problems > 0) {
        std::cout << fmt::format("{} refused {}, {} {}{}\n", result.refusals,
                                 result.refusals == 1 ? "line" : "lines", result.problems,
                                 result.problems == 1 ? "problem" : "problems",
                                 playWerror ? " (--werror: the run fails)" : "");
    }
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
    try {
        return storyMain(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kelvane-story: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "kelvane-story: stopped by an unknown error\n";
    }
    return 1;
}
