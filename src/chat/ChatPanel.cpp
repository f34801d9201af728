// The chat panel.
#include "chat/ChatPanel.h"

#include <algorithm>

#include "chat/ChatApp.h"
#include "chat/Chat_ActorBackgroundsController.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PictureLoader.h"
#include "game/ChatActors.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "script/CommandScript_cmdNames.h"

namespace chat {

namespace {

// Marks a saved value that is not plain text. getInfoInSaveFormat puts it before the message of an
// image bubble, and updateValuesFromInfoInSaveFormat treats a value without it as text, so both
// ends must keep the same spelling or pictures in existing saves come back as lines of text.
constexpr const char* imagePrefix = "IMAGE@";

// A null actor gives false, because dynamic_cast of a null pointer is null. Callers can therefore
// pass the panelOwner of a template panel without a check.
bool isGroupChat(const I_CommandActor* actor) {
    return dynamic_cast<const game::GroupChat*>(actor) != nullptr;
}

bool isPlayer(const I_CommandActor* actor) {
    return actor != nullptr &&
           actor->getCmdNameTag() == script::CommandScript_cmdNames::ACTORTAG_PLAYER;
}

// With no seams the answer is false, so fades and entry animations run at their normal pace.
bool skipping(const game::ScreenSeams* g) {
    return g != nullptr && g->isSkipping();
}

// Gives object names and log lines something to print even when the panel has no owner, as the
// template has none.
std::string tagOf(const I_CommandActor* actor) {
    return actor != nullptr ? actor->getCmdNameTag() : std::string("NULL_OWNER");
}

}  // namespace

// Binds the panel to its owner and looks up its parts in the scene. It has to run before bubbles
// are added, since takeBubble needs both the list and the model bubble found here. A null owner is
// allowed and merely skips the background, and clone() runs it again on each copy.
void ChatPanel::setup(I_CommandActor* owner, engine::GameObject* typingBar,
                      Chat_ActorBackgroundsController* backgrounds, ChatApp* shell) {
    panelOwner = owner;
    shell_ = shell;
    actorBackgrounds_ = backgrounds;
    chatPanel_sr_ = gameObject().getComponent<engine::ScrollRect>();
    engine::GameObject* messages =
        gameObject().findInTree("ChatMessages", engine::FindMode::IncludeInactive);
    // Stopping here on a fresh panel leaves the list and the model bubble unset. takeBubble then
    // returns null and addBubble ends without adding anything, so a badly built scene gives an
    // empty chat after the logged error.
    if (messages == nullptr || !chatPanel_sr_) {
        engine::EngineLog::error("Chat panel " + gameObject().path() +
                                 " needs a ScrollRect and a ChatMessages list");
        return;
    }
    chatMessagesPanel_rt_ = messages->getComponent<engine::RectTransform>();
    if (owner != nullptr && backgrounds != nullptr) {
        backgrounds->initActorBackground(owner);
        // A group's members stand in a strip at the top of its background: its messages
        // scroll in the part below it, so no bubble or separator ever stands over them.
        if (const characterBackgroundCoverBarsController* members = backgrounds->coverBars(owner)) {
            if (auto* rect = gameObject().getComponent<engine::RectTransform>()) {
                const float inset = members->stripDepth() + membersGap;
                rect->anchoredPosition.y -= inset * (1 - rect->pivot.y);
                rect->sizeDelta.y -= inset;
                rect->markChanged();
            }
        }
    }
    typingBar_ = typingBar;
    if (typingBar != nullptr) {
        XIstypingAMsgBar_ = typingBar->getComponent<engine::CanvasGroup>();
        XIstypingAMsgBar_text_ = engine::componentAt<engine::Text>(*typingBar, "isTypingAMsg_text");
        if (engine::CanvasGroup* bar = XIstypingAMsgBar_.get()) {
            bar->alpha = 0;
        }
    }
    // The scene's own first bubble serves as the model that takeBubble clones. It is switched off
    // so that it never shows as a message, and it is not entered in chatMessages_.
    if (engine::GameObject* bubble = messages->findChild("ChatMessage00")) {
        if (auto* m = bubble->getComponent<ChatMessage>()) {
            chatMessageClone_ = m;
        }
        bubble->setActive(false);
    }
    // The list hangs from the top edge of its parent and grows downwards. placeBubble relies on
    // this: it places bubbles at negative y and only makes the list taller, which leaves the
    // bubbles already stacked where they are.
    if (engine::RectTransform* list = chatMessagesPanel_rt_.get()) {
        list->anchorMin = {0, 1};
        list->anchorMax = {1, 1};
        list->pivot = {0.5f, 1};
        list->sizeDelta.y = 0;
        list->markChanged();
    }
    // The player scrolling brings the dimmed panels back.
    engine::Handle<ChatPanel> self(this);
    // The listener holds a handle and not a bare pointer, so a scroll event that comes after the
    // panel is gone does nothing. Adding a bubble also moves the scroll position, and the
    // isAddingNewMsg test keeps that from being taken for the player's scrolling.
    chatPanel_sr_->onValueChanged.addListener([self](float) {
        ChatPanel* p = self.get();
        if (p != nullptr && !p->isAddingNewMsg) {
            p->setChatOpacity(1);
        }
    });
}

// Copies the typing bar first, because setup() on the new panel needs it. Both copies go beside
// their originals, under the same parents, and a template without a parent gives null. The final
// hide() puts the new panel, its bar and its owner's background into the hidden state together.
ChatPanel* ChatPanel::clone(I_CommandActor* newOwner, const engine::GameObject& typingBarTemplate,
                            Chat_ActorBackgroundsController* backgrounds) const {
    engine::GameObject* barParent = typingBarTemplate.parent();
    engine::GameObject* panelParent = gameObject().parent();
    if (barParent == nullptr || panelParent == nullptr) {
        return nullptr;
    }
    engine::GameObject& bar = engine::GameObject::instantiate(typingBarTemplate, *barParent);
    engine::GameObject& copy = engine::GameObject::instantiate(gameObject(), *panelParent);
    bar.setName("isTypingAMsg_" + tagOf(newOwner));
    copy.setName("ChatPanel_" + tagOf(newOwner));
    copy.setActive(true);
    bar.setActive(true);
    auto* panel = copy.getComponent<ChatPanel>();
    if (panel != nullptr) {
        panel->setup(newOwner, &bar, backgrounds, shell_.get());
        panel->hide();
    }
    return panel;
}

// The group belongs to the shell and not to this panel, so the change reaches whatever else is
// drawn under that group.
void ChatPanel::setChatOpacity(float alpha) {
    if (ChatApp* shell = shell_.get()) {
        if (engine::CanvasGroup* group = shell->chatPanelCanvasGroup()) {
            group->alpha = alpha;
        }
    }
}

// The panel, its typing bar and the owner's background are switched off together, and show()
// brings the same three back. Bubbles can still be added while hidden: addBubble reads isHidden_
// to decide on the unread count and on waking the panel for measuring.
void ChatPanel::hide() {
    isHidden_ = true;
    if (panelOwner != nullptr) {
        if (Chat_ActorBackgroundsController* bg = actorBackgrounds_.get()) {
            bg->hide(panelOwner);
        }
    }
    gameObject().setActive(false);
    if (engine::GameObject* bar = typingBar_.get()) {
        bar->setActive(false);
    }
}

// Besides undoing hide(), this releases a script command waiting for the panel to open, then moves
// to the newest message, which makes the blinking hint needless. The unread count is left as it
// is; markUnreadMessagesAsRead clears it separately.
void ChatPanel::show() {
    isHidden_ = false;
    if (panelOwner != nullptr) {
        if (Chat_ActorBackgroundsController* bg = actorBackgrounds_.get()) {
            bg->show(panelOwner);
        }
    }
    gameObject().setActive(true);
    if (engine::GameObject* bar = typingBar_.get()) {
        bar->setActive(true);
    }
    resumePanelOpenAwaitUIReaction();
    if (game::ScreenSeams* g = seams(); g != nullptr && g->screenFX()) {
        g->screenFX()->playShorterGlitch();
    }
    scrollToNewest();
    if (ChatApp* shell = shell_.get()) {
        shell->stopBackToNewestBlink();
    }
}

void ChatPanel::relayout() {
    engine::ScrollRect* sr = chatPanel_sr_.get();
    // Read before anything is restacked, because the list's height changes below and the scroll
    // position is a fraction of it.
    const float position = sr != nullptr ? sr->verticalNormalizedPosition() : 0;
    // placeBubble stacks each bubble under stackHeight_, so the height must start from zero and
    // the bubbles must be placed oldest first, or they would land below their old places.
    stackHeight_ = 0;
    for (auto& h : chatMessages_) {
        if (ChatMessage* m = h.get()) {
            m->refitToFontSize();
            m->remeasure();
            placeBubble(*m);
        }
    }
    if (sr != nullptr) {
        sr->setVerticalNormalizedPosition(position);
    }
}

// Zero is the bottom of the list, where the newest bubble stands; addBubble's test for the bottom
// uses the same scale.
void ChatPanel::scrollToNewest() {
    if (engine::ScrollRect* sr = chatPanel_sr_.get()) {
        sr->setVerticalNormalizedPosition(0);
    }
}

void ChatPanel::resumePanelOpenAwaitUIReaction() {
    if (!panelOpenTriggeredTypeAwait) {
        return;
    }
    // Cleared before the release, so one request lets go of the script's wait once, and later
    // openings of the panel release nothing until the flag is set again.
    panelOpenTriggeredTypeAwait = false;
    if (game::ScreenSeams* g = seams()) {
        g->writeToDebugConsole("resumePanelOpenAwaitUIReaction");
        g->releaseAwait(game::Await::Command);
    }
}

// Empties the conversation and puts the stack back to its starting state. The pool count has to
// drop to zero along with the deque, since takeBubble compares it with the maximum to choose
// between cloning and reusing. The unread count is not touched.
void ChatPanel::clearPanel() {
    for (auto& bubble : chatMessages_) {
        if (ChatMessage* m = bubble.get()) {
            m->setVisible(false);
            engine::GameObject::destroy(m->gameObject());
        }
    }
    chatMessages_.clear();
    chatMessages_POOL_SIZE_ = 0;
    stackHeight_ = 0;
    if (engine::RectTransform* list = chatMessagesPanel_rt_.get()) {
        list->sizeDelta.y = 0;
        list->anchoredPosition.y = 0;
        list->markChanged();
    }
}

// Supplies a bubble for a new message: a fresh clone while fewer than 60 exist, and after that the
// oldest one, reused. The bubble returned is not in chatMessages_, so the caller must append it,
// and it has no place in the stack until placeBubble runs. Null means the model or the list is
// missing.
ChatMessage* ChatPanel::takeBubble(I_CommandActor* owner, bool showName) {
    if (chatMessages_POOL_SIZE_ >= chatMessages_POOL_MAXSIZE && !chatMessages_.empty()) {
        ChatMessage* oldest = chatMessages_.front().get();
        chatMessages_.pop_front();
        if (oldest != nullptr) {
            // The oldest bubble leaves the top of the list: the others move up into its
            // place and the view stays where the player left it.
            const float removed = oldest->getSize().height + messagePadding;
            // With heights 100, 60 and 80 and a gap of 40, the stack is 360 high. Dropping the
            // first bubble removes 100 + 40 = 140: the stack becomes 220 and the second bubble
            // moves from y -180 to -40. The clamp keeps rounding from taking the height below
            // zero.
            stackHeight_ = std::max(0.0f, stackHeight_ - removed);
            for (auto& h : chatMessages_) {
                if (ChatMessage* m = h.get(); m != nullptr && m->rect() != nullptr) {
                    m->rect()->anchoredPosition.y += removed;
                    m->rect()->markChanged();
                }
            }
            if (engine::RectTransform* list = chatMessagesPanel_rt_.get()) {
                list->sizeDelta.y = stackHeight_;
                // Everything left in the list has just moved up by the removed height, so the list
                // itself is shifted back by as much. At the very top there is nothing to shift
                // back, hence the floor of zero.
                list->anchoredPosition.y = std::max(0.0f, list->anchoredPosition.y - removed);
                list->markChanged();
            }
            oldest->recycleMessage(owner, true, showName);
            return oldest;
        }
    }
    ChatMessage* model = chatMessageClone_.get();
    engine::GameObject* list =
        chatMessagesPanel_rt_ ? &chatMessagesPanel_rt_->gameObject() : nullptr;
    if (model == nullptr || list == nullptr) {
        return nullptr;
    }
    ChatMessage* bubble = model->clone(owner, *list, true, showName);
    if (bubble != nullptr) {
        bubble->setVisible(false);
        ++chatMessages_POOL_SIZE_;
    }
    return bubble;
}

// The bubble must already be measured, as its height decides where the next one goes. With a gap
// of 40, heights of 100 and 60 give tops of 40 and 180; stackHeight_ goes to 140 and then 240, and
// the list ends 280 high. The extra gap below the last bubble is in the list's height but not in
// stackHeight_, so it is not counted twice.
void ChatPanel::placeBubble(ChatMessage& bubble) {
    engine::RectTransform* rect = bubble.rect();
    engine::RectTransform* list = chatMessagesPanel_rt_.get();
    if (rect == nullptr || list == nullptr) {
        return;
    }
    const float top = stackHeight_ + messagePadding;
    rect->anchorMin = rect->anchorMax = rect->pivot = {0, 1};
    rect->anchoredPosition = {0, -top};
    rect->markChanged();
    stackHeight_ = top + bubble.getSize().height;
    list->sizeDelta.y = stackHeight_ + messagePadding;
    list->markChanged();
}

// Static and given a handle, because the routine can be suspended while the panel is destroyed;
// addBubble checks the handle again after its waits. This and the three routines below only wrap
// their content and leave the work to addBubble.
engine::Routine ChatPanel::addChatMessage(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                          std::string text, bool forceNoAnimation,
                                          bool forceUnreadStatus) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step = addBubble(self, owner, Content{Kind::Text, std::move(text), nullptr},
                                         forceNoAnimation, forceUnreadStatus);
        co_await std::move(step);
    }
}

