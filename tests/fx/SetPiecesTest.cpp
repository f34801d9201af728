// The screen effects and set pieces on the real game scene, in virtual time: each test
// writes a small story, lets it run and checks what the screen holds, what the story flags
// and audio channels say, and a few captures against golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "audio/AudioChannel.h"
#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "chat/Chat_RightBar.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/ScreenFilters.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "fx/CreditsPanelScript.h"
#include "fx/IntroFlashingSubtitles.h"
#include "fx/MainScreenFX.h"
#include "fx/PlayerDeathEffects.h"
#include "fx/PostCredits.h"
#include "game/Game.h"
#include "game/GameSave.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/PictureCompare.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"
#include "ui/FakeClock.h"

namespace {

using engine::Key;
using testing_support::advance;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

class SetPieces : public testing_support::BootedGame {
protected:
    SetPieces() : BootedGame("fx") {}
    // Boots the game on a story whose first script is `intro`, in a window of this size.
    void boot(const std::string& intro, int width = 540, int height = 960) {
        // Each run its own player's folder: a run's preferences stay its own.
        app::BootOptions o =
            storyOptions(intro, "GAME:FLAG_SETVALUE(\"chapterOne\", 1);\nGAME:SLEEP(1000);\n",
                         "user" + std::to_string(++boots_));
        o.windowWidth = width;
        o.windowHeight = height;
        BootedGame::boot(o);
        ASSERT_TRUE(until([] {
            const chat::ChatApp* app = chat::ChatApp::Instance();
            return app != nullptr && app->isFullyLoaded();
        }));
    }

    fx::MainScreenFX& effects() { return *fx::MainScreenFX::Instance(); }
    bool isSet(const std::string& id) { return flag(id) == 1; }
    double now() { return loop().clock().time(); }
    engine::ScreenFilterSettings filters() { return engine::collectScreenFilters(loop()); }
    std::string playing(audio::ChannelType type, const std::string& channel) {
        const audio::AudioChannel* c = audio::SoundManager::Instance()->channel(type, channel);
        return c != nullptr && c->info.presentAudioClipTag ? *c->info.presentAudioClipTag
                                                           : std::string();
    }

    int boots_ = 0;
};

// The screen blackens over 4 s, the clock races from the story's time to the new one, the
// story goes on once the clock has faded (the screen still black), it stays black for the
// given time and clears over 2 s.
TEST_F(SetPieces, AFadeToBlackShowsTheJumpOfNarrativeTime) {
    boot(
        "GAME:SET_CURRENTTIME(\"2021-02-12 09:03\");\n"
        "GAME:FLAG_SETVALUE(\"before\", 1);\n"
        "GAME:FADE_TO_BLACK(3, \"2021-02-13 08:00\");\n"
        "GAME:FLAG_SETVALUE(\"after\", 1);\n"
        "GAME:SLEEP(1000);\n");
    ASSERT_TRUE(until([&] { return effects().overlayActive(); }));
    const double start = now();
    advance(loop(), 2);
    EXPECT_GT(effects().overlayAlpha(), 0.2f);
    EXPECT_LT(effects().overlayAlpha(), 0.8f);
    advance(loop(), 2.1);
    EXPECT_FLOAT_EQ(effects().overlayAlpha(), 1.0f);
    EXPECT_FALSE(isSet("after")) << "the story waits for the clock";
    ui::FakeClock& clock = *effects().screenClock();
    EXPECT_EQ(clock.shown().date, "Fri, 12 Feb 2021");
    ASSERT_TRUE(until([&] { return clock.shown().time == "08:00"; }, 10));
    EXPECT_EQ(clock.shown().date, "Sat, 13 Feb 2021");
    advance(loop(), 0.5);
    capture("fade_clock");
    ASSERT_TRUE(until([&] { return isSet("after"); }, 10));
    EXPECT_NEAR(now() - start, 12, 0.2) << "4 s fade, 8 s of clock";
    EXPECT_FLOAT_EQ(effects().overlayAlpha(), 1.0f) << "released while black";
    EXPECT_EQ(formatNarrativeTime(director().getCurrentNarrativeTime()), "2021-02-13 08:00");
    advance(loop(), 2.9);
    EXPECT_FLOAT_EQ(effects().overlayAlpha(), 1.0f);
    ASSERT_TRUE(until([&] { return !effects().overlayActive(); }, 5));
    EXPECT_NEAR(now() - start, 17, 0.2) << "3 s black, 2 s to clear";
}

// A long black says the game goes on: 3 s after the screen has gone black the still-running
// mark fades in and breathes until the black clears; under the game-over texts it stays out.
TEST_F(SetPieces, ALongBlackShowsTheStillRunningMark) {
    boot("GAME:FADE_TO_BLACK(8);\nGAME:SLEEP(1000);\n");
    ASSERT_TRUE(until([&] { return effects().overlayActive(); }));
    advance(loop(), 4.1);
    ASSERT_FLOAT_EQ(effects().overlayAlpha(), 1.0f);
    advance(loop(), 2.8);
    EXPECT_EQ(effects().stillRunningMarkAlpha(), 0.0f) << "not in the first 3 s of black";
    advance(loop(), 1.5);
    const float a = effects().stillRunningMarkAlpha();
    EXPECT_GT(a, 0.2f);
    advance(loop(), 1.2);
    EXPECT_GT(std::abs(effects().stillRunningMarkAlpha() - a), 0.05f) << "it breathes";
    ASSERT_TRUE(until([&] { return effects().overlayAlpha() < 1; }, 5));
    EXPECT_EQ(effects().stillRunningMarkAlpha(), 0.0f) << "gone as the black clears";
    run.reset();

    boot("GAME:GAMEOVER(\"Nobody answered\");\n");
    ASSERT_TRUE(until([&] { return effects().gameOverText()->gameObject().activeSelf(); }, 10));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(effects().stillRunningMarkAlpha(), 0.0f) << "under the game-over texts";
        advance(loop(), 0.5);
    }
}

