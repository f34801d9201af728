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
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using audio::AudioChannel;
using audio::ChannelType;
using audio::SoundManager;
using testing_support::SoundGame;

// A measured figure, kept in the test's report (--gtest_output) for the record.
void figure(const std::string& name, double value) {
    ::testing::Test::RecordProperty(name, std::to_string(value));
}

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
    g.harness.game().settings()->setVolume(game::GameSettings::Volume::Master, 1);
    g.harness.game().settings()->setVolume(game::GameSettings::Volume::OST, 0.5f);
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
    figure("quieter_after_close_dB", before - after);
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
        figure(std::string("click_dBFS: ") + c.what, clickDb(g.heard, from));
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
            figure("level_dBFS: " + where, heard);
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
    figure("largest_change_in_2ms_dB", most);
    EXPECT_LT(most, 2.0) << "the largest change of the gain within 2 ms, in dB";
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
    figure("seek_click_dBFS", clickDb(g.heard, from));
    EXPECT_LT(clickDb(g.heard, from), -40) << "the step of the jump from 1 s to 8 s";
}

// A voice of the SFXMain group plays the clip once; the output's two channels, rendered in
// device blocks for `seconds`.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};
Stereo renderClip(const engine::AudioClip& clip, double seconds, bool loop = false, float pitch = 1,
                  double fromSeconds = 0) {
    engine::AudioEngine engine(testing_support::gameMixer(),
                               engine::AudioEngine::Streaming::ByCaller);
    const int voice = engine.acquireVoice();
    engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
    engine.setLoop(voice, loop);
    engine.setPitch(voice, pitch);
    // Watched while it plays here (the caller owns it).
    const std::shared_ptr<const engine::AudioClip> watched(&clip, [](const auto*) {});
    engine.watchStream(watched);
    engine.play(voice, &clip, fromSeconds);
    Stereo out;
    std::vector<float> block(2 * 1024);
    for (int done = 0; done < seconds * 48000; done += 1024) {
        engine.serviceStreams();
        engine.render(block.data(), 1024);
        for (int f = 0; f < 1024; ++f) {
            out.left.push_back(block[2 * static_cast<std::size_t>(f)]);
            out.right.push_back(block[2 * static_cast<std::size_t>(f) + 1]);
        }
    }
    return out;
}

