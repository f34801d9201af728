// A running game whose scene holds the real sound manager on an audio engine that the null
// host's frames advance, for the sound tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Files.h"
#include "game/DirectorHarness.h"

namespace testing_support {

inline engine::AudioMixer gameMixer() {
    auto mixer = engine::AudioMixer::loadFromXml(std::string(KELVANE_RESOURCES_DIR) +
                                                 "/Audio/MainAudioMixer.xml");
    EXPECT_TRUE(mixer) << mixer.error();
    return std::move(mixer).value_or(engine::AudioMixer{});
}

inline std::shared_ptr<engine::AudioClip> tone(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    }
    return std::make_shared<engine::AudioClip>("tone", 1, 48000, std::move(samples));
}

// A running game whose scene holds the real sound manager on an audio engine that the
// null host's frames advance.
class SoundGame {
public:
    explicit SoundGame(std::shared_ptr<const game::GameSave> save = nullptr)
        : SoundGame({}, std::move(save)) {}
    // `before` runs on the harness before the game boots (stored preferences, say).
    explicit SoundGame(const std::function<void(DirectorHarness&)>& before,
                       std::shared_ptr<const game::GameSave> save = nullptr)
        : engine(gameMixer()), harness(options()) {
        engine::AudioEngine::setCurrent(&engine);
        if (before) {
            before(harness);
        }
        if (save) {
            harness.shelf.saves["/s/latest.save"] = *save;
            harness.preferences.setString("latestSavePath", "/s/latest.save");
        }
        harness.writeScript("INTRO/INTRO.cMsg", script);
        EXPECT_TRUE(engine::createFolder(harness.asset + "/Sounds"));
        engine::writeWav(harness.asset + "/Sounds/tone.wav", *tone(15));
        harness.boot();
        // A saved clip from the asset folder decodes on the loader thread, in real time.
        for (int i = 0; i < 10000 && !harness.called("LoadingScreen.close()"); ++i) {
            harness.frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~SoundGame() { engine::AudioEngine::setCurrent(nullptr); }

    static DirectorHarness::Options options() {
        DirectorHarness::Options o;
        o.realParts["SoundManager"] = [](engine::GameObject& object) {
            object.addComponent<audio::SoundManager>();
        };
        return o;
    }
    audio::SoundManager& manager() { return *audio::SoundManager::Instance(); }
    // Frames advance the mix too: the harness loop has no host, so render each frame here.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            harness.loop.runFrame();
            engine::AudioEngine::frameUpdate(harness.loop.clock().unscaledDeltaTime());
        }
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
    // Frames as a sound device hears them: the mix renders in blocks of 1024 frames on
    // its own clock, between the game's frames, and the left channel is kept in `heard`.
    void deviceFrames(int n) {
        engine.setDeviceRendering(true);
        std::vector<float> block(2 * deviceBlock);
        for (int i = 0; i < n; ++i) {
            harness.loop.runFrame();
            const double dt = harness.loop.clock().unscaledDeltaTime();
            engine::AudioEngine::frameUpdate(dt);
            owed += dt * engine::AudioEngine::outputRate;
            while (owed >= deviceBlock) {
                engine.render(block.data(), deviceBlock);
                for (int f = 0; f < deviceBlock; ++f) {
                    heard.push_back(block[2 * static_cast<std::size_t>(f)]);
                }
                owed -= deviceBlock;
            }
        }
    }
    void deviceSeconds(double s, double fps = 60) {
        harness.loop.clock().setVirtualStep(1.0 / fps);
        deviceFrames(static_cast<int>(std::lround(s * fps)));
    }
    static constexpr int deviceBlock = 1024;
    double owed = 0;
    std::vector<float> heard;

    static inline std::vector<std::string> script;
    engine::AudioEngine engine;
    DirectorHarness harness;
};

}  // namespace testing_support