engine::Routine ChatPanel::addChatPicture(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                          std::string fileName,
                                          std::shared_ptr<const engine::Picture> picture,
                                          bool forceNoAnimation, bool forceUnreadStatus) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step =
            addBubble(self, owner, Content{Kind::Picture, std::move(fileName), std::move(picture)},
                      forceNoAnimation, forceUnreadStatus);
        co_await std::move(step);
    }
}

// Passes no owner, since addBubble gives separators the player's. The two flags make it appear
// without an animation and without asking for an unread count.
engine::Routine ChatPanel::addChatNewMsgSeparator(engine::Handle<ChatPanel> self) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step =
            addBubble(self, nullptr, Content{Kind::NewSeparator, {}, nullptr}, true, false);
        co_await std::move(step);
    }
}

engine::Routine ChatPanel::addChatLoadOldMsgSeparator(engine::Handle<ChatPanel> self) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step =
            addBubble(self, nullptr, Content{Kind::OldSeparator, {}, nullptr}, true, false);
        co_await std::move(step);
    }
}

namespace {

// One observer serves all panels. It lives inside a function, so it is built on first use, and it
// starts empty, which addBubble tests before calling.
ChatPanel::BubbleObserver& bubbleObserver() {
    static ChatPanel::BubbleObserver observer;
    return observer;
}

}  // namespace

