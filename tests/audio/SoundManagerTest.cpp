// The sound manager in a running game, in virtual time: the SOUND commands, volume
// conversions and fades, channel fades and cross-fades, pitch bounds, skipping, and the
// audio part of saves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "audio/SoundGame.h"
#include "audio/SoundManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Files.h"
#include "game/DirectorHarness.h"
#include "support/LogCapture.h"

namespace {

using audio::ChannelType;
using audio::SoundManager;
using testing_support::DirectorHarness;
using testing_support::SoundGame;

// The decoded clip a tag's entry holds: none while it is not decoded.
std::shared_ptr<engine::AudioClip> decodedClip(const SoundManager& m, const std::string& tag) {
    // A linear scan over the entries the manager knows, comparing tags. Several tests call this
    // again after running frames, because an entry's clip can be filled in between two calls.
    for (const game::AudioClipInfo& info : m.loadedClips()) {
        if (info.nameTag == tag) {
            return info.clip;
        }
    }
    // An unknown tag and a known but undecoded clip both come back as null, so a test that needs
    // to tell them apart also asks isClipLoaded.
    return nullptr;
}

// A saved channel at full volume with its clip at `time`, neither playing nor paused.
game::AudioChannelInfo channelRecord(std::uint8_t type, const std::string& group,
                                     const std::string& id, const std::string& clip, float time) {
    // The mixer group comes before the channel's name in the parameters, and all three strings
    // have the same type, so swapped arguments would still compile. Callers set isPlaying or
    // isPaused on the result themselves.
    game::AudioChannelInfo record;
    record.channelType = type;
    record.audioMixerGroup = group;
    record.cmdNameTag = id;
    record.presentAudioClipTag = clip;
    record.currTime = time;
    record.vol = 1;
    return record;
}

TEST(SoundManager, VolumeConversions) {
    struct Case {
        float vol;
        float dB;
    };
    // The level is 20 * log10(vol): 0.5 gives -6.0206 dB and 1.5 gives +3.5218 dB, so values above
    // 1 amplify. Zero has no logarithm, and -144 dB stands in for silence.
    for (const Case& c : {Case{0, -144}, Case{0.5f, -6.0206f}, Case{1, 0}, Case{1.5f, 3.5218f}}) {
        EXPECT_NEAR(SoundManager::ZeroOneFloat_To_dB(c.vol), c.dB, 1e-3) << c.vol;
    }
    // The way back is 10^(dB / 20): 10^(-0.30103) is 0.5.
    EXPECT_NEAR(SoundManager::dB_To_ZeroOneFloat(-6.0206f), 0.5f, 1e-4);
}

TEST(SoundManager, LevelsLockAndParameterFades) {
    SoundGame g;
    SoundManager& m = g.manager();
    // Without a third argument the level is set at once, so the mixer can be read with no frame
    // run in between.
    m.setChannelVolume("VOLUME_OST", 0.5f);
    EXPECT_NEAR(*g.engine.mixer().getFloat("VOLUME_OST"), -6.0206f, 1e-3);
    const float master = *g.engine.mixer().getFloat("VOLUME_MASTER");  // the stored 0.8
    EXPECT_NEAR(master, -1.9382f, 1e-3);
    // The lock has to hold on two paths, a direct setChannelVolume and a refresh from the
    // settings. The level read above, 20 * log10(0.8), is the reference for both.
    m.lockMasterVolume(true);
    m.setChannelVolume("VOLUME_MASTER", 0.3f);
    EXPECT_FLOAT_EQ(*g.engine.mixer().getFloat("VOLUME_MASTER"), master);
    game::GameSettings& settings = *g.harness.game().settings();
    // The field is written directly here, so the explicit refresh on the next line is what carries
    // it to the mixer. SFX must move while the locked master does not, which shows that the lock
    // covers one level and not the whole refresh.
    settings.volume_SFX = 0.5f;
    m.refreshValues_fromSettings(settings);
    EXPECT_NEAR(*g.engine.mixer().getFloat("VOLUME_SFX"), -6.0206f, 1e-3);
    EXPECT_FLOAT_EQ(*g.engine.mixer().getFloat("VOLUME_MASTER"), master)
        << "a locked master stays where it was";

    // The third argument is a rate in fades per second: 0.5 makes the fade last 1 / 0.5 = 2 s. The
    // call starts it, and the frames that follow carry it out.
    m.setChannelVolume("VOLUME_UI", 0.0f, 0.5f);
    g.seconds(1.0);
    const float halfway = *g.engine.mixer().getFloat("VOLUME_UI");
    EXPECT_GT(halfway, -144.0f);
    EXPECT_LT(halfway, 0.0f);
    // Together with the first second this makes 60 + 63 = 123 frames, three more than the 120 of a
    // two-second fade, so rounding in the summed frame times cannot leave it one step short.
    g.seconds(1.05);
    EXPECT_FLOAT_EQ(*g.engine.mixer().getFloat("VOLUME_UI"), -144.0f)
        << "ends after 2 s on the exact target";
}

// The stored volumes reach the mixer when the game starts, and every change at once.
TEST(SoundManager, StoredVolumesReachTheMixerAtStartAndOnEveryChange) {
    // The preference has to be stored through the callback, which runs before the boot; set
    // afterwards, it would miss the start that is being checked. 20 * log10(0.1) is -20 dB.
    SoundGame g([](DirectorHarness& h) { h.preferences.setFloat("volume_MASTER", 0.1f); });
    EXPECT_NEAR(*g.engine.mixer().getFloat("VOLUME_MASTER"), -20.0f, 1e-3)
        << "master volume 0.1 plays at -20 dB, not 0 dB";
    g.harness.game().settings()->setVolume(game::GameSettings::Volume::OST, 0.5f);
    EXPECT_NEAR(*g.engine.mixer().getFloat("VOLUME_OST"), -6.0206f, 1e-3);
    // A volume below zero ends on the same -144 dB floor as zero, rather than reaching the
    // logarithm.
    g.harness.game().settings()->setVolume(game::GameSettings::Volume::SFX, -3);
    EXPECT_EQ(*g.engine.mixer().getFloat("VOLUME_SFX"), -144.0f);
}

// A story's many channels all sound, and replacing channels leaves nothing behind.
// "C0", "C1", ...: built by appending, which GCC 12 at -O3 does not mistake for an
// overlapping copy as it does "C" + std::to_string(i).
std::string channelName(int i) {
    std::string name(1, 'C');
    name += std::to_string(i);
    return name;
}

TEST(SoundManager, ManyChannelsSoundAndReplacedOnesLeaveNothing) {
    SoundGame g;
    SoundManager& m = g.manager();
    // One entry serves all hundred channels, so the test loads many voices and not many clips.
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    for (int i = 0; i < 100; ++i) {
        m.addChannel(ChannelType::SFX, channelName(i), "SFX");
        m.playChannel(ChannelType::SFX, channelName(i), "a", 1, false, true, false, 1);
    }
    // The clip is undecoded when the plays are issued. The first frame brings the decoded clip and
    // the second lets the waiting channels start.
    g.frames(2);
    int playing = 0;
    for (int i = 0; i < 100; ++i) {
        playing += m.channel(ChannelType::SFX, channelName(i))->source(0)->isPlaying();
    }
    EXPECT_EQ(playing, 100) << "not only the first 29";

    // Counts the AudioSource components anywhere below the manager's object, inactive ones too, so
    // a source that was merely switched off instead of removed would still show up.
    const auto sources = [&g] {
        std::vector<engine::AudioSource*> all;
        g.harness.loop.findObject("SoundManager")
            ->getComponentsInChildren(all, engine::FindMode::IncludeInactive);
        return all.size();
    };
    // The baseline is taken with the hundred channels already present. C1 is among them, so all
    // 500 calls below replace a channel and none adds one; leftovers would show as up to 1000
    // extra sources.
    const std::size_t before = sources();
    for (int i = 0; i < 500; ++i) {
        m.addChannel(ChannelType::SFX, "C1", "SFX");
    }
    // The count waits for three frames, so that objects given up in the loop have time to go.
    g.frames(3);
    EXPECT_EQ(sources(), before) << "each replaced channel takes its two sources with it";
}

// A packaged clip is known at once and decoded only when it first plays, on the loader
// thread, never in the frame that plays it; in virtual time it sounds from the next frame.
// Asked for twice it is one entry; a save names it whether decoded or not; a clip never
// played is never decoded.
TEST(SoundManager, PackagedClipsDecodeWhenFirstPlayedOffTheFrameLoop) {
    SoundGame g;
    SoundManager& m = g.manager();
    const auto entry = [&m](const std::string& tag) {
        return decodedClip(m, tag);
    };
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    m.loadAudioClip("Audio/UI/ChatApp/newText", "never", false);
    EXPECT_TRUE(m.isClipLoaded("a"));
    // Undecoded is not the same as pending: the entry counts as loaded from the moment it is
    // known, although it holds no clip yet.
    EXPECT_FALSE(m.loadPending("a"));
    EXPECT_EQ(entry("a"), nullptr) << "not decoded before it plays";
    game::GameSave save;
    m.updateSaveFile(save);
    ASSERT_TRUE(save.loadedAudio);
    // An assertion that ends the test, since front() on an empty list below would be undefined.
    ASSERT_EQ(save.loadedAudio->size(), 2u) << "one entry a clip, decoded or not";
    EXPECT_EQ(save.loadedAudio->front().nameTag, "a");
    EXPECT_EQ(save.loadedAudio->front().path, "Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch");

    // The static call needs no manager reference and plays on the SFX channel named Main, which
    // the next line looks up.
    SoundManager::playEffect("Main", "a");
    audio::AudioChannel& c = *m.channel(ChannelType::SFX, "Main");
    EXPECT_TRUE(c.waitsForClip()) << "the frame that plays it does not decode it";
    EXPECT_EQ(entry("a"), nullptr);
    // The two steps are kept apart on purpose: after this frame the entry holds its clip, and
    // after the following one the channel has stopped waiting and its source plays.
    g.frames(1);
    ASSERT_NE(entry("a"), nullptr);
    EXPECT_GT(entry("a")->length(), 0);
    g.frames(1);
    EXPECT_FALSE(c.waitsForClip());
    EXPECT_TRUE(c.source(0)->isPlaying()) << "the effect sounds once its clip is there";
    EXPECT_EQ(entry("never"), nullptr) << "a clip never played costs nothing";
    // Playing fills in the existing entry and adds none, so the count is still the two from
    // loading.
    EXPECT_EQ(m.loadedClips().size(), 2u);

    testing_support::LogCapture log;
    // A packaged path that does not exist is found out in the call itself: the error is logged and
    // no usable entry results, with no frame run.
    m.loadAudioClip("Audio/UI/NoSuchClip", "missing", false);
    EXPECT_FALSE(m.isClipLoaded("missing"));
    EXPECT_TRUE(log.contains(engine::LogKind::Error,
                             "Asset Audio File could not be found: Audio/UI/NoSuchClip"));
}

// A save taken while a packaged clip sounded loads with that clip sounding where it stood
// in the frame the channel is made, though it was not decoded before.
TEST(SoundManager, ASoundingPackagedClipIsRestoredWhereItStood) {
    auto save = std::make_shared<game::GameSave>();
    save->loadedAudio = {
        {{nullptr, "glitch", "Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", false}}};
    save->audioChannelsStatus = {
        {channelRecord(game::AudioChannelInfo::CHANNELTYPE_SFX, "SFX", "Glitch", "glitch", 0.5f)}};
    // The record must be complete before the game is built on the next line, because the SoundGame
    // constructor copies the save to the shelf and then boots from it.
    save->audioChannelsStatus->front().isPlaying = true;
    SoundGame g(save);
    SoundManager& m = g.manager();
    EXPECT_FALSE(g.harness.game().isLoading(game::LoadingPart::SoundManager));
    audio::AudioChannel* c = m.channel(ChannelType::SFX, "Glitch");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->waitsForClip()) << "the clip was decoded before the channel was made";
    ASSERT_NE(c->getCurrentSource(), nullptr);
    EXPECT_TRUE(c->getCurrentSource()->isPlaying());
    // The tolerance of 0.02 s is a little more than one frame at 60 fps (0.0167 s), so the clip
    // may have advanced by one frame but cannot have restarted from zero.
    EXPECT_NEAR(c->getCurrentSource()->time(), 0.5, 0.02);
}

