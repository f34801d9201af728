// Logic Storm on the real game scene, headless in virtual time and driven by input events
// alone: a room won with the keyboard (and one piece held with the mouse), a room lost to
// its countdown, the back button hiding the board while the clock runs on, a stage that
// does not exist, and captures of a board mid-stage and of the curtain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Boot.h"
#include "audio/AudioChannel.h"
#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "chat/ChatMessage.h"
#include "chat/ChatPanel.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "game/Game.h"
#include "minigames/LogicStorm.h"
#include "support/ArrowReach.h"
#include "support/BootedGame.h"
#include "support/DrawnText.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/VideoWait.h"

namespace {

using engine::InputEvent;
using engine::Key;
using testing_support::advance;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

class LogicStormGame : public testing_support::BootedGame {
protected:
    LogicStormGame() : BootedGame("minigames") {}
    // Boots the game on a story that starts a run at `stage`, waits for its end and marks
    // that it went on.
    void boot(int stage) {
        bootOnIntro("GAME:RUN_LOGIC_STORM(" + std::to_string(stage) +
                    ");\nGAME:AWAIT_END_OF_LOGIC_STORM();\n"
                    "GAME:FLAG_SETVALUE(\"after\", 1);\n"
                    "GAME:SLEEP(100000);\n");
    }
    minigames::LogicStorm& storm() { return *minigames::LogicStorm::Instance(); }
    // The board is in and the stage's pieces all travel on its path.
    bool dealt() {
        const minigames::LogicStorm* s = minigames::LogicStorm::Instance();
        if (s == nullptr || !s->isRunningALogicStormGame() || s->slidingDTime < 1 ||
            s->livePieces().empty() || s->isAddingPieces || s->isReseting ||
            s->movePattern() == nullptr ||
            s->movePattern()->trackerCount() != s->livePieces().size()) {
            return false;
        }
        // A won stage's pieces stay locked on the path until the next stage is dealt.
        return std::none_of(s->livePieces().begin(), s->livePieces().end(),
                            [](const auto& p) { return !p || p->lockClick; });
    }
    minigames::LogicStormPiece* focusedPiece() {
        engine::GameObject* o = engine::InputSystem::of(loop())->focused();
        return o != nullptr ? o->getComponent<minigames::LogicStormPiece>() : nullptr;
    }
    // Walks the pieces with Right until one showing `text` has the focus, then holds Enter
    // until it swells and flies.
    void pickByKeys(const std::string& text) {
        for (int i = 0; i < 30; ++i) {
            minigames::LogicStormPiece* p = focusedPiece();
            if (p != nullptr && p->textValue() == text &&
                engine::InputSystem::of(loop())->focusVisible()) {
                break;
            }
            press(loop(), Key::Right);
        }
        minigames::LogicStormPiece* piece = focusedPiece();
        ASSERT_NE(piece, nullptr);
        ASSERT_EQ(piece->textValue(), text);
        hold(
            *piece, [&] { loop().input().push(InputEvent::keyDown(Key::Enter, 0)); },
            [&] { loop().input().push(InputEvent::keyUp(Key::Enter, 0)); });
    }
    // A finger on the piece where it stands, held as long as a pick takes.
    void pickByMouse(const std::string& text) {
        minigames::LogicStormPiece* piece = nullptr;
        for (const auto& p : storm().livePieces()) {
            if (p && p->textValue() == text && !p->lockClick) {
                piece = p.get();
            }
        }
        ASSERT_NE(piece, nullptr) << text;
        const engine::Vec2 at =
            piece->gameObject().getComponent<engine::RectTransform>()->worldRect().center();
        hold(
            *piece,
            [&] { loop().input().push(InputEvent::pointer(InputEvent::Type::PointerDown, at)); },
            [&] { loop().input().push(InputEvent::pointer(InputEvent::Type::PointerUp, at)); });
    }
    void hold(minigames::LogicStormPiece& piece, const std::function<void()>& down,
              const std::function<void()>& up) {
        const engine::Handle<minigames::LogicStormPiece> handle(&piece);
        down();
        ASSERT_TRUE(until([&] { return !handle || handle->lockClick; }, 3)) << "it swells to 8";
        up();
        loop().runFrame();
        ASSERT_TRUE(until([&] { return !handle; }, 3)) << "it flies into the bar and goes";
    }
    std::string bar() { return storm().rules().answerBar.text; }
};

// Room 02 with the keys alone (one letter held with the mouse): a wrong letter costs a heart
// and comes back; three words solved one after another; the script goes on with the room's
// counter at 0.
TEST_F(LogicStormGame, ARoomWonWithTheKeyboard) {
    boot(21);
    ASSERT_TRUE(until([&] { return dealt(); }));
    EXPECT_EQ(storm().displayedQuestion()->text, "What should she do with the pills?");
    EXPECT_EQ(bar(), "_____");
    EXPECT_EQ(flag("after"), -1) << "the story waits for the run";
    const int hearts = storm().healthBar()->health;
    ASSERT_EQ(hearts, 3);

    // Let go before the swell reaches 8: the piece shrinks back and can be held again.
    for (int i = 0; i < 30 && (focusedPiece() == nullptr || focusedPiece()->textValue() != "Y");
         ++i) {
        press(loop(), Key::Right);
    }
    minigames::LogicStormPiece* y = focusedPiece();
    ASSERT_NE(y, nullptr);
    loop().input().push(InputEvent::keyDown(Key::Enter, 0));
    advance(loop(), 0.2);
    EXPECT_GT(y->scaleCounter, 0.5f) << "it swells while held";
    loop().input().push(InputEvent::keyUp(Key::Enter, 0));
    ASSERT_TRUE(until([&] { return y->isAtRegularScale; }, 2));
    EXPECT_FALSE(y->lockClick);
    EXPECT_EQ(y->scaleCounter, 0.5f);
    pickByKeys("Y");
    EXPECT_EQ(storm().healthBar()->health, hearts - 1) << "a wrong letter costs a heart";
    ASSERT_TRUE(until([&] { return storm().livePieces().size() == 6 && dealt(); }, 5))
        << "and comes back as a new piece";
    pickByKeys("C");
    pickByMouse("R");
    for (const char* letter : {"U", "S"}) {
        pickByKeys(letter);
    }
    EXPECT_EQ(bar(), "CRUS_");
    pickByKeys("H");
    EXPECT_EQ(bar(), "CRUSH");
    EXPECT_FALSE(storm().resetBtn()->interactable) << "a won stage";
    EXPECT_TRUE(storm().countdownBar()->isPaused);

    ASSERT_TRUE(until([&] { return dealt() && storm().rules().selectedGameScript == 22; }, 20));
    EXPECT_EQ(bar(), "___");
    for (const char* letter : {"M", "I", "X"}) {
        pickByKeys(letter);
    }
    ASSERT_TRUE(until([&] { return dealt() && storm().rules().selectedGameScript == 23; }, 20))
        << storm().rules().selectedGameScript << " bar " << bar() << " pieces "
        << storm().livePieces().size() << " adding " << storm().isAddingPieces << " reseting "
        << storm().isReseting;
    for (const char* letter : {"D", "I", "V", "I", "D", "E"}) {
        pickByKeys(letter);
    }
    EXPECT_EQ(bar(), "DIVIDE");
    ASSERT_TRUE(until([&] { return flag("after") == 1; }, 5)) << "the run ends, the story goes on";
    EXPECT_EQ(flag("LogicStorm_2_FAILED_ATTEMPTS"), 0);
    ASSERT_TRUE(until([&] { return !storm().gameContainer()->activeSelf(); }, 2))
        << "the board slides out and hides";
    EXPECT_FALSE(storm().isRunningALogicStormGame());
    EXPECT_EQ(storm().healthBar()->health, 3) << "the hearts are refilled";
}

// The board walked with the arrows while its pieces travel: every piece dealt and every
// enabled button of the board is within their reach; every label is legible.
TEST_F(LogicStormGame, TheArrowsReachEveryControlOfTheBoard) {
    boot(21);
    ASSERT_TRUE(until([&] { return dealt(); }));
    const std::vector<engine::GameObject*> all = engine::InputSystem::of(loop())->focusCandidates();
    ASSERT_GE(all.size(), 2u);
    const std::vector<engine::GameObject*> missed = testing_support::outOfArrowReach(loop());
    EXPECT_TRUE(missed.empty()) << "out of the arrows' reach:\n"
                                << testing_support::names(missed) << "of:\n"
                                << testing_support::names(all);
    testing_support::expectLegibleText(loop(), "the board");
}

// Stage 0 left alone: its 15 s countdown runs out three times, each costing a heart and
// starting again; the last heart ends the run as a failure of Room 01.
TEST_F(LogicStormGame, ARoomLostToItsCountdown) {
    boot(0);
    ASSERT_TRUE(until([&] { return dealt(); }));
    minigames::LogicStormCountdownBar& clock = *storm().countdownBar();
    EXPECT_EQ(clock.totalTimeSave, 15);
    // The last ten seconds beep on the interface channel.
    const auto beeping = [] {
        const audio::AudioChannel* c =
            audio::SoundManager::Instance()->channel(audio::ChannelType::UI, "LogicStorm_beep");
        return c != nullptr &&
               c->info.presentAudioClipTag == std::optional<std::string>("LogicStorm_beep");
    };
    EXPECT_FALSE(beeping());
    ASSERT_TRUE(until([&] { return clock.timeLeft < 9.5f; }, 10));
    EXPECT_TRUE(beeping());
    ASSERT_TRUE(until([&] { return storm().healthBar()->health == 2; }, 16));
    EXPECT_EQ(clock.minAndSec()->text, "00:00");
    EXPECT_EQ(clock.mili()->text, "00");
    EXPECT_GT(clock.timeLeft, 14.9f) << "the same countdown starts again";
    advance(loop(), 0.1);
    EXPECT_EQ(clock.minAndSec()->text, "00:14");
    // The back button hides the board; the countdown goes on behind the messages.
    press(loop(), Key::Escape);
    EXPECT_FALSE(storm().getIsOpen());
    const float before = clock.timeLeft;
    advance(loop(), 1);
    EXPECT_FALSE(storm().canvasOn());
    EXPECT_LT(clock.timeLeft, before - 0.9f);
    press(loop(), Key::Escape);
    EXPECT_TRUE(storm().getIsOpen()) << "the messenger's back button brings it back";
    ASSERT_TRUE(until([&] { return flag("after") == 1; }, 40));
    EXPECT_EQ(flag("LogicStorm_1_FAILED_ATTEMPTS"), 1);
    EXPECT_EQ(storm().healthBar()->health, 3);
}

// A stage the table does not have ends the run at once as a failure that counts nowhere; the
// story is released and the error says which stage.
TEST_F(LogicStormGame, AStageThatDoesNotExistReleasesTheStory) {
    testing_support::LogCapture log;
    boot(36);
    ASSERT_TRUE(until([&] { return flag("after") == 1; }, 10));
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "there is no stage 36"));
    EXPECT_FALSE(storm().isRunningALogicStormGame());
}