// Fades wait their turn, and one started while skipping ends skip mode.
TEST_F(SetPieces, FadesRunOneAfterTheOtherAndEndSkipping) {
    boot("GAME:SLEEP(1000);\n");
    director().settings()->isSkipping.store(true);
    effects().fadeToBlack(1);
    effects().fadeToBlack(1);
    loop().runFrame();
    EXPECT_FALSE(director().settings()->isSkipping.load());
    const double start = now();
    // Black after 4 s, clear again after 7 (4 s fade, 1 s black, 2 s); then the second.
    ASSERT_TRUE(until([&] { return effects().overlayAlpha() == 1; }, 10));
    ASSERT_TRUE(until([&] { return effects().overlayAlpha() == 0; }, 10));
    EXPECT_NEAR(now() - start, 7, 0.1) << "the first";
    ASSERT_TRUE(until([&] { return effects().overlayAlpha() == 1; }, 10));
    EXPECT_NEAR(now() - start, 11, 0.1) << "the second after it";
    ASSERT_TRUE(until([&] { return !effects().overlayActive(); }, 20));
    EXPECT_NEAR(now() - start, 14, 0.1);
}

// The splash screen's fade: out over 5 s at speed 1, the clock racing from the machine's time
// to the story's first night, back in over 2 s; the story and skip mode are left alone.
TEST_F(SetPieces, TheSplashFadeRacesTheClockToTheFirstNight) {
    boot("GAME:SLEEP(1000);\n");
    director().settings()->isSkipping.store(true);
    const double start = now();
    director().startRoutine(effects().IE_fadeToBlack(true, 1), "test splash");
    ASSERT_TRUE(until([&] { return effects().fadeDtime == 1; }, 10));
    EXPECT_NEAR(now() - start, 5, 0.05);
    const ui::ClockTexts& clock = effects().screenClock()->shown();
    ASSERT_TRUE(
        until([&] { return clock.date == "Fri, 25 Jan 2019" && clock.time == "01:59"; }, 10));
    EXPECT_TRUE(director().settings()->isSkipping.load());
    director().startRoutine(effects().IE_fadeToBlack(false, 1), "test splash");
    ASSERT_TRUE(until([&] { return !effects().overlayActive(); }, 5));
}