std::vector<float> sineSamples(double hz, double seconds, int rate, float amplitude) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = amplitude * static_cast<float>(
                               std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// 7. Samples that are no number (or wild) in a file never reach the output: the rest of the
// file plays at its level, and the output stays finite and within full scale.
TEST(RenderedSignal, SamplesThatAreNoNumbersAreCleaned) {
    testing_support::TempFolder folder;
    std::vector<float> samples = sineSamples(1000, 1, 48000, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 100; i < samples.size(); i += 1777) {
        samples[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 ? inf : -inf);
    }
    const std::string path = folder / "hostile.wav";
    ASSERT_TRUE(engine::writeAudio(path, engine::AudioClip("hostile", 1, 48000, samples),
                                   engine::WriteAs::WavFloat));
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<engine::AudioClip> clip = *decoded;
    const Stereo out = renderClip(*clip, 0.9);
    const auto notFinite =
        std::count_if(out.left.begin(), out.left.end(), [](float v) { return !std::isfinite(v); });
    figure("samples_not_finite", static_cast<double>(notFinite));
    EXPECT_EQ(notFinite, 0) << "samples written to the output that are no number";
    float peak = 0;
    for (const float v : out.left) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(toDb(peak), 0.0) << "peak in dBFS";
    EXPECT_NEAR(levelDb(out.left, 24000), toDb(0.5 / std::sqrt(2.0)), 0.1);
}

// 7. Files of six and eight channels are mixed down to two with the usual factors: front
// left and right as they are, centre and surrounds at -3 dB, the low-frequency channel left
// out. Vorbis orders its channels otherwise than wav, and both are followed.
TEST(RenderedSignal, SurroundFilesAreMixedDownToTwoChannels) {
    testing_support::TempFolder folder;
    struct Case {
        const char* what;
        int channels;
        engine::WriteAs as;
        int channel;    // the one that holds the tone
        double leftDb;  // what left and right carry of it
        double rightDb;
    };
    const double off = -144;
    const std::vector<Case> cases{
        {"5.1 wav, centre", 6, engine::WriteAs::WavFloat, 2, -3.01, -3.01},
        {"5.1 wav, front right", 6, engine::WriteAs::WavFloat, 1, off, 0},
        {"5.1 wav, low frequencies", 6, engine::WriteAs::WavFloat, 3, off, off},
        {"5.1 wav, rear left", 6, engine::WriteAs::WavFloat, 4, -3.01, off},
        {"7.1 wav, centre", 8, engine::WriteAs::WavFloat, 2, -3.01, -3.01},
        {"7.1 wav, side right", 8, engine::WriteAs::WavFloat, 7, off, -3.01},
        {"5.1 ogg, centre", 6, engine::WriteAs::OggVorbis, 1, -3.01, -3.01},
        {"5.1 ogg, front right", 6, engine::WriteAs::OggVorbis, 2, off, 0},
        {"5.1 ogg, low frequencies", 6, engine::WriteAs::OggVorbis, 5, off, off},
        {"7.1 ogg, rear right", 8, engine::WriteAs::OggVorbis, 6, off, -3.01},
    };
    const std::vector<float> tone = sineSamples(440, 1, 48000, 0.5f);
    const double toneDb = toDb(0.5 / std::sqrt(2.0));
    for (const Case& c : cases) {
        std::vector<float> samples(tone.size() * static_cast<std::size_t>(c.channels), 0.0f);
        for (std::size_t f = 0; f < tone.size(); ++f) {
            samples[f * static_cast<std::size_t>(c.channels) +
                    static_cast<std::size_t>(c.channel)] = tone[f];
        }
        const std::string path =
            folder / (c.as == engine::WriteAs::OggVorbis ? "surround.ogg" : "surround.wav");
        ASSERT_TRUE(engine::writeAudio(
            path, engine::AudioClip("surround", c.channels, 48000, samples), c.as));
        auto decoded = engine::decodeAudioFile(path);
        ASSERT_TRUE(decoded) << decoded.error();
        const std::shared_ptr<engine::AudioClip> clip = *decoded;
        EXPECT_EQ(clip->channels(), 2) << c.what;
        const Stereo out = renderClip(*clip, 0.8);
        const double tolerance = c.as == engine::WriteAs::OggVorbis ? 0.3 : 0.05;
        for (const auto& [side, want] :
             {std::pair{&out.left, c.leftDb}, std::pair{&out.right, c.rightDb}}) {
            const double heard = levelDb(*side, 24000) - toneDb;
            figure(
                std::string("downmix_dB: ") + c.what + (side == &out.left ? ", left" : ", right"),
                heard);
            if (want == off) {
                EXPECT_LT(heard, -40) << c.what << (side == &out.left ? ", left" : ", right");
            } else {
                EXPECT_NEAR(heard, want, tolerance)
                    << c.what << (side == &out.left ? ", left" : ", right");
            }
        }
    }
}

// 7. An ogg file cut short (34 of its 60 s there) plays what decodes and says what is lost.
TEST(RenderedSignal, ACutShortOggPlaysWhatDecodes) {
    testing_support::TempFolder folder;
    const std::string whole = folder / "whole.ogg";
    ASSERT_TRUE(engine::writeAudio(
        whole, engine::AudioClip("long", 1, 22050, sineSamples(440, 60, 22050, 0.5f)),
        engine::WriteAs::OggVorbis));
    const engine::Result<std::string> bytes = engine::readWholeFile(whole, 1 << 24);
    ASSERT_TRUE(bytes);
    testing_support::LogCapture log;
    auto decoded =
        engine::decodeAudio("cut.ogg", std::string_view(*bytes).substr(0, bytes->size() * 34 / 60));
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<engine::AudioClip> clip = *decoded;
    figure("cut_short_seconds_decoded", clip->length());
    // The headers take a share of the bytes: a little less than 34 s are there.
    EXPECT_GT(clip->length(), 25) << "the seconds that decode";
    EXPECT_LT(clip->length(), 34);
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "cut.ogg is damaged or cut short"));
    const Stereo out = renderClip(*clip, 1);
    EXPECT_NEAR(levelDb(out.left, 24000), toDb(0.5 / std::sqrt(2.0)), 0.3);
}

// What is not the tone in the samples (harmonics and noise), against the tone, in dB: the
// tone of the known frequency is fitted by least squares and the rest measured.
double thdPlusNoiseDb(const std::vector<float>& s, std::size_t from, double hz) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / 48000;
        const double si = std::sin(w);
        const double ci = std::cos(w);
        ss += si * si;
        cc += ci * ci;
        sc += si * ci;
        ys += s[i] * si;
        yc += s[i] * ci;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double tone = 0;
    double rest = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / 48000;
        const double fit = a * std::sin(w) + b * std::cos(w);
        tone += fit * fit;
        rest += (s[i] - fit) * (s[i] - fit);
    }
    return 10 * std::log10(rest / tone);
}