// With nothing heard (the story tool), a packaged clip is decoded only when it first plays:
// one never played costs nothing, one played sounds as it would have.
TEST(SoundManager, UnheardPackagedClipsDecodeWhenFirstPlayed) {
    SoundGame g;
    g.engine.setHeard(false);
    SoundManager& m = g.manager();
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    // The same file under a second tag: decoding goes by entry, so playing "a" must leave this one
    // empty even though the path is identical.
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "never", false);
    EXPECT_TRUE(m.isClipLoaded("a"));
    EXPECT_TRUE(m.isClipLoaded("never"));
    const auto entry = [&m](const std::string& tag) {
        return decodedClip(m, tag);
    };
    EXPECT_EQ(entry("a"), nullptr) << "not decoded yet";
    m.addChannel(ChannelType::SFX, "C", "SFX");
    m.playChannel(ChannelType::SFX, "C", "a", 1, false, false, false, 1);
    g.frames(2);
    ASSERT_NE(entry("a"), nullptr);
    EXPECT_GT(entry("a")->length(), 0);
    EXPECT_TRUE(m.channel(ChannelType::SFX, "C")->source(0)->isPlaying());
    EXPECT_EQ(entry("never"), nullptr);
    // A save still names both, as the game keeps them.
    game::GameSave save;
    m.updateSaveFile(save);
    ASSERT_TRUE(save.loadedAudio);
    EXPECT_EQ(save.loadedAudio->size(), 2u);
}