// GAME:GLITCH(1) is ten steps of the corrupted video memory at strength 30, each shifting
// the screen by the table's value; then the filter is off.
TEST_F(SetPieces, AGlitchCommandPlaysTenVideoMemorySteps) {
    boot(
        "GAME:FLAG_SETVALUE(\"ready\", 1);\n"
        "TAVIK:SAYS(\"GROUPCHAT01\", \"Did you see that?\");\n"
        "GAME:SLEEP(3);\n"
        "GAME:FLAG_SETVALUE(\"glitch\", 1);\n"
        "GAME:GLITCH(1);\n"
        "GAME:SLEEP(1000);\n");
    ASSERT_TRUE(until([&] { return isSet("glitch"); }, 30));
    ASSERT_TRUE(until([&] { return filters().corruptedVram; }, 1));
    const fx::GlitchTables& t = fx::glitchTables();
    std::vector<float> shifts;
    bool captured = false;
    ASSERT_TRUE(until(
        [&] {
            const engine::ScreenFilterSettings f = filters();
            if (!f.corruptedVram) {
                return true;
            }
            if (shifts.empty() || shifts.back() != f.vramShift) {
                shifts.push_back(f.vramShift);
            }
            if (shifts.size() == 3 && !captured) {
                captured = true;
                capture("glitch_vram");
            }
            return false;
        },
        10));
    ASSERT_EQ(shifts.size(), 10u);
    // The table walked on from wherever the last glitch left its index.
    const auto first = std::find_if(t.corruptedVram.begin(), t.corruptedVram.end(),
                                    [&](float v) { return 30 * v * 0.5f == shifts[0]; });
    ASSERT_NE(first, t.corruptedVram.end());
    const auto k = static_cast<std::size_t>(first - t.corruptedVram.begin());
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        EXPECT_FLOAT_EQ(shifts[i], 30 * t.corruptedVram[(k + i) % 5] * 0.5f) << i;
    }
    EXPECT_FALSE(filters().any());
}

// A character's death: blocked input, the contact bar with the victim's icon on top, the
// title sweep with the spoken name two seconds in, the glitch, and the icon's dead look at
// the bottom of the list; a resurrection brings the alive look back without a sound.
TEST_F(SetPieces, ACharacterDiesAndComesBack) {
    boot(
        "GAME:SET_ONLINE(\"ALL\");\n"
        "GAME:FLAG_SETVALUE(\"ready\", 1);\n"
        "GAME:KILL(\"TAVIK\");\n"
        "GAME:FLAG_SETVALUE(\"killed\", 1);\n"
        "GAME:SLEEP(2);\n"
        "GAME:RESURRECT(\"TAVIK\");\n"
        "GAME:FLAG_SETVALUE(\"back\", 1);\n"
        "GAME:SLEEP(1000);\n");
    ASSERT_TRUE(until([&] { return director().getFlag("isAlive_TAVIK") == 0; }, 30));
    fx::PlayerDeathEffects& death = *fx::PlayerDeathEffects::Instance();
    chat::Chat_RightBar& bar = *chat::ChatApp::Instance()->getRightBar();
    chat::ChatUserSelectionIcon* icon = bar.icon(director().getActor("TAVIK"));
    ASSERT_NE(icon, nullptr);
    loop().runFrame();
    EXPECT_TRUE(death.isBlocking());
    EXPECT_TRUE(bar.isOpen);
    EXPECT_EQ(icon->gameObject().siblingIndex(), 0u) << "the victim's icon on top";
    EXPECT_EQ(playing(audio::ChannelType::SFX, "PlayerDeathFX_02"), "SFX_hum01");
    // Keys and taps reach nothing below: the contact bar does not close on C.
    press(loop(), Key::C);
    EXPECT_TRUE(bar.isOpen);

    ASSERT_TRUE(until(
        [&] {
            return playing(audio::ChannelType::SFX, "PlayerDeathFX_01") ==
                   "SFX_participantEliminated";
        },
        10));
    const double sweep = now();
    EXPECT_EQ(playing(audio::ChannelType::SFX, "PlayerDeathFX_03"), "");
    ASSERT_TRUE(until(
        [&] { return playing(audio::ChannelType::SFX, "PlayerDeathFX_03") == "SFX_TAVIK"; }, 5));
    EXPECT_NEAR(now() - sweep, 2, 0.05) << "the name two seconds into the sweep";
    advance(loop(), 0.5);
    EXPECT_NEAR(death.titleBarLeft()->anchoredPosition.y, 0, 400) << "the bars meet mid-screen";
    capture("death_title");

    ASSERT_TRUE(until([&] { return !death.isBlocking(); }, 10));
    EXPECT_NEAR(now() - sweep, 5, 0.1);
    EXPECT_EQ(death.titleBarLeft()->anchoredPosition.y, -3000);
    EXPECT_EQ(death.titleBarRight()->anchoredPosition.y, 3000);
    EXPECT_TRUE(icon->looksDead());
    EXPECT_EQ(icon->gameObject().siblingIndex() + 1, icon->gameObject().parent()->childCount())
        << "the victim's icon at the bottom";
    advance(loop(), 0.5);
    EXPECT_FALSE(bar.isOpen);

    ASSERT_TRUE(until([&] { return isSet("back"); }, 20));
    EXPECT_EQ(director().getFlag("isAlive_TAVIK"), 1);
    EXPECT_FALSE(icon->looksDead());
    EXPECT_EQ(icon->gameObject().siblingIndex(), 0u);
}

