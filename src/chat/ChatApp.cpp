// The messenger's shell.
#include "chat/ChatApp.h"

#include <algorithm>

#include "chat/ChatAppMiniSettings.h"
#include "chat/Chat_ActorBackgroundsController.h"
#include "chat/ImageViewer.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Log.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/ScrollRect.h"
#include "game/AwaitRules.h"
#include "game/ChatActors.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "script/CommandScript_cmdNames.h"
#include "ui/TextSize.h"

namespace chat {

namespace {

// Runs the messenger screen: one panel per conversation, the messages that arrive in them, and the
// points where the story stops until the player taps, sends, chooses or goes back. awake finds the
// parts, start clones the panels from a template, marks contacts and restores the save, and a
// routine then reports the screen as loaded. The story calls in with messages and trigger methods;
// taps and keys end up in the matching resume methods, which release the story. Flags and owner
// pointers shared by these methods say what is awaited and in which conversation, so showing
// another panel pauses or resumes the blinking. Routines take a handle to the app and look it up
// again after a wait, because the screen may be gone by then.
engine::Handle<ChatApp> instance;

// Without a screen there is nothing to skip, so null gives false and sounds play as usual.
bool skipping(const game::ScreenSeams* g) {
    return g != nullptr && g->isSkipping();
}

// The player is known by tag alone. A null actor is not the player, so a message without an owner
// is handled like one from another character.
bool isPlayer(const I_CommandActor* actor) {
    return actor != nullptr &&
           actor->getCmdNameTag() == script::CommandScript_cmdNames::ACTORTAG_PLAYER;
}

// Releases the story's Command await, which covers typing, sending, choosing and opening a panel.
// Going back to the main menu has an await of its own, released in
// resumeBackToMainMenuAwaitUIReaction.
void unlockAwait(game::ScreenSeams* g) {
    if (g != nullptr) {
        g->releaseAwait(game::Await::Command);
    }
}

// Looks for a named object, inactive ones included, and takes its component. A missing object and
// a missing component give the same warning and an empty handle, so the screen still comes up with
// a part absent and the users of these handles must test them.
template <typename T>
engine::Handle<T> findPart(engine::GameObject& root, std::string_view name) {
    engine::GameObject* object = root.findInTree(name, engine::FindMode::IncludeInactive);
    T* part = object != nullptr ? object->getComponent<T>() : nullptr;
    if (part == nullptr) {
        engine::EngineLog::warning("The messenger has no " + std::string(name));
    }
    return engine::Handle<T>(part);
}

}  // namespace

ChatApp* ChatApp::Instance() {
    return instance.get();
}

// Finds the parts of the screen and wires the top bar. Work that needs the bottom bar's inner
// parts is left to start.
void ChatApp::awake() {
    instance = engine::Handle<ChatApp>(this);
    // Counts start as one load still under way; the last line of start takes it off again, and
    // waitUntilFullyLoaded holds until the count is no longer above zero. An early return added to
    // start would leave the screen loading for ever.
    loadingStatus = 1;
    engine::GameObject& root = gameObject();
    if (engine::GameObject* bar =
            root.findInTree("TopBar_menu", engine::FindMode::IncludeInactive)) {
        topBar_ = bar->handle();
        topBar_newMsgNotification_ = findPart<ui::UIBlinkGroup_target>(*bar, "msg_openRightbar");
        topBar_backBtnNotification_ = findPart<ui::UIBlinkGroup_target>(*bar, "msg_goBackBtn");
        topBar_autoSavingIcon_ = findPart<ui::UIBlinkGroup_target>(*bar, "msg_autoSavingIcon");
        goBackBtn_ = findPart<engine::Button>(*bar, "goBackBtn");
        // The listeners keep a handle and not `this`: a press that comes after the messenger is
        // destroyed finds a null app and does nothing.
        const engine::Handle<ChatApp> self(this);
        if (engine::Button* back = goBackBtn_.get()) {
            back->addListener([self] {
                if (ChatApp* app = self.get()) {
                    app->backButtonAction_topBar();
                }
            });
        }
        if (auto quick = findPart<engine::Button>(*bar, "quickSettingsBtn")) {
            quick->addListener([] {
                if (ChatAppMiniSettings* settings = ChatAppMiniSettings::Instance()) {
                    settings->toggleOpenClose();
                }
            });
        }
        if (auto contacts = findPart<engine::Button>(*bar, "contactsBtn")) {
            contacts->addListener([self] {
                if (ChatApp* app = self.get()) {
                    app->toggleOpenCloseRightBar();
                }
            });
        }
    } else {
        engine::EngineLog::warning("The messenger has no TopBar_menu");
    }
    botBar_ = findPart<Chat_BotBar>(root, "BotBar_TypeMenuAndKeyboard");
    rightBar_ = findPart<Chat_RightBar>(root, "RightBar_UserSelection");
    actorBackgrounds_ = findPart<Chat_ActorBackgroundsController>(root, "ActorBackgrounds");
    chatPanelCanvasGroup_ = findPart<engine::CanvasGroup>(root, "ChatPanels");
    // The fake error is found here and hidden at once; displayFakeErroMsg shows it when the story
    // asks.
    if (engine::GameObject* error = engine::referencedObject(root, fakeErroMsgPath)) {
        fakeErroMsg_ = error->handle();
        error->setActive(false);
    }
    if (engine::GameObject* newest = engine::referencedObject(root, backToNewestPath)) {
        backToNewstMsg_blinker_ = newest->getComponent<ui::UIBlinkSingle>();
        if (auto* button = newest->getComponent<engine::Button>()) {
            const engine::Handle<ChatApp> self(this);
            button->addListener([self] {
                if (ChatApp* app = self.get()) {
                    app->backToNewstMsg_OnClick();
                }
            });
        }
    }
    // A tapped picture opens the viewer with it.
    ChatMessage::setPictureOpener([](std::shared_ptr<const engine::Picture> picture) {
        ImageViewer* viewer = ImageViewer::Instance();
        // A viewer that is absent or marked DoNotDisplay leaves the tap without effect. The viewer
        // is shown before it is given the picture.
        if (viewer != nullptr && !viewer->DoNotDisplay()) {
            viewer->show();
            viewer->changeImage(std::move(picture));
        }
    });
}

// A newer messenger may have taken over `instance` in its own awake. The check keeps an older one
// that is destroyed later from clearing the newer one's entry and its picture opener.
void ChatApp::onDestroy() {
    if (instance.get() == this) {
        instance = {};
        ChatMessage::setPictureOpener({});
    }
}

// The order matters here: the template must be ready before addChatPanel clones it, the panels
// must exist before contacts are set online or offline and before the save is restored into them,
// and the loading count drops last.
void ChatApp::start() {
    // The bottom bar's parts are found once every part of the screen has woken.
    if (Chat_BotBar* bar = botBar_.get()) {
        engine::GameObject* box = bar->fakeKeyboard() ? bar->fakeKeyboard()->messageBox() : nullptr;
        const engine::Handle<ChatApp> self(this);
        if (auto* button = box != nullptr ? box->getComponent<engine::Button>() : nullptr) {
            // The listener stays for the life of the box. Taps while nothing is awaited are
            // harmless, because resumeTypeAwaitUIReaction returns unless a type await is pending
            // and blinking.
            button->addListener([self] {
                if (ChatApp* app = self.get()) {
                    app->resumeTypeAwaitUIReaction();
                }
            });
        }
        if (engine::GameObject* send = bar->sendButton()) {
            if (auto* button = send->getComponent<engine::Button>()) {
                button->addListener([self] {
                    if (ChatApp* app = self.get()) {
                        app->resumeSendAwaitUIReaction();
                    }
                });
            }
        }
        if (Chat_FakeKeyboard* keyboard = bar->fakeKeyboard()) {
            // Pressing the option that is already selected counts as pressing send, so it goes
            // through the same method and records the choice the same way.
            keyboard->onSelectedOptionPressed = [self] {
                if (ChatApp* app = self.get()) {
                    app->resumeSendAwaitUIReaction();
                }
            };
        }
    }
    game::ScreenSeams* g = seams();
    if (g != nullptr && g->soundManager()) {
        g->soundManager()->addChannel_UI("ChatApp_newText", "ChatApp_newText");
        g->soundManager()->addChannel_UI("ChatApp_newPanel", "UIMain");
        g->soundManager()->loadAudioClip("Audio/UI/ChatApp/newText", "ChatApp_newText", false);
        g->soundManager()->loadAudioClip("Audio/UI/ChatApp/phoneVibration01", "ChatApp_newPanel",
                                         false);
    }
    engine::GameObject* templateObject =
        gameObject().findInTree("ChatPanel", engine::FindMode::IncludeInactive);
    auto* templatePanel =
        templateObject != nullptr ? templateObject->getComponent<ChatPanel>() : nullptr;
    if (templatePanel != nullptr) {
        templateObject->setActive(true);
        // The template has no owner of its own and stays hidden; it serves as the model that
        // addChatPanel clones for each real conversation.
        templatePanel->setup(nullptr, nullptr, actorBackgrounds_.get(), this);
        templatePanel->hide();
        chatPanelClone_ = templatePanel;
    } else {
        engine::EngineLog::error("The messenger has no ChatPanel template");
    }
    if (g != nullptr) {
        for (I_CommandActor* actor : g->getActors()) {
            // Actors without a conversation of their own get neither a panel nor a contact icon,
            // and the second loop below leaves them out by the same test.
            if (!actor->isAChatPanelOwner()) {
                continue;
            }
            addChatPanel(actor);
            if (Chat_RightBar* bar = rightBar_.get()) {
                const engine::Handle<ChatApp> self(this);
                // The callback keeps the actor as a plain pointer, as currentlyOpen_ and the await
                // owners do, so the actors have to outlive this screen's icons and panels.
                bar->addUserSelectionIcon(actor, [self, actor] {
                    if (ChatApp* app = self.get()) {
                        app->showChatPanel(actor);
                    }
                });
            }
        }
        // Once every panel is made: a group chat made after its member covers them too.
        for (I_CommandActor* actor : g->getActors()) {
            if (!actor->isAChatPanelOwner()) {
                continue;
            }
            const std::optional<std::uint8_t> offline =
                g->getFlag("isOffline_" + actor->getCmdNameTag());
            // A contact is offline only when the flag exists and equals 1. A flag that was not
            // set, or that holds 0, leaves the contact online.
            if (offline && *offline == 1) {
                setOffline(actor);
            } else {
                setOnline(actor);
            }
        }
        // Comes after the online marks, so that unread marks from the save are laid on contacts
        // whose icons are already shown or hidden. A null save, as in a new game, is turned away
        // inside.
        updateFromSaveFile(g->currentSave());
    }
    // The newest-message button floats over the panels made above.
    if (ui::UIBlinkSingle* newest = backToNewstMsg_blinker_.get()) {
        newest->gameObject().setAsLastSibling();
    }
    startRoutine(waitUntilFullyLoaded(engine::Handle<ChatApp>(this)),
                 "ChatApp.waitUntilFullyLoaded");
    --loadingStatus;
}

// Clones the template for one owner and files the panel under the owner's tag. Without the
// template or the bottom bar's typing bar, no panel is made, and awaits for that owner are later
// let go by letsGoWithoutAPanel.
void ChatApp::addChatPanel(I_CommandActor* owner) {
    ChatPanel* model = chatPanelClone_.get();
    Chat_BotBar* bar = botBar_.get();
    if (model == nullptr || bar == nullptr || bar->typingBarTemplate() == nullptr) {
        return;
    }
    bar->typingBarTemplate()->setActive(false);
    ChatPanel* panel = model->clone(owner, *bar->typingBarTemplate(), actorBackgrounds_.get());
    if (panel == nullptr) {
        return;
    }
    const std::string tag = owner->getCmdNameTag();
    // chatPanels_ finds a panel by tag, while panelOrder_ keeps the order of creation for
    // switching and saving. The tag is added to the order only when the map took it, so a repeated
    // tag does not appear twice in the switching order or in the save.
    if (chatPanels_.emplace(tag, engine::Handle<ChatPanel>(panel)).second) {
        panelOrder_.push_back(tag);
    }
}

// Waits for the loading count to run out, then marks the messenger loaded and tells the screen so.
// The predicate is false once the app is gone, so the wait ends instead of hanging, and the handle
// is looked up again afterwards.
engine::Routine ChatApp::waitUntilFullyLoaded(engine::Handle<ChatApp> self) {
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const ChatApp* app = self.get();
            return app != nullptr && app->loadingStatus > 0;
        });
        co_await wait;
    }
    if (ChatApp* app = self.get()) {
        app->loaded_ = true;
        // Only a save whose position may stand at a command that had already sent its
        // message (one this game did not write) can send it again.
        game::ScreenSeams* g = app->seams();
        app->firstMsgAfterLoad_ =
            g != nullptr && g->currentSave() && !g->currentSave()->resumesPastDelivered;
        if (g != nullptr) {
            g->partLoaded(game::LoadingPart::ChatApp);
        }
    }
}

