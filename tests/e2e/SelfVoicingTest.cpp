// The self-voicing played as a player uses it: the real game on the null host in virtual
// time, its mix rendered into memory, a small conversation of the test's own; the checks
// read what the reader said, on which mixer group, and what the mix made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "audio/VoiceReader.h"
#include "audio/VoiceSynth.h"
#include "chat/ChatApp.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/InputEvent.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Slider.h"
#include "game/Game.h"
#include "game/GameSettings.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"

namespace {

using engine::InputEvent;
using engine::Key;
using testing_support::advance;
using testing_support::press;

// Two characters write, in two conversations; then the story says it went on.
const std::string conversation =
    "GAME:SLEEP(2);\n"
    "GAME:CHANGECHATPANEL(\"VELKO\");\n"
    "VELKO:SAYS(\"Hello? Whoever has this phone: it isn't yours.\");\n"
    "GAME:SLEEP(6);\n"
    "MIRRA:SAYS(\"Has anyone heard from Ren?\");\n"
    "GAME:SLEEP(6);\n"
    "GAME:FLAG_SETVALUE(\"after\", 1);\n"
    "GAME:SLEEP(100000);\n";

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class SelfVoicing : public testing_support::BootedGame {
protected:
    SelfVoicing() : BootedGame("e2e") { audio::installEspeakSynthesiser(); }
    ~SelfVoicing() override { audio::installSpeechSynthesiser(nullptr); }

    void play(const std::string& intro = conversation) {
        bootOnIntro(intro);
        ASSERT_TRUE(until([] {
            const chat::ChatApp* app = chat::ChatApp::Instance();
            return app != nullptr && app->isFullyLoaded() &&
                   app->currentlyOpenChatPanelOwner() != nullptr;
        }));
    }
    audio::VoiceReader& reader() { return *audio::VoiceReader::Instance(); }
    engine::AudioEngine& mix() { return *run->audio; }
    int voiceGroup() { return mix().mixer().findGroup(audio::VoiceReader::mixerGroup); }
    std::vector<std::string> said() {
        std::vector<std::string> texts;
        for (const auto& s : reader().spoken()) {
            texts.push_back(s.text);
        }
        return texts;
    }
    bool saidAll(std::size_t n) {
        return until([&] { return reader().spoken().size() >= n; }, 30);
    }
    // What the mix makes over the next `frames` stereo frames.
    std::vector<float> listen(int frames = 4800) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        mix().render(out.data(), frames);
        return out;
    }
    // The game on its main menu, then the settings opened as a player opens them.
    void openSettings() {
        testing_support::skipOpeningCinematic(folder / "user");
        boot(options());
        ASSERT_TRUE(until(
            [] {
                const menus::MainMenu* m = menus::MainMenu::Instance();
                const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
                return m != nullptr && !m->IsHidden() && m->position().y == 0 &&
                       (overlay == nullptr || !overlay->overlayShown());
            },
            10));
        testing_support::tap(loop(), "Phone/MainMenu/Home/Buttons/settingsBtn");
        advance(loop(), 0.5);
        ASSERT_TRUE(menus::GameSettingsMenu::Instance()->isOpen);
    }
    void turnOnByKey() {
        press(loop(), Key::V);
        ASSERT_TRUE(reader().isOn());
        ASSERT_TRUE(saidAll(1));
        EXPECT_EQ(reader().spoken().back().text, "Self-voicing on");
    }
};