// The tutorial: its panel types its text out and takes the keys; its button (pressed once)
// goes on to stage 0 half a second later, in full, with Room 01's curtain and a 15 s clock.
// R deals the stage again.
TEST_F(LogicStormGame, TheTutorialLeadsIntoTheFirstRoom) {
    boot(-1);
    ASSERT_TRUE(until([&] { return dealt(); }));
    minigames::LogicStorm_tutorial& panel = *storm().tutorial();
    EXPECT_TRUE(panel.gameObject().activeSelf());
    EXPECT_LT(panel.mainText()->maxVisibleCharacters,
              static_cast<long>(panel.mainText()->text.size()))
        << "typed out";
    EXPECT_EQ(storm().countdownBar()->totalTimeSave, 5940);
    EXPECT_EQ(engine::InputSystem::of(loop())->focused(), &panel.skipBtn()->gameObject());
    press(loop(), Key::Enter);  // shows where the keys are
    press(loop(), Key::Enter);
    EXPECT_FALSE(panel.gameObject().activeSelf());
    ASSERT_TRUE(until([&] { return storm().countdownBar()->totalTimeSave == 15 && dealt(); }, 10));
    EXPECT_EQ(storm().countdownBar()->totalTimeSave, 15);
    EXPECT_EQ(storm().curtain()->topText()->text, "Logic Storm");
    EXPECT_EQ(flag("LogicStorm_1_FAILED_ATTEMPTS"), 0);
    ASSERT_TRUE(until(
        [&] { return storm().displayedQuestion()->text == "Is your full name Ren Halloway?"; }, 3));

    // Long texts shrink on their piece: two points a character from sixteen on.
    const int size = storm().livePieces().front()->label()->fontSize;
    minigames::LogicStormPiece* fifteen = storm().createPiece(std::string(15, 'x'));
    minigames::LogicStormPiece* sixteen = storm().createPiece(std::string(16, 'x'));
    EXPECT_EQ(fifteen->label()->fontSize, size);
    EXPECT_EQ(sixteen->label()->fontSize, size - 2);
    storm().clearAllPieces();
    storm().resetPieces();
    ASSERT_TRUE(until([&] { return dealt(); }, 10));

    const engine::Handle<minigames::LogicStormPiece> first = storm().livePieces().front();
    press(loop(), Key::R);
    EXPECT_TRUE(storm().isReseting);
    ASSERT_TRUE(until([&] { return !first && dealt(); }, 10)) << "the same pieces dealt anew";
    EXPECT_EQ(storm().livePieces().size(), 2u);
    EXPECT_EQ(storm().countdownBar()->totalTimeSave, 15) << "a re-deal keeps the stage";
}