// 10. Sixteen loud voices at once: the limiter keeps the output within full scale and turns
// it down without distorting it (the limiter without lookahead that pulled the gain down
// at each peak distorted the tone at -16 dB).
TEST(RenderedSignal, SixteenLoudVoicesAreLimitedWithoutDistortion) {
    for (const double hz : {100.0, 300.0, 1000.0}) {
        engine::AudioEngine engine(testing_support::gameMixer());
        const auto clip =
            std::make_shared<engine::AudioClip>("loud", 1, 48000, sineSamples(hz, 2, 48000, 0.9f));
        for (int v = 0; v < 16; ++v) {
            const int voice = engine.acquireVoice();
            engine.setGroup(voice, engine.mixer().findGroup("SFXMain"));
            engine.setLoop(voice, true);
            engine.play(voice, clip.get(), 0);
        }
        std::vector<float> left;
        std::vector<float> block(2 * 1024);
        float peak = 0;
        for (int done = 0; done < 48000; done += 1024) {
            engine.render(block.data(), 1024);
            for (int f = 0; f < 1024; ++f) {
                left.push_back(block[2 * static_cast<std::size_t>(f)]);
                peak = std::max({peak, std::fabs(block[2 * static_cast<std::size_t>(f)]),
                                 std::fabs(block[2 * static_cast<std::size_t>(f) + 1])});
            }
        }
        EXPECT_LE(peak, 1.0f) << hz << " Hz";
        const double thd = thdPlusNoiseDb(left, 24000, hz);
        figure("thd_plus_noise_dB_at_" + std::to_string(int(hz)) + "Hz", thd);
        figure("peak_at_" + std::to_string(int(hz)) + "Hz", peak);
        EXPECT_LT(thd, -40) << "THD+N at " << hz << " Hz, dB";
        EXPECT_GT(levelDb(left, 24000), -3.5) << "limited to full scale, not silenced";
    }
}

// 8. A looping clip at 22.05 kHz goes round without a seam: converted as a loop, the tone
// that fills it in whole periods stays a clean tone through the loop point, also where the
// clip's length at 48 kHz would not be a whole number of frames (it then plays a millionth
// faster). Converted as a one-shot, the seam was an error at -31 dB.
TEST(RenderedSignal, ConvertedLoopsGoRoundWithoutASeam) {
    testing_support::TempFolder folder;
    struct Case {
        std::size_t frames;
        int cycles;
    };
    for (const Case c : {Case{22050, 1000}, Case{6617, 300}}) {
        const double hz = c.cycles * 22050.0 / static_cast<double>(c.frames);
        std::vector<float> samples(c.frames);
        for (std::size_t i = 0; i < c.frames; ++i) {
            samples[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * c.cycles *
                                                            static_cast<double>(i) /
                                                            static_cast<double>(c.frames)));
        }
        const std::string path = folder / "loop.wav";
        ASSERT_TRUE(engine::writeAudio(path, engine::AudioClip("loop", 1, 22050, samples),
                                       engine::WriteAs::WavFloat));
        auto decoded = engine::decodeAudioFile(path);
        ASSERT_TRUE(decoded) << decoded.error();
        const std::shared_ptr<engine::AudioClip> clip = *decoded;
        const auto period = static_cast<std::size_t>(clip->frames());
        const Stereo out = renderClip(*clip, 2.5 * static_cast<double>(period) / 48000 + 0.1, true);
        // Where the second round begins (the limiter's delay on), and 50 ms either side.
        const std::size_t seam = 2 * period + engine::Limiter::delay;
        std::vector<float> around(out.left.begin() + static_cast<std::ptrdiff_t>(seam - 2400),
                                  out.left.begin() + static_cast<std::ptrdiff_t>(seam + 2400));
        const double played = c.cycles * 48000.0 / static_cast<double>(period);
        const double error_dB = thdPlusNoiseDb(around, 0, played);
        figure("loop_seam_error_dB_" + std::to_string(c.frames) + "_frames", error_dB);
        EXPECT_LT(error_dB, -80) << c.frames << " frames at 22.05 kHz, " << hz << " Hz";
    }
}