void ChatPanel::setBubbleObserver(BubbleObserver observer) {
    bubbleObserver() = std::move(observer);
}

// The one path by which bubbles enter a panel: it takes a bubble, appends it, lets ChatMessage
// fill it, then stacks it, scrolls and runs the entry animation. The fill may take several frames,
// so the bubble is in chatMessages_ before it has a position.
engine::Routine ChatPanel::addBubble(engine::Handle<ChatPanel> self, I_CommandActor* owner,
                                     Content content, bool forceNoAnimation,
                                     bool forceUnreadStatus) {
    ChatPanel* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    const bool separator = content.kind == Kind::NewSeparator || content.kind == Kind::OldSeparator;
    if (separator) {
        // Separators belong to the player, without a name.
        game::ScreenSeams* g = p->seams();
        owner =
            g != nullptr ? g->getActor(script::CommandScript_cmdNames::ACTORTAG_PLAYER) : nullptr;
    }
    // Called before the text and picture are moved into the bubble below, while they are still
    // whole. The references are good only during the call, so an observer must copy what it wants
    // to keep.
    if (const BubbleObserver& observer = bubbleObserver()) {
        observer(p->panelOwner, owner, content.kind, content.text, content.picture.get());
    }
    p->isAddingNewMsg = true;
    // A hidden panel is put on far out of sight while a bubble is made and measured, so its
    // new objects wake; it goes off again once the bubble stands in the list.
    auto* panelRect = p->gameObject().getComponent<engine::RectTransform>();
    const float restingX = panelRect != nullptr ? panelRect->anchoredPosition.x : 0;
    const bool wasHidden = p->isHidden_;
    if (wasHidden && panelRect != nullptr) {
        panelRect->anchoredPosition.x = -999999;
        p->gameObject().setActive(true);
    }
    bool showName = false;
    if (!separator && isGroupChat(p->panelOwner)) {
        const I_CommandActor* previous = nullptr;
        if (content.kind == Kind::Text) {
            previous = p->lastMessageOwner_;
        } else if (!p->chatMessages_.empty()) {
            const ChatMessage* newest = p->chatMessages_.back().get();
            previous = newest != nullptr ? newest->owner() : nullptr;
        }
        showName = owner == nullptr || p->chatMessages_.empty() || owner != previous;
    }
    // Set only after showName is settled, because that compares the new sender with the previous
    // value. Pictures and separators leave it alone: a text is compared with the sender of the
    // last text, a picture with the owner of the newest bubble.
    if (content.kind == Kind::Text) {
        p->lastMessageOwner_ = owner;
    }
    ChatMessage* bubble = p->takeBubble(owner, showName);
    if (bubble == nullptr) {
        p->isAddingNewMsg = false;
        co_return;
    }
    bubble->setGroupChatAvatar(!separator && isGroupChat(p->panelOwner));
    const engine::Handle<ChatMessage> bubbleHandle(bubble);
    p->chatMessages_.push_back(bubbleHandle);
    // Counts messages the player has not seen. An animated message in a hidden panel counts; one
    // added without animation counts only when forceUnreadStatus asks for it. Loading a save
    // passes true and false, so restored messages add nothing here.
    if (p->isHidden_ && !separator && (!forceNoAnimation || forceUnreadStatus)) {
        ++p->unreadMsgCount;
        bubble->setVisible(true);
    }
    switch (content.kind) {
        case Kind::Text: {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatMessage::addMessage(bubbleHandle, std::move(content.text));
            co_await std::move(step);
        } break;
        case Kind::Picture: {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatMessage::addPicture(bubbleHandle, std::move(content.text),
                                                           std::move(content.picture));
            co_await std::move(step);
        } break;
        case Kind::NewSeparator: {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatMessage::addNewMsgSeparator(bubbleHandle);
            co_await std::move(step);
        } break;
        case Kind::OldSeparator: {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatMessage::addLoadOldMsgSeparator(bubbleHandle);
            co_await std::move(step);
        } break;
    }
    // The panel or the bubble may have been destroyed during the wait, for instance by clearPanel,
    // so both are looked up again through their handles and the earlier pointers are not reused.
    p = self.get();
    bubble = bubbleHandle.get();
    if (p == nullptr || bubble == nullptr) {
        co_return;
    }
    // A player's message, a picture or a separator always brings the view to the newest
    // message; a character's only when the view is already at the bottom.
    engine::ScrollRect* sr = p->chatPanel_sr_.get();
    // Must be read before placeBubble makes the list taller. The limit is roughly one bubble's
    // share of the list: with 20 bubbles the view counts as at the bottom below 0.05, and with a
    // single bubble below 1.
    const bool atBottom =
        sr == nullptr || sr->verticalNormalizedPosition() <
                             1.0f / static_cast<float>(std::max(1, p->chatMessages_POOL_SIZE_));
    const bool scrolls = content.kind != Kind::Text || atBottom || isPlayer(owner);
    p->placeBubble(*bubble);
    if (wasHidden && panelRect != nullptr) {
        // Uses the current isHidden_ and not wasHidden, because show() may have been called while
        // the bubble was being filled. In that case the panel stays on and only its position is
        // put back.
        p->gameObject().setActive(!p->isHidden_);
        panelRect->anchoredPosition.x = restingX;
        panelRect->markChanged();
    }
    if (scrolls) {
        // When the view stays where the player left it, the hint to go back to the newest message
        // starts instead, but only for the panel on screen.
        p->scrollToNewest();
    } else if (!p->isHidden_) {
        if (ChatApp* shell = p->shell_.get()) {
            shell->startBackToNewestBlink();
        }
    }
    if (forceNoAnimation) {
        bubble->setVisible(true);
    }
    ChatApp* runner = p->shell_.get();
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step = ChatMessage::newMessageInAnimation(
            bubbleHandle, separator || forceNoAnimation || skipping(p->seams()), runner);
        co_await std::move(step);
    }
    // The flag stays set through the entry animation, so scroll changes during it do not bring the
    // panels' opacity back.
    if (ChatPanel* live = self.get()) {
        live->isAddingNewMsg = false;
    }
}