// While the tutorial's panel is up the keys reach only its button: walking the board under
// it finds no piece, so none can be held and lost on; Start then leads on to stage 0.
TEST_F(LogicStormGame, TheTutorialPanelKeepsTheKeysOffTheBoard) {
    boot(-1);
    ASSERT_TRUE(until([&] { return dealt(); }));
    minigames::LogicStorm_tutorial& panel = *storm().tutorial();
    ASSERT_TRUE(panel.gameObject().activeSelf());
    for (const Key key : {Key::Right, Key::Right, Key::Right, Key::Left, Key::Down, Key::Tab}) {
        press(loop(), key);
        EXPECT_EQ(focusedPiece(), nullptr);
        EXPECT_EQ(engine::InputSystem::of(loop())->focused(), &panel.skipBtn()->gameObject());
    }
    EXPECT_EQ(storm().healthBar()->health, 3);
    press(loop(), Key::Enter);
    EXPECT_FALSE(panel.gameObject().activeSelf());
    ASSERT_TRUE(until([&] { return storm().rules().selectedGameScript == 0 && dealt(); }, 10));
    EXPECT_EQ(storm().healthBar()->health, 3);
}

// A run's end closes every panel it opened: a tutorial run that ends with its panel up (its
// hearts gone) leaves nothing over the next run's board, and the panel's button, not there,
// cannot move that run on a stage.
TEST_F(LogicStormGame, ARunsEndClosesTheTutorialPanel) {
    bootOnIntro(
        "GAME:RUN_LOGIC_STORM(-1);\nGAME:AWAIT_END_OF_LOGIC_STORM();\n"
        "GAME:RUN_LOGIC_STORM(21);\nGAME:AWAIT_END_OF_LOGIC_STORM();\nGAME:SLEEP(100000);\n");
    ASSERT_TRUE(until([&] { return dealt(); }));
    ASSERT_TRUE(storm().tutorial()->gameObject().activeSelf());
    storm().OnGameOver();  // as the hearts end a run when the last one goes
    ASSERT_TRUE(until([&] { return storm().rules().selectedGameScript == 21 && dealt(); }, 30));
    EXPECT_FALSE(storm().tutorial()->gameObject().activeSelf());
    press(loop(), Key::Enter);
    press(loop(), Key::Enter);
    advance(loop(), 1);
    EXPECT_EQ(storm().rules().selectedGameScript, 21);
}