// The synthesiser's speech is real: a clip at the mix's rate, of about the length a voice
// takes for the sentence, far from silence; two characters' voices differ.
TEST(SpeechSynthesiser, MakesSpeechOfPlausibleLength) {
    const std::atomic<bool> never{false};
    const auto voices = audio::characterVoices();
    auto first = audio::synthesiseSpeech("Mirra: Has anyone heard from Ren?", voices[0], never);
    ASSERT_TRUE(first) << first.error();
    const engine::AudioClip& clip = **first;
    EXPECT_EQ(clip.sampleRate(), engine::outputSampleRate);
    EXPECT_EQ(clip.channels(), 1);
    // Six words at 170 words a minute: about two seconds, with the pauses.
    EXPECT_GT(clip.length(), 1.0);
    EXPECT_LT(clip.length(), 5.0);
    const std::vector<float> samples(clip.samples(), clip.samples() + clip.frames());
    EXPECT_GT(rms(samples), 0.02);
    const float peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_LE(peak, 1.0f);

    auto second = audio::synthesiseSpeech("Mirra: Has anyone heard from Ren?", voices[1], never);
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE((*second)->frames(), clip.frames()) << "another voice, another speech";

    auto nothing = audio::synthesiseSpeech("  \n", voices[0], never);
    EXPECT_FALSE(nothing);
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(audio::synthesiseSpeech("This is never heard.", voices[0], stopped));
}

// Off until the player turns it on: a message read by nobody, the preference not set.
TEST_F(SelfVoicing, IsOffByDefault) {
    play();
    EXPECT_FALSE(reader().isOn());
    ASSERT_TRUE(until([&] { return flag("after") == 1; }));
    EXPECT_TRUE(reader().spoken().empty());
    EXPECT_FALSE(reader().busy());
}

// Each new message is read with its sender's name, in that character's voice, on the
// mixer's "Voice" group, and the mix makes sound of it.
TEST_F(SelfVoicing, ReadsEachNewMessageOnItsGroup) {
    play();
    turnOnByKey();
    ASSERT_TRUE(saidAll(3));
    ASSERT_TRUE(until([&] { return flag("after") == 1; }));
    const std::vector<std::string> expected{"Self-voicing on",
                                            "Velko: Hello? Whoever has this phone: it isn't yours.",
                                            "Mirra: Has anyone heard from Ren?"};
    EXPECT_EQ(said(), expected);
    ASSERT_GE(voiceGroup(), 0);
    for (const auto& s : reader().spoken()) {
        EXPECT_EQ(s.group, voiceGroup()) << s.text;
        EXPECT_GT(s.frames, engine::outputSampleRate / 2) << s.text;
    }
    const auto& velko = *director().getActor("VELKO");
    const auto& mirra = *director().getActor("MIRRA");
    EXPECT_NE(reader().voiceOf(velko), reader().voiceOf(mirra));
}

// The voice's slider in the settings sets the voice group's level: at 0 the speech is not
// heard, at full it is.
TEST_F(SelfVoicing, TheVoiceSliderSetsItsGroupsLevel) {
    openSettings();
    turnOnByKey();
    menus::GameSettingsMenu& settings = *menus::GameSettingsMenu::Instance();
    engine::Slider* slider = settings.slider("Slider_volume_VOICE");
    ASSERT_NE(slider, nullptr);
    slider->setValue(0);
    EXPECT_EQ(director().settings()->volume_VOICE, 0.0f);
    EXPECT_FLOAT_EQ(mix().mixer().effectiveGain(voiceGroup()), 0.0f);
    reader().readLabel("This sentence is spoken at no volume at all, for a while.");
    ASSERT_TRUE(until([&] { return reader().playingVoice() >= 0; }, 10));
    mix().syncMixer();
    listen();  // past the gain's ramp
    EXPECT_LT(rms(listen()), 1e-6);

    slider->setValue(1);
    EXPECT_EQ(director().settings()->volume_VOICE, 1.0f);
    reader().readLabel("This sentence is spoken at the full volume, for a while.");
    ASSERT_TRUE(until([&] { return reader().playingVoice() >= 0; }, 10));
    mix().syncMixer();
    listen();
    EXPECT_GT(rms(listen()), 0.005);
    settings.hide();
    EXPECT_FLOAT_EQ(director().settings()->store().getFloat("volume_VOICE", -1), 1.0f);
}