// Characters without a spoken name die in silence after the announcement; the player's
// death has no icon, starts the glitch at once and ends it nine seconds after the sweep.
TEST_F(SetPieces, DeathsWithoutANameOrAnIcon) {
    boot(
        "GAME:SET_ONLINE(\"ALL\");\n"
        "GAME:KILL(\"VELKO\");\n"
        "GAME:SLEEP(6);\n"
        "GAME:KILL(\"PLAYER\");\n"
        "GAME:SLEEP(1000);\n");
    ASSERT_TRUE(until([&] { return director().getFlag("isAlive_VELKO") == 0; }, 30));
    ASSERT_TRUE(until([&] { return !fx::PlayerDeathEffects::Instance()->isBlocking(); }, 20));
    EXPECT_EQ(playing(audio::ChannelType::SFX, "PlayerDeathFX_03"), "");

    ASSERT_TRUE(until([&] { return director().getFlag("isAlive_PLAYER") == 0; }, 30));
    loop().runFrame();
    EXPECT_TRUE(filters().tint) << "no icon: the death glitch starts at once";
    ASSERT_TRUE(until(
        [&] { return playing(audio::ChannelType::SFX, "PlayerDeathFX_03") == "SFX_PLAYER"; }, 10));
    ASSERT_TRUE(until([&] { return !fx::PlayerDeathEffects::Instance()->isBlocking(); }, 10));
    const double end = now();
    EXPECT_TRUE(filters().tint) << "the glitch outlasts the sweep";
    ASSERT_TRUE(until([&] { return !filters().tint; }, 12));
    EXPECT_NEAR(now() - end, 9, 0.3);
}

// Game over: the music stops, the sting plays, the texts come one after the other (the
// name only when there is one), and the latest autosave loads (here none: a new game).
TEST_F(SetPieces, GameOverShowsItsTextsThenLoadsTheAutosave) {
    for (const std::string name : {"Nobody answered", ""}) {
        SCOPED_TRACE(name);
        boot("GAME:FLAG_SETVALUE(\"ready\", 1);\nGAME:GAMEOVER(\"" + name +
             "\");\nGAME:FLAG_SETVALUE(\"after\", 1);\n");
        ASSERT_TRUE(until([&] { return isSet("ready"); }));
        ASSERT_TRUE(until(
            [&] { return playing(audio::ChannelType::SFX, "ScreenFX_01") == "SFX_gameOver"; }, 5));
        const double start = now();
        engine::GameObject& over = effects().gameOverText()->gameObject();
        engine::GameObject& ending = effects().gameOverText_endingName()->gameObject();
        ASSERT_TRUE(until([&] { return over.activeSelf(); }, 10));
        EXPECT_NEAR(now() - start, 4, 0.1);
        EXPECT_FALSE(ending.activeSelf());
        if (!name.empty()) {
            ASSERT_TRUE(until([&] { return ending.activeSelf(); }, 3));
            EXPECT_NEAR(now() - start, 6, 0.1);
            EXPECT_EQ(effects().gameOverText_endingName()->text, name);
            advance(loop(), 1);
            capture("game_over");
        }
        const std::uint64_t loads = loop().sceneLoadCount();
        ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }, 15));
        EXPECT_NEAR(now() - start, name.empty() ? 9 : 12, 0.2);
        EXPECT_FALSE(isSet("after")) << "the story does not go on past a game over";
        run.reset();
    }
}

