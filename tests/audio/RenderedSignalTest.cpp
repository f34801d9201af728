// What the player hears, sample by sample: the game's sound manager and mixer render into
// memory in blocks of 1024 frames, as a device would take them, while the frames run in
// virtual time. Each check is a figure in decibels: the size of a step (a click), a level,
// a distortion.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "audio/OfficialSoundTrackPlayer.h"
#include "audio/SoundGame.h"
#include "engine/core/GameObject.h"

namespace {

using audio::AudioChannel;
using audio::ChannelType;
using audio::SoundManager;
using testing_support::SoundGame;

double toDb(double linear) {
    return linear > 0 ? 20 * std::log10(linear) : -144;
}

// The largest click in the samples from `from` on: the second difference, which is 0 for a
// constant level and a straight ramp, and the size of the step where one is cut.
double clickDb(const std::vector<float>& s, std::size_t from = 2) {
    double most = 0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < s.size(); ++i) {
        most = std::max(most, std::fabs(double(s[i]) - 2.0 * s[i - 1] + s[i - 2]));
    }
    return toDb(most);
}

// The level of the last `n` samples (RMS, dB of full scale).
double levelDb(const std::vector<float>& s, std::size_t n = 4800) {
    n = std::min(n, s.size());
    double sum = 0;
    for (std::size_t i = s.size() - n; i < s.size(); ++i) {
        sum += double(s[i]) * s[i];
    }
    return n > 0 ? toDb(std::sqrt(sum / double(n))) : -144;
}

// A clip of one level: what is heard of it is the gain the mix gives it.
std::shared_ptr<engine::AudioClip> level(float value, double seconds = 4) {
    return std::make_shared<engine::AudioClip>(
        "level", 1, 48000, std::vector<float>(static_cast<std::size_t>(seconds * 48000), value));
}