// The story's wait for a run's end never outlasts the run: a run lost while the story was
// still on the lines before its await is remembered, and the await lets the story on at
// once; an await with no run at all does too, with a warning that names its line.
TEST_F(LogicStormGame, AnAwaitAfterTheRunOrWithoutOneLetsTheStoryOn) {
    bootOnIntro(
        "GAME:RUN_LOGIC_STORM(0);\nGAME:SLEEP(60);\n"
        "GAME:AWAIT_END_OF_LOGIC_STORM();\n"
        "GAME:FLAG_SETVALUE(\"after\", 1);\nGAME:SLEEP(100000);\n");
    ASSERT_TRUE(until([&] { return dealt(); }));
    ASSERT_TRUE(until([&] { return !storm().isRunningALogicStormGame(); }, 55))
        << "three countdowns lose the room";
    EXPECT_EQ(flag("after"), -1) << "the story is still on its sleep";
    ASSERT_TRUE(until([&] { return flag("after") == 1; }, 15));
    EXPECT_EQ(flag("LogicStorm_1_FAILED_ATTEMPTS"), 1);

    testing_support::LogCapture log;
    bootOnIntro(
        "GAME:AWAIT_END_OF_LOGIC_STORM();\n"
        "GAME:FLAG_SETVALUE(\"after\", 1);\nGAME:SLEEP(100000);\n");
    ASSERT_TRUE(until([&] { return flag("after") == 1; }, 10));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning,
                             "INTRO.cMsg:1: GAME:AWAIT_END_OF_LOGIC_STORM: no Logic Storm run"));
}