TEST(SoundManager, CrossFadeSwapsTheSources) {
    SoundGame g;
    SoundManager& m = g.manager();
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    g.frames(1);
    ASSERT_TRUE(m.isClipLoaded("a"));
    // The seventh argument asks for a fade-in and is false here, so the very slow rate of 0.005
    // does not hold the volume down and source 0 starts at full level.
    m.playChannel(ChannelType::SFX, "Main", "a", 1, false, true, false, 0.005f);
    g.frames(2);
    audio::AudioChannel& c = *m.channel(ChannelType::SFX, "Main");
    EXPECT_EQ(c.indx, 0);
    EXPECT_TRUE(c.source(0)->isPlaying());
    EXPECT_FLOAT_EQ(c.source(0)->volume(), 1.0f) << "no fade: full volume at once";

    // Playing the clip that already sounds is not ignored: it starts again on the other source
    // while the first one fades out.
    m.playChannel(ChannelType::SFX, "Main", "a", 1, false, true, false, 0.005f);
    g.frames(2);
    EXPECT_TRUE(c.awatingToSwitchAudioSources);
    EXPECT_EQ(c.getCurrentSource(), c.source(1)) << "mid-cross-fade the incoming source counts";
    EXPECT_FLOAT_EQ(c.source(1)->volume(), 1.0f);
    // The flag drops and indx moves to 1 once the outgoing source has finished. Until then code
    // that wants the audible source must go through getCurrentSource, not indx.
    g.seconds(3);
    EXPECT_FALSE(c.awatingToSwitchAudioSources);
    EXPECT_EQ(c.indx, 1);
    EXPECT_FALSE(c.source(0)->isPlaying()) << "the old clip faded out and stopped";
    EXPECT_TRUE(c.source(1)->isPlaying());
}

