// The installer puzzle on the real game scene, headless in virtual time: the story arms it,
// the back button launches it, the console installs the app, and the path puzzle is solved
// with the arrows and Enter; its rules (offers, dead ends, the counter) square by square.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Boot.h"
#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Text.h"
#include "game/Game.h"
#include "game/GameSave.h"
#include "menus/MainMenu.h"
#include "minigames/MiniGame4.h"
#include "support/ArrowReach.h"
#include "support/BootedGame.h"
#include "support/DrawnText.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"
#include "ui/UIBlink.h"

namespace {

using engine::Key;
using testing_support::advance;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

class Installer : public testing_support::BootedGame {
protected:
    Installer() : BootedGame("minigames") {}
    void boot() {
        bootOnIntro(
            "GAME:INSTALL_NPCOMPLETE_MINIGAME();\nGAME:AWAIT_BACKTOMAINMENUCLICK();\n"
            "GAME:FLAG_SETVALUE(\"after\", 1);\nGAME:SLEEP(100000);\n");
        ASSERT_TRUE(until([&] { return game().isWaitingToLaunchMiniGame(); }));
    }
    minigames::MiniGame4& game() { return *minigames::MiniGame4::Instance(); }
    bool blinking(int id) { return game().square(id)->blink()->isBlinking(); }
    // The back button while it blinks: the installer runs, then the puzzle opens.
    void launch() {
        ASSERT_TRUE(until([&] {
            const ui::UIBlinkGroup_target* back =
                chat::ChatApp::Instance()->topBarBlink("msg_goBackBtn");
            return back != nullptr && back->isBlinking();
        }));
        press(loop(), Key::Escape);
        ASSERT_TRUE(game().isInstalling());
    }
    void opened() {
        ASSERT_TRUE(until([&] { return !game().isInstalling() && !game().isAnimating(); }, 20));
    }
    // The arrow towards a neighbouring square.
    void walkTo(int from, int to) {
        const Key key = to == from - 1   ? Key::Left
                        : to == from + 1 ? Key::Right
                        : to < from      ? Key::Up
                                         : Key::Down;
        press(loop(), key);
    }
};

// A plain TEST, since the lines come from a static method and need no booted game. Spelling and
// trailing spaces are compared character by character, so a change to a console line must be made
// here as well.
TEST(InstallerConsole, ShowsItsLinesExactly) {
    const std::array<const char*, 9> expected = {
        "Installing package 'game4key.apk'...",
        "Output folder: / storage / sdcard0 / Pzl / Game4Key",
        "Extrating resources files...                       ",
        "Installing kvlz.10031.12.apk                       ",
        "Installing xmlar2.21.apk                           ",
        "Installing devKit12.apk                            ",
        "Installing shattered.apk                           ",
        "Installation finished                              ",
        "Loading app...",
    };
    const auto& lines = minigames::MiniGame4::consoleLines();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(lines[i], expected[i]) << "line " << i + 1;
        if (i >= 1 && i <= 7) {
            EXPECT_EQ(std::string(lines[i]).size(), 51u) << "line " << i + 1 << " is padded";
        }
    }
}

// The whole path: armed by the story, launched by the back button, installed with its
// console and icon, solved by the keys alone; the code shows and the flags say so.
TEST_F(Installer, IsInstalledAndSolvedWithTheKeys) {
    boot();
    EXPECT_FALSE(game().gameIcon()->activeSelf()) << "no icon before the install";
    launch();
    EXPECT_EQ(flag("Game4_MiniGameInstalled"), 1);
    EXPECT_EQ(flag("Game4_MiniGameCompleted"), 0);
    ASSERT_TRUE(until([&] { return game().percentage()->text == "Installing... 1%"; }, 3));
    ASSERT_TRUE(until([&] { return game().percentage()->text == "Installing... 81%"; }, 10));
    EXPECT_EQ(game().console()->text.find("Loading app...\n") != std::string::npos, true);
    ASSERT_TRUE(until([&] { return game().percentage()->text == "Installing... 100%"; }, 3));
    EXPECT_TRUE(game().gameIcon()->activeSelf()) << "the app's icon is on the home screen";
    opened();
    EXPECT_FALSE(game().installerScreen()->activeSelf());
    EXPECT_EQ(game().counter()->text, "01/16");
    EXPECT_TRUE(blinking(2));
    EXPECT_TRUE(blinking(5));
    EXPECT_FALSE(blinking(1));
    EXPECT_EQ(focused(), &game().square(1)->gameObject());

    const std::vector<int> path = {5, 1, 2, 3, 4, 8, 7, 6, 10, 9, 13, 14, 15, 11, 12, 16};
    int at = 1;
    ASSERT_TRUE(engine::InputSystem::of(loop())->focusVisible()) << "the keys were in use";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != at) {
            walkTo(at, path[i]);
        }
        at = path[i];
        ASSERT_EQ(focused(), &game().square(at)->gameObject()) << "square " << at;
        press(loop(), Key::Enter);
        if (i == 7) {
            EXPECT_EQ(game().counter()->text, "08/16");
            capture("installer-half");
        }
    }
    EXPECT_EQ(game().counter()->text, "16/16");
    EXPECT_TRUE(game().gameWon);
    EXPECT_EQ(flag("Game4_MiniGameCompleted"), 1);
    std::string code;
    for (int id = 1; id <= 16; ++id) {
        EXPECT_TRUE(game().square(id)->reveal()->gameObject().activeSelf());
        code += game().square(id)->reveal()->text;
    }
    EXPECT_EQ(code, "LAKESIDEFIVE2102");
    // Closed and opened from its icon, it stays solved.
    press(loop(), Key::Escape);
    ASSERT_TRUE(until([&] { return !game().panel()->activeSelf(); }, 3));
    testing_support::tap(loop(), "Phone/MainMenu/Home/Buttons/miniGame4Btn");
    ASSERT_TRUE(until([&] { return game().panel()->activeSelf() && !game().isAnimating(); }, 3));
    EXPECT_TRUE(game().gameWon);
    EXPECT_TRUE(game().square(7)->reveal()->gameObject().activeSelf());

    // Saved and loaded: the new scene's app starts installed and solved.
    auto save = std::make_shared<game::GameSave>();
    game::Game::Instance()->updateSaveFile(*save);
    const engine::Handle<minigames::MiniGame4> before(&game());
    game::Game::Instance()->loadToGame(save);
    // The win's glitches were seen when the puzzle was solved: the loaded save shows the
    // solved code and plays none of them again.
    std::size_t glitches = 0;
    const auto countGlitches = [&] {
        for (const engine::RoutineInfo& r : loop().routines().liveRoutines()) {
            glitches += r.name == "MainScreenFX.vramGlitch" ? 1 : 0;
        }
    };
    ASSERT_TRUE(until([&] { return !before; }, 10)) << "the scene reloads";
    ASSERT_TRUE(until(
        [&] {
            countGlitches();
            const minigames::MiniGame4* now = minigames::MiniGame4::Instance();
            return now != nullptr && now->gameWon;
        },
        10));
    until(
        [&] {
            countGlitches();
            return false;
        },
        2);
    EXPECT_EQ(glitches, 0u) << "a glitch of the win played again after the load";
    EXPECT_FALSE(game().runFakeInstall);
    EXPECT_TRUE(game().gameIcon()->activeSelf());
    EXPECT_TRUE(game().square(16)->reveal()->gameObject().activeSelf());
    EXPECT_TRUE(game().square(16)->isLocked);
    EXPECT_NE(audio::SoundManager::Instance()->channel(audio::ChannelType::SFX, "SFX_MiniGame"),
              nullptr)
        << "the win sound's channel is there after a load too";
}