// The lights go out after a short glitch and stay out through a save and a load; a glitch
// in the dark ends in the dark.
TEST_F(SetPieces, TheLightsStayOffThroughASave) {
    boot("GAME:TURNOFFLIGHTS();\nGAME:FLAG_SETVALUE(\"dark\", 1);\nGAME:SLEEP(1000);\n");
    // The story's state changes as the switch begins; the screen follows after the glitch.
    ASSERT_TRUE(until([&] { return director().getFlag(fx::blackoutFlag) == 1; }, 10));
    ASSERT_TRUE(until([&] { return filters().tint; }, 2));
    EXPECT_FLOAT_EQ(filters().tintY, 0.4f);
    effects().glitch(0);
    ASSERT_TRUE(until([&] { return !effects().isGlitching; }, 5));
    EXPECT_TRUE(filters().tint);
    EXPECT_FLOAT_EQ(filters().tintY, 0.4f);

    auto save = std::make_shared<game::GameSave>();
    director().updateSaveFile(*save);
    const std::uint64_t loads = loop().sceneLoadCount();
    director().loadToGame(save);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }));
    ASSERT_TRUE(until([&] { return filters().tint && filters().tintY == 0.4f; }, 5));
}

// The credits roll over black, lines rising one after another, a title leaving twice the
// room of a link; the story goes on 35 s after the last line, and the epilogue it then
// starts waits for Next (Submit here) and ends in a new game with the intro.
TEST_F(SetPieces, CreditsThenTheDemoEpilogue) {
    boot(
        "GAME:FLAG_SETVALUE(\"ready\", 1);\n"
        "GAME:CREDITS(1);\n"
        "GAME:FLAG_SETVALUE(\"afterCredits\", 1);\n"
        "GAME:RUN_POSTCREDITS(\"DEMO_END\");\n");
    ASSERT_TRUE(until([&] { return isSet("ready"); }));
    fx::CreditsPanelScript& credits = *fx::CreditsPanelScript::Instance();
    ASSERT_TRUE(until([&] { return credits.isRolling(); }, 5));
    const double start = now();
    EXPECT_FALSE(credits.isVisible());
    ASSERT_TRUE(until([&] { return credits.isVisible(); }, 5));
    EXPECT_NEAR(now() - start, 3, 0.05);
    // When each line first appears.
    std::vector<std::pair<std::string, double>> seen;
    std::vector<engine::Handle<engine::Text>> known;  // a line gone reads as none
    const auto note = [&] {
        for (engine::Text* line : credits.lines()) {
            if (std::none_of(known.begin(), known.end(),
                             [&](const auto& h) { return h.get() == line; })) {
                known.emplace_back(line);
                seen.emplace_back(line->text, now());
            }
        }
    };
    ASSERT_TRUE(until(
        [&] {
            note();
            return isSet("afterCredits");
        },
        400));
    ASSERT_EQ(seen.size(), fx::creditsRoll().size());
    EXPECT_EQ(seen.front().first, "Designed, Written & Developed by");
    EXPECT_EQ(seen.back().first, "Thank you for playing");
    // The last line's own pause, then 35 s.
    EXPECT_GT(now() - seen.back().second, 35);
    EXPECT_LT(now() - seen.back().second, 37);
    const auto at = [&](const std::string& text) {
        return std::find_if(seen.begin(), seen.end(),
                            [&](const auto& s) { return s.first == text; }) -
               seen.begin();
    };
    // One row each: the title leaves twice the pause of the link.
    const auto gapAfter = [&](const std::string& text) {
        const auto i = at(text);
        return seen[i + 1].second - seen[i].second;
    };
    EXPECT_NEAR(gapAfter("Built with") / gapAfter("libsndfile, libsoxr (LGPL-2.1 or later)"), 2.0,
                0.15)
        << "pauses in proportion to the line heights";
    EXPECT_FALSE(credits.isVisible());

    fx::PostCredits& post = *fx::PostCredits::Instance();
    ASSERT_TRUE(until([&] { return post.isPlaying(); }, 2));
    ASSERT_TRUE(until([&] { return post.nextBtn()->interactable; }, 20));
    EXPECT_EQ(post.text()->maxVisibleCharacters, -1);
    EXPECT_NE(post.msg.find("Thank you for playing the first two chapters"), std::string::npos);
    capture("epilogue");
    director().settings()->setShouldRunIntroOnStartUp(false);
    const std::uint64_t loads = loop().sceneLoadCount();
    press(loop(), Key::Enter);
    EXPECT_FALSE(post.nextBtn()->interactable);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }, 5));
    EXPECT_TRUE(game::Game::Instance()->settings()->shouldRunIntroOnStartUp.load())
        << "a new game from the start, with the intro";
}