// Whatever the order of plays, stops, pauses and resumes, and however fast the frames come,
// a channel ends as its last command asked: a PLAY during a cross-fade used to leave the
// channel pointing at the stopped source, so that STOP did nothing and the clip looped.
TEST(SoundManager, AChannelEndsAsItsLastCommandAskedAtAnyFrameRate) {
    // The clip is read for P alone and the fade flag for P and S; pause and resume pass the same
    // rate whatever the flag says.
    struct Step {
        char op;  // P play, S stop, Z pause, R resume
        const char* clip;
        bool fade;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* playing;  // the clip heard at the end, or none
    };
    const std::vector<Case> cases{
        {"play", {{'P', "a", false}}, "a"},
        {"play stop", {{'P', "a", false}, {'S', "", false}}, nullptr},
        {"play play", {{'P', "a", false}, {'P', "b", false}}, "b"},
        {"play play play stop",
         {{'P', "a", false}, {'P', "b", false}, {'P', "a", false}, {'S', "", false}},
         nullptr},
        {"cross-fades then a fading stop",
         {{'P', "a", true}, {'P', "b", true}, {'P', "a", true}, {'S', "", true}},
         nullptr},
        {"cross-fades", {{'P', "a", true}, {'P', "b", true}, {'P', "a", true}}, "a"},
        {"pause", {{'P', "a", false}, {'Z', "", true}}, nullptr},
        {"pause resume", {{'P', "a", false}, {'Z', "", true}, {'R', "", true}}, "a"},
        {"stop then play", {{'P', "a", false}, {'S', "", true}, {'P', "b", false}}, "b"},
    };
    // Four rates times nine cases make 36 games, a new one for each pair, so no source, fade or
    // pause carries over from one case to the next.
    for (const double fps : {30.0, 60.0, 120.0, 240.0}) {
        for (const Case& c : cases) {
            SoundGame g;
            g.harness.loop.clock().setVirtualStep(1.0 / fps);
            SoundManager& m = g.manager();
            // Both tags name one file, so the cases differ in nothing but the order of commands.
            // What is heard is identified below by comparing clip pointers with the manager's
            // entry for the tag.
            m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
            m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "b", false);
            for (const Step& step : c.steps) {
                switch (step.op) {
                    case 'P':
                        m.playChannel(ChannelType::OST, "Main", step.clip, 1, false, true,
                                      step.fade, 2.0f);
                        break;
                    case 'S':
                        // For a stop the flag just picks the rate: 2 leaves a fade that later
                        // steps can interrupt, while 1000 is over practically at once.
                        step.fade ? m.stopChannel(ChannelType::OST, "Main", 2.0f)
                                  : m.stopChannel(ChannelType::OST, "Main", 1000.0f);
                        break;
                    case 'Z':
                        m.pauseChannel(ChannelType::OST, "Main", 2.0f);
                        break;
                    case 'R':
                        m.resumeChannel(ChannelType::OST, "Main", 2.0f);
                        break;
                }
                // Two frames are 67 ms at 30 fps but 8 ms at 240 fps, so the next command falls at
                // different points of a fade that is still running. That overlap is what the cases
                // are meant to provoke.
                g.frames(2);
            }
            // Twelve virtual seconds at any rate, 360 frames at 30 fps and 2880 at 240, so the
            // fades have run out before the result is read.
            g.frames(static_cast<int>(12 * fps));
            audio::AudioChannel& channel = *m.channel(ChannelType::OST, "Main");
            std::shared_ptr<const engine::AudioClip> heard;
            // Both sources are looked at, not just the current one: an outgoing source that kept
            // playing would be caught here by the check that nothing was heard yet.
            for (int i = 0; i < 2; ++i) {
                if (channel.source(i)->isPlaying()) {
                    EXPECT_FALSE(heard) << c.name << " at " << fps << " fps: both sources play";
                    heard = channel.source(i)->clip();
                }
            }
            const std::string where = std::string(c.name) + " at " + std::to_string(int(fps));
            if (c.playing == nullptr) {
                EXPECT_FALSE(heard) << where;
            } else {
                EXPECT_EQ(heard, m.cachedClip(c.playing)) << where;
                // The current source must be the one that sounds, otherwise a later STOP would act
                // on the silent one.
                EXPECT_EQ(channel.getCurrentSource()->clip(), heard) << where;
            }
        }
    }
}

