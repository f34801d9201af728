// ChatPanel: one conversation of the messenger — the scrolling list of one owner's bubbles
// (a character's or a group chat's), its typing bar, its separators, its unread count, and
// its content as the save keeps it. The shell makes one per conversation from the scene's
// template and drives it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "chat/ChatMessage.h"
#include "engine/core/Component.h"
#include "engine/core/Picture.h"
#include "engine/core/Routine.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/GameSave.h"
#include "game/ScreenParts.h"
#include "script/I_CommandActor.h"

namespace chat {

class ChatApp;
class Chat_ActorBackgroundsController;

class ChatPanel final : public engine::Cloneable<ChatPanel>, public game::UsesScreenSeams {
public:
    using engine::Cloneable<ChatPanel>::clone;
    static constexpr int chatMessages_POOL_MAXSIZE = 60;
    // The longest message a save brings back, as long as a story line may be.
    static constexpr std::size_t maxSavedMessageBytes = 64 * 1024;
    float messagePadding = 40;  // the gap between two bubbles
    float membersGap = 24;      // between a group's members and its messages

    // Frame loop: takes the panel's parts, for an owner or none (the template).
    void setup(I_CommandActor* owner, engine::GameObject* typingBar,
               Chat_ActorBackgroundsController* backgrounds, ChatApp* shell);
    // A hidden copy for another owner, with its own copy of the typing bar.
    ChatPanel* clone(I_CommandActor* newOwner, const engine::GameObject& typingBarTemplate,
                     Chat_ActorBackgroundsController* backgrounds) const;

    void show();
    void hide();
    bool isHidden() const { return isHidden_; }
    void clearPanel();

    static engine::Routine addChatMessage(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                          std::string text, bool forceNoAnimation,
                                          bool forceUnreadStatus);
    static engine::Routine addChatPicture(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                          std::string fileName,
                                          std::shared_ptr<const engine::Picture> picture,
                                          bool forceNoAnimation, bool forceUnreadStatus);
    static engine::Routine addChatNewMsgSeparator(engine::Handle<ChatPanel> self);
    static engine::Routine addChatLoadOldMsgSeparator(engine::Handle<ChatPanel> self);
    std::string getLastMsgTxt() const;

    // The typing bar.
    void InitiateIsTypingAMessage(I_CommandActor* actor);
    static engine::Routine animateIsTypingAMessage_message(engine::Handle<ChatPanel> self,
                                                           float step);
    static engine::Routine fadeIsTypingAMessage(engine::Handle<ChatPanel> self, float duration,
                                                bool fadeIn);
    static engine::Routine fadeOutIsTypingAMessage(engine::Handle<ChatPanel> self);
    float typingBarAlpha() const;
    const engine::Text* typingBarText() const { return XIstypingAMsgBar_text_.get(); }

    void resumePanelOpenAwaitUIReaction();
    game::ChatPanelSavedInfo getInfoInSaveFormat() const;
    static engine::Routine updateValuesFromInfoInSaveFormat(engine::Handle<ChatPanel> self,
                                                            game::ChatPanelSavedInfo info);
    bool hasUnreadMessages() const { return unreadMsgCount != 0; }
    void markUnreadMessagesAsRead() { unreadMsgCount = 0; }

    // Measures and stacks every bubble again, keeping the view where it was (the screen's
    // scale changed, and texts measure differently at another pixel size).
    void relayout();
    // Scrolls to the newest message.
    void scrollToNewest();
    engine::ScrollRect* scrollView() const { return chatPanel_sr_.get(); }
    // The bubbles, oldest first.
    const std::deque<engine::Handle<ChatMessage>>& messages() const { return chatMessages_; }
    int poolSize() const { return chatMessages_POOL_SIZE_; }

    I_CommandActor* panelOwner = nullptr;
    int unreadMsgCount = 0;
    bool panelOpenTriggeredTypeAwait = false;
    bool isAddingNewMsg = false;

    enum class Kind { Text, Picture, NewSeparator, OldSeparator };
    // Tools hear each bubble as a panel takes it (the story tool's transcript of the real
    // screens): the panel's owner, the bubble's owner (the player's for a separator), what it
    // is, its text or picture name, and the picture. Set while no scene runs.
    using BubbleObserver =
        std::function<void(const I_CommandActor* panel, const I_CommandActor* owner, Kind kind,
                           const std::string& text, const engine::Picture* picture)>;
    static void setBubbleObserver(BubbleObserver observer);

private:
    struct Content {
        Kind kind = Kind::Text;
        std::string text;
        std::shared_ptr<const engine::Picture> picture;
    };
    static engine::Routine addBubble(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                     Content content, bool forceNoAnimation,
                                     bool forceUnreadStatus);
    ChatMessage* takeBubble(I_CommandActor* owner, bool showName);
    // Stacks a measured bubble under the others.
    void placeBubble(ChatMessage& bubble);
    void setChatOpacity(float alpha);

    engine::Handle<engine::ScrollRect> chatPanel_sr_;
    engine::Handle<engine::RectTransform> chatMessagesPanel_rt_;
    engine::Handle<ChatMessage> chatMessageClone_;
    std::deque<engine::Handle<ChatMessage>> chatMessages_;
    int chatMessages_POOL_SIZE_ = 0;
    float stackHeight_ = 0;  // of the bubbles in "ChatMessages", gaps included
    engine::Handle<engine::GameObject> typingBar_;
    engine::Handle<engine::CanvasGroup> XIstypingAMsgBar_;
    engine::Handle<engine::Text> XIstypingAMsgBar_text_;
    std::string XIstypingAMsgBar_text_str_;
    bool XIstypingAMsgBar_text_isTextAnimated_ = false;
    // Counts the typing bar's fades; a fade runs only while it is the newest.
    std::uint32_t isTypingAMessageFade_ = 0;
    I_CommandActor* lastMessageOwner_ = nullptr;
    engine::Handle<Chat_ActorBackgroundsController> actorBackgrounds_;
    engine::Handle<ChatApp> shell_;
    bool isHidden_ = true;
};

}  // namespace chat