// An epilogue by the mouse: a tap on Next fades the text away in 2 s, the next picture fades
// in over 2 s, and its text types at a hundredth of a second a character.
TEST_F(SetPieces, AnEpilogueFadesItsPicturesInAndOutOnNext) {
    boot("GAME:RUN_POSTCREDITS(\"AMNESIA_1\");\n");
    fx::PostCredits& post = *fx::PostCredits::Instance();
    ASSERT_TRUE(until([&] { return post.isPlaying() && post.nextBtn()->interactable; }, 20));
    EXPECT_NE(post.msg.find("seven were found alive"), std::string::npos);
    testing_support::tap(loop(), "Phone/PostCredits/NextBtn");
    const double start = now();
    ASSERT_TRUE(until([&] { return post.foregroundAlpha() == 0; }, 5));
    EXPECT_NEAR(now() - start, 2, 0.05);
    ASSERT_TRUE(until([&] { return post.backgroundAlpha(fx::EpilogueBg::ROSKEL) == 1; }, 5));
    EXPECT_NEAR(now() - start, 4, 0.05);
    ASSERT_TRUE(until([&] { return post.nextBtn()->interactable; }, 20));
    EXPECT_NEAR(now() - start, 4 + 0.01 * static_cast<double>(post.msg.size()), 0.05);
    EXPECT_NE(post.msg.find("Roskel was found dead"), std::string::npos);
    capture("epilogue_picture");
}

