// The debug console on the real game scene, headless in virtual time: the trace lines and
// the engine's log from two threads in one buffer, opened by its key and by five quick
// taps, exported atomically beside the saves, locked for players, and its buffer rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/Boot.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/Game.h"
#include "platform/DebugConsole.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using engine::Key;
using testing_support::advance;
using testing_support::press;

class Console : public testing_support::BootedGame {
protected:
    Console() : BootedGame("platform") {}
    void boot(bool tester) {
        app::BootOptions o = options();
        o.enterStoryAtStart = true;
        o.debugConsoleUnlocked = tester;
        BootedGame::boot(o);
        advance(loop(), 1);
    }
    platform::DebugConsole& console() { return *platform::DebugConsole::Instance(); }
    void tapTopBar() { testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu"); }

    testing_support::LogCapture quiet;
};

// A tester's run: the director's trace and the engine's log from the frame loop and from
// another thread, each entry framed, in the order written; F12 opens and closes the panel.
TEST_F(Console, CollectsTheTraceAndTheEngineLogInOrder) {
    boot(true);
    EXPECT_FALSE(console().isLocked());
    EXPECT_TRUE(console().fpsCounter()->gameObject().activeSelf()) << "the frame rate shows";
    engine::EngineLog::warning("first, from the frame loop");
    std::thread([] { engine::EngineLog::error("second, from another thread"); }).join();
    game::Game::Instance()->writeToDebugConsole("third, a trace line");
    // A burst of trace lines from the script thread: one queued action types them all.
    const std::size_t queued = loop().queue().pending();
    std::thread([] {
        for (const char* line : {"fourth", "fifth", "sixth"}) {
            game::Game::Instance()->writeToDebugConsole(line);
        }
    }).join();
    EXPECT_EQ(loop().queue().pending(), queued) << "the third line's action types them too";
    advance(loop(), 0.2);
    const std::string& log = console().buffer();
    const std::size_t health = log.find("Actors Load Health Check");
    const std::size_t first = log.find("Warning | first, from the frame loop");
    const std::size_t second = log.find("Error | second, from another thread");
    const std::size_t third = log.find("\n\nthird, a trace line");
    ASSERT_NE(health, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(health, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    const std::size_t fourth = log.find("\n\nfourth");
    const std::size_t sixth = log.find("\n\nsixth");
    ASSERT_NE(sixth, std::string::npos) << log;
    EXPECT_LT(third, fourth);
    EXPECT_LT(log.find("\n\nfifth"), sixth);
    EXPECT_NE(log.find("\n\n************************\n\n"), std::string::npos) << "framed";
    EXPECT_NE(log.find("\n\n Stack Trace: ", first), std::string::npos);
    EXPECT_EQ(log.substr(first - 8, 8).find(" | "), 5u) << "mm:ss | before the kind";
    EXPECT_FALSE(console().fpsCounter()->text.empty());

    press(loop(), Key::F12);
    EXPECT_TRUE(console().isOpen());
    loop().runFrame();
    EXPECT_EQ(console().label()->text, console().buffer());
    press(loop(), Key::F12);
    EXPECT_FALSE(console().isOpen());
    EXPECT_TRUE(console().label()->text.empty()) << "the label is emptied when it closes";
}

// Five taps on the top bar within a second open it; four, a pause, and one more do not; one
// tap closes it; Clear empties the label and the next change fills it again.
TEST_F(Console, FiveQuickTapsOpenIt) {
    boot(true);
    for (int i = 0; i < 4; ++i) {
        tapTopBar();
    }
    advance(loop(), 1.1);
    tapTopBar();
    EXPECT_FALSE(console().isOpen()) << "the count started over";
    for (int i = 0; i < 4; ++i) {
        tapTopBar();
    }
    EXPECT_TRUE(console().isOpen());
    capture("console");
    testing_support::tap(loop(), "Phone/DebugConsole/Panel/Buttons/ClearBtn");
    EXPECT_TRUE(console().label()->text.empty());
    console().type("one more");
    loop().runFrame();
    EXPECT_EQ(console().label()->text, console().buffer()) << "refilled whole";
    testing_support::tap(loop(), "Phone/DebugConsole/Panel/Buttons/CloseBtn");
    EXPECT_FALSE(console().isOpen());
}

// Export writes the buffer and a line break to Logs/ beside the saves, under a time-stamped
// name, and says where; a second export in the same second gets a name of its own. With
// the folder a link planted out of the player's folder, nothing is written through it.
TEST_F(Console, ExportsTheBufferBesideTheSaves) {
    boot(true);
    console().type("worth keeping");
    const std::string before = console().buffer();
    const std::string path = console().exportToTxtBtnAction();
    ASSERT_FALSE(path.empty()) << console().buffer();
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(folder / "user/Logs"));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("fullDebugLog_", 0), 0u);
    EXPECT_EQ(std::filesystem::path(path).extension(), ".txt");
    const engine::Result<std::string> written = engine::readWholeFile(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, before + "\n");
    EXPECT_NE(console().buffer().find("DEBUG LOG EXPORTED TO: " + path), std::string::npos);
    EXPECT_EQ(engine::listFiles(folder / "user/Logs", "*").size(), 1u) << "no temporary left";

    // Three quick exports, three files (before, one replaced the other within a second).
    console().exportToTxtBtnAction();
    console().exportToTxtBtnAction();
    EXPECT_EQ(engine::listFiles(folder / "user/Logs", "*.txt").size(), 3u);

    std::filesystem::rename(folder / "user/Logs", folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "user/Logs");
    EXPECT_TRUE(console().exportToTxtBtnAction().empty());
    EXPECT_NE(console().buffer().find("Failed to export debug log. "), std::string::npos);
    EXPECT_EQ(engine::listFiles(folder / "elsewhere", "*").size(), 3u)
        << "nothing through the link";
}

// A player's run: the console is locked: no text, no key, no taps; nothing while skipping.
TEST_F(Console, IsLockedForPlayersAndQuietWhileSkipping) {
    boot(false);
    EXPECT_TRUE(console().isLocked());
    EXPECT_FALSE(console().fpsCounter()->gameObject().activeSelf());
    engine::EngineLog::warning("not for the console");
    const std::size_t queued = loop().queue().pending();
    game::Game::Instance()->writeToDebugConsole("a trace line nobody would see");
    EXPECT_EQ(loop().queue().pending(), queued) << "no line is made for a locked console";
    advance(loop(), 0.1);
    EXPECT_TRUE(console().buffer().empty());
    press(loop(), Key::F12);
    for (int i = 0; i < 5; ++i) {
        tapTopBar();
    }
    EXPECT_FALSE(console().isOpen());

    console().lockDebug(false);
    EXPECT_TRUE(game::Game::Instance()->debugConsoleTakesLines()) << "unlocked, it takes them";
    game::Game::Instance()->settings()->isSkipping.store(true);
    EXPECT_FALSE(game::Game::Instance()->debugConsoleTakesLines()) << "not while skipping";
    console().type("while skipping");
    engine::EngineLog::error("an error while skipping");
    advance(loop(), 0.1);
    game::Game::Instance()->settings()->isSkipping.store(false);
    EXPECT_TRUE(console().buffer().empty());
}

// The buffer is dropped whole once it is longer than 5500 characters.
TEST(ConsoleBuffer, IsDroppedWholePastItsLimit) {
    engine::GameObject object("console");
    auto& console = object.addComponent<platform::DebugConsole>();
    console.lockDebug(false);
    console.type(std::string(5498, 'x'));
    ASSERT_EQ(console.buffer().size(), 5500u);
    console.type("a");
    EXPECT_EQ(console.buffer().size(), 5503u) << "5500 is kept";
    console.type("b");
    EXPECT_EQ(console.buffer(), "\n\nb");
    console.type("later", 0);
    EXPECT_NE(console.buffer().find(":00 | later"), std::string::npos);
}

}  // namespace