// Walks back from the newest bubble past any that no longer exist. The result is empty when no
// bubble is left.
std::string ChatPanel::getLastMsgTxt() const {
    for (auto it = chatMessages_.rbegin(); it != chatMessages_.rend(); ++it) {
        if (const ChatMessage* m = it->get()) {
            return m->message();
        }
    }
    return {};
}

// Prepares the text but neither fades the bar in nor starts the dots. It has to come before
// animateIsTypingAMessage_message, which leaves at once if the animated flag is off and measures
// the text only once. The three dots at the end are what that routine reveals and hides.
void ChatPanel::InitiateIsTypingAMessage(I_CommandActor* actor) {
    XIstypingAMsgBar_text_isTextAnimated_ = true;
    XIstypingAMsgBar_text_str_ = actor != nullptr
                                     ? actor->getFirstName() + " is typing a message..."
                                     : std::string("Unknown is typing a message...");
    if (engine::Text* label = XIstypingAMsgBar_text_.get()) {
        label->text = XIstypingAMsgBar_text_str_;
        label->maxVisibleCharacters = -1;
    }
    const auto* group = dynamic_cast<const game::GroupChat*>(panelOwner);
    // Only a group chat on screen lights up the typing member's background; a conversation with
    // one character fails the cast and skips this.
    if (!isHidden_ && group != nullptr && !group->noFadeActorBGWhileTyping) {
        if (Chat_ActorBackgroundsController* bg = actorBackgrounds_.get()) {
            bg->fadeInflashBackground(actor);
        }
    }
}

