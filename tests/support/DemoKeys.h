// Playing the demo with the keys alone, one decision a call, as a player at the keyboard
// plays it: the box, send, the first reply, the conversation the story waits for found with
// the conversation keys, the back button when it blinks and Esc again to leave the main menu
// it leads to, the puzzles solved with the keys, the epilogue's Next.
#pragma once

#include <algorithm>
#include <string>

#include "chat/ChatApp.h"
#include "chat/Chat_BotBar.h"
#include "engine/core/FrameLoop.h"
#include "fx/PostCredits.h"
#include "menus/MainMenu.h"
#include "support/FrameSteps.h"
#include "support/InputDriver.h"
#include "support/LogicStormPlay.h"
#include "ui/UIBlink.h"

namespace testing_support {

// What the keys did this call.
enum class DemoKey { None, Menu, Puzzle, Conversation, Back, Reply, Next };

// One step of the player: the key the screen asks for, or none (a frame then passes).
inline DemoKey playDemoStepWithKeys(engine::FrameLoop& loop) {
    using engine::Key;
    if (logicStormOpen()) {
        pickAnAnswer(loop, false);
        return DemoKey::Puzzle;
    }
    if (const fx::PostCredits* epilogue = fx::PostCredits::Instance();
        epilogue != nullptr && epilogue->isPlaying()) {
        const engine::Button* next = epilogue->nextBtn();
        if (next != nullptr && next->gameObject().activeInHierarchy() && next->interactable) {
            press(loop, Key::Enter);
            return DemoKey::Next;
        }
        loop.runFrame();
        return DemoKey::None;
    }
    const menus::MainMenu* menu = menus::MainMenu::Instance();
    chat::ChatApp* chat = chat::ChatApp::Instance();
    if (menu == nullptr || chat == nullptr) {
        loop.runFrame();
        return DemoKey::None;
    }
    if (!menu->IsHidden()) {
        press(loop, Key::Escape);  // back from the home screen to the messages
        advance(loop, 0.5);
        return DemoKey::Menu;
    }
    const bool waitsForAPanel = std::any_of(
        chat->panelOrder().begin(), chat->panelOrder().end(), [&](const std::string& tag) {
            const chat::ChatPanel* p = chat->panelOf(tag);
            return p != nullptr && p->panelOpenTriggeredTypeAwait;
        });
    // A reply waited for in another conversation: its box blinks only there.
    const bool elsewhere =
        (chat->awaitingType() && !chat->botBar()->typeBtnAwaitAnimation_isBlinking()) ||
        (chat->awaitingSend() && !chat->botBar()->sendBtnAwaitAnimation_isBlinking());
    const ui::UIBlinkGroup_target* back = chat->topBarBlink("msg_goBackBtn");
    const chat::Chat_FakeKeyboard& keyboard = *chat->botBar()->fakeKeyboard();
    if (waitsForAPanel || elsewhere) {
        press(loop, Key::RightBracket);
        return DemoKey::Conversation;
    }
    if (back != nullptr && back->isBlinking()) {
        press(loop, Key::Escape);
        return DemoKey::Back;
    }
    if (chat->awaitingType() ||
        (chat->awaitingSend() &&
         (chat->awaitingChoice() ? keyboard.optionCount() > 0 : !keyboard.isOpen))) {
        press(loop, Key::Enter);
        return DemoKey::Reply;
    }
    loop.runFrame();
    return DemoKey::None;
}

}  // namespace testing_support