// A fade lasts as long at 30 frames a second as at 240.
TEST(SoundManager, FadesTakeTheSameTimeAtAnyFrameRate) {
    std::vector<double> lengths;
    for (const double fps : {30.0, 120.0, 240.0}) {
        SoundGame g;
        g.harness.loop.clock().setVirtualStep(1.0 / fps);
        SoundManager& m = g.manager();
        m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
        m.playChannel(ChannelType::OST, "Main", "a", 1, false, true, false, 0.005f);
        // The source has to be playing before the pause, or the loop below would end at zero
        // frames and measure nothing.
        g.frames(2);
        audio::AudioChannel& c = *m.channel(ChannelType::OST, "Main");
        m.pauseChannel(ChannelType::OST, "Main");
        int frames = 0;
        // The limit of 40 virtual seconds keeps a fade that does not end from hanging the test.
        while (c.source(c.indx)->isPlaying() && frames < 40 * fps) {
            g.frames(1);
            ++frames;
        }
        lengths.push_back(frames / fps);
    }
    // Lengths are compared with the 120 fps run and not with a fixed number, so the default fade
    // rate may change. The 8 % leaves room for a fade ending on a whole frame, which is 33 ms at
    // 30 fps.
    for (const double length : lengths) {
        EXPECT_NEAR(length, lengths[1], 0.08 * lengths[1])
            << "the pause fade at 120 fps takes " << lengths[1] << " s";
    }
}