engine::Routine ChatPanel::animateIsTypingAMessage_message(engine::Handle<ChatPanel> self,
                                                           float step) {
    ChatPanel* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    // The length without the three dots. "Ann is typing a message..." has 26 characters, so n is
    // 23 and d adds the dots: 23, 24, 25, 26 characters are shown, then 25, 24, 23, and up again.
    // Starting d at -1 makes the first pass show no dots.
    const long n = characterCount(p->XIstypingAMsgBar_text_str_) - 3;
    long d = -1;
    long direction = 1;
    while ((p = self.get()) != nullptr && p->XIstypingAMsgBar_text_isTextAnimated_) {
        d += direction;
        if (engine::Text* label = p->XIstypingAMsgBar_text_.get()) {
            label->maxVisibleCharacters = std::max(0L, n + d);
        }
        if (d <= 0) {
            direction = 1;
        } else if (d > 2) {
            direction = -1;
        }
        co_await engine::seconds(step);
    }
}

float ChatPanel::typingBarAlpha() const {
    const engine::CanvasGroup* bar = XIstypingAMsgBar_.get();
    return bar != nullptr ? bar->alpha : 0;
}

engine::Routine ChatPanel::fadeIsTypingAMessage(engine::Handle<ChatPanel> self, float duration,
                                                bool fadeIn) {
    ChatPanel* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    // One fade at a time on the bar: the one asked last wins, and an earlier one still under
    // way stops where it stands (a short typing's fade-in, ending after the reply's fade-out,
    // would otherwise leave the bar up).
    const std::uint32_t mine = ++p->isTypingAMessageFade_;
    const engine::CanvasGroup* start = p->XIstypingAMsgBar_.get();
    // Starts from the bar's present alpha, so a fade that replaces another one goes on from there
    // without a jump.
    const float from = start != nullptr ? start->alpha : (fadeIn ? 0.0f : 1.0f);
    const float to = fadeIn ? 1.0f : 0.0f;
    float t = 0;
    while (true) {
        p = self.get();
        if (p == nullptr || p->isTypingAMessageFade_ != mine) {
            co_return;
        }
        engine::CanvasGroup* bar = p->XIstypingAMsgBar_.get();
        if (bar == nullptr) {
            co_return;
        }
        // Tested before the blend, so the last write is exactly the target even when a long frame
        // carries t past 1. While the story is being skipped, the fade ends on its next pass.
        if (skipping(p->seams()) || t >= 1) {
            bar->alpha = to;
            co_return;
        }
        bar->alpha = from + (to - from) * t;
        co_await engine::nextFrame();
        // For a duration of 0.2 and frames of 0.05 seconds, t grows by 0.25, and a fade-out from 1
        // shows 1, 0.75, 0.5, 0.25 and then 0. The lower bound on the duration prevents a division
        // by zero.
        t += static_cast<float>(engine::Time::deltaTime()) / std::max(duration, 1e-3f);
    }
}

