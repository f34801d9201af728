// AppOptions: command-line parsing with CLI11.
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>

#include "engine/core/Numbers.h"
#include "engine/ui/Actions.h"

namespace app {

// Turns the command line into an AppOptions through CLI11. Options are first declared and bound to
// variables, then one parse fills those variables, and the rest checks what CLI11 cannot and
// copies the values over. Most text values pass through local strings, so that an option left out
// keeps the default or empty optional of AppOptions. A run that should go on returns the options
// and leaves exitCode untouched; otherwise the result is none, with exitCode 0 for a request that
// was answered and 2 for a usage error.
std::optional<AppOptions> parseOptions(int argc, char** argv, int& exitCode) {
    AppOptions options;
    CLI::App cli{"Kelvane: a story played through a simulated smartphone"};
    std::string dataDir, resourcesDir, userDir, window;
    std::int64_t frames = 0;
    // Either a file or a folder passes the check, since the story may be an archive; --resources
    // below takes a folder only.
    cli.add_option("--data", dataDir,
                   "The story: an asset folder (command scripts, pictures, soundtrack) or a "
                   "data archive (a zip file of them under assets/, unpacked into the cache)")
        ->check(CLI::ExistingPath);
    cli.add_option("--resources", resourcesDir, "Packaged resources folder")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--user-dir", userDir, "Folder for saves, logs and preferences");
    cli.add_option("--window", window, "Window size in points, as WIDTHxHEIGHT");
    cli.add_flag("--fullscreen", options.fullscreen, "Start in fullscreen");
    cli.add_flag("--headless", options.headless, "Run without a window or audio device");
    cli.add_flag("--virtual-time", options.virtualTime,
                 "Advance time by fixed steps, as fast as the machine allows");
    cli.add_option("--frames", frames, "Quit after this many frames")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // A CLI11 validator accepts by returning an empty string, and any other text is
                // the error shown. So 1 passes, while 0, -5 and abc are refused during the parse.
                const auto value = engine::parseInt64(text);
                return value && *value > 0 ? std::string()
                                           : std::string("must be a whole number above 0");
            },
            "N"));
    // When given, this leaves the parse by an exception, as --help does, and so ends in the catch
    // below.
    cli.set_version_flag("--version", std::string("kelvane ") + KELVANE_VERSION);
    std::string screenshot;
    cli.add_option("--screenshot", screenshot, "Write the last frame as a PNG file");
    std::string scene;
    cli.add_option("--scene", scene, "Start in this scene of resources/Scenes instead of the game");
    bool play = false;
    cli.add_flag("--play", play,
                 "Skip the splash cards and the main menu: go straight into the story");
    std::string warp;
    cli.add_option("--warp", warp,
                   "For authors: start the story at FILE:LINE (FILE below CommandScripts/), as "
                   "if reached: chapter, narrative time, flags and online states from the lines "
                   "before it; goes straight into the story (a line inside a bracketed section "
                   "is refused)");
    std::vector<std::string> warpFlags;
    // Being bound to a vector, the option may be repeated, and the values are kept in the order
    // typed.
    cli.add_option("--flag", warpFlags, "With --warp: set this story flag, as NAME=VALUE (0-255)");
    bool debugConsole = false;
    cli.add_flag("--debug-console", debugConsole,
                 "For testers: the debug console is allowed and unlocked from the start (F12 or "
                 "five quick taps on the messenger's top bar)");
    bool watch = false;
    cli.add_flag("--watch", watch,
                 "For authors: live reload. A script saved while the game runs is read again: an "
                 "edit after the present line plays on with the new text; one at or before it is "
                 "told in the debug console (opened with it), which offers to restart from the "
                 "last choice. A script still being written is read up to its last complete "
                 "line");
    bool controls = false;
    cli.add_flag("--controls", controls, "Print the keyboard and controller bindings and exit");
    std::string record;
    cli.add_option("--record", record, "Write every frame's input and time step to this journal");
    std::string replay;
    cli.add_option("--replay", replay, "Play the input and time steps of a journal again")
        ->check(CLI::ExistingFile);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every usage error ends with 2.
        const int printed = cli.exit(e);
        // The call to exit has already printed the help, version or error text; CLI11's various
        // error codes are folded into one.
        exitCode = printed == 0 ? 0 : 2;
        return std::nullopt;
    }
    // Answered only once the whole line has parsed, but before the checks below, so a malformed
    // --window beside it goes unnoticed.
    if (controls) {
        std::fputs(engine::controlsTable().c_str(), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    if (!dataDir.empty()) {
        options.paths.assetFolder = dataDir;
    }
    if (!resourcesDir.empty()) {
        options.paths.resourcesFolder = resourcesDir;
    }
    if (!userDir.empty()) {
        options.paths.userFolder = userDir;
    }
    if (!window.empty()) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        // Exactly three conversions must succeed: 540x960 gives 3, 540 alone gives 1, and 540x960p
        // gives 4 because the last %c catches the trailing p. Only then are the separator and the
        // sizes looked at, each side from 64 to 16384 inclusive.
        if (std::sscanf(window.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 ||
            (x != 'x' && x != 'X') || w < 64 || h < 64 || w > 16384 || h > 16384) {
            std::fprintf(stderr, "--window: expected WIDTHxHEIGHT such as 540x960, got %s\n",
                         window.c_str());
            exitCode = 2;
            return std::nullopt;
        }
        options.windowWidth = w;
        options.windowHeight = h;
        // The size fields hold 540 by 960 by default, so only this tells a typed 540x960 from no
        // --window at all.
        options.windowSizeGiven = true;
    }
    if (!scene.empty()) {
        options.scene = scene;
    }
    if (!warp.empty()) {
        options.warp = warp;
        // Must come before play is copied into the options below: a warp goes straight into the
        // story even without --play.
        play = true;
    } else if (!warpFlags.empty()) {
        std::fputs("--flag: only with --warp\n", stderr);
        exitCode = 2;
        return std::nullopt;
    }
    // Passed on as typed; the NAME=VALUE form and the 0-255 range are not checked here.
    options.warpFlags = warpFlags;
    options.play = play;
    // Watching brings the console with it, since edits at or before the present line are told
    // there.
    options.debugConsole = debugConsole || watch;
    options.watch = watch;
    if (!screenshot.empty()) {
        options.screenshot = screenshot;
    }
    if (!record.empty()) {
        options.record = record;
    }
    if (!replay.empty()) {
        options.replay = replay;
    }
    // Without --frames the optional stays empty, rather than holding the local's 0.
    if (cli.count("--frames") > 0) {
        options.frames = frames;
    }
    return options;
}

}  // namespace app