TEST(SoundManager, PauseRestsAtTwoHundredthsAndResumeRisesFromZero) {
    SoundGame g;
    SoundManager& m = g.manager();
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    m.playChannel(ChannelType::OST, "Main", "a", 1, false, true, false, 0.005f);
    g.frames(2);
    audio::AudioChannel& c = *m.channel(ChannelType::OST, "Main");
    m.pauseChannel(ChannelType::OST, "Main", 2.0f);
    g.seconds(3);
    EXPECT_FALSE(c.source(c.indx)->isPlaying());
    // A paused source keeps the volume 0.02 instead of 0; the resume below does not continue from
    // there but climbs from zero back to the channel's full level.
    EXPECT_FLOAT_EQ(c.source(c.indx)->volume(), 0.02f);
    EXPECT_TRUE(c.info.isPaused);
    m.resumeChannel(ChannelType::OST, "Main", 2.0f);
    g.frames(2);
    EXPECT_TRUE(c.source(c.indx)->isPlaying());
    EXPECT_LT(c.source(c.indx)->volume(), 0.2f);
    g.seconds(3);
    EXPECT_FLOAT_EQ(c.source(c.indx)->volume(), 1.0f);

    m.pauseChannel(ChannelType::OST, "Main", 2.0f);
    g.seconds(3);
    // Stopping a channel that is already paused must clear the paused mark as well, or a later
    // resume or save would still see a pause.
    m.stopChannel(ChannelType::OST, "Main");
    g.frames(3);
    EXPECT_FALSE(c.info.isPaused);
    EXPECT_FALSE(c.source(c.indx)->isPlaying()) << "a paused source stays paused";
}

TEST(SoundManager, SkippingEndsEveryFadeAtOnce) {
    SoundGame g;
    SoundManager& m = g.manager();
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    m.playChannel(ChannelType::OST, "Main", "a", 1, false, true, true, 0.005f);
    g.frames(3);
    audio::AudioChannel& c = *m.channel(ChannelType::OST, "Main");
    EXPECT_LT(c.source(0)->volume(), 0.1f) << "a slow fade-in has barely begun";
    // The flag is set while the fade runs, so the fade has to look at it frame by frame and not
    // just when it starts.
    g.harness.game().settings()->isSkipping.store(true);
    g.frames(2);
    EXPECT_FLOAT_EQ(c.source(0)->volume(), 1.0f);
}

// A level fade follows the smoothstep in decibels, not a straight line.
TEST(SoundManager, LevelFadesFollowTheSmoothstepInDecibels) {
    SoundGame g;
    SoundManager& m = g.manager();
    // Fixes the start at 0 dB, so the expected value below does not depend on the stored UI
    // volume.
    m.setChannelVolume("VOLUME_UI", 1.0f);
    m.setChannelVolume("VOLUME_UI", 0.0f, 0.5f);  // two seconds from 0 dB to -144 dB
    g.seconds(0.5);
    const float quarter = *g.engine.mixer().getFloat("VOLUME_UI");
    const float t = 0.25f;
    // Half a second of two is t = 0.25: 3 * 0.0625 - 2 * 0.015625 = 0.15625, and times -144 that
    // is -22.5 dB. One frame here moves the level by about 1.35 dB, which the tolerance of 1.5
    // covers.
    EXPECT_NEAR(quarter, -144.0f * (3 * t * t - 2 * t * t * t), 1.5f)
        << "a straight line would stand at -36 dB";
}