// Null means either that no panel has this tag or that the panel has been destroyed since, as the
// map holds handles. Callers treat both cases alike.
ChatPanel* ChatApp::panelOf(const std::string& tag) const {
    auto it = chatPanels_.find(tag);
    return it != chatPanels_.end() ? it->second.get() : nullptr;
}

ChatPanel* ChatApp::panelOf(const I_CommandActor* owner) const {
    return owner != nullptr ? panelOf(owner->getCmdNameTag()) : nullptr;
}

// ---- contact marks ---------------------------------------------------------------------

void ChatApp::setContactVisible(I_CommandActor* actor, bool visible) {
    if (Chat_RightBar* bar = rightBar_.get()) {
        bar->setUserSelectionIcon_Visibility(visible, actor);
    }
}

void ChatApp::markNewMessage(I_CommandActor* actor) {
    if (Chat_RightBar* bar = rightBar_.get()) {
        bar->userSelectionIcon_hasNewMessage(actor);
    }
}

bool ChatApp::contactVisible(const std::string& tag) const {
    const game::ScreenSeams* g = seams();
    const Chat_RightBar* bar = rightBar_.get();
    // The cast is there because getActor cannot be called on a const screen; this method itself
    // changes nothing.
    return g != nullptr && bar != nullptr &&
           bar->isActorBeingDisplayed(const_cast<game::ScreenSeams*>(g)->getActor(tag));
}

bool ChatApp::contactHasNewMessage(const std::string& tag) const {
    game::ScreenSeams* g = seams();
    const Chat_RightBar* bar = rightBar_.get();
    const ChatUserSelectionIcon* icon =
        g != nullptr && bar != nullptr ? bar->icon(g->getActor(tag)) : nullptr;
    return icon != nullptr && icon->hasUnreadMessages();
}

// Decides whether the contacts button should blink. Besides unread contacts it counts the owners
// of a pending type or send await whose icon is shown in the bar: the story is waiting in a
// conversation that is not open, and the player has to find the way there.
bool ChatApp::anyUnreadContactShown() const {
    const Chat_RightBar* bar = rightBar_.get();
    return bar != nullptr && (bar->countUsersWithUnreadMessagesStatus() > 0 ||
                              bar->isActorBeingDisplayed(TypeAwaitOwner) ||
                              bar->isActorBeingDisplayed(SendAwaitOwner));
}