// The intro, started as the main menu starts it: nothing without the preference; with it
// the subtitles slide in from alternate sides and type out, the glitch turns into the
// heartbeat at the tenth, and 19 s after the last the game starts chapter one.
TEST_F(SetPieces, TheIntroPlaysOnceAndStartsChapterOne) {
    boot("GAME:SLEEP(1000);\n");
    fx::IntroFlashingSubtitles& intro = *fx::IntroFlashingSubtitles::Instance();
    ASSERT_GE(intro.subCount(), 10u);
    EXPECT_LT(intro.sub(0)->gameObject().getComponent<engine::RectTransform>()->anchoredPosition.x,
              -1000);
    EXPECT_GT(intro.sub(1)->gameObject().getComponent<engine::RectTransform>()->anchoredPosition.x,
              1000);
    director().settings()->setShouldRunIntroOnStartUp(false);
    intro.run();
    EXPECT_FALSE(intro.gameObject().activeSelf()) << "no intro without the preference";
    intro.gameObject().setActive(true);

    director().settings()->setShouldRunIntroOnStartUp(true);
    intro.run();
    const audio::AudioChannel* music =
        audio::SoundManager::Instance()->channel(audio::ChannelType::OST, "ElevatorIntro");
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->waitsForClip()) << "the music, decoded ahead, starts with the subtitles";
    intro.run();
    EXPECT_TRUE(intro.isRunning);
    loop().runFrame();
    EXPECT_FALSE(director().chatApp()->goBackBtnInteractable()) << "the back button locked";
    EXPECT_EQ(playing(audio::ChannelType::OST, "ElevatorIntro"),
              "ElevatorIntro_IntroElevatorScene");
    ASSERT_TRUE(until([&] { return filters().bleeding; }, 5)) << "the Logic Storm glitch";
    engine::Text& first = *intro.sub(0);
    ASSERT_TRUE(until([&] { return first.maxVisibleCharacters > 0; }, 5));
    ASSERT_TRUE(until([&] { return first.maxVisibleCharacters == -1; }, 5));
    EXPECT_EQ(first.gameObject().getComponent<engine::RectTransform>()->anchoredPosition,
              intro.subs_OrigTransform[0]);
    // The tenth subtitle switches to the heartbeat: its tint pulses.
    ASSERT_TRUE(until(
        [&] { return playing(audio::ChannelType::SFX, "ScreenFX_01") == "SFX_heartBeat"; }, 60));
    const engine::Text& tenth = *intro.sub(9);
    EXPECT_NE(tenth.gameObject().getComponent<engine::RectTransform>()->anchoredPosition,
              intro.subs_OrigTransform[9]);
    const std::size_t last = intro.triggerTimeStamps.size() - 1;
    engine::RectTransform& lastRect =
        *intro.sub(last)->gameObject().getComponent<engine::RectTransform>();
    ASSERT_TRUE(
        until([&] { return lastRect.anchoredPosition == intro.subs_OrigTransform[last]; }, 60));
    const double end = now();
    const std::uint64_t loads = loop().sceneLoadCount();
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }, 25));
    EXPECT_NEAR(now() - end, 19, 0.1);
    EXPECT_FALSE(game::Game::Instance()->settings()->shouldRunIntroOnStartUp.load());
    ASSERT_TRUE(until([&] { return game::Game::Instance()->getFlag("chapterOne") == 1; }, 5))
        << "the story begins with chapter one";
}

// Photosensitivity: the mean brightness of captured frames over a glitch, a heartbeat and a
// death glitch. Without the setting it swings many times a second; with it, never more than
// three times in any second.
TEST_F(SetPieces, ReduceFlashingKeepsBrightnessSwingsToThreeASecond) {
    const auto mostSwingsInASecond = [&](bool reduce) {
        boot(
            "TAVIK:SAYS(\"GROUPCHAT01\", \"Look at the lake.\");\n"
            "MIRRA:SAYS(\"GROUPCHAT01\", \"Something is in the water.\");\n"
            "GAME:FLAG_SETVALUE(\"ready\", 1);\nGAME:SLEEP(1000);\n",
            90, 160);
        EXPECT_TRUE(until([&] { return isSet("ready"); }, 30));
        director().settings()->reduceFlashing = reduce;
        effects().glitch(1);
        effects().playHeartBeatGlitch({0.15f, 0.15f, 0.15f, 0.2f, 0.2f, 0.4f});
        std::vector<std::pair<double, double>> samples;
        const double start = now();
        for (int frame = 0; now() - start < 4.5; ++frame) {
            loop().runFrame();
            if (frame % 2 == 0) {
                const std::string shot = folder / "lum.png";
                EXPECT_TRUE(testing_support::succeeded(run->host->capture(shot)));
                samples.emplace_back(now(), testing_support::meanLuminance(shot));
            }
        }
        run.reset();
        // A swing: the brightness 10 % of full away from where the last swing left it.
        std::vector<double> swings;
        double anchor = samples.front().second;
        for (const auto& [t, l] : samples) {
            if (std::abs(l - anchor) > 0.1) {
                swings.push_back(t);
                anchor = l;
            }
        }
        std::size_t most = 0;
        for (std::size_t i = 0; i < swings.size(); ++i) {
            const auto inWindow =
                std::count_if(swings.begin() + static_cast<std::ptrdiff_t>(i), swings.end(),
                              [&](double t) { return t < swings[i] + 1; });
            most = std::max(most, static_cast<std::size_t>(inWindow));
        }
        return most;
    };
    EXPECT_GT(mostSwingsInASecond(false), 3u) << "the measure sees the flashing";
    EXPECT_LE(mostSwingsInASecond(true), 3u);
}

