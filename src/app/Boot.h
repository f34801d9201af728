// Boot: builds what a run of the game stands on (folders, mixer, host, preferences, saves,
// component registrations, the frame loop with its input, audio and layout phases, the
// scene files), the same way for the game, kelvane-story and the end-to-end tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Host.h"
#include "engine/core/LogFile.h"
#include "engine/core/Paths.h"
#include "engine/core/Preferences.h"
#include "engine/text/ShapingFont.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlHost.h"
#include "save/GameSaveFiles.h"

namespace game {
class PendingAssetFolder;
}

namespace app {

struct BootOptions {
    engine::Paths paths;
    bool headless = true;
    engine::ClockMode clock = engine::ClockMode::Virtual;
    // The window's size when the player gave one; otherwise the window the last run left,
    // or one that fits the display. The headless frame's size in any case.
    int windowWidth = 540;
    int windowHeight = 960;
    bool windowSizeGiven = false;
    bool fullscreen = false;
    // Headless: keep every frame's draw list, so the host can capture the last one, and
    // what writes a capture as a picture (the game's --screenshot and the tests give the SDL
    // host's; without one a capture is refused).
    bool recordFrames = false;
    host::FrameWriter frameWriter;
    // Opens the game's window, when a run is not headless: the game gives the SDL host's. The
    // story tool, which never opens one, gives none and so does not load the window's and
    // sound device's libraries at all.
    std::function<std::unique_ptr<engine::Host>(const host::WindowOptions&)> openWindow;
    // Headless: measure texts with the window's font (the story tool, which draws nothing,
    // does without).
    bool headlessFont = true;
    // Keep the engine log in the state folder's kelvane.log too (the game; the tools and
    // tests keep theirs on stderr).
    bool logFile = false;
    // The main menu stays down at the first start-up: the story begins at once.
    bool enterStoryAtStart = false;
    // And without the opening cinematic on a first start: chapter one at once (--play).
    bool firstChapterWithoutCinematic = false;
    // The debug console allowed and unlocked from the start (the game's --debug-console).
    bool debugConsoleUnlocked = false;
    // The story still being unpacked from the data archive (the splash screen's cards play
    // meanwhile), or none.
    game::PendingAssetFolder* pendingAssets = nullptr;
    // The record an author's warp starts from (--warp), or none.
    std::shared_ptr<const game::GameSave> warpSave;
    // Whether the moments of the choices are kept for going back to the last one (the
    // game's screens offer it; a text stage, which no player steps back in, need not).
    bool keepsChoiceSaves = true;
    // An author's live reload (--watch): the story's scripts are watched for edits.
    bool watchScripts = false;
};

// Everything a run needs, torn down in the reverse order of its making: the loop (and the
// scene's objects) before the host, the preferences and the mixer they use.
struct Booted {
    // First made, last gone: every message of the run reaches the file.
    std::unique_ptr<engine::LogFile> logFile;
    std::unique_ptr<engine::AudioEngine> audio;
    std::unique_ptr<engine::ShapingFont> headlessFont;
    std::unique_ptr<engine::Host> host;
    std::unique_ptr<engine::PreferencesStore> preferences;
    std::unique_ptr<save::SaveFileReader> saves;
    std::unique_ptr<engine::FrameLoop> loop;

    Booted();
    // Remembers where the window stood for the next run, then tears down.
    ~Booted();
    Booted(const Booted&) = delete;
    Booted& operator=(const Booted&) = delete;
};

// The game ready to run, or the reason: the folders cannot be made or no window opened.
engine::Result<std::unique_ptr<Booted>> boot(const BootOptions& options);

// The game's own scene, or none of that name is known (then an empty scene).
inline constexpr const char* gameScene = "Scene_01_Smartphone";
// The splash cards that lead into it.
inline constexpr const char* splashScene = "Scene_00_Splash";

}  // namespace app