// Starts the blink on the button's mark and on the group that drives it, if it has one. With the
// bar open the icons themselves are in view, so nothing blinks.
void ChatApp::startOpenRightbarBlinkIfClosed() {
    if (!rightBarIsOpen()) {
        if (auto* blink = topBar_newMsgNotification_.get()) {
            blink->triggerBlinkAnimation();
            if (ui::UIBlinkGroup* m = blink->master()) {
                m->triggerBlinkAnimation();
            }
        }
    }
}

ui::UIBlinkGroup_target* ChatApp::topBarBlink(const std::string& name) const {
    if (name == "msg_openRightbar") {
        return topBar_newMsgNotification_.get();
    }
    if (name == "msg_goBackBtn") {
        return topBar_backBtnNotification_.get();
    }
    if (name == "msg_autoSavingIcon") {
        return topBar_autoSavingIcon_.get();
    }
    return nullptr;
}

// ---- panels ----------------------------------------------------------------------------

void ChatApp::showChatPanel(I_CommandActor* owner) {
    ChatPanel* next = panelOf(owner);
    if (next == nullptr) {
        return;
    }
    Chat_BotBar* bar = botBar_.get();
    // An await blinks only in its own conversation. Leaving that conversation pauses the blink and
    // marks the owner's contact, so the player sees where the story waits; coming back resumes it.
    if (awaiting_resumeTypeAwait && bar != nullptr) {
        if (owner == TypeAwaitOwner) {
            bar->typeBtnAwaitAnimation_resume();
        } else {
            bar->typeBtnAwaitAnimation_pause();
            markNewMessage(TypeAwaitOwner);
        }
    }
    if (awaiting_resumeSendAwait && bar != nullptr) {
        if (owner == SendAwaitOwner) {
            bar->sendBtnAwaitAnimation_resume();
        } else {
            bar->sendBtnAwaitAnimation_pause();
            markNewMessage(SendAwaitOwner);
        }
    }
    showChoiceOptionsWith(owner);
    // The old contact's icon is shown before the new one's is hidden. When the conversation
    // already open is opened again, both calls are for the same owner, and this order leaves its
    // icon hidden as it should be.
    if (ChatPanel* shown = panelOf(currentlyOpen_)) {
        shown->hide();
        setContactVisible(currentlyOpen_, true);
    }
    setContactVisible(owner, false);
    // Opened by a key as much as by its icon, the conversation has nothing unread left.
    if (Chat_RightBar* contacts = rightBar_.get()) {
        if (ChatUserSelectionIcon* icon = contacts->icon(owner)) {
            icon->setHasNewMessage(false);
        }
    }
    next->show();
    currentlyOpen_ = owner;
    // The count is saved with the panel and brings back the contact's mark on loading, so it has
    // to be cleared here along with the icon.
    next->unreadMsgCount = 0;
}

void ChatApp::showChoiceOptionsWith(const I_CommandActor* owner) {
    // A pending choice's options belong to its conversation: they slide away when another is
    // shown, where they could answer nothing, and come back with it.
    Chat_BotBar* bar = botBar_.get();
    Chat_FakeKeyboard* keyboard = bar != nullptr ? bar->fakeKeyboard() : nullptr;
    // The choice flag goes up in playerTypingChoice, before choiceRoutine has put any options on
    // the keyboard. Until then the count is 0 and there is nothing to slide.
    if (!awaiting_choiceAwait || keyboard == nullptr ||
        !keyboard->isAwaitingPlayerChoiceOnFakeKeyboard || keyboard->optionCount() == 0) {
        return;
    }
    keyboard->showChoiceOptions(owner == choiceOwner_);
}

// Moves `step` places through the panels in the order they were made, round past both ends. With
// no conversation open, counting starts from the first panel, so a step of 1 shows the second.
void ChatApp::switchPanel(int step) {
    if (panelOrder_.empty()) {
        return;
    }
    const std::string current = currentlyOpen_ != nullptr ? currentlyOpen_->getCmdNameTag() : "";
    auto it = std::find(panelOrder_.begin(), panelOrder_.end(), current);
    const int count = static_cast<int>(panelOrder_.size());
    const int at = it != panelOrder_.end() ? static_cast<int>(it - panelOrder_.begin()) : 0;
    // C++ keeps the sign of the dividend in a remainder, so the count is added before the second
    // one. With 3 panels, going left from 0 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2, the last
    // panel.
    const int next = ((at + step) % count + count) % count;
    if (ChatPanel* panel = panelOf(panelOrder_[static_cast<std::size_t>(next)])) {
        showChatPanel(panel->panelOwner);
    }
}

void ChatApp::clearPanel(I_CommandActor* owner) {
    if (owner != nullptr && owner->isAChatPanelOwner()) {
        if (ChatPanel* panel = panelOf(owner)) {
            panel->clearPanel();
        }
    }
}

void ChatApp::clearAllPanels() {
    for (auto& [tag, panel] : chatPanels_) {
        if (ChatPanel* p = panel.get()) {
            p->clearPanel();
        }
    }
}

// ---- messages --------------------------------------------------------------------------

void ChatApp::playUi(const std::string& channel, const std::string& clip, float pitch,
                     bool mixerPitch, float fadeSpeed) {
    if (game::ScreenSeams* g = seams(); g != nullptr && g->soundManager()) {
        g->soundManager()->playChannel_UI(channel, clip, pitch, mixerPitch, false, false,
                                          fadeSpeed);
    }
}

// Asks and uses up the one chance after a load: the flag falls with the first message or
// separator, whichever panel it is for and whether or not it matches. If the save ends in "Hi", a
// first "Hi" is dropped and a second one appears. Because asking changes the state, call it once
// per message.
bool ChatApp::dropsRepeatAfterLoad(const ChatPanel& panel, std::string_view msg) {
    // After a load the story may send the newest saved message again: it shows once.
    if (!firstMsgAfterLoad_) {
        return false;
    }
    firstMsgAfterLoad_ = false;
    return panel.getLastMsgTxt() == msg;
}

// A null picture is what tells addMessageRoutine that `msg` is text to show.
engine::Routine ChatApp::addChatMessage(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                        std::string msg) {
    return addMessageRoutine(engine::Handle<ChatApp>(this), chatOwner, messageOwner, std::move(msg),
                             nullptr);
}

// The picture's name travels as the message text, so the check for a repeat after loading compares
// names for pictures.
engine::Routine ChatApp::addChatPicture(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                        std::string imgName,
                                        std::shared_ptr<const engine::Picture> picture) {
    return addMessageRoutine(engine::Handle<ChatApp>(this), chatOwner, messageOwner,
                             std::move(imgName), std::move(picture));
}