// Writes the clip into the asset folder and loads it into the manager's cache under `tag`.
void cache(SoundGame& g, const std::string& tag, const engine::AudioClip& clip) {
    const std::string path = "Sounds/" + tag + ".wav";
    ASSERT_TRUE(engine::writeWav(g.harness.asset + "/" + path, clip));
    g.manager().loadAudioClip(path, tag, true);
    for (int i = 0; i < 20000 && !g.manager().isClipLoaded(tag); ++i) {
        g.frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(g.manager().isClipLoaded(tag));
}

// Full scale everywhere, so levels read as the clips' own.
void unity(SoundGame& g) {
    for (const char* p :
         {"VOLUME_MASTER", "VOLUME_SFX", "VOLUME_OST", "VOLUME_OSTMain", "VOLUME_UI"}) {
        g.manager().setChannelVolume(p, 1);
    }
}

// 1. The soundtrack player fades the story's music out while it is open and back when it
// closes: back to where it was, not to the music slider's level counted a second time.
TEST(RenderedSignal, StoryMusicComesBackToItsLevelWhenTheSoundtrackPlayerCloses) {
    SoundGame g;
    cache(g, "music", *level(0.5f, 20));
    g.harness.game().settings->setVolume(game::GameSettings::Volume::Master, 1);
    g.harness.game().settings->setVolume(game::GameSettings::Volume::OST, 0.5f);
    g.manager().setChannelVolume("VOLUME_OSTMain", 1);
    SoundManager& m = g.manager();
    m.playChannel(ChannelType::OST, "Main", "music", 1, false, true, false, 1);
    g.deviceSeconds(0.5);
    const double before = levelDb(g.heard);
    auto& player = g.harness.loop.activeScene()
                       .createRoot("OfficialSoundTrackPlayer")
                       .addComponent<audio::OfficialSoundTrackPlayer>();
    player.show();
    g.deviceSeconds(3);
    EXPECT_LT(levelDb(g.heard), -90) << "faded out while the player is open";
    player.hide();
    g.deviceSeconds(3);
    const double after = levelDb(g.heard);
    EXPECT_NEAR(before, -12.04, 0.1) << "the clip's -6 dB under the slider's -6 dB";
    EXPECT_NEAR(after, before, 0.1)
        << "the story's music is " << before - after << " dB quieter after the player closed";
}

// 2. Whatever ends a sound, it falls to silence over a ramp: a play on a channel whose clip
// before is still fading out, a channel removed or replaced, the manager going with its
// scene. The click is the largest second difference of a constant level: a cut voice makes
// one the size of its gain (0.46 of full scale), a 2 ms ramp one of 1/96 of it.
TEST(RenderedSignal, EveryVoiceEndsThroughARamp) {
    struct Case {
        const char* what;
        std::function<void(SoundGame&)> end;
    };
    const std::vector<Case> cases{
        {"a play while the clip before fades out",
         [](SoundGame& g) {
             g.manager().playChannel(ChannelType::OST, "X", "b", 1, false, true, true, 0.5f);
             g.deviceSeconds(0.4);
             g.manager().playChannel(ChannelType::OST, "X", "a", 1, false, true, true, 0.5f);
         }},
        {"a play without a fade while the clip before fades out",
         [](SoundGame& g) {
             g.manager().playChannel(ChannelType::SFX, "X", "b", 1, false, true, false, 1);
             g.deviceSeconds(0.2);
             g.manager().playChannel(ChannelType::SFX, "X", "a", 1, false, true, false, 1);
         }},
        {"the channel removed",
         [](SoundGame& g) {
             g.manager().removeChannel(ChannelType::SFX, "X");
         }},
        {"the channel replaced",
         [](SoundGame& g) {
             g.manager().addChannel(ChannelType::SFX, "X", "SFX");
         }},
        {"the scene goes (a reload or a load)",
         [](SoundGame& g) {
             engine::GameObject::destroy(g.manager().gameObject());
         }},
    };
    for (const Case& c : cases) {
        SoundGame g;
        cache(g, "a", *level(0.5f));
        cache(g, "b", *level(0.5f));
        unity(g);
        for (ChannelType type : {ChannelType::SFX, ChannelType::OST}) {
            g.manager().addChannel(type, "X", "AUTO");
            g.manager().playChannel(type, "X", "a", 1, false, true, false, 1);
        }
        g.deviceSeconds(0.3);
        const std::size_t from = g.heard.size();
        c.end(g);
        g.deviceSeconds(1);
        // Two voices at 0.5 falling over 2 ms together: -39.6 dB; one cut at 0.46: -6.7 dB.
        EXPECT_LT(clickDb(g.heard, from), -36) << c.what;
    }
}

// 3. Every command in every state of a channel, and what is heard five seconds later: clip
// "a" plays at -6 dB, clip "b" at -12 dB, silence below -90 dB.
TEST(RenderedSignal, EveryCommandInEveryStateOfAChannel) {
    enum Heard { Silence, A, B };
    struct State {
        const char* name;
        std::function<void(SoundGame&, AudioChannel&)> reach;
        AudioChannel::State state;
    };
    struct Command {
        const char* name;
        std::function<void(SoundGame&)> run;
    };
    SoundManager* m = nullptr;
    const auto play = [&m](const char* clip, bool fade) {
        m->playChannel(ChannelType::OST, "Main", clip, 1, false, true, fade, 0.5f);
    };
    const std::vector<State> states{
        {"stopped", [](SoundGame&, AudioChannel&) {}, AudioChannel::State::Stopped},
        {"playing",
         [&](SoundGame& g, AudioChannel&) {
             play("a", false);
             g.deviceFrames(2);
         },
         AudioChannel::State::Playing},
        {"fading to pause",
         [&](SoundGame& g, AudioChannel&) {
             play("a", false);
             g.deviceFrames(2);
             m->pauseChannel(ChannelType::OST, "Main", 0.5f);
             g.deviceFrames(20);
         },
         AudioChannel::State::FadingToPause},
        {"paused",
         [&](SoundGame& g, AudioChannel&) {
             play("a", false);
             g.deviceFrames(2);
             m->pauseChannel(ChannelType::OST, "Main", 5);
             g.deviceSeconds(1);
         },
         AudioChannel::State::Paused},
        {"fading to stop",
         [&](SoundGame& g, AudioChannel&) {
             play("a", false);
             g.deviceFrames(2);
             m->stopChannel(ChannelType::OST, "Main", 0.5f);
             g.deviceFrames(20);
         },
         AudioChannel::State::FadingToStop},
        {"cross-fading from b to a",
         [&](SoundGame& g, AudioChannel&) {
             play("b", false);
             g.deviceFrames(2);
             play("a", true);
             g.deviceFrames(20);
         },
         AudioChannel::State::Playing},
    };
    const auto pause = [&m] {
        m->pauseChannel(ChannelType::OST, "Main", 2);
    };
    const auto resume = [&m] {
        m->resumeChannel(ChannelType::OST, "Main", 2);
    };
    const auto stop = [&m] {
        m->stopChannel(ChannelType::OST, "Main", 2);
    };
    const std::vector<Command> commands{
        {"PLAY b",
         [&](SoundGame&) {
             play("b", true);
         }},
        {"PAUSE",
         [&](SoundGame&) {
             pause();
         }},
        {"RESUME",
         [&](SoundGame&) {
             resume();
         }},
        {"STOP",
         [&](SoundGame&) {
             stop();
         }},
        {"PAUSE then RESUME",
         [&](SoundGame& g) {
             pause();
             g.deviceFrames(10);
             resume();
         }},
        {"STOP then RESUME",
         [&](SoundGame& g) {
             stop();
             g.deviceFrames(10);
             resume();
         }},
    };
    // Rows: states in the order above; columns: commands in the order above.
    const Heard expected[6][6] = {
        {B, Silence, Silence, Silence, Silence, Silence},  // stopped
        {B, Silence, A, Silence, A, Silence},              // playing
        {B, Silence, A, Silence, A, Silence},              // fading to pause
        {B, Silence, A, Silence, A, Silence},              // paused
        {B, Silence, Silence, Silence, Silence, Silence},  // fading to stop
        {B, Silence, A, Silence, A, Silence},              // cross-fading to a
    };
    for (std::size_t si = 0; si < states.size(); ++si) {
        for (std::size_t ci = 0; ci < commands.size(); ++ci) {
            SoundGame g;
            m = &g.manager();
            cache(g, "a", *level(0.5f, 30));
            cache(g, "b", *level(0.25f, 30));
            unity(g);
            AudioChannel& channel = *m->channel(ChannelType::OST, "Main");
            for (AudioChannel* c = &channel; c != nullptr; c = nullptr) {
                c->isLooping = true;
            }
            states[si].reach(g, channel);
            const std::string where = std::string(commands[ci].name) + " while " + states[si].name;
            EXPECT_EQ(channel.state(), states[si].state) << where << ": the state is reached";
            commands[ci].run(g);
            g.deviceSeconds(5);
            const double heard = levelDb(g.heard);
            switch (expected[si][ci]) {
                case Silence:
                    EXPECT_LT(heard, -90) << where;
                    break;
                case A:
                    EXPECT_NEAR(heard, -6.02, 0.1) << where;
                    break;
                case B:
                    EXPECT_NEAR(heard, -12.04, 0.1) << where;
                    break;
            }
        }
    }
}

// 4. A story may play on any number of channel ids over a game: a channel that is done
// gives its voices back, so the 400th id sounds as the first did.
TEST(RenderedSignal, ChannelsThatAreDoneGiveTheirVoicesBack) {
    SoundGame g;
    cache(g, "blip", *level(0.5f, 0.05));
    unity(g);
    SoundManager& m = g.manager();
    for (int i = 0; i < 400; ++i) {
        std::string id = "Blip";
        id += std::to_string(i);
        m.addChannel(ChannelType::SFX, id, "AUTO");
        m.playChannel(ChannelType::SFX, id, "blip", 1, false, false, false, 1);
        const std::size_t from = g.heard.size();
        g.deviceFrames(6);
        float peak = 0;
        for (std::size_t k = from; k < g.heard.size(); ++k) {
            peak = std::max(peak, std::fabs(g.heard[k]));
        }
        ASSERT_NEAR(toDb(peak), -6.02, 0.1) << "channel id " << i << " is heard";
    }
    EXPECT_LT(g.engine.voicesTaken(), 16) << "the voices of channels that are done are free";
}

// 5. A fade written once a frame is heard as a line, not a staircase: within any 2 ms the
// gain moves by no more than a share of what it moves in a frame. At 30 frames a second a
// cross-fade at speed 0.5 used to take its steps of up to 7 dB each in 2 ms and then hold.
TEST(RenderedSignal, FadesAreLinesNotStaircases) {
    SoundGame g;
    cache(g, "a", *level(0.5f, 10));
    cache(g, "b", *level(0.5f, 10));
    unity(g);
    SoundManager& m = g.manager();
    m.playChannel(ChannelType::OST, "Main", "a", 1, false, true, false, 1);
    g.deviceSeconds(0.5, 30);
    const std::size_t from = g.heard.size();
    m.stopChannel(ChannelType::OST, "Main", 0.5f);  // the fade-out half of a cross-fade
    g.deviceSeconds(3, 30);
    double most = 0;
    constexpr std::size_t window = 96;  // 2 ms
    for (std::size_t i = from; i + window < g.heard.size(); ++i) {
        const double a = g.heard[i];
        const double b = g.heard[i + window];
        if (a > 0.005 && b > 0.005) {  // above -40 dB
            most = std::max(most, std::fabs(toDb(a) - toDb(b)));
        }
    }
    EXPECT_LT(most, 1.0) << "the largest change of the gain within 2 ms, in dB";
    EXPECT_LT(levelDb(g.heard), -90) << "and the fade ends in silence";
}

// 6. A seek by key on the soundtrack player mutes, seeks and unmutes within one frame: the
// jump itself must not be heard as a step.
TEST(RenderedSignal, ASeekWithinOneFrameIsNotHeardAsAStep) {
    SoundGame g;
    std::vector<float> rising(48000 * 10);
    for (std::size_t i = 0; i < rising.size(); ++i) {
        rising[i] = 0.5f * static_cast<float>(i) / static_cast<float>(rising.size());
    }
    cache(g, "track", engine::AudioClip("rising", 1, 48000, rising));
    unity(g);
    SoundManager& m = g.manager();
    m.addChannel(ChannelType::OST, "OSTPlayer", "OSTPlayerAndMainMenu");
    m.playChannel(ChannelType::OST, "OSTPlayer", "track", 1, false, true, false, 1);
    g.deviceSeconds(1);
    const std::size_t from = g.heard.size();
    engine::AudioSource* source = m.getCurrentAudioSource(ChannelType::OST, "OSTPlayer");
    source->setVolume(0);  // as the player does on a press
    source->setTime(8);
    source->setVolume(1);  // and on the release, in the same frame for a key
    g.deviceSeconds(0.5);
    EXPECT_NEAR(g.heard.back(), 0.5f * 8.5f / 10, 0.01) << "it plays from 8 s on";
    EXPECT_LT(clickDb(g.heard, from), -40) << "the step of the jump from 1 s to 8 s";
}

}  // namespace