engine::Routine ChatPanel::fadeOutIsTypingAMessage(engine::Handle<ChatPanel> self) {
    ChatPanel* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    // Turned off before the fade, so the dots routine ends at its next wake-up while the bar is
    // still fading.
    p->XIstypingAMsgBar_text_isTextAnimated_ = false;
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step = fadeIsTypingAMessage(self, 0.2f, false);
        co_await std::move(step);
    }
    p = self.get();
    const auto* group =
        p != nullptr ? dynamic_cast<const game::GroupChat*>(p->panelOwner) : nullptr;
    if (p == nullptr || p->isHidden_ || group == nullptr) {
        co_return;
    }
    // Groups whose backgrounds light up during typing get their background faded out again; groups
    // with noFadeActorBGWhileTyping get a short glitch instead, unless the story is being skipped.
    if (!group->noFadeActorBGWhileTyping) {
        if (Chat_ActorBackgroundsController* bg = p->actorBackgrounds_.get()) {
            bg->fadeOutFlashTrigger = true;
        }
    } else if (game::ScreenSeams* g = p->seams();
               g != nullptr && g->screenFX() && !skipping(p->seams())) {
        g->screenFX()->playShortGlitch(1);
    }
}

// Lists the bubbles oldest first, the order in which updateValuesFromInfoInSaveFormat adds them
// again. Bubbles that are gone or have no owner are left out, because each entry is keyed by its
// owner's tag. The cover bars are filled in only for a group chat.
game::ChatPanelSavedInfo ChatPanel::getInfoInSaveFormat() const {
    game::ChatPanelSavedInfo info;
    info.unreadMsgCount = unreadMsgCount;
    auto& list = *info.ownerAndMessage;
    list.reserve(chatMessages_POOL_MAXSIZE);
    for (const auto& h : chatMessages_) {
        const ChatMessage* m = h.get();
        // A bubble still in its entry animation is the story's already: it is kept.
        if (m == nullptr || m->owner() == nullptr) {
            continue;
        }
        list.push_back({m->owner()->getCmdNameTag(),
                        m->isAnImage() ? imagePrefix + m->message() : m->message()});
    }
    if (isGroupChat(panelOwner)) {
        const Chat_ActorBackgroundsController* bg = actorBackgrounds_.get();
        info.charCoverBars_activeBars =
            bg != nullptr ? bg->getStatusList_CharHideBarsOnGroupChatPanel(panelOwner)
                          : std::nullopt;
    }
    return info;
}