// The common path of texts and pictures: drop a repeat, have it read aloud, fade the typing sign,
// mark or ring, and finally add the bubble. Nothing before the last step suspends, so the plain
// `app` and `panel` pointers hold until then; code added after that step would have to look them
// up again.
engine::Routine ChatApp::addMessageRoutine(engine::Handle<ChatApp> self, I_CommandActor* chatOwner,
                                           I_CommandActor* messageOwner, std::string msg,
                                           std::shared_ptr<const engine::Picture> picture) {
    ChatApp* app = self.get();
    ChatPanel* panel = app != nullptr ? app->panelOf(chatOwner) : nullptr;
    if (panel == nullptr) {
        co_return;
    }
    // `app` needs no test of its own here, since a panel could only be found through a live app. A
    // dropped repeat leaves before the reading, the marks and the sounds, so the player notices
    // nothing of it.
    if (app->dropsRepeatAfterLoad(*panel, msg)) {
        co_return;
    }
    const engine::Handle<ChatPanel> panelHandle(panel);
    if (game::I_SoundManager* sound =
            app->seams() != nullptr ? app->seams()->soundManager() : nullptr;
        sound != nullptr && messageOwner != nullptr) {
        // Has to come before the bubble is made, because `msg` and `picture` are moved from there.
        sound->readMessageAloud(*messageOwner, msg, picture != nullptr);
    }
    if (!isPlayer(messageOwner)) {
        app->startRoutine(ChatPanel::fadeOutIsTypingAMessage(panelHandle),
                          "ChatPanel.fadeOutIsTypingAMessage");
    }
    // Texts ring: the phone buzzes for another conversation, the chat blips for this one.
    if (!app->panelOnScreen(chatOwner)) {
        app->markNewMessage(chatOwner);
        app->startOpenRightbarBlinkIfClosed();
        if (!picture) {
            app->playUi("ChatApp_newPanel", "ChatApp_newPanel", 1, false, 1);
            if (Chat_RightBar* bar = app->rightBar_.get()) {
                bar->scrollToTop();
            }
        }
    } else if (!picture && !skipping(app->seams())) {
        // The blip takes the sender's own pitch, so characters can be told apart by ear; without a
        // sender it stays at 1.
        app->playUi("ChatApp_newText", "ChatApp_newText",
                    messageOwner != nullptr ? messageOwner->getPrimaryPitchChange() : 1, true,
                    0.5f);
    }
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step =
            picture ? ChatPanel::addChatPicture(panelHandle, messageOwner, std::move(msg),
                                                std::move(picture), false, false)
                    : ChatPanel::addChatMessage(panelHandle, messageOwner, std::move(msg), false,
                                                false);
        co_await std::move(step);
    }
}

void ChatApp::addChatNewMsgSeparator(I_CommandActor* owner) {
    startRoutine(addSeparatorRoutine(engine::Handle<ChatApp>(this), owner, true),
                 "ChatApp.addChatNewMsgSeparator");
}

void ChatApp::addChatLoadOldMsgSeparator(I_CommandActor* owner) {
    startRoutine(addSeparatorRoutine(engine::Handle<ChatApp>(this), owner, false),
                 "ChatApp.addChatLoadOldMsgSeparator");
}

// One routine serves both separators. They pass the same repeat check as messages, compared by
// their fixed text, so a separator that closes the saved chat is not doubled when the story sends
// it again, and it also uses up the chance for the message after it.
engine::Routine ChatApp::addSeparatorRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                             bool newMessages) {
    ChatApp* app = self.get();
    ChatPanel* panel = app != nullptr ? app->panelOf(owner) : nullptr;
    if (panel == nullptr) {
        co_return;
    }
    if (app->dropsRepeatAfterLoad(*panel,
                                  newMessages ? newMsgSeparatorText : oldMsgSeparatorText)) {
        co_return;
    }
    const engine::Handle<ChatPanel> panelHandle(panel);
    if (newMessages) {
        {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatPanel::addChatNewMsgSeparator(panelHandle);
            co_await std::move(step);
        }
    } else {
        {
            // Made apart from the co_await: our compiler mishandles temporaries there.
            engine::Routine step = ChatPanel::addChatLoadOldMsgSeparator(panelHandle);
            co_await std::move(step);
        }
    }
}

// Prepares the sign for the actor first, then runs its animation and its fade side by side. When a
// message from anyone but the player arrives, addMessageRoutine fades the sign out.
void ChatApp::showIsTypingAMessage(I_CommandActor* chatOwner, I_CommandActor* actorTyping) {
    ChatPanel* panel = panelOf(chatOwner);
    if (panel == nullptr) {
        return;
    }
    panel->InitiateIsTypingAMessage(actorTyping);
    const engine::Handle<ChatPanel> handle(panel);
    startRoutine(ChatPanel::animateIsTypingAMessage_message(handle, 0.2f),
                 "ChatPanel.animateIsTypingAMessage_message");
    startRoutine(ChatPanel::fadeIsTypingAMessage(handle, 0.5f, true),
                 "ChatPanel.fadeIsTypingAMessage");
}

// ---- the player's typing and the awaits ------------------------------------------------

void ChatApp::playerTypingAMessage(I_CommandActor* chatOwner, const std::string& msg) {
    startRoutine(typingRoutine(engine::Handle<ChatApp>(this), chatOwner, msg),
                 "ChatApp.playerTypingAMessage");
}

// The keyboard types and offers choices only on the conversation they are for: it stays
// locked until that panel is on screen.
engine::Routine ChatApp::keyboardLockedUntilShown(engine::Handle<ChatApp> self,
                                                  I_CommandActor* owner) {
    ChatApp* app = self.get();
    const engine::Handle<Chat_BotBar> barHandle(app != nullptr ? app->botBar_.get() : nullptr);
    if (!barHandle) {
        co_return;
    }
    barHandle->lockKeyboard = true;
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::until([self, owner] {
            const ChatApp* a = self.get();
            return a == nullptr || a->panelOnScreen(owner);
        });
        co_await wait;
    }
    if (Chat_BotBar* b = barHandle.get()) {
        b->lockKeyboard = false;
    }
}

engine::Routine ChatApp::typingRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                       std::string msg) {
    {
        engine::Routine step = keyboardLockedUntilShown(self, owner);
        co_await std::move(step);
    }
    // The player may have taken any length of time to open the conversation, so the app and the
    // bar are looked up afresh before typing starts.
    ChatApp* app = self.get();
    const engine::Handle<Chat_BotBar> barHandle(app != nullptr ? app->botBar_.get() : nullptr);
    if (!barHandle) {
        co_return;
    }
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step = Chat_BotBar::typeMessageToFakeKeyboard(barHandle, std::move(msg));
        co_await std::move(step);
    }
}

// Guards the awaits that need a panel. True means the story has already been released and the
// caller must return at once, without raising a flag; false means the await can go on. The actor
// must be of a kind that has a panel, and the panel must really exist.
bool ChatApp::letsGoWithoutAPanel(const I_CommandActor* owner, std::string_view what) {
    if (game::hasAChatPanel(owner) && panelOf(owner) != nullptr) {
        return false;
    }
    // Nothing could answer it: the story goes on rather than wait for ever.
    engine::EngineLog::warning("ChatApp: " + std::string(what) + " in \"" +
                               (owner != nullptr ? owner->getCmdNameTag() : std::string("?")) +
                               "\", which has no conversation panel; the story goes on");
    unlockAwait(seams());
    return true;
}

// Starts waiting for a tap on the message box. The blink is started even when the conversation is
// off screen and then paused, so that showChatPanel has something to resume when the player gets
// there.
void ChatApp::triggerTypeAwaitUIReaction(I_CommandActor* chatOwner) {
    if (letsGoWithoutAPanel(chatOwner, "a tap on the message box awaited")) {
        return;
    }
    awaiting_resumeTypeAwait = true;
    TypeAwaitOwner = chatOwner;
    Chat_BotBar* bar = botBar_.get();
    if (bar != nullptr) {
        bar->typeBtnAwaitAnimation_trigger();
    }
    if (!panelOnScreen(chatOwner)) {
        if (bar != nullptr) {
            bar->typeBtnAwaitAnimation_pause();
        }
        // The contact's icon is made visible even if it was hidden as offline, because the player
        // can only answer by opening this conversation.
        setContactVisible(chatOwner, true);
        markNewMessage(chatOwner);
        startOpenRightbarBlinkIfClosed();
    }
}