// Stage 20 reveals each chosen answer to the room: the question and the answer, posted by
// the rule bot in the room's group chat, after the room heard once whose answers they are.
TEST_F(LogicStormGame, TheLastQuestionRevealsAnswersInTheRoom) {
    boot(20);
    ASSERT_TRUE(until([&] { return dealt(); }, 60));
    ASSERT_NE(storm().movePattern(), nullptr);
    EXPECT_EQ(storm().movePattern()->gameObject().name(), "Pattern2") << "the table's path";
    pickByKeys(" 2 ");
    chat::ChatPanel* room = chat::ChatApp::Instance()->panelOf("GROUPCHAT_ROOM1");
    ASSERT_NE(room, nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(until(
        [&] {
            lines.clear();
            for (const auto& m : room->messages()) {
                if (m) {
                    lines.push_back(m->message());
                }
            }
            return lines.size() >= 3;
        },
        10));
    EXPECT_EQ(lines, (std::vector<std::string>{"Revealing HTS-055\u2019s selected answers\u2026",
                                               "Q: How old did you turn last month?", "A: 0"}));
    EXPECT_EQ(bar(), " 2 ____");
}

// Runs one after another: the curtain the first run's end closed is open again for a run
// that has no curtain intro of its own.
TEST_F(LogicStormGame, ANextRunFindsTheCurtainOpen) {
    bootOnIntro(
        "GAME:RUN_LOGIC_STORM(33);\nGAME:AWAIT_END_OF_LOGIC_STORM();\n"
        "GAME:RUN_LOGIC_STORM(-1);\nGAME:SLEEP(100000);\n");
    ASSERT_TRUE(until(
        [&] { return dealt() && storm().curtain()->isOpen && !storm().curtain()->isMoving; }));
    pickByKeys("13");
    ASSERT_TRUE(until([&] { return storm().rules().selectedGameScript == -1 && dealt(); }, 30));
    ASSERT_TRUE(until([&] { return !storm().curtain()->isMoving; }, 3));
    EXPECT_TRUE(storm().curtain()->isOpen);
    EXPECT_EQ(storm().healthBar()->health, 3);
}

// Every path takes the largest deal of the stages that use it: all pieces enter and travel.
TEST_F(LogicStormGame, EveryPathTakesItsLargestDeal) {
    for (const int stage : {4, 20, 26, 31, 35}) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        boot(stage);
        ASSERT_TRUE(until([&] { return dealt(); }, 90));
    }
}

// The curtain crossing with the room's name, then the board of Room 05 mid-stage.
TEST_F(LogicStormGame, TheCurtainAndABoardMidStageLookAsDesigned) {
    boot(27);
    ASSERT_TRUE(until([&] { return storm().slidingDTime >= 1; }));
    ASSERT_TRUE(testing_support::waitForVideos(loop()));
    advance(loop(), 1.1);
    EXPECT_FALSE(storm().curtain()->isOpen);
    capture("curtain");
    ASSERT_TRUE(until(
        [&] { return dealt() && storm().curtain()->isOpen && !storm().curtain()->isMoving; }, 20));
    advance(loop(), 3);
    pickByKeys("HTS-052");
    advance(loop(), 1.5);
    capture("board");
}

}  // namespace