// Rebuilds a conversation by sending each saved entry through the same routines that add live
// messages. It adds to whatever the panel already holds and does not clear it. Entries are awaited
// one after another, which keeps their order even when a picture takes time to load.
engine::Routine ChatPanel::updateValuesFromInfoInSaveFormat(engine::Handle<ChatPanel> self,
                                                            game::ChatPanelSavedInfo info) {
    ChatPanel* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    ChatApp* shell = p->shell_.get();
    if (shell != nullptr) {
        ++shell->loadingStatus;
    }
    // Whatever happens below, the loading count comes back down once.
    const engine::Handle<ChatApp> shellHandle(shell);
    // The destructor does the counting down, so it also runs if the routine is destroyed while
    // suspended. It goes through a handle because the shell may be gone by then.
    struct Balance {
        engine::Handle<ChatApp> shell;
        ~Balance() {
            if (ChatApp* s = shell.get()) {
                --s->loadingStatus;
            }
        }
    } balance{shellHandle};
    if (isGroupChat(p->panelOwner)) {
        if (Chat_ActorBackgroundsController* bg = p->actorBackgrounds_.get()) {
            bg->update_CharHideBarsOnGroupChatPanel(p->panelOwner, info.charCoverBars_activeBars);
        }
    }
    game::ScreenSeams* g = p->seams();
    // A copy of its own, so the loop does not depend on the saved list across its waits. A missing
    // list is treated as an empty one.
    const std::vector<game::KeyValuePair<std::string, std::string>> entries =
        info.ownerAndMessage ? *info.ownerAndMessage
                             : std::vector<game::KeyValuePair<std::string, std::string>>{};
    // Taken as a string up front, because the panel may no longer exist when a later entry needs
    // it for a warning.
    const std::string chatTag = tagOf(p->panelOwner);
    for (const auto& entry : entries) {
        I_CommandActor* owner = g != nullptr ? g->getActor(entry.Key) : nullptr;
        std::string value = entry.Value;
        // Separators are recognised before the sender is checked: addBubble replaces their owner
        // with the player, so an unknown sender must not drop them.
        const bool separator =
            value.rfind(imagePrefix, 0) == 0 &&
            (value.ends_with(newMsgSeparatorText) || value.ends_with(oldMsgSeparatorText));
        if (owner == nullptr && !separator) {
            // A bubble needs its sender; the other messages still come back.
            engine::EngineLog::warning("The save's chat \"" + chatTag +
                                       "\" holds a message from \"" + entry.Key +
                                       "\", whom this story does not have; left out");
            continue;
        }
        if (value.size() > maxSavedMessageBytes) {
            // No story line is this long: a text beyond it is cut, not laid out for ever.
            std::size_t cut = maxSavedMessageBytes;
            // Steps back over UTF-8 continuation bytes, whose top two bits are 10, so no character
            // is split. If a three-byte character starts at byte 65535, byte 65536 is a
            // continuation; cut moves to 65535 and the whole character is dropped. Reading
            // value[cut] is within bounds because the value is longer than the limit.
            while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            engine::EngineLog::warning("The save's chat \"" + chatTag + "\" holds a message of " +
                                       std::to_string(value.size()) + " bytes; its first " +
                                       std::to_string(cut) + " bytes are shown");
            value.resize(cut);
        }
        if (value.rfind(imagePrefix, 0) != 0) {
            {
                // Made apart from the co_await: our compiler mishandles temporaries there.
                engine::Routine step = addChatMessage(self, owner, value, true, false);
                co_await std::move(step);
            }
            continue;
        }
        if (value.ends_with(newMsgSeparatorText)) {
            {
                // Made apart from the co_await: our compiler mishandles temporaries there.
                engine::Routine step = addChatNewMsgSeparator(self);
                co_await std::move(step);
            }
            continue;
        }
        if (value.ends_with(oldMsgSeparatorText)) {
            {
                // Made apart from the co_await: our compiler mishandles temporaries there.
                engine::Routine step = addChatLoadOldMsgSeparator(self);
                co_await std::move(step);
            }
            continue;
        }
        std::string fileName = value;
        for (std::size_t at; (at = fileName.find(imagePrefix)) != std::string::npos;) {
            fileName.erase(at, std::char_traits<char>::length(imagePrefix));
        }
        std::shared_ptr<const engine::Picture> picture;
        const std::shared_ptr<const engine::PendingPicture> pending =
            g != nullptr ? g->loadImageFileIntoTexture(fileName) : nullptr;
        if (pending) {
            // The plain pointer in the condition stays valid because pending, a local of this
            // routine, keeps the request alive through the wait. The acquire load pairs with a
            // release store to the flag, making what was written before that store visible when
            // the picture is read.
            const engine::PendingPicture* request = pending.get();
            {
                // Made apart from the co_await: our compiler mishandles temporaries there.
                engine::WaitAwaiter wait = engine::until(
                    [request] { return request->ready.load(std::memory_order_acquire); });
                co_await wait;
            }
            picture = pending->picture;
        }
        if (!picture) {
            // The picture's file is gone: a small bubble says so and keeps the name, so the
            // next save writes the entry back as it was.
            engine::EngineLog::warning("Saved picture \"" + fileName + "\" of " +
                                       tagOf(self ? self->panelOwner : nullptr) +
                                       " is missing; shown as a missing picture");
            picture = missingPicture();
        }
        {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = addChatPicture(self, owner, fileName, picture, true, false);
            co_await std::move(step);
        }
    }
    // Restored messages were added without being counted as unread, so the saved number is put
    // back once they all stand in the list.
    if (ChatPanel* live = self.get()) {
        live->unreadMsgCount = info.unreadMsgCount;
    }
}

}  // namespace chat