// Ends the type await, from the tap, the Submit key or choiceRoutine. It does nothing unless the
// box is blinking, so a tap made while another conversation is shown cannot answer it.
void ChatApp::resumeTypeAwaitUIReaction() {
    Chat_BotBar* bar = botBar_.get();
    if (!awaiting_resumeTypeAwait || bar == nullptr || !bar->typeBtnAwaitAnimation_isBlinking()) {
        return;
    }
    awaiting_resumeTypeAwait = false;
    bar->typeBtnAwaitAnimation_kill();
    // Cleared before the contact bar is closed, since closing asks anyUnreadContactShown, which
    // counts this owner. It is also what choiceRoutine waits for before it offers the options.
    TypeAwaitOwner = nullptr;
    if (rightBarIsOpen()) {
        toggleOpenCloseRightBar();
    }
    // For a choice, the tap is only the first half: the story stays held until an option is sent,
    // and resumeSendAwaitUIReaction releases it.
    if (!awaiting_choiceAwait) {
        unlockAwait(seams());
    }
}

// Starts waiting for send, either for a typed message or, from choiceRoutine, for the option
// picked. Off screen the blink is paused at once, and showChatPanel resumes it when the owner's
// conversation opens.
void ChatApp::triggerSendAwaitUIReaction(I_CommandActor* chatOwner) {
    if (letsGoWithoutAPanel(chatOwner, "a tap on send awaited")) {
        return;
    }
    awaiting_resumeSendAwait = true;
    SendAwaitOwner = chatOwner;
    if (Chat_BotBar* bar = botBar_.get()) {
        bar->sendBtnAwaitAnimation_trigger();
        if (!panelOnScreen(chatOwner)) {
            bar->sendBtnAwaitAnimation_pause();
        }
    }
}

// Ends the send await and, if a choice was offered, records it. Send, an option pressed again and
// Submit all come here; it needs a pending await whose button is blinking, so a second press
// straight after the first finds the flag down and does nothing.
void ChatApp::resumeSendAwaitUIReaction(bool releaseNextLine) {
    Chat_BotBar* bar = botBar_.get();
    if (!awaiting_resumeSendAwait || bar == nullptr || !bar->sendBtnAwaitAnimation_isBlinking()) {
        return;
    }
    // Only the skip ends a send await without releasing the next line, and a choice waits
    // for the player even then: the skip never answers it with the highlighted option.
    if (!releaseNextLine && awaiting_choiceAwait) {
        return;
    }
    awaiting_resumeSendAwait = false;
    Chat_FakeKeyboard* keyboard = bar->fakeKeyboard();
    // The answer is handed to the screen before the story is released on the last line, so the
    // result is there when the story goes on. Clearing the choice flag also lets later type awaits
    // release the story by themselves again.
    if (keyboard != nullptr && keyboard->isAwaitingPlayerChoiceOnFakeKeyboard) {
        bar->closeKeyboard();
        const std::uint8_t choice = bar->getSelectedPlayerChoiceFromFakeKeyboard();
        if (game::ScreenSeams* g = seams()) {
            g->addChoiceResult(choice);
        }
        awaiting_choiceAwait = false;
        choiceOwner_ = nullptr;
    }
    SendAwaitOwner = nullptr;
    if (keyboard != nullptr) {
        keyboard->killTypeMessageAnimation();
    }
    bar->sendBtnAwaitAnimation_kill();
    bar->clearPlayerTypeTextBox();
    unlockAwait(seams());
}

// A choice takes two steps: a type await on the message box, then options and a send await from
// choiceRoutine.
void ChatApp::playerTypingChoice(I_CommandActor* chatOwner, const std::vector<std::string>& options,
                                 bool IGNORE_CHOICETYPEAWAIT) {
    if (letsGoWithoutAPanel(chatOwner, "a choice offered")) {
        return;
    }
    // Raised before the type await starts. Otherwise a tap on the box would release the story in
    // resumeTypeAwaitUIReaction before the player had chosen anything.
    awaiting_choiceAwait = true;
    choiceOwner_ = chatOwner;
    triggerTypeAwaitUIReaction(chatOwner);
    startRoutine(
        choiceRoutine(engine::Handle<ChatApp>(this), chatOwner, options, IGNORE_CHOICETYPEAWAIT),
        "ChatApp.playerTypingChoice");
}

// Brings up the options once the type await is over and the conversation is on screen, then waits
// for send. The options are taken by value, since the caller's list may be gone while the routine
// waits.
engine::Routine ChatApp::choiceRoutine(engine::Handle<ChatApp> self, I_CommandActor* owner,
                                       std::vector<std::string> options, bool ignoreTypeAwait) {
    // Here the tap is made for the player after 0.4 seconds. If the box is not blinking at that
    // moment the call has no effect, and the wait below lasts until the await is ended some other
    // way.
    if (ignoreTypeAwait) {
        co_await engine::seconds(0.4);
        if (ChatApp* app = self.get()) {
            app->resumeTypeAwaitUIReaction();
        }
    }
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const ChatApp* app = self.get();
            return app != nullptr && app->TypeAwaitOwner != nullptr;
        });
        co_await wait;
    }
    {
        engine::Routine step = keyboardLockedUntilShown(self, owner);
        co_await std::move(step);
    }
    ChatApp* app = self.get();
    const engine::Handle<Chat_BotBar> barHandle(app != nullptr ? app->botBar_.get() : nullptr);
    if (!barHandle) {
        co_return;
    }
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine step =
            Chat_BotBar::addPlayerChoiceToFakeKeyboard(barHandle, std::move(options));
        co_await std::move(step);
    }
    if (ChatApp* live = self.get()) {
        // The send await starts after the options are in place, so Submit cannot send a choice
        // before there is one to send.
        live->triggerSendAwaitUIReaction(owner);
    }
}

// Waits for the player to open a conversation. If it is on screen already, or has no panel to
// open, the story is released at once; otherwise the panel is flagged and its contact marked as
// having news.
void ChatApp::triggerPanelOpenAwaitUIReaction(I_CommandActor* owner) {
    ChatPanel* panel = panelOf(owner);
    if (panelOnScreen(owner) || panel == nullptr) {
        if (game::ScreenSeams* g = seams()) {
            g->writeToDebugConsole("triggerPanelOpenAwaitUIReaction");
        }
        unlockAwait(seams());
        return;
    }
    panel->panelOpenTriggeredTypeAwait = true;
    markNewMessage(owner);
}

// The call does not say which conversation was awaited, so each live panel is asked to end its own
// wait.
void ChatApp::resumePanelOpenAwaitUIReaction() {
    for (auto& [tag, panel] : chatPanels_) {
        if (ChatPanel* p = panel.get()) {
            p->resumePanelOpenAwaitUIReaction();
        }
    }
}

void ChatApp::triggerBackToMainMenuAwaitUIReaction() {
    if (auto* blink = topBar_backBtnNotification_.get()) {
        blink->triggerBlinkAnimation();
        if (ui::UIBlinkGroup* m = blink->master()) {
            m->triggerBlinkAnimation();
        }
    }
}

// Stops the blink on the back button and releases the MainMenu await, which is separate from the
// Command await of the other resume methods.
void ChatApp::resumeBackToMainMenuAwaitUIReaction() {
    if (auto* blink = topBar_backBtnNotification_.get()) {
        blink->killBlinkAnimation(true);
    }
    if (game::ScreenSeams* g = seams(); g != nullptr) {
        g->releaseAwait(game::Await::MainMenu);
    }
}

