// The game's entry point: options, boot, the frames, the screenshot.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/AppOptions.h"
#include "app/Boot.h"
#include "audio/VoiceSynth.h"
#include "engine/core/Log.h"
#include "engine/core/ScopeGuard.h"
#include "game/StoryWarp.h"
#include "host/sdl/FrameCapture.h"
#include "host/sdl/SdlHost.h"
#include "platform/StreamingAssets.h"

int main(int argc, char** argv) {
    // The self-voicing's speech: the game's own binary links the synthesiser (see NOTICE).
    audio::installEspeakSynthesiser();
    int exitCode = 0;
    std::optional<app::AppOptions> options = app::parseOptions(argc, argv, exitCode);
    if (!options) {
        return exitCode;
    }
    // An author's warp plays in a folder of its own, removed at the end, so its autosaves
    // and settings never reach the player's (unless --user-dir names one).
    std::optional<std::filesystem::path> warpFolder;
    if (options->warp && !options->paths.userFolder) {
        warpFolder =
            std::filesystem::temp_directory_path() / ("kelvane-warp-" + std::to_string(::getpid()));
        options->paths.userFolder = warpFolder->string();
    }
    const engine::ScopeGuard removeWarpFolder([&warpFolder] {
        if (warpFolder) {
            std::error_code ignored;
            std::filesystem::remove_all(*warpFolder, ignored);
        }
    });
    app::BootOptions bootOptions;
    bootOptions.paths = engine::Paths::resolve(options->paths, argv[0]);
    bootOptions.headless = options->headless;
    // A replay steps the journal's frames in virtual time, whatever the recorded run used.
    bootOptions.clock = options->virtualTime || options->replay ? engine::ClockMode::Virtual
                                                                : engine::ClockMode::Real;
    bootOptions.windowWidth = options->windowWidth;
    bootOptions.windowHeight = options->windowHeight;
    bootOptions.windowSizeGiven = options->windowSizeGiven;
    bootOptions.fullscreen = options->fullscreen;
    bootOptions.recordFrames = options->screenshot.has_value();
    bootOptions.frameWriter = &host::captureFrame;
    bootOptions.openWindow = &host::openSdlWindow;
    bootOptions.logFile = true;
    bootOptions.enterStoryAtStart = options->play;
    bootOptions.firstChapterWithoutCinematic = options->play;
    bootOptions.debugConsoleUnlocked = options->debugConsole;
    bootOptions.watchScripts = options->watch;
    // A packaged story: unpacked beside the splash cards when they play, else before the
    // first frame (headless runs, --play, --scene).
    std::unique_ptr<platform::StreamingAssets> archive;
    const bool splashFirst = !options->scene && !options->play && !options->headless;
    if (bootOptions.paths.dataArchive) {
        archive = std::make_unique<platform::StreamingAssets>(*bootOptions.paths.dataArchive,
                                                              bootOptions.paths.cacheFolder);
        if (splashFirst) {
            bootOptions.pendingAssets = archive.get();  // unpacked once the window is up
        } else if (const engine::Result<void> unpacked = archive->finish(); !unpacked) {
            std::fprintf(stderr, "kelvane: %s\n", unpacked.error().message.c_str());
            return 1;
        }
    }
    if (options->warp) {
        const engine::Result<game::WarpTarget> target =
            game::parseWarpTarget(*options->warp, options->warpFlags);
        if (!target) {
            std::fprintf(stderr, "kelvane: %s\n", target.error().message.c_str());
            return 2;
        }
        game::WarpPlan plan = game::planWarp(bootOptions.paths.assetFolder, *target);
        if (!plan.save) {
            std::fprintf(stderr, "kelvane: --warp refused: %s\n", plan.refusal.c_str());
            return 2;
        }
        for (const std::string& note : plan.notes) {
            std::fprintf(stderr, "kelvane: %s\n", note.c_str());
        }
        bootOptions.warpSave = std::make_shared<const game::GameSave>(std::move(*plan.save));
    }
    engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(bootOptions);
    if (!booted) {
        std::fprintf(stderr, "kelvane: %s\n", booted.error().message.c_str());
        return 1;
    }
    std::unique_ptr<app::Booted> run = std::move(*booted);
    // The start line is out: from here the terminal shows only real problems, the notices
    // go to kelvane.log in the state folder and to the debug console.
    engine::EngineLog::setEchoNotices(false);
    engine::FrameLoop& loop = *run->loop;
    // Beside the splash cards; only now, once the window and its devices are open: the
    // session bus they reach may fork, which is safe only while no other thread runs.
    if (bootOptions.pendingAssets != nullptr) {
        archive->extractAsync();
    }
    if (options->record) {
        if (engine::Result<void> recording = loop.recordInput(*options->record); !recording) {
            std::fprintf(stderr, "kelvane: --record: %s\n", recording.error().message.c_str());
            return 2;
        }
    }
    if (options->replay) {
        if (engine::Result<void> replaying = loop.replayInput(*options->replay); !replaying) {
            std::fprintf(stderr, "kelvane: --replay: %s\n", replaying.error().message.c_str());
            return 2;
        }
    }
    if (options->scene && !loop.hasScene(*options->scene)) {
        std::fprintf(stderr, "kelvane: no scene \"%s\" in %s/Scenes\n", options->scene->c_str(),
                     bootOptions.paths.resourcesFolder.c_str());
        return 2;
    }
    // Players meet the splash cards first; --play and --scene go straight in.
    std::string first = "Empty";
    if (options->scene) {
        first = *options->scene;
    } else if (!options->play && loop.hasScene(app::splashScene)) {
        first = app::splashScene;
    } else if (loop.hasScene(app::gameScene)) {
        first = app::gameScene;
    }
    loop.loadSceneImmediate(first);
    int code = loop.run(options->frames);
    // A run asked to keep its journal fails when the journal is not whole.
    if (const engine::Result<void> recorded = loop.finishRecording(); !recorded) {
        std::fprintf(stderr, "kelvane: --record: %s\n", recorded.error().message.c_str());
        code = code != 0 ? code : 1;
    }
    if (options->screenshot) {
        if (engine::Result<void> shot = run->host->capture(*options->screenshot); !shot) {
            engine::EngineLog::error("--screenshot: " + shot.error().message);
            return 1;
        }
    }
    return code;
}
