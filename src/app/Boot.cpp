// Boot: the one way a run of the game is put together.
#include "app/Boot.h"

#include <fmt/format.h>

#include "audio/AudioComponents.h"
#include "chat/ChatComponents.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Layout.h"
#include "fx/FxComponents.h"
#include "game/Game.h"
#include "game/GameComponents.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "menus/MenuComponents.h"
#include "minigames/LogicStorm.h"
#include "platform/PlatformComponents.h"
#include "save/SaveWriter.h"

namespace app {

Booted::Booted() = default;

namespace {

// The preferences that keep the window's place between runs.
constexpr const char* windowKeys[] = {"window_x", "window_y", "window_width", "window_height"};

}  // namespace

Booted::~Booted() {
    if (host && preferences) {
        if (const auto g = host->windowGeometry()) {
            // A fullscreen window keeps the windowed place it came from.
            if (!g->fullscreen) {
                const int values[] = {g->x, g->y, g->width, g->height};
                for (std::size_t i = 0; i < std::size(windowKeys); ++i) {
                    preferences->setInt(windowKeys[i], values[i]);
                }
            }
            preferences->setInt("window_fullscreen", g->fullscreen ? 1 : 0);
            if (engine::Result<void> saved = preferences->flush(); !saved) {
                engine::EngineLog::warning("The window's place was not remembered: " +
                                           saved.error().message);
            }
        }
    }
    // The saves still on their way reach the disk (2 s at most), and their results no longer
    // come back to a loop that is going.
    if (loop) {
        save::SaveWriter::instance().waitUntilIdle(2.0);
        save::SaveWriter::instance().forgetQueue(&loop->queue());
    }
    // Objects and routines go with the loop, while the host, the preferences and the mixer
    // they may still use are there.
    loop.reset();
    game::Game::setPlatform({});
    host.reset();
    if (engine::AudioEngine::current() == audio.get()) {
        engine::AudioEngine::setCurrent(nullptr);
    }
}

namespace {

engine::Result<std::unique_ptr<engine::Host>> makeHost(const BootOptions& options, Booted& run) {
    if (!options.headless) {
        host::WindowOptions window;
        engine::PreferencesStore& prefs = *run.preferences;
        if (options.windowSizeGiven) {
            window.width = options.windowWidth;
            window.height = options.windowHeight;
        } else if (prefs.hasKey("window_width") && prefs.hasKey("window_height")) {
            window.width = prefs.getInt("window_width");
            window.height = prefs.getInt("window_height");
            if (prefs.hasKey("window_x") && prefs.hasKey("window_y")) {
                window.x = prefs.getInt("window_x");
                window.y = prefs.getInt("window_y");
            }
        }
        window.fullscreen = options.fullscreen || prefs.getInt("window_fullscreen", 0) != 0;
        window.fontsFolder = options.paths.resourcesFolder + "/Fonts";
        if (!options.openWindow) {
            return engine::fail("this program opens no window; run it headless");
        }
        std::unique_ptr<engine::Host> opened = options.openWindow(window);
        if (!opened) {
            return engine::fail(
                "no window could be opened; use --headless to run without a display");
        }
        return opened;
    }
    auto null = std::make_unique<host::NullHost>(options.windowWidth, options.windowHeight);
    // Texts measure as in the window, with the window's font, when there is one.
    if (options.headlessFont) {
        auto font = engine::ShapingFont::open(options.paths.resourcesFolder + "/Fonts");
        if (font) {
            run.headlessFont = std::move(*font);
        } else {
            engine::EngineLog::warning("Headless texts take no room: " + font.error().message);
        }
        null->setFont(run.headlessFont.get());
    }
    if (options.recordFrames) {
        null->recordFrames(options.frameWriter);
    }
    return std::unique_ptr<engine::Host>(std::move(null));
}

}  // namespace

engine::Result<std::unique_ptr<Booted>> boot(const BootOptions& options) {
    const engine::Paths& paths = options.paths;
    // Every file the game writes below these is reached without following a link.
    for (const std::string& folder :
         {paths.persistentDataFolder, paths.configFolder, paths.stateFolder, paths.cacheFolder}) {
        engine::trustUserFolder(folder);
    }
    std::unique_ptr<engine::LogFile> logFile;
    if (options.logFile && !paths.stateFolder.empty()) {
        logFile = std::make_unique<engine::LogFile>(paths.stateFolder);
    }
    for (const std::string& folder : {paths.persistentDataFolder, paths.configFolder}) {
        if (engine::Result<void> made = engine::createFolder(folder); !made) {
            return engine::Unexpected(std::move(made).error());
        }
    }
    // Writes killed half-way in an earlier run leave hidden temporary files; they go now.
    for (const std::string& folder : {paths.persistentDataFolder + "/Saves", paths.configFolder}) {
        if (const int removed = engine::removeStaleTemporaryFiles(folder); removed > 0) {
            engine::EngineLog::log(fmt::format(
                "Removed {} unfinished file(s) of earlier writes in {}", removed, folder));
        }
    }
    auto run = std::make_unique<Booted>();
    run->logFile = std::move(logFile);
    engine::EngineLog::log(fmt::format("Story from {}, resources from {}, player's files in {}",
                                       paths.assetFolder, paths.resourcesFolder,
                                       paths.persistentDataFolder));

    // The mixer comes before the host, so a device opened by the host has voices to mix;
    // without the mixer file the game runs silent.
    if (auto mixer =
            engine::AudioMixer::loadFromXml(paths.resourcesFolder + "/Audio/MainAudioMixer.xml")) {
        run->audio = std::make_unique<engine::AudioEngine>(std::move(*mixer));
        engine::AudioEngine::setCurrent(run->audio.get());
    } else {
        engine::EngineLog::error("No sound: " + mixer.error().message);
    }

    // What the director needs of the platform, alive for as long as the frame loop; the
    // host reads where the last run left the window.
    run->preferences =
        std::make_unique<engine::PreferencesStore>(paths.configFolder + "/prefs.xml");
    engine::Result<std::unique_ptr<engine::Host>> host = makeHost(options, *run);
    if (!host) {
        return engine::Unexpected(std::move(host).error());
    }
    run->host = std::move(*host);
    run->saves = std::make_unique<save::SaveFileReader>();
    game::Game::setPlatform({run->preferences.get(), paths.assetFolder, paths.persistentDataFolder,
                             run->saves.get(), paths.resourcesFolder, options.enterStoryAtStart,
                             options.debugConsoleUnlocked, options.pendingAssets,
                             options.firstChapterWithoutCinematic, options.warpSave,
                             options.keepsChoiceSaves, options.watchScripts});
    host::installPictureDecoder();
    engine::PictureCache::setResourcesFolder(paths.resourcesFolder);
    engine::registerUiComponents();
    game::registerGameComponents();
    audio::registerAudioComponents();
    chat::registerChatComponents();
    fx::registerFxComponents();
    menus::registerMenuComponents();
    minigames::registerMiniGameComponents();
    platform::registerPlatformComponents();

    run->loop = std::make_unique<engine::FrameLoop>(options.clock, run->host.get());
    engine::FrameLoop& loop = *run->loop;
    // The keys and buttons as the player rebound them on the Controls page.
    engine::InputSystem::install(loop).bindings().load(*run->preferences);
    loop.setAudioPhase(
        [&loop] { engine::AudioEngine::frameUpdate(loop.clock().unscaledDeltaTime()); });
    // Layout runs once a frame before drawing, for the subtrees that changed, with the
    // font and at the scale the texts will be drawn with.
    loop.setPreRenderPhase([&loop, h = run->host.get(), last = engine::TextMeasure{}]() mutable {
        const engine::TextMeasure measure{h->font(), h->pixelsPerUnit()};
        const bool rescaled =
            measure.font != last.font || measure.pixelsPerUnit != last.pixelsPerUnit;
        last = measure;
        engine::runLayout(
            loop, measure,
            rescaled ? engine::LayoutScope::Everything : engine::LayoutScope::Changed);
    });
    engine::registerSceneFiles(loop, paths.resourcesFolder + "/Scenes");
    loop.registerScene("Empty", [](engine::Scene&) {});
    return run;
}

}  // namespace app
