// Live reload (the game's --watch) on the real game scene, headless in virtual time: the
// author saves the script the story is reading while it plays. An edit after the present line
// plays as it now is; one before it is told in the debug console, whose offer goes back to the
// last choice, which then plays the edit; a script saved in two halves is never read past its
// last complete line, and the story waits for the rest instead of leaving the script.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chat/ChatApp.h"
#include "chat/Chat_BotBar.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ScrollRect.h"
#include "game/Game.h"
#include "platform/DebugConsole.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/SavedMessages.h"

namespace {

using engine::Key;
using testing_support::press;

// The story's lines, numbered as the tests edit them.
std::string storyWith(const std::string& one, const std::string& two,
                      const std::string& three = "    VELKO:SAYS(\"Three.\", 0);") {
    return "GAME:CHANGECHATPANEL(\"VELKO\");\n"                // 1
           "GAME:SET_ONLINE(\"ALL\");\n"                       // 2
           "VELKO:SAYS(\"Coffee or tea?\", 0);\n"              // 3
           "PLAYER:CHOICE(\"VELKO\", \"Coffee\", \"Tea\");\n"  // 4
           + one + "\n" +                                      // 5
           "GAME:SLEEP(5);\n"                                  // 6: where the edits come
           + two + "\n" +                                      // 7
           "GAME:SLEEP(5);\n"                                  // 8
           + three + "\n" +                                    // 9
           "GAME:FLAG_SETVALUE(\"end\", 1);\n"                 // 10
           "GAME:SLEEP(100000);\n";                            // 11
}

const std::string one = "VELKO:SAYS(\"One.\", 0);";
const std::string two = "VELKO:SAYS(\"Two.\", 0);";
const std::string restartButton = "Phone/DebugConsole/Panel/Offer/RestartBtn";

class LiveReload : public testing_support::BootedGame {
protected:
    LiveReload() : BootedGame("e2e") {}

    void SetUp() override {
        app::BootOptions o = storyOptions(storyWith(one, two));
        o.watchScripts = true;
        o.debugConsoleUnlocked = true;  // as --watch has it
        script_ = std::filesystem::path(o.paths.assetFolder) / "CommandScripts/INTRO/INTRO.cMsg";
        boot(o);
        ASSERT_TRUE(until([] {
            const chat::ChatApp* app = chat::ChatApp::Instance();
            return app != nullptr && app->isFullyLoaded();
        }));
    }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    platform::DebugConsole& console() { return *platform::DebugConsole::Instance(); }
    std::string shown() { return testing_support::messagesOf(testing_support::recordNow()); }
    bool shows(const std::string& text) { return shown().find(text) != std::string::npos; }
    int timesShown(const std::string& text) {
        int n = 0;
        const std::string all = shown();
        for (std::size_t at = all.find(text); at != std::string::npos;
             at = all.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    // The choice answered with its first option by keys, then the story up to the sleep on
    // line 6, "One." on screen.
    void answerAndReachLineSix(const std::string& first = "One.", int sleepLine = 6) {
        ASSERT_TRUE(until([&] {
            return testing_support::inTheMessages() && chat().awaitingChoice() &&
                   chat().awaitingType();
        }));
        press(loop(), Key::Enter);
        ASSERT_TRUE(until([&] { return chat().botBar()->fakeKeyboard()->optionCount() > 0; }, 10));
        press(loop(), Key::Digit1);
        ASSERT_TRUE(until(
            [&] {
                if (chat().awaitingSend() && chat().botBar()->sendBtnAwaitAnimation_isBlinking()) {
                    press(loop(), Key::Enter);
                }
                return !chat().awaitingChoice();
            },
            10));
        ASSERT_TRUE(until([&] { return shows(first); }, 20));
        testing_support::advance(loop(), 2);
        ASSERT_EQ(director().scriptController()->reader().lineInProgress(), sleepLine) << shown();
    }
    void save(const std::string& text) { std::ofstream(script_, std::ios::trunc) << text; }

    std::filesystem::path script_;
};

TEST_F(LiveReload, AnEditAheadPlaysTheNewText) {
    answerAndReachLineSix();
    save(storyWith(one, "VELKO:SAYS(\"Deux.\", 0);"));
    ASSERT_TRUE(until([&] { return flag("end") == 1; }, 120));
    EXPECT_TRUE(shows("Deux."));
    EXPECT_FALSE(shows("Two."));
    EXPECT_TRUE(shows("Three."));
    EXPECT_NE(console().buffer().find("ahead of the story"), std::string::npos);
    EXPECT_FALSE(console().offersRestart());
}

TEST_F(LiveReload, AnEditBehindOffersTheRestartFromTheLastChoice) {
    answerAndReachLineSix();
    // A line added at the top moves the choice down by one; "One." becomes "Uno.".
    save("// the opening\n" + storyWith("VELKO:SAYS(\"Uno.\", 0);", two));
    ASSERT_TRUE(until([&] { return console().offersRestart(); }, 5));
    EXPECT_TRUE(console().isOpen()) << "the console opens with its offer";
    EXPECT_NE(console().buffer().find("INTRO/INTRO.cMsg changed at line 1, behind the story"),
              std::string::npos)
        << console().buffer();
    EXPECT_FALSE(shows("Uno.")) << "nothing behind the story is played again by itself";
    // The newest entry, the offer's, is in view: the log stands at its bottom once laid out.
    testing_support::advance(loop(), 0.1);
    const auto* log = engine::componentAt<engine::ScrollRect>(console().gameObject(), "Panel/Log");
    ASSERT_NE(log, nullptr);
    EXPECT_LT(log->verticalNormalizedPosition(), 0.01f);

    const std::uint64_t before = loop().sceneLoadCount();
    testing_support::advance(loop(), 0.5);
    testing_support::tap(loop(), restartButton);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > before; }, 10));
    // Back at the choice, where the edit moved it: offered again, its question once.
    ASSERT_TRUE(until([&] { return chat().awaitingChoice(); }, 30));
    EXPECT_EQ(timesShown("Coffee or tea?"), 1);
    EXPECT_FALSE(shows("One."));
    answerAndReachLineSix("Uno.", 7);  // the edit plays
    EXPECT_FALSE(shows("One."));
}

TEST_F(LiveReload, AScriptSavedInTwoHalvesIsReadToItsLastCompleteLine) {
    answerAndReachLineSix();
    const std::string edited =
        storyWith(one, "VELKO:SAYS(\"Halves.\", 0);", "VELKO:SAYS(\"Three and more.\", 0);");
    const std::size_t cut = edited.find("Three and") + 5;  // inside line 9
    const int fd = ::open(script_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, edited.data(), cut), static_cast<ssize_t>(cut));
    // The first half: lines 7 and 8 play, the half line 9 never does, and the story waits.
    ASSERT_TRUE(until([&] { return shows("Halves."); }, 20)) << console().buffer();
    testing_support::advance(loop(), 30);
    EXPECT_FALSE(shows("Three")) << shown();
    EXPECT_EQ(flag("end"), -1) << "the story has not gone past the end of what is written";
    EXPECT_FALSE(director().storyHasEnded());
    // The rest, and the writer done.
    ASSERT_EQ(::write(fd, edited.data() + cut, edited.size() - cut),
              static_cast<ssize_t>(edited.size() - cut));
    ASSERT_EQ(::close(fd), 0);
    ASSERT_TRUE(until([&] { return flag("end") == 1; }, 20));
    EXPECT_TRUE(shows("Three and more."));
    EXPECT_FALSE(shows("Two."));
}

}  // namespace
