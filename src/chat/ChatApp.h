// ChatApp: the messenger screen and the one way the rest of the game talks to it. It owns a
// panel per conversation, the top bar (back button, contacts button, autosave icon), the
// bottom bar with the fake keyboard and the awaits that hold the story until the player
// reacts; it writes the chats into a save and rebuilds them from one. Keys press what a
// finger would: Submit taps the box and sends, Up/Down and 1–9 pick a reply, Cancel is the
// back button, the page keys scroll, the conversation keys switch panels.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatPanel.h"
#include "chat/Chat_BotBar.h"
#include "chat/Chat_RightBar.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "game/ScreenParts.h"
#include "ui/UIBlink.h"

namespace chat {

class Chat_ActorBackgroundsController;

class ChatApp final : public engine::Cloneable<ChatApp>,
                      public game::I_ChatApp,
                      public game::UsesScreenSeams,
                      public engine::IActionHandler {
public:
    // Scene-set: where the parts stand, by name or path below the messenger's object.
    std::string fakeErroMsgPath = "FakeErrorMsg";
    std::string backToNewestPath = "ChatPanels/BackToNewestMsg";

    ChatApp() = default;
    // A copy takes the scene-set values only.
    ChatApp(const ChatApp& other)
        : Cloneable(other),
          UsesScreenSeams(other),
          fakeErroMsgPath(other.fakeErroMsgPath),
          backToNewestPath(other.backToNewestPath) {}

    // I_ChatApp.
    engine::Routine addChatMessage(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                   std::string msg) override;
    engine::Routine addChatPicture(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                   std::string imgName,
                                   std::shared_ptr<const engine::Picture> picture) override;
    void showIsTypingAMessage(I_CommandActor* chatOwner, I_CommandActor* actorTyping) override;
    void playerTypingAMessage(I_CommandActor* chatOwner, const std::string& msg) override;
    void playerTypingChoice(I_CommandActor* chatOwner, const std::vector<std::string>& options,
                            bool IGNORE_CHOICETYPEAWAIT) override;
    void triggerTypeAwaitUIReaction(I_CommandActor* chatOwner) override;
    void triggerSendAwaitUIReaction(I_CommandActor* chatOwner) override;
    void resumeTypeAwaitUIReaction() override;
    // The send release clears the await flag whoever calls it.
    void resumeSendAwaitUIReaction(bool releaseNextLine = true) override;
    void resumePanelOpenAwaitUIReaction() override;
    bool goBackBtnInteractable() const override { return goBackInteractable_.load(); }
    void setGoBackBtnInteractable(bool interactable) override;
    void setNPCHeartRate(I_CommandActor* actor, float bpm) override;
    void setNPCAPCurrentValue(I_CommandActor* actor, int points) override;
    void showChatPanel(I_CommandActor* owner) override;
    I_CommandActor* currentlyOpenChatPanelOwner() const override { return currentlyOpen_; }
    void setOnline(I_CommandActor* target) override;
    void setOffline(I_CommandActor* target) override;
    void triggerPanelOpenAwaitUIReaction(I_CommandActor* owner) override;
    void triggerBackToMainMenuAwaitUIReaction() override;
    void resumeBackToMainMenuAwaitUIReaction() override;
    void blinkAutosaveIcon() override;
    bool isFreeToLeaveTheConversation() const override;
    void clearPanel(I_CommandActor* owner) override;
    void clearAllPanels() override;
    void openRightBar() override;
    void closeRightBar() override;
    void toggleOpenCloseRightBar();
    void displayFakeErroMsg(bool visible) override;
    void addChatNewMsgSeparator(I_CommandActor* owner) override;
    void addChatLoadOldMsgSeparator(I_CommandActor* owner) override;
    void setOffline_justGroupChatBackground(I_CommandActor* target) override;
    void setOnline_justGroupChatBackground(I_CommandActor* target) override;
    game::I_ContactBar* contactBar() override { return rightBar_.get(); }
    Chat_RightBar* getRightBar() const { return rightBar_.get(); }
    void updateSaveFile(game::GameSave& save) override;
    void updateFromSaveFile(const std::shared_ptr<game::GameSave>& save);
    void resetFakeKeyboard();

    // The controls of the screen.
    void backButtonAction_topBar() override;
    // The settings changed the text size: every bubble and the message box take it.
    void applyFontSize() override;
    // Every text of the messenger at the player's text size.
    void sizeTexts();
    void backToNewstMsg_OnClick();
    void onAction(engine::ActionEvent& event) override;

    // For the panels.
    engine::CanvasGroup* chatPanelCanvasGroup() const { return chatPanelCanvasGroup_.get(); }
    void startBackToNewestBlink();
    void stopBackToNewestBlink();
    int loadingStatus = 1;

    // What the screen holds, for the debug console and the tests.
    ChatPanel* panelOf(const I_CommandActor* owner) const;
    ChatPanel* panelOf(const std::string& tag) const;
    const std::vector<std::string>& panelOrder() const { return panelOrder_; }
    Chat_BotBar* botBar() const { return botBar_.get(); }
    bool isFullyLoaded() const { return loaded_; }
    bool firstMsgAfterLoad() const { return firstMsgAfterLoad_; }
    bool rightBarIsOpen() const { return rightBar_ && rightBar_->isOpen; }
    bool awaitingType() const { return awaiting_resumeTypeAwait; }
    bool awaitingSend() const { return awaiting_resumeSendAwait; }
    bool awaitingChoice() const { return awaiting_choiceAwait; }
    // The contact icons: shown in the bar, marked as having something new.
    bool contactVisible(const std::string& tag) const;
    bool contactHasNewMessage(const std::string& tag) const;
    ui::UIBlinkGroup_target* topBarBlink(const std::string& name) const;

    static ChatApp* Instance();

protected:
    void awake() override;
    void start() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    // True, and the await let go (logged), when `owner` has no panel to answer it in.
    bool letsGoWithoutAPanel(const I_CommandActor* owner, std::string_view what);
    void showChoiceOptionsWith(const I_CommandActor* owner);
    void addChatPanel(I_CommandActor* owner);
    void fitPanelsAboveBottomBar();
    void forGroupChats(const std::function<void(I_CommandActor*)>& f);
    void followScreenScale();
    void setContactVisible(I_CommandActor* actor, bool visible);
    void markNewMessage(I_CommandActor* actor);
    bool anyUnreadContactShown() const;
    void startOpenRightbarBlinkIfClosed();
    void switchPanel(int step);
    void playUi(const std::string& channel, const std::string& clip, float pitch, bool mixerPitch,
                float fadeSpeed);
    // Whether the first message after a load repeats the panel's newest one, which it drops.
    bool dropsRepeatAfterLoad(const ChatPanel& panel, std::string_view msg);
    bool panelOnScreen(const I_CommandActor* owner) const {
        return owner != nullptr && currentlyOpen_ == owner;
    }
    // Where the keys' focus belongs now: the box, the send button or the selected reply.
    engine::GameObject* primaryControl() const;

    // A text, or a picture with its file name.
    static engine::Routine addMessageRoutine(engine::Handle<ChatApp> self,
                                             I_CommandActor* chatOwner,
                                             I_CommandActor* messageOwner, std::string msg,
                                             std::shared_ptr<const engine::Picture> picture);
    static engine::Routine addSeparatorRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                               bool newMessages);
    static engine::Routine choiceRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                         std::vector<std::string> options, bool ignoreTypeAwait);
    static engine::Routine keyboardLockedUntilShown(engine::Handle<ChatApp> self,
                                                    I_CommandActor* owner);
    static engine::Routine typingRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                         std::string msg);
    static engine::Routine waitUntilFullyLoaded(engine::Handle<ChatApp> self);
    static engine::Routine autosaveBlink(engine::Handle<ChatApp> self);

    I_CommandActor* currentlyOpen_ = nullptr;
    I_CommandActor* TypeAwaitOwner = nullptr;
    I_CommandActor* SendAwaitOwner = nullptr;
    // The conversation of the choice waiting for the player, whose options are its own.
    I_CommandActor* choiceOwner_ = nullptr;
    std::map<std::string, engine::Handle<ChatPanel>> chatPanels_;
    std::vector<std::string> panelOrder_;  // the map's insertion order, as the actors come
    engine::Handle<Chat_ActorBackgroundsController> actorBackgrounds_;
    engine::Handle<ChatPanel> chatPanelClone_;
    engine::Handle<engine::GameObject> topBar_;
    engine::Handle<ui::UIBlinkGroup_target> topBar_newMsgNotification_;
    engine::Handle<ui::UIBlinkGroup_target> topBar_backBtnNotification_;
    engine::Handle<ui::UIBlinkGroup_target> topBar_autoSavingIcon_;
    engine::Handle<Chat_BotBar> botBar_;
    engine::Handle<engine::CanvasGroup> chatPanelCanvasGroup_;
    engine::Handle<engine::Button> goBackBtn_;
    engine::Handle<ui::UIBlinkSingle> backToNewstMsg_blinker_;
    engine::Handle<engine::GameObject> fakeErroMsg_;
    engine::Handle<Chat_RightBar> rightBar_;
    std::atomic<bool> goBackInteractable_{true};
    bool awaiting_choiceAwait = false;
    bool awaiting_resumeTypeAwait = false;
    bool awaiting_resumeSendAwait = false;
    bool firstMsgAfterLoad_ = false;
    bool loaded_ = false;
    engine::RoutineId autosaveBlinkRoutine_ = 0;
    engine::Handle<engine::GameObject> lastPrimary_;
    bool textsSized_ = false;  // the player's text size applied since the scene loaded
    float measuredAtScale_ = 0;
};

}  // namespace chat
