// The real screens, played by keys.
#include "tools/story/StoryRealScreens.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "chat/ChatApp.h"
#include "chat/ChatPanel.h"
#include "chat/Chat_BotBar.h"
#include "engine/core/GameObject.h"
#include "engine/core/InputEvent.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/Game.h"
#include "menus/MainMenu.h"
#include "minigames/LogicStorm.h"
#include "minigames/LogicStormBoard.h"
#include "minigames/MiniGame4.h"
#include "ui/UIBlink.h"

namespace story {

namespace {

std::string tagOf(const script::I_CommandActor* actor) {
    return actor != nullptr ? actor->getCmdNameTag() : "?";
}

// Frames a key press is given to show its effect before the player looks again.
constexpr int kFramesAfterAKey = 2;
// Frames before the player taps a choice's blinking box (half a second at 60 a second).
constexpr int kReactionFrames = 30;

}  // namespace

RealScreensPlayer::RealScreensPlayer(engine::FrameLoop& loop, StageShared& shared)
    : loop_(loop), shared_(shared) {
    // What the panels take is what the player reads, in the stage's words.
    chat::ChatPanel::setBubbleObserver([this](const script::I_CommandActor* panel,
                                              const script::I_CommandActor* owner,
                                              chat::ChatPanel::Kind kind, const std::string& text,
                                              const engine::Picture* picture) {
        Transcript& t = *shared_.transcript;
        switch (kind) {
            case chat::ChatPanel::Kind::Text:
                t.event(fmt::format("MSG {} <- {}: {}", tagOf(panel), tagOf(owner), text));
                break;
            case chat::ChatPanel::Kind::Picture:
                t.event(fmt::format("PICTURE {} <- {}: {} ({}x{})", tagOf(panel), tagOf(owner),
                                    text, picture != nullptr ? picture->width : 0,
                                    picture != nullptr ? picture->height : 0));
                break;
            case chat::ChatPanel::Kind::NewSeparator:
                t.event("SEPARATOR new messages in " + tagOf(panel));
                break;
            case chat::ChatPanel::Kind::OldSeparator:
                t.event("SEPARATOR older messages in " + tagOf(panel));
                break;
        }
    });
}

RealScreensPlayer::~RealScreensPlayer() {
    chat::ChatPanel::setBubbleObserver({});
}

void RealScreensPlayer::press(engine::Key key) {
    loop_.input().push(engine::InputEvent::keyDown(key, engine::NoModifier));
    loop_.input().push(engine::InputEvent::keyUp(key, engine::NoModifier));
    rest_ = kFramesAfterAKey;
}

bool RealScreensPlayer::setPieceRunning() const {
    const minigames::LogicStorm* storm = minigames::LogicStorm::Instance();
    return storm != nullptr && storm->isRunningALogicStormGame();
}

bool RealScreensPlayer::playLogicStorm() {
    minigames::LogicStorm* storm = minigames::LogicStorm::Instance();
    if (storm == nullptr || !storm->isRunningALogicStormGame() || !storm->getIsOpen()) {
        holding_ = 0;
        return false;
    }
    engine::InputSystem* input = engine::InputSystem::of(loop_);
    if (holding_ > 0) {
        // A held piece swells, then flies; let go once it is picked (or after a while).
        const engine::GameObject* focused = input != nullptr ? input->focused() : nullptr;
        const auto* piece =
            focused != nullptr ? focused->getComponent<minigames::LogicStormPiece>() : nullptr;
        if (piece == nullptr || piece->lockClick || ++holding_ > 240) {
            loop_.input().push(engine::InputEvent::keyUp(engine::Key::Enter, engine::NoModifier));
            holding_ = 0;
            rest_ = kFramesAfterAKey;
        }
        return true;
    }
    if (storm->slidingDTime < 1) {
        return true;  // the board slides in
    }
    // The piece the stage's solver would pick, in the board's order. One pick at a time: the
    // next is chosen once the one in flight has landed on the bar and been judged.
    std::vector<std::string> live;
    std::vector<minigames::LogicStormPiece*> pieces;
    for (const auto& h : storm->livePieces()) {
        minigames::LogicStormPiece* piece = h.get();
        if (piece == nullptr || piece->gameObject().isDestroyPending()) {
            continue;
        }
        if (piece->lockClick) {
            return true;
        }
        live.push_back(piece->textValue());
        pieces.push_back(piece);
    }
    // The tutorial is played through here, its pieces picked as any stage's.
    const int pick = choosePiece(
        shared_.logicStorm, live, false,
        [storm](const std::string& text) { return storm->wouldAccept(text); }, shared_.generator);
    if (pick >= 0) {
        minigames::LogicStormPiece* piece = pieces[static_cast<std::size_t>(pick)];
        if (!piece->isSelectable()) {
            return true;  // it enters its path yet
        }
        if (input == nullptr || !input->focusVisible() ||
            input->focused() != &piece->gameObject()) {
            press(engine::Key::Right);  // the focus walks to it
            return true;
        }
        loop_.input().push(engine::InputEvent::keyDown(engine::Key::Enter, engine::NoModifier));
        holding_ = 1;
        return true;
    }
    return true;  // nothing to pick yet: the pieces still enter, or the countdown runs
}

bool RealScreensPlayer::playInstaller() {
    minigames::MiniGame4* installer = minigames::MiniGame4::Instance();
    if (installer == nullptr) {
        return false;
    }
    if (installer->isInstalling() || installer->isAnimating()) {
        return true;  // the app installs itself, or its panel slides
    }
    if (installer->panel() == nullptr || !installer->panel()->activeSelf()) {
        return false;
    }
    if (installer->gameWon || shared_.logicStorm == LogicStormPlay::Fail) {
        press(engine::Key::Escape);  // closed with its code shown, or left unsolved
        return true;
    }
    // The path that takes every square, corner to corner, walked with the arrows.
    static constexpr int path[] = {5, 1, 2, 3, 4, 8, 7, 6, 10, 9, 13, 14, 15, 11, 12, 16};
    engine::InputSystem* input = engine::InputSystem::of(loop_);
    const engine::GameObject* focused = input != nullptr ? input->focused() : nullptr;
    const auto* square =
        focused != nullptr ? focused->getComponent<minigames::MiniGame4_square>() : nullptr;
    if (square == nullptr || installerStep_ >= std::size(path)) {
        press(engine::Key::Right);  // the keys' focus shows
        return true;
    }
    const int from = square->sqrID;
    const int to = path[installerStep_];
    if (from == to) {
        press(engine::Key::Enter);
        ++installerStep_;
    } else {
        press(to == from - 1   ? engine::Key::Left
              : to == from + 1 ? engine::Key::Right
              : to < from      ? engine::Key::Up
                               : engine::Key::Down);
    }
    return true;
}

void RealScreensPlayer::choose() {
    chat::ChatApp& chat = *chat::ChatApp::Instance();
    chat::Chat_FakeKeyboard& bar = *chat.botBar()->fakeKeyboard();
    std::vector<std::string> options;
    for (int i = 0; i < bar.optionCount(); ++i) {
        const engine::GameObject* object = bar.optionObject(i);
        const engine::Text* text =
            object != nullptr ? object->getComponentInChildren<engine::Text>() : nullptr;
        std::string shown = text != nullptr ? text->text : std::string();
        // The phone numbers its options: "1.  Stay".
        if (const std::size_t dot = shown.find(".  "); dot != std::string::npos && dot < 3) {
            shown = shown.substr(dot + 3);
        }
        options.push_back(std::move(shown));
    }
    const int choice = pickChoice(shared_, options.size());
    std::string list;
    for (const std::string& option : options) {
        list += (list.empty() ? "" : " | ") + option;
    }
    // Offered with no tap on the box first: the story asked for no typing.
    shared_.transcript->event(fmt::format(
        "CHOICE in {}{}: [{}] -> {}: {}", tagOf(chat.currentlyOpenChatPanelOwner()),
        boxTapped_ ? "" : " (no typing)", list, choice, options[static_cast<std::size_t>(choice)]));
    boxTapped_ = false;
    // The option's number picks it; Enter sends it.
    if (choice < 9) {
        press(static_cast<engine::Key>(static_cast<int>(engine::Key::Digit1) + choice));
    } else {
        for (int i = bar.selectedChoiceIndex; i < choice; ++i) {
            loop_.input().push(engine::InputEvent::keyDown(engine::Key::Down, engine::NoModifier));
            loop_.input().push(engine::InputEvent::keyUp(engine::Key::Down, engine::NoModifier));
        }
    }
    choosing_ = true;
}

void RealScreensPlayer::act() {
    if (rest_ > 0) {
        --rest_;
        return;
    }
    if (playLogicStorm() || playInstaller()) {
        return;
    }
    menus::MainMenu* menu = menus::MainMenu::Instance();
    chat::ChatApp* chat = chat::ChatApp::Instance();
    if (menu != nullptr && !menu->IsHidden()) {
        if (menu->position().y != menu->yHiddenPos) {
            press(engine::Key::Escape);  // back from the home screen to the messages
            rest_ = 30;
        }
        return;
    }
    if (chat == nullptr || !chat->isFullyLoaded() || chat->botBar() == nullptr ||
        chat->botBar()->fakeKeyboard() == nullptr) {
        return;
    }
    chat::Chat_BotBar& botBar = *chat->botBar();
    chat::Chat_FakeKeyboard& bar = *botBar.fakeKeyboard();
    if (choosing_) {
        // The picked option is selected: Enter sends it.
        choosing_ = false;
        press(engine::Key::Enter);
        return;
    }
    const std::vector<std::string>& order = chat->panelOrder();
    const bool waitsForAPanel = std::any_of(order.begin(), order.end(), [&](const std::string& t) {
        const chat::ChatPanel* p = chat->panelOf(t);
        return p != nullptr && p->panelOpenTriggeredTypeAwait;
    });
    // A reply waited for in another conversation: its box blinks only there.
    const bool elsewhere = (chat->awaitingType() && !botBar.typeBtnAwaitAnimation_isBlinking()) ||
                           (chat->awaitingSend() && !botBar.sendBtnAwaitAnimation_isBlinking());
    const ui::UIBlinkGroup_target* back = chat->topBarBlink("msg_goBackBtn");
    if (waitsForAPanel || elsewhere) {
        press(engine::Key::RightBracket);
    } else if (back != nullptr && back->isBlinking()) {
        press(engine::Key::Escape);
    } else if (chat->awaitingChoice() && chat->awaitingSend() && bar.optionCount() > 0) {
        choose();
    } else if (chat->awaitingType() && chat->awaitingChoice() && !boxTapped_) {
        // A player takes a moment to see the box blink; a choice offered without typing
        // needs no tap, and the phone goes on by itself meanwhile.
        if (++reaction_ >= kReactionFrames) {
            reaction_ = 0;
            boxTapped_ = true;
            press(engine::Key::Enter);
        }
    } else if (chat->awaitingType() ||
               (chat->awaitingSend() && !chat->awaitingChoice() && !bar.isOpen)) {
        press(engine::Key::Enter);
    }
}

std::vector<std::string> storyLevel(const std::string& transcript) {
    static constexpr std::string_view kept[] = {"MSG ",
                                                "PICTURE ",
                                                "SEPARATOR ",
                                                "CHOICE ",
                                                "GAME FLAG_SETVALUE ",
                                                "GAME JUMPTO_SCRIPT_FILE ",
                                                "GAME JUMP_CMDLINE ",
                                                "GAME NEWCHAPTER ",
                                                "REFUSED ",
                                                "PROBLEM ",
                                                "END: "};
    std::vector<std::string> lines;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        // "[   12.34s | 2021-02-12 09:03] EVENT": the stamps are left out.
        if (!line.starts_with("[") || line.find("s | ") == std::string::npos) {
            continue;
        }
        const std::size_t close = line.find("] ");
        if (close == std::string::npos) {
            continue;
        }
        const std::string event = line.substr(close + 2);
        if (std::any_of(std::begin(kept), std::end(kept),
                        [&](std::string_view k) { return event.starts_with(k); })) {
            lines.push_back(event);
        }
    }
    return lines;
}

}  // namespace story