// Back undoes the topmost thing first: an open picture, then a running Logic Storm game, and only
// then does it leave the conversation. The picture and the game each end the press there, so one
// press closes one layer.
void ChatApp::backButtonAction_topBar() {
    // The Cancel key calls this without going through the button, so the lock has to be tested
    // here as well as on the button itself.
    if (!goBackBtnInteractable()) {
        return;
    }
    if (ImageViewer* viewer = ImageViewer::Instance(); viewer != nullptr && !viewer->isHidden()) {
        viewer->backBtn_HideIfOpen();
        return;
    }
    game::ScreenSeams* g = seams();
    if (g == nullptr) {
        return;
    }
    if (g->logicStorm() && g->logicStorm()->isRunningALogicStormGame()) {
        g->logicStorm()->toggleOpenClose();
        return;
    }
    // A blinking back button with a mini game waiting means this press is the one the story asked
    // for: the await is released and the game starts before the main menu, if there is one, is
    // shown.
    const ui::UIBlinkGroup_target* blink = topBar_backBtnNotification_.get();
    if (blink != nullptr && blink->isBlinking() && g->miniGame4() &&
        g->miniGame4()->isWaitingToLaunchMiniGame()) {
        resumeBackToMainMenuAwaitUIReaction();
        g->miniGame4()->firstRun();
    }
    if (g->mainMenu()) {
        g->mainMenu()->show(false);
    } else if (blink != nullptr && blink->isBlinking()) {
        // A phone without a main menu: going back is the whole visit, so the story that
        // waits for the player to go back and return goes on.
        resumeBackToMainMenuAwaitUIReaction();
    }
}

void ChatApp::setGoBackBtnInteractable(bool interactable) {
    // Stored before the button is looked for, so the lock also holds for the Cancel key on a
    // screen without that button.
    goBackInteractable_.store(interactable);
    if (engine::Button* back = goBackBtn_.get()) {
        back->interactable = interactable;
        // Locked, the button and its icon dim together.
        if (auto* look = back->gameObject().getComponent<engine::CanvasGroup>()) {
            look->alpha = interactable ? 1.0f : 0.4f;
        }
    }
}

void ChatApp::backToNewstMsg_OnClick() {
    if (ChatPanel* panel = panelOf(currentlyOpen_)) {
        panel->scrollToNewest();
    }
    stopBackToNewestBlink();
}

// The button is active only while there is something newer to go to: starting the blink shows it,
// and stopping the blink hides it again.
void ChatApp::startBackToNewestBlink() {
    if (ui::UIBlinkSingle* blink = backToNewstMsg_blinker_.get()) {
        blink->gameObject().setActive(true);
        blink->triggerBlinkAnimation();
    }
}

void ChatApp::stopBackToNewestBlink() {
    if (ui::UIBlinkSingle* blink = backToNewstMsg_blinker_.get()) {
        blink->killBlinkAnimation();
        blink->gameObject().setActive(false);
    }
}

// ---- contact bar, online state ---------------------------------------------------------

void ChatApp::toggleOpenCloseRightBar() {
    Chat_RightBar* bar = rightBar_.get();
    if (bar == nullptr) {
        return;
    }
    if (!bar->isOpen) {
        if (auto* blink = topBar_newMsgNotification_.get()) {
            blink->killBlinkAnimation(true);
        }
    }
    // Flipped before the blink is considered, because startOpenRightbarBlinkIfClosed does nothing
    // while the bar counts as open.
    bar->isOpen = !bar->isOpen;
    if (!bar->isOpen && anyUnreadContactShown()) {
        startOpenRightbarBlinkIfClosed();
    }
    bar->slideRightBar(bar->isOpen);
}

// Unlike the toggle, this and closeRightBar can be called in either state: if the bar is already
// as wanted, they return without sliding it again.
void ChatApp::openRightBar() {
    Chat_RightBar* bar = rightBar_.get();
    if (bar == nullptr || bar->isOpen) {
        return;
    }
    if (auto* blink = topBar_newMsgNotification_.get()) {
        blink->killBlinkAnimation(true);
    }
    bar->isOpen = true;
    bar->slideRightBar(true);
}

void ChatApp::closeRightBar() {
    Chat_RightBar* bar = rightBar_.get();
    if (bar == nullptr || !bar->isOpen) {
        return;
    }
    bar->isOpen = false;
    if (anyUnreadContactShown()) {
        startOpenRightbarBlinkIfClosed();
    }
    bar->slideRightBar(false);
}

// The icon of the conversation on screen stays as it is, since showChatPanel hides it while the
// panel is open. The group chats' backgrounds are brought up to date in both cases.
void ChatApp::setOnline(I_CommandActor* target) {
    if (!panelOnScreen(target)) {
        setContactVisible(target, true);
    }
    setOnline_justGroupChatBackground(target);
}

void ChatApp::setOffline(I_CommandActor* target) {
    if (!panelOnScreen(target)) {
        setContactVisible(target, false);
    }
    setOffline_justGroupChatBackground(target);
}

void ChatApp::setOnline_justGroupChatBackground(I_CommandActor* target) {
    forGroupChats([this, target](I_CommandActor* group) {
        actorBackgrounds_->hide_CharHideBarOnGroupChatPanel(group, target);
    });
}

void ChatApp::setOffline_justGroupChatBackground(I_CommandActor* target) {
    forGroupChats([this, target](I_CommandActor* group) {
        actorBackgrounds_->show_CharHideBarOnGroupChatPanel(group, target);
    });
}

// Calls `f` with the owner of each group chat, in the order the panels were made. The test for the
// backgrounds at the top is what lets the two callbacks above use actorBackgrounds_ without
// testing it.
void ChatApp::forGroupChats(const std::function<void(I_CommandActor*)>& f) {
    if (!actorBackgrounds_) {
        return;
    }
    for (const std::string& tag : panelOrder_) {
        ChatPanel* p = panelOf(tag);
        if (p != nullptr && dynamic_cast<game::GroupChat*>(p->panelOwner) != nullptr) {
            f(p->panelOwner);
        }
    }
}

void ChatApp::setNPCHeartRate(I_CommandActor* actor, float bpm) {
    if (Chat_RightBar* bar = rightBar_.get()) {
        bar->setHeartRate(actor, bpm);
    }
}

void ChatApp::setNPCAPCurrentValue(I_CommandActor* actor, int points) {
    if (Chat_RightBar* bar = rightBar_.get()) {
        bar->setAPCurrentValue(actor, points);
    }
}

void ChatApp::displayFakeErroMsg(bool visible) {
    if (engine::GameObject* error = fakeErroMsg_.get()) {
        error->setActive(visible);
    }
}

void ChatApp::blinkAutosaveIcon() {
    // An earlier blink still waiting would otherwise end the new one too soon. With saves at 0 and
    // 3 seconds, the first routine would stop the icon at 5; with it stopped, the icon blinks
    // until 8.
    stopRoutine(autosaveBlinkRoutine_);
    autosaveBlinkRoutine_ =
        startRoutine(autosaveBlink(engine::Handle<ChatApp>(this)), "ChatApp.blinkAutosaveIcon");
}

// The blink runs for 5 seconds however quickly the save was done, so that the player has time to
// see it. App and icon are both looked up again after the wait.
engine::Routine ChatApp::autosaveBlink(engine::Handle<ChatApp> self) {
    if (ChatApp* app = self.get()) {
        if (auto* icon = app->topBar_autoSavingIcon_.get()) {
            icon->gameObject().setActive(true);
            icon->triggerBlinkAnimation();
            if (ui::UIBlinkGroup* m = icon->master()) {
                m->triggerBlinkAnimation();
            }
        }
    }
    co_await engine::seconds(5);
    if (ChatApp* app = self.get()) {
        if (auto* icon = app->topBar_autoSavingIcon_.get()) {
            icon->killBlinkAnimation(true);
        }
    }
}