// A converted clip's loop ends are those of its middle round when three rounds are converted
// at once, sample for sample, though only the ends are kept: for a clip long enough to have
// two ends and for one whose whole is its loop.
TEST(RenderedSignal, ConvertedLoopEndsAreTheMiddleOfThreeRounds) {
    testing_support::TempFolder folder;
    for (const std::size_t frames : {std::size_t{40000}, std::size_t{3001}}) {
        std::vector<float> samples(frames * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] =
                0.4f * static_cast<float>(std::sin(0.0123 * static_cast<double>(i * i % 9973)));
        }
        const std::string path = folder / "ends.wav";
        ASSERT_TRUE(engine::writeAudio(path, engine::AudioClip("ends", 2, 22050, samples),
                                       engine::WriteAs::WavFloat));
        auto decoded = engine::decodeAudioFile(path);
        ASSERT_TRUE(decoded) << decoded.error();
        const std::shared_ptr<engine::AudioClip> clip = *decoded;
        ASSERT_TRUE(clip->hasLoopSeam());
        const auto out = static_cast<std::size_t>(clip->frames());
        const double toRate = static_cast<double>(out) * 22050 / static_cast<double>(frames);
        std::vector<float> rounds;
        for (int r = 0; r < 3; ++r) {
            rounds.insert(rounds.end(), samples.begin(), samples.end());
        }
        const auto whole = engine::resampledTo(rounds, 2, 22050, toRate, 3 * out);
        ASSERT_TRUE(whole);
        const std::int64_t seam = engine::AudioClip::loopSeamFrames;
        for (const std::int64_t at : {std::int64_t{0}, static_cast<std::int64_t>(out) - 1}) {
            std::int64_t first = 0;
            std::int64_t count = 0;
            const float* ends = clip->loopBlock(at, first, count);
            ASSERT_NE(ends, nullptr);
            EXPECT_EQ(count, out < 4 * static_cast<std::size_t>(seam)
                                 ? static_cast<std::int64_t>(out)
                                 : seam);
            for (std::int64_t i = 0; i < count * 2; ++i) {
                ASSERT_EQ(ends[i], (*whole)[(out + static_cast<std::size_t>(first)) * 2 +
                                            static_cast<std::size_t>(i)])
                    << frames << " frames, from frame " << first << ", sample " << i;
            }
        }
    }
}

// 8. The same for a long 44.1 kHz piece that streams (the soundtrack loops so): a length that
// is a whole number of frames at 48 kHz goes round without a seam (the ends of its blocks,
// converted each without the other, met at -80 dB).
TEST(RenderedSignal, StreamedLoopsGoRoundWithoutASeam) {
    testing_support::TempFolder folder;
    const std::size_t frames = 44100 * 23;  // 147 * 6900: whole at 48 kHz
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // 441 Hz: whole periods in the piece.
        samples[2 * i] = samples[2 * i + 1] =
            0.5f * static_cast<float>(
                       std::sin(2 * std::numbers::pi * 441 * static_cast<double>(i) / 44100));
    }
    const std::string path = folder / "piece.wav";
    ASSERT_TRUE(engine::writeAudio(path, engine::AudioClip("piece", 2, 44100, samples),
                                   engine::WriteAs::WavFloat));
    auto decoded = engine::decodeAudioFile(path);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::shared_ptr<engine::AudioClip> clip = *decoded;
    ASSERT_TRUE(clip->isStreamed());
    const Stereo out = renderClip(*clip, 0.6, true, 1, 22.7);
    const std::size_t seam = static_cast<std::size_t>(0.3 * 48000) + engine::Limiter::delay;
    std::vector<float> around(out.left.begin() + static_cast<std::ptrdiff_t>(seam - 2400),
                              out.left.begin() + static_cast<std::ptrdiff_t>(seam + 2400));
    const double error_dB = thdPlusNoiseDb(around, 0, 441);
    figure("streamed_loop_seam_error_dB", error_dB);
    EXPECT_TRUE(clip->hasLoopSeam());
    EXPECT_LT(error_dB, -100) << "the blocks' own ends: -80 dB";
}

// 9. A pitch other than 1 is interpolated band-limited: a 10 kHz tone (the high end of the
// new-message blip) played at pitches from 0.5 to 1.9 comes out as that tone alone, and
// what a faster pitch lifts above the half rate is left out rather than folded back.
// Linear interpolation left -23 dBc at 10 kHz and pitch 0.9.
TEST(RenderedSignal, PitchIsBandLimited) {
    const auto tone =
        std::make_shared<engine::AudioClip>("tone", 1, 48000, sineSamples(10000, 2, 48000, 0.5f));
    for (const float pitch : {0.5f, 0.9f, 0.95f, 1.05f, 1.1f, 1.37f, 1.9f}) {
        const Stereo out = renderClip(*tone, 1, true, pitch);
        const double dBc = thdPlusNoiseDb(out.left, 12000, 10000.0 * pitch);
        figure("pitch_dBc_at_" + std::to_string(pitch), dBc);
        EXPECT_LT(dBc, -70) << "pitch " << pitch;
    }
    // 20 kHz played 1.5 times as fast would be 30 kHz, folded back to 18 kHz.
    const auto high =
        std::make_shared<engine::AudioClip>("high", 1, 48000, sineSamples(20000, 2, 48000, 0.5f));
    const Stereo out = renderClip(*high, 1, true, 1.5f);
    const double folded = levelDb(out.left, 36000) - toDb(0.5 / std::sqrt(2.0));
    figure("folded_dBc_20kHz_at_1.5", folded);
    EXPECT_LT(folded, -60) << "what folds back, against the tone";
}

}  // namespace