// Bloom as Logic Storm sets it: on with its intensity, off at 0, halved for photosensitive
// players; a value that is no number switches it off.
TEST_F(SetPieces, BloomFollowsItsIntensity) {
    boot("GAME:SLEEP(1000);\n");
    effects().changeBloomIntensity(2);
    EXPECT_TRUE(filters().bloom);
    EXPECT_FLOAT_EQ(filters().bloomIntensity, 2);
    director().settings()->reduceFlashing = true;
    effects().changeBloomIntensity(2);
    EXPECT_FLOAT_EQ(filters().bloomIntensity, 1);
    effects().changeBloomIntensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(filters().bloom);
    effects().changeBloomIntensity(0);
    EXPECT_FALSE(filters().bloom);
}

// The epilogues by name: the variants differ where the story says they do.
TEST(Epilogues, TheVariantsDifferWhereTheStorySays) {
    const auto texts = [](const std::string& name) {
        std::string all;
        const auto steps = fx::epilogueFor(name);
        for (const fx::EpilogueStep& s : *steps) {
            all += s.text + "|";
        }
        return all;
    };
    const auto usesBg = [](const std::string& name, fx::EpilogueBg bg) {
        const auto steps = *fx::epilogueFor(name);
        return std::any_of(steps.begin(), steps.end(), [&](const fx::EpilogueStep& s) {
            return s.kind == fx::EpilogueStep::Kind::FadeIn && s.bg == bg;
        });
    };
    EXPECT_NE(texts("AMNESIA_1").find("seven"), std::string::npos);
    EXPECT_NE(texts("AMNESIA_0").find("six"), std::string::npos);
    EXPECT_TRUE(usesBg("AMNESIA_1", fx::EpilogueBg::SOLENNE_ISOBRA_NADRIC));
    EXPECT_TRUE(usesBg("AMNESIA_1", fx::EpilogueBg::WENNA));
    EXPECT_TRUE(usesBg("AMNESIA_0", fx::EpilogueBg::WENNA_SOLENNE_ISOBRA_NADRIC));
    EXPECT_FALSE(usesBg("AMNESIA_0", fx::EpilogueBg::WENNA));
    EXPECT_FALSE(usesBg("DEATH_OF_A_HERO_0", fx::EpilogueBg::JORVEK));
    EXPECT_TRUE(usesBg("DEATH_OF_A_HERO_1", fx::EpilogueBg::JORVEK));
    EXPECT_TRUE(usesBg("TRUE_MELTDOWN", fx::EpilogueBg::JORVEK));
    EXPECT_FALSE(usesBg("MELTDOWN", fx::EpilogueBg::JORVEK));
    EXPECT_NE(texts("MELTDOWN").find("'Meltdown'"), std::string::npos);
    EXPECT_NE(texts("TRUE_MELTDOWN").find("'True Meltdown'"), std::string::npos);
    for (const std::string name : {"AMNESIA_0", "AMNESIA_1", "DEATH_OF_A_HERO_0",
                                   "DEATH_OF_A_HERO_1", "MELTDOWN", "TRUE_MELTDOWN", "DEMO_END"}) {
        const auto steps = *fx::epilogueFor(name);
        EXPECT_EQ(steps.back().kind, fx::EpilogueStep::Kind::Finish) << name;
        // Every text waits for Next before anything else happens to it.
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            if (steps[i].kind == fx::EpilogueStep::Kind::Type) {
                const auto after = steps[i + 1].kind;
                EXPECT_TRUE(after == fx::EpilogueStep::Kind::Pause ||
                            after == fx::EpilogueStep::Kind::Flash)
                    << name << " step " << i;
            }
        }
    }
    EXPECT_FALSE(fx::epilogueFor("amnesia_1")) << "names are exact";
}

}  // namespace