void ChatApp::resetFakeKeyboard() {
    if (Chat_BotBar* bar = botBar_.get()) {
        bar->resetFakeKeyboard();
    }
}

// ---- saves -----------------------------------------------------------------------------

void ChatApp::updateSaveFile(game::GameSave& save) {
    // Starts a fresh list, so chats left in the save object from an earlier save are not kept
    // beside the new ones. The chats are written in the order of their panels.
    save.dialog.emplace();
    for (const std::string& tag : panelOrder_) {
        if (const ChatPanel* panel = panelOf(tag)) {
            save.dialog->push_back({tag, panel->getInfoInSaveFormat()});
        }
    }
    if (currentlyOpen_ != nullptr) {
        save.currentlyOpenChatPanelTag = currentlyOpen_->getCmdNameTag();
    } else {
        // Reset explicitly, as the same save object may still carry the tag of a conversation that
        // was open before.
        save.currentlyOpenChatPanelTag.reset();
    }
    if (Chat_BotBar* bar = botBar_.get()) {
        bar->updateSaveFile(save);
    }
}

// Gives each saved chat back to its panel through a routine of that panel. A save that is missing
// or has no dialog leaves the panels empty. The saved open conversation is only compared here;
// this method does not open it.
void ChatApp::updateFromSaveFile(const std::shared_ptr<game::GameSave>& save) {
    if (!save || !save->dialog) {
        return;
    }
    game::ScreenSeams* g = seams();
    for (const auto& entry : *save->dialog) {
        ChatPanel* panel = panelOf(entry.Key);
        if (panel == nullptr) {
            // A conversation this scene does not have: the others still come back.
            engine::EngineLog::warning("The save holds a chat \"" + entry.Key +
                                       "\" that this messenger has no panel for; left out");
            continue;
        }
        const game::ChatPanelSavedInfo& info = entry.Value;
        if (!info.ownerAndMessage) {
            // Only this chat's messages are missing: the rest of it, and the chats after
            // it, still come back.
            engine::EngineLog::error("The save's chat \"" + entry.Key +
                                     "\" has no message list; it starts without messages");
        }
        // A contact gets its mark back if its chat has messages, some of them unread, and was not
        // the one open when saving. If no open chat was saved, the comparison holds for all tags
        // and the unread count decides.
        if (info.ownerAndMessage && !info.ownerAndMessage->empty() &&
            entry.Key != save->currentlyOpenChatPanelTag && info.unreadMsgCount > 0) {
            markNewMessage(g != nullptr ? g->getActor(entry.Key) : nullptr);
        }
        startRoutine(
            ChatPanel::updateValuesFromInfoInSaveFormat(engine::Handle<ChatPanel>(panel), info),
            "ChatPanel.updateValuesFromInfoInSaveFormat");
    }
    // The contacts button says so when a conversation waits unread, as it did when saved.
    if (anyUnreadContactShown()) {
        startOpenRightbarBlinkIfClosed();
    }
}

// ---- keys ------------------------------------------------------------------------------

bool ChatApp::isFreeToLeaveTheConversation() const {
    if (const ImageViewer* viewer = ImageViewer::Instance();
        viewer != nullptr && !viewer->isHidden()) {
        return false;
    }
    const Chat_BotBar* bar = botBar_.get();
    const Chat_FakeKeyboard* keyboard = bar != nullptr ? bar->fakeKeyboard() : nullptr;
    return keyboard == nullptr || keyboard->isPlayerTypeTextBoxClear ||
           keyboard->isAwaitingPlayerChoiceOnFakeKeyboard;
}

// The control that would answer what the story waits for, or null when nothing waits here or a
// picture covers the chat. Send is tested before the message box, in the same order as Submit in
// onAction, so the focus and the key agree.
engine::GameObject* ChatApp::primaryControl() const {
    const Chat_BotBar* bar = botBar_.get();
    const Chat_FakeKeyboard* keyboard = bar != nullptr ? bar->fakeKeyboard() : nullptr;
    if (bar == nullptr || keyboard == nullptr) {
        return nullptr;
    }
    if (ImageViewer* viewer = ImageViewer::Instance(); viewer != nullptr && !viewer->isHidden()) {
        return nullptr;
    }
    if (awaiting_resumeSendAwait && bar->sendBtnAwaitAnimation_isBlinking()) {
        if (keyboard->isAwaitingPlayerChoiceOnFakeKeyboard) {
            return keyboard->optionObject(keyboard->selectedChoiceIndex);
        }
        return bar->sendButton();
    }
    if (awaiting_resumeTypeAwait && bar->typeBtnAwaitAnimation_isBlinking()) {
        return keyboard->messageBox();
    }
    return nullptr;
}

// Called each frame from lateUpdate, and returns early while the bar's edge has not moved, so the
// layout is disturbed only on a change.
void ChatApp::fitPanelsAboveBottomBar() {
    engine::CanvasGroup* panels = chatPanelCanvasGroup_.get();
    Chat_BotBar* bar = botBar_.get();
    if (panels == nullptr || bar == nullptr) {
        return;
    }
    // The conversation ends where the bottom bar begins: when the keyboard comes up or the
    // box grows, the newest messages move up with it instead of going under it.
    auto* area = panels->gameObject().getComponent<engine::RectTransform>();
    if (area == nullptr) {
        return;
    }
    const float bottom = std::max(0.0f, bar->topEdge());
    if (bottom == area->anchoredPosition.y) {
        return;
    }
    ChatPanel* shown = panelOf(currentlyOpen_);
    engine::ScrollRect* sr = shown != nullptr ? shown->scrollView() : nullptr;
    // Taken before the area is resized, because the resize shifts the scroll position. 0 is the
    // newest end; a player who has scrolled up to read is not pulled down.
    const bool atNewest = sr != nullptr && sr->verticalNormalizedPosition() <= 0.001f;
    // The sum stays the same however high the bar is, which keeps the panel's upper edge in place.
    // With height -100 at y 0, the sum is -100; when the bar rises to 300, y becomes 300 and the
    // height -400, and the sum is -100 again.
    const float top = area->sizeDelta.y + area->anchoredPosition.y;  // minus the top bar
    area->anchoredPosition.y = bottom;
    area->sizeDelta.y = top - bottom;
    area->markChanged();
    if (atNewest) {
        sr->setVerticalNormalizedPosition(0);
    }
}

// Compares the pixel scale with the one the texts were last measured at; without a host the scale
// counts as 1. The value 0 stands for not measured yet, so the first frame only notes the scale
// and nothing is laid out twice.
void ChatApp::followScreenScale() {
    const engine::FrameLoop* loop = engine::FrameLoop::current();
    const engine::Host* host = loop != nullptr ? loop->host() : nullptr;
    const float scale = host != nullptr ? host->pixelsPerUnit() : 1;
    if (scale == measuredAtScale_) {
        return;
    }
    const bool first = measuredAtScale_ == 0;
    measuredAtScale_ = scale;
    if (first) {
        return;
    }
    // Texts measure a little differently at another pixel size: every bubble and the box
    // fit their texts again, so nothing wraps out of its bubble after a resize.
    for (auto& [tag, panel] : chatPanels_) {
        if (ChatPanel* p = panel.get()) {
            p->relayout();
        }
    }
    if (Chat_BotBar* bar = botBar_.get(); bar != nullptr && bar->fakeKeyboard() != nullptr) {
        bar->fakeKeyboard()->refit();
    }
}

