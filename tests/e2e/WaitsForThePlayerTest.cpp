// The story's waits for the player on the real game scene, headless in virtual time: small
// stories of the tests' own, played with keys alone. A wait nothing could answer lets the
// story go on; a choice waits for the player whatever Skip does; its options stay with
// their conversation; a short typing's bar goes when the reply comes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatPanel.h"
#include "chat/Chat_BotBar.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/InputEvent.h"
#include "game/ChatActors.h"
#include "game/Game.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using engine::InputEvent;
using engine::Key;
using testing_support::advance;
using testing_support::press;

class WaitsForThePlayer : public testing_support::BootedGame {
protected:
    WaitsForThePlayer() : BootedGame("e2e") {}
    // The story's lines, then a flag that says it went on, then a long rest.
    void play(const std::string& lines) {
        bootOnIntro(lines + "GAME:FLAG_SETVALUE(\"after\", 1);\nGAME:SLEEP(100000);\n");
        ASSERT_TRUE(until([] {
            const chat::ChatApp* app = chat::ChatApp::Instance();
            return app != nullptr && app->isFullyLoaded() &&
                   app->currentlyOpenChatPanelOwner() != nullptr;
        }));
    }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    chat::Chat_FakeKeyboard& keyboard() { return *chat().botBar()->fakeKeyboard(); }
    bool wentOn() { return flag("after") == 1; }
    int lastChoice() {
        return dynamic_cast<game::Player*>(director().getActor("PLAYER"))->lastChoiceResult.load();
    }
    std::string open() {
        const auto* owner = chat().currentlyOpenChatPanelOwner();
        return owner != nullptr ? owner->getCmdNameTag() : "";
    }
    // Opens the conversation with the conversation keys, as a player finds it.
    void openByKeys(const std::string& tag) {
        for (int i = 0; i < 12 && open() != tag; ++i) {
            press(loop(), Key::RightBracket);
        }
        ASSERT_EQ(open(), tag);
    }
    // The box tapped with Enter, and the choice's options up.
    void optionsUp() {
        ASSERT_TRUE(until([&] { return chat().awaitingType(); }));
        press(loop(), Key::Enter);
        ASSERT_TRUE(until([&] { return keyboard().optionCount() == 2 && chat().awaitingSend(); }));
        advance(loop(), 0.5);  // the keyboard has slid up
        ASSERT_TRUE(keyboard().isOpen);
    }
};

// A choice, a tap or a send awaited in a conversation that has no panel (the player's own,
// the director's, the sound system's) could never be answered: each is refused when it
// comes, logged with its line, and the story goes on; the back button is not left locked.
TEST_F(WaitsForThePlayer, AnAwaitWithNoPanelIsRefusedAndTheStoryGoesOn) {
    testing_support::LogCapture log;
    play(
        "PLAYER:CHOICE(\"PLAYER\", \"a\", \"b\");\n"
        "PLAYER:AWAIT_TYPECOMMAND(\"PLAYER\");\n"
        "PLAYER:AWAIT_SENDCOMMAND(\"GAME\");\n"
        "PLAYER:AUTO_SAYS(\"SOUND\", \"hello\");\n");
    ASSERT_TRUE(until([&] { return wentOn(); }, 10));
    for (const char* line : {"INTRO.cMsg:1: refused: PLAYER:CHOICE was refused: \"PLAYER\" has no "
                             "conversation panel",
                             "INTRO.cMsg:2: refused: PLAYER:AWAIT_TYPECOMMAND was refused: "
                             "\"PLAYER\" has no conversation panel",
                             "INTRO.cMsg:3: refused: PLAYER:AWAIT_SENDCOMMAND was refused: "
                             "\"GAME\" has no conversation panel",
                             "INTRO.cMsg:4: refused: PLAYER:AUTO_SAYS was refused: \"SOUND\" has "
                             "no conversation panel"}) {
        EXPECT_TRUE(log.contains(engine::LogKind::Warning, line)) << line;
    }
    EXPECT_FALSE(chat().awaitingChoice());
    EXPECT_FALSE(chat().awaitingType());
    EXPECT_FALSE(chat().awaitingSend());
    advance(loop(), 0.2);
    EXPECT_TRUE(chat().goBackBtnInteractable());
}

// Skip, pressed once or held, while a choice's options are up answers nothing: the choice
// waits for the player, who then answers it with the keys.
TEST_F(WaitsForThePlayer, SkipNeverAnswersAChoice) {
    play("PLAYER:CHOICE(\"TAVIK\", \"yes\", \"no\");\n");
    openByKeys("TAVIK");
    optionsUp();
    press(loop(), Key::Down);  // the second option highlighted
    press(loop(), Key::Ctrl);
    advance(loop(), 1);
    loop().input().push(InputEvent::keyDown(Key::Ctrl));
    advance(loop(), 3);
    loop().input().push(InputEvent::keyUp(Key::Ctrl));
    advance(loop(), 1);
    EXPECT_FALSE(wentOn());
    EXPECT_TRUE(chat().awaitingChoice());
    EXPECT_EQ(lastChoice(), -1);
    EXPECT_TRUE(keyboard().isOpen);
    press(loop(), Key::Enter);
    ASSERT_TRUE(until([&] { return wentOn(); }, 10));
    EXPECT_EQ(lastChoice(), 1);
}

// A pending choice's options belong to its conversation: another conversation shown, they
// slide away and the option keys do nothing there; back in it, they are up again and answer.
TEST_F(WaitsForThePlayer, AChoicesOptionsStayWithTheirConversation) {
    play("PLAYER:CHOICE(\"TAVIK\", \"yes\", \"no\");\n");
    openByKeys("TAVIK");
    optionsUp();
    press(loop(), Key::RightBracket);
    ASSERT_NE(open(), "TAVIK");
    advance(loop(), 0.5);
    EXPECT_FALSE(keyboard().isOpen) << "hidden with another conversation";
    EXPECT_FALSE(keyboard().optionObject(0)->activeInHierarchy());
    EXPECT_FALSE(keyboard().optionObject(1)->activeInHierarchy());
    press(loop(), Key::Digit2);
    press(loop(), Key::Enter);
    advance(loop(), 0.5);
    EXPECT_EQ(keyboard().selectedChoiceIndex, 0) << "the option keys reach nothing hidden";
    EXPECT_FALSE(wentOn());
    openByKeys("TAVIK");
    advance(loop(), 0.5);
    EXPECT_TRUE(keyboard().isOpen) << "shown with its conversation";
    EXPECT_TRUE(keyboard().optionObject(1)->activeInHierarchy());
    press(loop(), Key::Digit2);
    press(loop(), Key::Enter);
    ASSERT_TRUE(until([&] { return wentOn(); }, 10));
    EXPECT_EQ(lastChoice(), 1);
}

// "... is typing" goes when the reply comes, however short the typing was (its fade-in is
// longer than the reply's fade-out): one fade at a time, the last asked wins.
TEST_F(WaitsForThePlayer, AShortTypingsBarGoesWithTheReply) {
    for (const char* typing : {"0.1", "0.25", "1"}) {
        SCOPED_TRACE(typing);
        run.reset();
        play(std::string("TAVIK:TYPING(") + typing + ");\nTAVIK:SAYS(\"hi\");\n");
        ASSERT_TRUE(until([&] { return wentOn(); }, 10));
        chat::ChatPanel* tavik = chat().panelOf("TAVIK");
        ASSERT_NE(tavik, nullptr);
        advance(loop(), 1);
        EXPECT_EQ(tavik->typingBarAlpha(), 0.0f);
    }
}

}  // namespace
