// The messenger's bottom bar: the player's message box, the send button and the fake
// keyboard that slides up from below. The player never types: the story types for the
// player, key by key, and offers reply choices as numbered bubbles in place of the box.
// Chat_BotBar is the bar's front (the await blinks, the keyboard lock, the saved box text);
// Chat_FakeKeyboard types, offers the choices and slides.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/GameSave.h"
#include "game/ScreenParts.h"
#include "ui/UIBlink.h"

namespace chat {

class Chat_FakeKeyboard final : public engine::Cloneable<Chat_FakeKeyboard>,
                                public game::UsesScreenSeams {
public:
    // The 31 characters with a key of their own.
    static constexpr std::string_view keyObjNames = "ABCDEFGHIJKLMNOPQRSTUVWXYZ., \n?";
    static constexpr const char* placeholder = "Type your message here...";

    // The message box's label, by its path below the bottom bar (the keyboard's parent).
    std::string playerTypeTextBoxPath;
    // The box grows upwards with its text, and the bar with it, up to this height.
    float maxBarHeight = 900;

    void typeMessage(std::string text);
    void addPlayerChoice(const std::vector<std::string>& options);
    void slideBotBar(bool open);
    void startClearingBox();
    void show() { slideBotBar(true); }
    void hide() { slideBotBar(false); }
    void reset();
    // Fits the box and the bar to the text again (the screen's scale changed).
    void refit() { fitBar(); }
    void killTypeMessageAnimation() { killAnimation_type = true; }
    std::string getPresentDisplayedText() const;
    // Frame loop: the option tapped (or picked by a key) becomes the selected one; picking
    // the selected one again sends it.
    void selectOption(int index);
    int optionCount() const { return static_cast<int>(options_.size()); }
    // A pending choice's options show with their conversation only: hidden, the bar rests
    // empty and closed, and nothing of them can be picked; shown again, they are as left.
    void showChoiceOptions(bool shown);
    bool choiceOptionsShown() const { return optionsShown_ && !options_.empty(); }
    engine::GameObject* optionObject(int index) const;
    // The box's object (a button), where the keys' focus rests during a type await.
    engine::GameObject* messageBox() const;
    // The characters of the box that show now (the whole text once typed).
    std::string visibleText() const;
    // The key lit now, or none.
    std::optional<char> litKey() const { return litKey_; }
    // How many keys have lit so far (the same key twice in a row lights twice).
    std::size_t keysPressed() const { return keysPressed_; }
    std::function<void()> onSelectedOptionPressed;

    bool isPlayerTypeTextBoxClear = true;
    bool killAnimation_type = false;
    float yHiddenPos = 0;
    bool isOpen = false;
    bool isAwaitingPlayerChoiceOnFakeKeyboard = false;
    std::int16_t selectedChoiceIndex = 0;

protected:
    void awake() override;
    void start() override;

private:
    static engine::Routine highlightKeys(engine::Handle<Chat_FakeKeyboard> self, std::string text,
                                         float timePerKey);
    static engine::Routine slide(engine::Handle<Chat_FakeKeyboard> self, bool open);
    static engine::Routine clearPlayerTypeTextBox(engine::Handle<Chat_FakeKeyboard> self);
    void light(char key, bool on);
    // Sizes the box to its text (or the options) and the bar around it.
    void fitBar();
    float keyboardHeight() const;

    engine::Handle<engine::Text> playerTypeTextBox_;
    engine::Handle<engine::RectTransform> rt_parent_;
    engine::Handle<engine::RectTransform> barBackground_;
    std::map<char, engine::Handle<engine::GameObject>> keys_;
    std::vector<engine::Handle<engine::GameObject>> options_;
    bool optionsShown_ = true;  // false while their conversation is not on screen
    std::optional<char> litKey_;
    std::size_t keysPressed_ = 0;
    engine::RoutineId slideRoutine_ = 0;
    engine::RoutineId typeRoutine_ = 0;
    engine::RoutineId clearRoutine_ = 0;
    float restingBarHeight_ = 0;
    float restingBoxHeight_ = 0;
};

class Chat_BotBar final : public engine::Cloneable<Chat_BotBar>, public game::UsesScreenSeams {
public:
    static engine::Routine typeMessageToFakeKeyboard(engine::Handle<Chat_BotBar> self,
                                                     std::string text);
    static engine::Routine addPlayerChoiceToFakeKeyboard(engine::Handle<Chat_BotBar> self,
                                                         std::vector<std::string> options);

    void typeBtnAwaitAnimation_trigger();
    void typeBtnAwaitAnimation_kill();
    void typeBtnAwaitAnimation_pause();
    void typeBtnAwaitAnimation_resume();
    bool typeBtnAwaitAnimation_isBlinking() const;
    void sendBtnAwaitAnimation_trigger();
    void sendBtnAwaitAnimation_kill();
    void sendBtnAwaitAnimation_pause();
    void sendBtnAwaitAnimation_resume();
    bool sendBtnAwaitAnimation_isBlinking() const;

    std::uint8_t getSelectedPlayerChoiceFromFakeKeyboard();
    void closeKeyboard();
    void clearPlayerTypeTextBox();
    void resetFakeKeyboard();
    void updateSaveFile(game::GameSave& save) const;
    void updateFromSaveFile(const game::GameSave&) {}

    Chat_FakeKeyboard* fakeKeyboard() const { return fakeKeyboard_.get(); }
    engine::GameObject* typingBarTemplate() const { return typingBarTemplate_.get(); }
    engine::GameObject* sendButton() const;
    // Where the bar's top edge stands above the screen's bottom: the bar hangs from its top
    // edge, and the box's bar stands on it and grows upwards.
    float topEdge() const;

    bool lockKeyboard = false;

protected:
    void awake() override;

private:
    engine::Handle<Chat_FakeKeyboard> fakeKeyboard_;
    engine::Handle<engine::RectTransform> rect_;
    engine::Handle<engine::RectTransform> boxBar_;
    engine::Handle<engine::GameObject> typingBarTemplate_;
    engine::Handle<ui::UIBlinkGroup_target> botBar_SendAwaitNotification_;
    engine::Handle<ui::UIBlinkGroup_target> botBar_TypeAwaitNotification_;
};

}  // namespace chat