// Applies the player's text size to the whole screen but leaves out the message box and the chat
// bubbles. Without settings the texts keep their sizes.
void ChatApp::sizeTexts() {
    game::ScreenSeams* g = seams();
    if (g == nullptr || !g->settings()) {
        return;
    }
    // The bubbles and the message box size themselves around their texts, at the same size.
    engine::GameObject* box = nullptr;
    if (Chat_BotBar* bar = botBar_.get(); bar != nullptr && bar->fakeKeyboard() != nullptr) {
        box = bar->fakeKeyboard()->messageBox();
    }
    ui::applyTextSize(gameObject(), g->settings()->fontPreferedSize,
                      [box](const engine::GameObject& o) {
                          return &o == box || o.getComponent<ChatMessage>() != nullptr;
                      });
}

// Called when the size setting changes. The box's label gets its new size before refit, which
// measures the box around it; the other way round the box would fit the old size.
void ChatApp::applyFontSize() {
    sizeTexts();
    for (auto& [tag, panel] : chatPanels_) {
        if (ChatPanel* p = panel.get()) {
            p->relayout();
        }
    }
    if (Chat_BotBar* bar = botBar_.get(); bar != nullptr && bar->fakeKeyboard() != nullptr) {
        if (engine::GameObject* box = bar->fakeKeyboard()->messageBox()) {
            if (auto* label = box->getComponentInChildren<engine::Text>()) {
                label->fontSize = fontSizeFromSettings(seams(), label->fontSize);
            }
        }
        bar->fakeKeyboard()->refit();
    }
}

// Runs after the frame's updates: scale first, then the room for the panels, then the focus.
void ChatApp::lateUpdate() {
    followScreenScale();
    fitPanelsAboveBottomBar();
    // Once the screen has been laid out, its texts can be measured in their boxes.
    if (!textsSized_) {
        textsSized_ = true;
        sizeTexts();
    }
    // The keys' focus follows what the messenger waits for, so Submit presses it.
    engine::GameObject* primary = primaryControl();
    // The focus is moved only when the awaited control changes, so the player can take it
    // elsewhere in the meantime without it being pulled back each frame. When nothing is awaited
    // the handle is emptied, and the same control gets the focus again the next time it is wanted.
    if (primary != lastPrimary_.get()) {
        lastPrimary_ =
            primary != nullptr ? primary->handle() : engine::Handle<engine::GameObject>{};
        if (primary != nullptr) {
            if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
                if (engine::InputSystem* input = engine::InputSystem::of(*loop)) {
                    input->setFocus(primary);
                }
            }
        }
    }
}

namespace {

// The option the keys' focus is on: the one picked when the focus does not show yet, none
// when it is on another control.
std::optional<int> focusedChoiceOption(const Chat_FakeKeyboard& keyboard,
                                       const engine::GameObject* focused) {
    if (focused == nullptr) {
        return keyboard.selectedChoiceIndex;
    }
    for (int i = 0; i < keyboard.optionCount(); ++i) {
        if (keyboard.optionObject(i) == focused) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

// Handles keys in layers: skip first, then an open picture, then the conversation. An event left
// without `used` set is free for the focus to act on.
void ChatApp::onAction(engine::ActionEvent& event) {
    using engine::Action;
    // Skip is handled before releases are thrown away below, because it is the one action here
    // that needs the key's release: without it the skipping would not end.
    if (event.action == Action::Skip) {
        // Held like the Skip button: down starts skipping, up ends it.
        if (ChatAppMiniSettings* settings = ChatAppMiniSettings::Instance()) {
            event.down ? settings->skipBtn_OnPointerDown() : settings->skipBtn_OnPointerUp();
        }
        event.used = true;
        return;
    }
    if (!event.down) {
        return;
    }
    ImageViewer* viewer = ImageViewer::Instance();
    if (viewer != nullptr && !viewer->isHidden()) {
        // The viewer covers the chat: only closing and zooming reach it.
        if (event.action == Action::Cancel) {
            backButtonAction_topBar();
        } else if (event.action == Action::PageUp || event.action == Action::PageDown) {
            if (engine::ZoomView* zoom = viewer->zoomView()) {
                // The two factors undo each other, as 1.25 times 0.8 is 1: a zoom of 2 goes to 2.5
                // and back to 2.
                zoom->setZoom(zoom->zoom() * (event.action == Action::PageUp ? 1.25f : 0.8f));
            }
        }
        // Marked used whatever the key was, so nothing behind the picture reacts to it.
        event.used = true;
        return;
    }
    Chat_BotBar* bar = botBar_.get();
    Chat_FakeKeyboard* keyboard = bar != nullptr ? bar->fakeKeyboard() : nullptr;
    // Options that have slid away with another conversation shown do not count as a choice. When
    // this is true the keyboard is there, which `pick` and the arrow keys rely on.
    const bool choosing = keyboard != nullptr && keyboard->isAwaitingPlayerChoiceOnFakeKeyboard &&
                          keyboard->choiceOptionsShown();
    const auto pick = [&](int index) {
        if (keyboard->selectedChoiceIndex != index) {
            keyboard->selectOption(index);
        }
        // Emptying the handle makes lateUpdate see the option as a new primary control and give it
        // the focus, even if the focus had been moved away since.
        lastPrimary_.reset();  // the focus goes to the option picked
        event.used = true;
    };
    switch (event.action) {
        case Action::Submit:
            if (awaiting_resumeSendAwait && bar != nullptr &&
                bar->sendBtnAwaitAnimation_isBlinking()) {
                resumeSendAwaitUIReaction();
                event.used = true;
            } else if (awaiting_resumeTypeAwait && bar != nullptr &&
                       bar->typeBtnAwaitAnimation_isBlinking()) {
                resumeTypeAwaitUIReaction();
                event.used = true;
            }
            break;
        case Action::Cancel:
            backButtonAction_topBar();
            event.used = true;
            break;
        case Action::Up:
        case Action::Down:
            // From an option (or with the focus not yet shown) the arrows go from option to
            // option; past the first or the last, and from any other control, they move the
            // focus as on every screen, so the top bar and the rest stay within reach.
            if (const std::optional<int> from =
                    choosing ? focusedChoiceOption(*keyboard, event.focused) : std::nullopt) {
                // With 3 options, Down from index 1 gives 2 and picks it; Down from 2 gives 3,
                // which is out of range, so the event stays unused and the focus moves on instead.
                const int to = *from + (event.action == Action::Up ? -1 : 1);
                if (to >= 0 && to < keyboard->optionCount()) {
                    pick(to);
                }
            }
            break;
        case Action::TabLeft:
        case Action::TabRight:
            switchPanel(event.action == Action::TabLeft ? -1 : 1);
            event.used = true;
            break;
        case Action::PageUp:
        case Action::PageDown:
            if (ChatPanel* panel = panelOf(currentlyOpen_)) {
                if (engine::ScrollRect* sr = panel->scrollView()) {
                    // Passed straight to the open conversation's scroll view, so the page keys
                    // scroll it wherever the focus is.
                    sr->onAction(event);
                }
            }
            event.used = true;
            break;
        case Action::Contacts:
            toggleOpenCloseRightBar();
            event.used = true;
            break;
        case Action::QuickSettings:
            if (ChatAppMiniSettings* settings = ChatAppMiniSettings::Instance()) {
                settings->toggleOpenClose();
            }
            event.used = true;
            break;
        default:
            // Number keys count from 1 and options from 0: key 2 picks index 1. A number beyond
            // the options offered is left unused, as are other actions that reach this point.
            if (const int n = engine::optionNumber(event.action);
                n > 0 && choosing && n <= keyboard->optionCount()) {
                pick(n - 1);
            }
            break;
    }
}

}  // namespace chat