// When the keys move the focus, the focused control's label is read, as screen readers
// read it; a tap that moves the focus reads nothing.
TEST_F(SelfVoicing, ReadsTheFocusedControlsLabelWhenTheKeysMoveIt) {
    openSettings();
    turnOnByKey();
    press(loop(), Key::Down);  // shows the focus, on the first volume
    ASSERT_TRUE(saidAll(2));
    EXPECT_EQ(reader().spoken().back().text, "Volume, 80 percent");
    press(loop(), Key::Down);
    ASSERT_TRUE(saidAll(3));
    EXPECT_EQ(focusedName(), "Slider_volume_SFX");
    EXPECT_EQ(reader().spoken().back().text, "Effects, 100 percent");
    for (int i = 0; i < 20 && focusedName() != "Toggle_selfVoicing"; ++i) {
        press(loop(), Key::Tab);
    }
    ASSERT_EQ(focusedName(), "Toggle_selfVoicing");
    ASSERT_TRUE(until([&] { return reader().spoken().back().text == "Read aloud, on"; }, 10))
        << reader().spoken().back().text;
    const std::size_t before = reader().spoken().size();
    testing_support::tap(
        loop(),
        "Phone/MainMenu/Panels/GameSettingsMenu/Content/Slider_volume_OSTRow/Slider_volume_OST");
    advance(loop(), 1);
    EXPECT_EQ(reader().spoken().size(), before) << "a tap reads nothing";
}

// Skip silences the voice: what it says stops at once, and what arrives while skipping is
// never read.
TEST_F(SelfVoicing, SkipSilencesIt) {
    play();
    turnOnByKey();
    ASSERT_TRUE(
        until([&] { return reader().playingVoice() >= 0 && reader().spoken().size() == 2; }));
    loop().input().push(InputEvent::keyDown(Key::Ctrl));
    ASSERT_TRUE(until([&] { return director().settings()->isSkipping.load(); }, 5));
    testing_support::runFrames(loop(), 2);
    EXPECT_FALSE(reader().busy());
    // Only the voice is listened to: the story's own sounds (the key's click, the message
    // tones) may still ring while skipping.
    for (const char* family : {"VOLUME_SFX", "VOLUME_OST", "VOLUME_UI"}) {
        audio::SoundManager::Instance()->setChannelVolume(family, 0);
    }
    testing_support::runFrames(loop(), 2);
    mix().syncMixer();
    listen();  // the voice falls to silence over the ramp, the other sounds with their levels
    listen();
    EXPECT_LT(rms(listen()), 1e-6);
    ASSERT_TRUE(until([&] { return flag("after") == 1; }));
    EXPECT_EQ(reader().spoken().size(), 2u) << "Mirra's message came while skipping";
    loop().input().push(InputEvent::keyUp(Key::Ctrl));
}

// Its key turns it on and off, and the preference keeps the choice.
TEST_F(SelfVoicing, ItsKeyTurnsItOnAndOffAndIsKept) {
    play("GAME:SLEEP(100000);\n");
    turnOnByKey();
    EXPECT_EQ(director().settings()->store().getInt("selfVoicing", 0), 1);
    reader().readLabel("A long sentence that the key will stop before its end, surely.");
    ASSERT_TRUE(until([&] { return reader().playingVoice() >= 0; }, 10));
    press(loop(), Key::V);
    EXPECT_FALSE(reader().isOn());
    EXPECT_FALSE(reader().busy()) << "what was said stops";
    EXPECT_EQ(director().settings()->store().getInt("selfVoicing", 1), 0);
}

// The voice only listens: the story reaches its end at the same frame with it or without it.
TEST_F(SelfVoicing, NeverChangesTheStorysTiming) {
    std::vector<std::int64_t> ends;
    for (bool on : {false, true}) {
        play();
        if (on) {
            director().settings()->setSelfVoicing(true);
        }
        const std::int64_t start = loop().clock().frameCount();
        ASSERT_TRUE(until([&] { return flag("after") == 1; }));
        ends.push_back(loop().clock().frameCount() - start);
        if (on) {
            EXPECT_EQ(reader().spoken().size(), 2u);
        }
    }
    EXPECT_EQ(ends[0], ends[1]);
}

}  // namespace