// The app's screen walked with the arrows: every square and the header's back button are
// within their reach, and every label legible, before a square is taken and along a path.
TEST_F(Installer, TheArrowsReachEveryControlOfTheApp) {
    boot();
    launch();
    opened();
    const auto expectAllReached = [&](const char* when) {
        ASSERT_GE(engine::InputSystem::of(loop())->focusCandidates().size(), 17u) << when;
        const std::vector<engine::GameObject*> missed = testing_support::outOfArrowReach(loop());
        EXPECT_TRUE(missed.empty()) << when << ": out of the arrows' reach:\n"
                                    << testing_support::names(missed);
        testing_support::expectLegibleText(loop(), when);
    };
    expectAllReached("the puzzle opened");
    engine::InputSystem::of(loop())->setFocus(&game().square(5)->gameObject());
    press(loop(), Key::Enter);
    engine::InputSystem::of(loop())->setFocus(&game().square(1)->gameObject());
    press(loop(), Key::Enter);
    ASSERT_EQ(game().counter()->text, "02/16");
    expectAllReached("two squares taken");
}

// The rules square by square: what a take offers, a dead end, an early corner, a reopening.
TEST_F(Installer, OffersNeighboursAndRestartsAtADeadEnd) {
    boot();
    launch();
    opened();
    const auto take = [&](int id) {
        game().square(id)->button()->click();
    };
    // The instruction says the rule below: the corner cannot be taken first, only later.
    const engine::GameObject* hint =
        loop().findObject("Phone/MainMenu/Panels/MiniGame4/Game4Container/Hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getComponent<engine::Text>()->text,
              "Start next to the top left corner. Take all sixteen squares, each next to the "
              "last, the corner too, and end in the bottom right.");
    EXPECT_FALSE(game().square(1)->isClicable) << "the corner is no first square";
    EXPECT_TRUE(game().square(2)->isClicable && game().square(5)->isClicable);
    take(2);
    EXPECT_EQ(game().counter()->text, "01/16") << "the first square taken counts as one";
    take(1);
    const auto offered = [&](int id) {
        const minigames::MiniGame4_square* s = game().square(id);
        return s->isClicable && !s->isLocked && s->blink()->isBlinking();
    };
    for (int id = 1; id <= 16; ++id) {
        EXPECT_EQ(offered(id), id == 5) << "after 2 and 1 only 5: square " << id;
    }
    take(5);
    EXPECT_TRUE(offered(6));
    EXPECT_TRUE(offered(9));
    EXPECT_FALSE(offered(1));
    // 5, 9, 13, 14, 15, 16: the corner reached early offers 12 and does not win.
    for (const int id : {9, 13, 14, 15, 16}) {
        take(id);
    }
    EXPECT_FALSE(game().gameWon);
    EXPECT_TRUE(offered(12));
    // 12, 11, 10, 6, 7, 8, 4, 3: at 3 the only free neighbour... none: a dead end restarts.
    for (const int id : {12, 11, 10, 6, 7, 8, 4, 3}) {
        take(id);
    }
    EXPECT_EQ(game().counter()->text, "01/16") << "a dead end starts again at once";
    EXPECT_TRUE(offered(2));
    EXPECT_TRUE(offered(5));
    EXPECT_FALSE(game().square(3)->isLocked);
    // Closing and opening again starts afresh.
    take(5);
    game().close();
    ASSERT_TRUE(until([&] { return !game().panel()->activeSelf(); }, 3));
    game().open();
    EXPECT_FALSE(game().square(5)->isLocked);
}

}  // namespace