// While skipping, music starts at full level and stops at once.
TEST(SoundManager, MusicPlaysAndStopsAtOnceWhileSkipping) {
    SoundGame g;
    SoundManager& m = g.manager();
    g.harness.game().settings()->isSkipping.store(true);
    m.loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", "a", false);
    // The arguments are those of the slow fade-in in the skipping test above; the difference is
    // that skipping is already on when the play is issued.
    m.playChannel(ChannelType::OST, "Main", "a", 1, false, true, true, 0.005f);
    g.frames(2);
    audio::AudioChannel& c = *m.channel(ChannelType::OST, "Main");
    EXPECT_FLOAT_EQ(c.getCurrentSource()->volume(), 1.0f) << "no slow fade-in while skipping";
    m.stopChannel(ChannelType::OST, "Main");
    g.frames(2);
    EXPECT_FALSE(c.getCurrentSource()->isPlaying()) << "no slow fade-out while skipping";
}

TEST(SoundManager, PitchBounds) {
    SoundGame g;
    audio::AudioChannel& c = *g.manager().channel(ChannelType::SFX, "Main");
    // The upper bound is exclusive: 2.0 is refused and the pitch stays at 1, while 1.99 is taken.
    // An accepted pitch goes to both sources, so a cross-fade does not change it.
    c.setPitch(2.0f, false);
    EXPECT_FLOAT_EQ(c.source(0)->pitch(), 1.0f);
    c.setPitch(1.99f, false);
    EXPECT_FLOAT_EQ(c.source(0)->pitch(), 1.99f);
    EXPECT_FLOAT_EQ(c.source(1)->pitch(), 1.99f);
    c.setPitch(0.01f, false);
    EXPECT_FLOAT_EQ(c.info.pitch, 0.01f);
}

