// The sound device going away and coming back, on SDL's dummy audio driver: the mixer goes on
// in memory while there is none, and plays on the device again when one returns.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "host/sdl/SdlHost.h"
#include "support/LogCapture.h"

namespace {

TEST(AudioDevice, ALostDeviceLeavesTheMixerInMemoryUntilOneReturns) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto mixer = engine::AudioMixer::loadFromXml(
        std::string(KELVANE_RESOURCES_DIR) + "/Audio/MainAudioMixer.xml", &error);
    ASSERT_TRUE(mixer) << error;
    engine::AudioEngine audio(std::move(*mixer));
    engine::AudioEngine::setCurrent(&audio);
    {
        std::unique_ptr<host::SdlHost> window = host::SdlHost::open({});
        ASSERT_TRUE(window) << SDL_GetError();
        ASSERT_TRUE(window->hasAudioOutput());
        EXPECT_TRUE(audio.deviceRendering());
        engine::FrameLoop loop(engine::ClockMode::Virtual, window.get());
        testing_support::LogCapture log;

        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = window->audioDeviceId();
        SDL_PushEvent(&removed);
        loop.runFrame();
        EXPECT_FALSE(window->hasAudioOutput());
        EXPECT_FALSE(audio.deviceRendering()) << "the frames render the mixer into memory";
        EXPECT_TRUE(log.contains(engine::LogKind::Warning, "the game goes on silent"));

        SDL_Event added{};
        added.type = SDL_AUDIODEVICEADDED;
        SDL_PushEvent(&added);
        loop.runFrame();
        EXPECT_TRUE(window->hasAudioOutput());
        EXPECT_TRUE(audio.deviceRendering());
    }
    engine::AudioEngine::setCurrent(nullptr);
}

}  // namespace
