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

// SDL on its dummy drivers, and the game's mixer for the engine the fixture makes current.
engine::AudioMixer gameMixer() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = engine::AudioMixer::loadFromXml(std::string(KELVANE_RESOURCES_DIR) +
                                                 "/Audio/MainAudioMixer.xml");
    EXPECT_TRUE(mixer) << mixer.error();
    return std::move(mixer).value_or(engine::AudioMixer{});
}

struct AudioDevice : ::testing::Test {
    engine::AudioEngine audio{gameMixer()};
    AudioDevice() { engine::AudioEngine::setCurrent(&audio); }
    ~AudioDevice() override { engine::AudioEngine::setCurrent(nullptr); }
};

// The log names the device's rate and buffer once, when it opens at the start.
TEST_F(AudioDevice, TheLogNamesTheDevicesRateAndBufferOnce) {
    testing_support::LogCapture log;
    std::unique_ptr<host::SdlHost> window = host::SdlHost::open({});
    ASSERT_TRUE(window) << SDL_GetError();
    engine::FrameLoop loop(engine::ClockMode::Virtual, window.get());
    for (int i = 0; i < 5; ++i) {
        loop.runFrame();
    }
    std::size_t named = 0;
    for (const engine::LogEntry& e : log.entries()) {
        named += e.text.starts_with("Sound device: 48000 Hz, 2 channels, 1024 frames a buffer (")
                     ? 1
                     : 0;
    }
    EXPECT_EQ(named, 1u);
}

TEST_F(AudioDevice, ALostDeviceLeavesTheMixerInMemoryUntilOneReturns) {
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
}

TEST_F(AudioDevice, ASilentStillScreenRestsTheDeviceAndAVoiceWakesIt) {
    const engine::AudioClip tone("tone", 1, 48000, std::vector<float>(48000, 0.25f));
    {
        host::WindowOptions options;
        options.audioHoldAfterSeconds = 0;  // held as soon as it rests
        std::unique_ptr<host::SdlHost> window = host::SdlHost::open(options);
        ASSERT_TRUE(window) << SDL_GetError();
        ASSERT_TRUE(window->hasAudioOutput());
        engine::FrameLoop loop(engine::ClockMode::Virtual, window.get());
        const auto idleAtOnce = [&] {
            // An event waiting ends the wait at once; the next frame takes it.
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);
            window->idle(0, 0);
        };
        for (int frame = 0; frame < 70; ++frame) {
            loop.runFrame();
        }
        EXPECT_EQ(window->audioRest(), host::SdlHost::AudioRest::Playing)
            << "the device rests only between frames, while the host waits";
        idleAtOnce();
        EXPECT_EQ(window->audioRest(), host::SdlHost::AudioRest::Held);
        EXPECT_EQ(SDL_GetAudioDeviceStatus(window->audioDeviceId()), SDL_AUDIO_PAUSED);

        const int voice = audio.acquireVoice();
        audio.play(voice, &tone, 0);
        loop.runFrame();
        EXPECT_EQ(window->audioRest(), host::SdlHost::AudioRest::Playing)
            << "the frame that starts a voice wakes the device";
        EXPECT_EQ(SDL_GetAudioDeviceStatus(window->audioDeviceId()), SDL_AUDIO_PLAYING);
        audio.stop(voice);

        // Resting again, held: closing the device lets its thread go first, or the window
        // would never close.
        for (int frame = 0; frame < 70; ++frame) {
            loop.runFrame();
        }
        idleAtOnce();
        EXPECT_EQ(window->audioRest(), host::SdlHost::AudioRest::Held);
    }
}

}  // namespace