TEST(SoundManager, SoundCommands) {
    // The script is static and has to be set before the game is built, whose constructor writes it
    // out. The refused lines are the PLAY with two arguments, the one with its loop count in
    // quotes and the PAUSE without a type.
    SoundGame::script = {
        R"(SOUND:PLAY("Sounds/tone.wav", "Main");)",
        R"(SOUND:PLAY("Sounds/tone.wav", "Rain", "SFX", "1");)",
        R"(SOUND:PLAY("Sounds/tone.wav", "Rain", "MUSIC", 1);)",
        R"(SOUND:PLAY("Sounds/tone.wav", "Rain", "SFX", 2);)",
        R"(SOUND:PLAY("../outside.wav", "Out", "SFX", 1);)",
        R"(SOUND:STOP("Rain", "UI");)",
        R"(SOUND:PAUSE("Rain");)",
        R"(VELKO:SAYS("next");)",
    };
    testing_support::LogCapture log;
    SoundGame g;
    g.harness.hideMainMenu();
    // Hearing "next" shows that the refused lines did not stop the script. The limit of 600
    // frames, ten virtual seconds, ends the wait if it did.
    for (int i = 0; i < 600 && g.harness.said().empty(); ++i) {
        g.frames(1);
    }
    ASSERT_EQ(g.harness.said(), std::vector<std::string>{"next"});
    SoundManager& m = g.manager();
    // PLAY "MUSIC", PLAY loop 2, PLAY outside and STOP accepted, three malformed lines
    // refused, and the line after them.
    EXPECT_EQ(g.harness.game()
                  .scriptController()
                  ->reader()
                  .interpreter()
                  .state()
                  .counter_InterpretedCommands,
              5);
    // The file decodes on the loader thread, in real time: give it up to ten seconds.
    for (int i = 0; i < 10000 && !m.isClipLoaded("StreamingAssets@Sounds/tone.wav"); ++i) {
        g.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A clip played by file path gets its tag from that path, with "StreamingAssets@" in front.
    EXPECT_TRUE(m.isClipLoaded("StreamingAssets@Sounds/tone.wav"));
    audio::AudioChannel* rain = m.channel(ChannelType::SFX, "Rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_FALSE(rain->isLooping) << "loop 2 plays once";
    // A type of "MUSIC" passes as a command but opens no OST channel, so being counted as
    // interpreted does not mean that something plays.
    EXPECT_EQ(m.channel(ChannelType::OST, "Rain"), nullptr);
    EXPECT_EQ(m.channel(ChannelType::SFX, "Out"), nullptr)
        << "a path outside the asset folder plays nothing";
    EXPECT_TRUE(
        log.contains(engine::LogKind::Error, "StreamingAssets Audio File could not be found: "));
    g.frames(2);
    EXPECT_TRUE(rain->getCurrentSource()->isPlaying()) << "STOP for another type does nothing";
    // The script is shared by all games in this process, so it is emptied for the tests that
    // follow.
    SoundGame::script = {};
}

TEST(SoundManager, ChannelRebuiltFromAPausedRecord) {
    auto save = std::make_shared<game::GameSave>();
    // The last field marks a clip from the asset folder, unlike the packaged clips above. The
    // constructor of SoundGame writes tone.wav there; missing.ogg is not written.
    save->loadedAudio = {{{nullptr, "theme", "Sounds/tone.wav", true},
                          {nullptr, "gone", "Sounds/missing.ogg", true}}};
    // The position of 12.5 s lies inside the 15 s tone, so the channel can be placed there.
    game::AudioChannelInfo record =
        channelRecord(game::AudioChannelInfo::CHANNELTYPE_OST, "OSTMain", "Main", "theme", 12.5f);
    record.isPaused = true;
    game::AudioChannelInfo skipped = record;
    skipped.channelType = game::AudioChannelInfo::CHANNELTYPE_NULL;
    skipped.cmdNameTag = "Nowhere";
    save->audioChannelsStatus = {{record, skipped}};
    // The capture must exist before the game, because the missing clip is reported while the save
    // loads.
    testing_support::LogCapture log;
    SoundGame g(save);
    SoundManager& m = g.manager();
    ASSERT_TRUE(m.isClipLoaded("theme"));
    EXPECT_FALSE(m.isClipLoaded("gone")) << "a clip that cannot be loaded is skipped";
    EXPECT_TRUE(
        log.contains(engine::LogKind::Error, "StreamingAssets Audio File could not be found: "));
    // A clip that failed must not hold up the loading: the part counts as done with one of the two
    // entries absent.
    EXPECT_FALSE(g.harness.game().isLoading(game::LoadingPart::SoundManager));
    audio::AudioChannel& c = *m.channel(ChannelType::OST, "Main");
    g.frames(3);
    EXPECT_TRUE(c.info.isPaused);
    EXPECT_FALSE(c.getCurrentSource()->isPlaying());
    EXPECT_NEAR(c.getCurrentSource()->time(), 12.5 + 1.0 / 60, 0.02)
        << "it sounded one frame, then paused";
    EXPECT_EQ(m.channel(ChannelType::SFX, "Nowhere"), nullptr);

    game::GameSave again;
    m.updateSaveFile(again);
    ASSERT_TRUE(again.loadedAudio && again.audioChannelsStatus);
    EXPECT_EQ(again.loadedAudio->front().nameTag, "theme");
    // The restored Main takes the place of the OST family's own and is not a fourth channel, and
    // the record with the null type leaves nothing to save.
    EXPECT_EQ(again.audioChannelsStatus->size(), 3u) << "the Main channel of each family";
}

TEST(SoundManager, ASaveWithoutAudioIsReadyAfterOneFrame) {
    auto save = std::make_shared<game::GameSave>();
    // Gives the save some content outside its audio part, whose two lists stay unset, so the
    // manager has nothing to wait for.
    save->currentlyOpenChatPanelTag = "VELKO";
    SoundGame g(save);
    EXPECT_FALSE(g.harness.game().isLoading(game::LoadingPart::SoundManager));
    // The tone file lies in the asset folder here too, but a file gets no entry until a command or
    // a save asks for it.
    EXPECT_EQ(g.manager().loadedClips().size(), 0u);
}

}  // namespace
