// The game's entry point: options, folders, host, frame loop.
#include <cstdio>
#include <memory>

#include "app/AppOptions.h"
#include "audio/AudioComponents.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/ui/Layout.h"
#include "game/Game.h"
#include "game/GameComponents.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "host/sdl/SdlFont.h"
#include "host/sdl/SdlHost.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "save/GameSaveFiles.h"

namespace {

constexpr const char* gameScene = "Scene_01_Smartphone";

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    std::optional<app::AppOptions> options = app::parseOptions(argc, argv, exitCode);
    if (!options) {
        return exitCode;
    }
    engine::Paths paths = engine::Paths::resolve(options->paths, argv[0]);
    for (const std::string& folder : {paths.persistentDataFolder, paths.configFolder}) {
        if (engine::IoResult made = engine::createFolder(folder); !made) {
            engine::EngineLog::error(made.error);
            return 1;
        }
    }

    // The mixer comes before the host, so a device opened by the host has voices to mix;
    // without the mixer file the game runs silent.
    std::unique_ptr<engine::AudioEngine> audio;
    std::string mixerError;
    if (auto mixer = engine::AudioMixer::loadFromXml(
            paths.resourcesFolder + "/Audio/MainAudioMixer.xml", &mixerError)) {
        audio = std::make_unique<engine::AudioEngine>(std::move(*mixer));
        engine::AudioEngine::setCurrent(audio.get());
    } else {
        engine::EngineLog::error("No sound: " + mixerError);
    }

    std::unique_ptr<engine::Host> host;
    // Headless, the frames are recorded for --screenshot, with the window's font.
    std::string fontError;
    std::unique_ptr<host::SdlFont> headlessFont;
    if (options->headless) {
        auto nullHost = std::make_unique<host::NullHost>();
        if (options->screenshot) {
            headlessFont = host::SdlFont::openDejaVuSans(&fontError);
            if (!headlessFont) {
                engine::EngineLog::error("No text can be drawn: " + fontError);
            }
            nullHost->recordFrames(
                headlessFont.get(),
                host::DrawListRenderer::phoneFit(options->windowWidth, options->windowHeight)
                    .scale);
        }
        host = std::move(nullHost);
    } else {
        host::WindowOptions window;
        window.width = options->windowWidth;
        window.height = options->windowHeight;
        window.fullscreen = options->fullscreen;
        host = host::SdlHost::open(window);
        if (!host) {
            std::fprintf(stderr,
                         "kelvane: no window could be opened; use --headless to run "
                         "without a display\n");
            return 1;
        }
    }

    // What the director needs of the platform, alive for as long as the frame loop.
    engine::PreferencesStore preferences(paths.configFolder + "/prefs.xml");
    save::SaveFileReader saves;
    game::Game::setPlatform({&preferences, paths.assetFolder, paths.persistentDataFolder, &saves,
                             paths.resourcesFolder});
    host::installPictureDecoder();
    engine::PictureCache::setResourcesFolder(paths.resourcesFolder);
    engine::registerUiComponents();
    game::registerGameComponents();
    audio::registerAudioComponents();

    engine::FrameLoop loop(
        options->virtualTime ? engine::ClockMode::Virtual : engine::ClockMode::Real, host.get());
    // Layout runs once a frame before drawing, for the subtrees that changed.
    loop.setPreRenderPhase([&loop, h = host.get()] {
        // Texts are measured with the font and at the scale they will be drawn with.
        engine::TextMeasure measure;
        if (const auto* window = dynamic_cast<const host::SdlHost*>(h)) {
            measure = window->textMeasure();
        } else if (const auto* headless = dynamic_cast<const host::NullHost*>(h)) {
            measure = headless->textMeasure();
        }
        engine::runLayout(loop, measure);
    });
    engine::registerSceneFiles(loop, paths.resourcesFolder + "/Scenes");
    loop.registerScene("Empty", [](engine::Scene&) {});
    if (options->scene && !loop.hasScene(*options->scene)) {
        std::fprintf(stderr, "kelvane: no scene \"%s\" in %s/Scenes\n", options->scene->c_str(),
                     paths.resourcesFolder.c_str());
        return 2;
    }
    loop.loadSceneImmediate(options->scene             ? *options->scene
                            : loop.hasScene(gameScene) ? gameScene
                                                       : "Empty");
    const int code = loop.run(options->frames);
    if (options->screenshot) {
        std::string error;
        bool written = false;
        if (auto* window = dynamic_cast<host::SdlHost*>(host.get())) {
            // The window's own renderer draws the last frame once more and reads it back.
            written = window->captureWindow(*options->screenshot, &error);
        } else if (auto* headless = dynamic_cast<host::NullHost*>(host.get())) {
            // Headless: the last frame's list drawn off screen at the window's size.
            written = host::captureFrame(headless->lastFrame(), options->windowWidth,
                                         options->windowHeight, *options->screenshot, &error);
        }
        if (!written) {
            engine::EngineLog::error("--screenshot: " + error);
            return 1;
        }
    }
    return code;
}
