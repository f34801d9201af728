// The bridge operations of the director that actors call from the script thread: each
// puts its screen work on the frame loop and, where asked, releases the runner after it.
#include <algorithm>
#include <cmath>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "game/Game.h"
#include "game/Pacing.h"
#include "script/CommandScript_cmdNames.h"
#include "script/Utf8.h"

namespace game {

// Turns story commands into queued frame-loop actions and keeps two of the runner's holds apart:
// readNextLine ends the wait for the next line, while an await pause lasts until it is unlocked
// separately. Actors cross the queue as ActorRef and are checked again when the action runs, since
// their objects may be gone by then. Messages and pictures carry a delivery ticket, taken when
// queued and handed back when shown or passed over. Skipping shortens sleeps, unless the caller
// opts out, and passes over awaits other than choices.
void Game::setOnline(I_CommandActor* targetActor, bool readNextScriptLine) {
    queueOnlineState(targetActor, false, readNextScriptLine);
}

void Game::setOffline(I_CommandActor* targetActor, bool readNextScriptLine) {
    queueOnlineState(targetActor, true, readNextScriptLine);
}

// The tag is copied at the call, so targetActor must not be null here; the flag can then still be
// set if the actor is gone when the action runs.
void Game::queueOnlineState(I_CommandActor* targetActor, bool offline, bool readNextScriptLine) {
    queue(
        [this, actor = ActorRef(targetActor), tag = targetActor->getCmdNameTag(), offline,
         readNextScriptLine] {
            if (chatApp_ && actor.get() != nullptr) {
                offline ? chatApp_->setOffline(actor.get()) : chatApp_->setOnline(actor.get());
            }
            // Set even without a chat app, so scripts can test it: 1 is offline, 0 online.
            setFlag("isOffline_" + tag, offline ? 1 : 0);
            if (readNextScriptLine) {
                readNextLine();
            }
        },
        offline ? "Game.setOffline" : "Game.setOnline");
}

void Game::triggerAwaitSpecificPanelOpen(I_CommandActor* chatOwner) {
    queueAwait(chatOwner, &I_ChatApp::triggerPanelOpenAwaitUIReaction,
               "Game.triggerAwaitSpecificPanelOpen");
}

bool Game::sleepCmdScriptThread(float seconds, bool ignoresSkipCommand) {
    const bool shortened = settings_->isSkipping.load() && !ignoresSkipCommand;
    // Whole milliseconds, the rest cut off: 1.2345 s sleeps 1234 ms, or 30 ms while skipping.
    const float milliseconds = shortened ? 30.0f : std::trunc(seconds * 1000.0f);
    return cmdScriptCtr->threadSleep(milliseconds);
}

// Blocks the calling thread first and queues the release only after a sleep that returned true;
// after false no further line is asked for.
bool Game::sleep(float seconds, bool ignoresSkipCommand) {
    const bool alive = sleepCmdScriptThread(seconds, ignoresSkipCommand);
    if (alive) {
        queue([this] { readNextLine(); }, "Game.sleep release");
    }
    return alive;
}

void Game::releaseThreadSleepFromCmdScriptCtrl() {
    if (cmdScriptCtr) {
        cmdScriptCtr->threadSleep_releaseThread();
    }
}

// The jump is made on the calling thread before the release is queued, so the runner is not let go
// on the old file's next line.
void Game::jumpToScriptFile(const std::string& scriptFileName) {
    cmdScriptCtr->jumpToAnotherScriptFile(scriptFileName);
    queue([this] { readNextLine(); }, "Game.jumpToScriptFile release");
}

void Game::soundManagerAction() {
    queue([this] { readNextLine(); }, "Game.soundManagerAction release");
}

void Game::setPauseCmdScript_forMainMenu(bool pause) {
    if (!cmdScriptCtr) {
        return;
    }
    if (pause) {
        cmdScriptCtr->pauseScript_MAINMENU();
    } else {
        cmdScriptCtr->unlockScript_MAINMENU();
    }
}

// Runs first in the queued actions, so that during a skip the panel is open before anything is
// added to it. The owner check avoids reopening the panel already shown.
void Game::autoChangePanelOnSkip(I_CommandActor* target) {
    // A target whose object is gone arrives as none.
    if (settings_->isSkipping.load() && chatApp_ && target != nullptr &&
        chatApp_->currentlyOpenChatPanelOwner() != target) {
        chatApp_->showChatPanel(target);
    }
}

}  // namespace game

namespace game {

// 0 stands for no controller. Callers take the ticket before queuing, so the delivery counts as
// expected while its action still waits in the queue.
std::uint64_t Game::deliveryTicket() {
    return cmdScriptCtr ? cmdScriptCtr->reader().expectDelivery() : 0;
}

void Game::deliveredOnScreen(std::uint64_t ticket) {
    if (cmdScriptCtr) {
        cmdScriptCtr->reader().markDelivered(ticket);
    }
}

void Game::sendMsgToChatApp(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                            std::string msg, bool readNextScriptLine) {
    // The story does not wait for the bubble's animation.
    queue(
        [this, owner = ActorRef(chatOwner), from = ActorRef(messageOwner), msg = std::move(msg),
         readNextScriptLine, ticket = deliveryTicket()] {
            autoChangePanelOnSkip(owner.get());
            // Handed back even when an actor is gone and no bubble follows; otherwise the message
            // would stay expected for ever.
            deliveredOnScreen(ticket);
            if (chatApp_ && owner.get() != nullptr && from.get() != nullptr) {
                startRoutine(chatApp_->addChatMessage(owner.get(), from.get(), msg),
                             "ChatApp.addChatMessage");
            }
            if (readNextScriptLine) {
                readNextLine();
            }
        },
        "Game.sendMsgToChatApp");
}

// Has no readNextScriptLine choice: the routine releases the runner itself, after the picture has
// been decoded and added.
void Game::sendPictureToChatApp(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                const std::string& picInGameName, std::string picNameAndExtension) {
    (void)picInGameName;
    queue(
        [this, owner = ActorRef(chatOwner), from = ActorRef(messageOwner),
         name = std::move(picNameAndExtension), ticket = deliveryTicket()] {
            autoChangePanelOnSkip(owner.get());
            startRoutine(IE_sendPicture(this, owner, from, name, ticket), "Game.sendPicture");
        },
        "Game.sendPictureToChatApp");
}

// The name and actor references are taken by value because the coroutine lives on across its
// waits, when a caller's references could already dangle.
engine::Routine Game::IE_sendPicture(Game* self, ActorRef chatOwner, ActorRef messageOwner,
                                     std::string picNameAndExtension, std::uint64_t ticket) {
    // A picture that cannot be shown is reported and skipped: the story never waits for it.
    // It is decoded off the frame loop; the chat shows it once it is ready.
    std::shared_ptr<const engine::Picture> picture;
    // Null means the name was refused and already reported, so the block below is passed over
    // without a second message.
    const std::shared_ptr<const engine::PendingPicture> pending =
        self->loadImageFileIntoTexture(picNameAndExtension);
    if (pending) {
        // The wait holds a plain pointer and pending keeps the request alive: our compiler
        // mishandles temporaries inside an awaited expression, and a shared pointer captured
        // there was released once too often (freed while still in use, under the sanitizer).
        const engine::PendingPicture* request = pending.get();
        // The picture and error fields are read only after ready is seen; the acquire load keeps
        // those reads from moving ahead of it.
        co_await engine::until(
            [request] { return request->ready.load(std::memory_order_acquire); });
        picture = pending->picture;
        if (!picture) {
            self->reportScriptProblem(
                engine::LogKind::Error,
                "Picture \"" + picNameAndExtension + "\" not shown: " + pending->error);
        }
    }
    // The bubble enters its panel in this step, as the ticket goes back: a save sees both
    // or neither. A picture that cannot be shown is not owed either.
    self->deliveredOnScreen(ticket);
    // The actors are looked up after the wait, not before it, as either may have gone while the
    // picture was decoding.
    if (picture && self->chatApp_ && chatOwner.get() != nullptr && messageOwner.get() != nullptr) {
        co_await self->chatApp_->addChatPicture(chatOwner.get(), messageOwner.get(),
                                                picNameAndExtension, picture);
    }
    self->readNextLine();
}

// Returns a request that may still be loading, or null once the problem is reported. The name is
// resolved inside the folder before the disk is asked, so a name leading out of it is never looked
// up.
std::shared_ptr<const engine::PendingPicture> Game::loadImageFileIntoTexture(
    const std::string& imageNameWithExtention) {
    const std::string folder = assetFolderPath_ + "/CommandScriptsImages";
    const std::optional<std::string> path = engine::resolveInside(folder, imageNameWithExtention);
    std::string error;
    if (!path) {
        error = "the name must stay inside CommandScriptsImages/";
    } else if (!engine::fileExists(*path)) {
        error = "no such file";
    } else {
        // The loader is made for the first picture that is found and kept for later ones.
        if (!pictureLoader_) {
            pictureLoader_ = std::make_unique<engine::PictureLoader>();
        }
        return pictureLoader_->load(*path, folder);
    }
    reportScriptProblem(engine::LogKind::Error,
                        "Picture \"" + imageNameWithExtention + "\" not shown: " + error);
    return nullptr;
}

void Game::typeToChatApp(I_CommandActor* chatOwner, I_CommandActor* actorTyping,
                         bool readNextScriptLine) {
    queue(
        [this, owner = ActorRef(chatOwner), typing = ActorRef(actorTyping), readNextScriptLine] {
            autoChangePanelOnSkip(owner.get());
            // Skipping is read when the action runs, not at the call, so a skip begun in between
            // still suppresses the typing sign.
            if (!settings_->isSkipping.load() && chatApp_ && owner.get() != nullptr &&
                typing.get() != nullptr) {
                chatApp_->showIsTypingAMessage(owner.get(), typing.get());
            }
            if (readNextScriptLine) {
                readNextLine();
            }
        },
        "Game.typeToChatApp");
}

void Game::playerTypeToChatApp(I_CommandActor* chatOwner, std::string msg, bool delivers) {
    // An empty ticket means this typing delivers nothing; a plain 0 could not say so, as
    // deliveryTicket returns 0 itself when there is no controller.
    const std::optional<std::uint64_t> ticket =
        delivers ? std::optional<std::uint64_t>(deliveryTicket()) : std::nullopt;
    queueOnPart(chatApp_, "Game.playerTypeToChatApp", ReadNext::Yes,
                [this, owner = ActorRef(chatOwner), msg = std::move(msg), ticket](I_ChatApp& app) {
                    if (ticket) {
                        deliveredOnScreen(*ticket);
                    }
                    if (!settings_->isSkipping.load() && owner.get() != nullptr) {
                        app.playerTypingAMessage(owner.get(), msg);
                    }
                });
}

void Game::typeChoiceToChatApp(I_CommandActor* chatOwner, std::vector<std::string> options,
                               bool IGNORE_CHOICETYPEAWAIT) {
    // Paused before queuing, so the await hold is in place when the action calls readNextLine;
    // otherwise the runner could go past the choice. Skipping is not checked: a choice pauses the
    // story even then.
    cmdScriptCtr->pauseScript_AWAITCMD();
    queue(
        [this, owner = ActorRef(chatOwner), options = std::move(options), IGNORE_CHOICETYPEAWAIT] {
            if (chatApp_ && owner.get() != nullptr) {
                chatApp_->playerTypingChoice(owner.get(), options, IGNORE_CHOICETYPEAWAIT);
                // What the player sees now, choice offered, is where going back returns to.
                keepChoiceSave();
            } else {
                // With no panel to answer in, nothing else would lift the pause just set.
                cmdScriptCtr->unlockScript_AWAITCMD();
            }
            readNextLine();
        },
        "Game.typeChoiceToChatApp");
}

// Shared by the panel-open, type and send awaits; `trigger` is the chat app method that begins the
// one wanted.
void Game::queueAwait(I_CommandActor* chatOwner, void (I_ChatApp::*trigger)(I_CommandActor*),
                      const char* name) {
    // Read once and captured, so the pause and the queued action agree. Read again there, a skip
    // begun in between would leave the pause set with neither a trigger nor an unlock.
    const bool skipping = settings_->isSkipping.load();
    if (!skipping) {
        cmdScriptCtr->pauseScript_AWAITCMD();
    }
    queue(
        [this, owner = ActorRef(chatOwner), trigger, skipping] {
            autoChangePanelOnSkip(owner.get());
            if (!skipping) {
                if (chatApp_ && owner.get() != nullptr) {
                    (chatApp_.get()->*trigger)(owner.get());
                } else {
                    cmdScriptCtr->unlockScript_AWAITCMD();
                }
            }
            // Ends only the wait for the next line; when not skipping, the await pause still holds
            // the runner until the awaited act.
            readNextLine();
        },
        name);
}

void Game::triggerTypeAwait(I_CommandActor* chatOwner) {
    queueAwait(chatOwner, &I_ChatApp::triggerTypeAwaitUIReaction, "Game.triggerTypeAwait");
}

void Game::triggerSendAwait(I_CommandActor* chatOwner) {
    queueAwait(chatOwner, &I_ChatApp::triggerSendAwaitUIReaction, "Game.triggerSendAwait");
}

void Game::addChoiceResult(int resultIndex) {
    // getActor may return null; the cast then gives null too, and only the result is lost.
    if (auto* player = dynamic_cast<I_ChoiceKeeper*>(
            getActor(script::CommandScript_cmdNames::ACTORTAG_PLAYER))) {
        // Only the low byte is kept, so the stored result lies between 0 and 255 and cannot equal
        // the -1 the player starts with.
        player->setChoiceResult(static_cast<std::int16_t>(resultIndex & 0xFF));
    }
    choiceSaves_.answered();
}

void Game::playerChoice_ignoreResult() {
    writeToDebugConsole("(Ignore Choice Result)");
    readNextLine();
}

bool Game::lockBackToMainMenuBtn(bool LOCK) {
    // Read before the change is queued, so the caller learns the earlier state and can restore it.
    // Without a chat app it counts as not locked.
    const bool wasLocked = chatApp_.part != nullptr && !chatApp_.part->goBackBtnInteractable();
    queue(
        [this, LOCK] {
            if (chatApp_) {
                chatApp_->setGoBackBtnInteractable(!LOCK);
            }
            if (imageViewer) {
                imageViewer->setDoNotDisplay(LOCK);
            }
        },
        "Game.lockBackToMainMenuBtn");
    return wasLocked;
}

// Lets go the awaits and the sleep begun before skipping was switched on; queueAwait sets no pause
// for those that come later.
void Game::firstSkipAction_unlockSpecificAwaits() {
    if (!settings_->isSkipping.load()) {
        return;
    }
    if (chatApp_) {
        chatApp_->resumeTypeAwaitUIReaction();
        chatApp_->resumeSendAwaitUIReaction(false);
        chatApp_->resumePanelOpenAwaitUIReaction();
    }
    releaseThreadSleepFromCmdScriptCtrl();
}

float Game::readSpeed() const {
    // Kept to the slider's range, so a speed of 0 can never hold a message for ever.
    const float speed = settings_ ? settings_->readTimeSpeed.load() : defaultReadTimeSpeed;
    // Tested before clamping because std::clamp would hand a NaN back unchanged.
    return std::isfinite(speed)
               ? std::clamp(speed, GameSettings::readTimeSpeedMin, GameSettings::readTimeSpeedMax)
               : defaultReadTimeSpeed;
}

float typingDelay(std::string_view text, float readTimeSpeed) {
    const float seconds =
        static_cast<float>(script::utf16Length(text)) / 400.0f * 60.0f / readTimeSpeed;
    return std::clamp(seconds, 0.6f, 4.0f);
}

// 600 units a minute with a floor of one second and no ceiling: 100 units at speed 1 take 10 s, 5
// units give 0.5 and are raised to 1.
float readingDelay(std::string_view text, float readTimeSpeed) {
    return std::max(1.0f,
                    static_cast<float>(script::utf16Length(text)) / 600.0f * 60.0f / readTimeSpeed);
}

float Game::avgTypeTimeCalculator(std::string_view text) const {
    return typingDelay(text, readSpeed());
}

float Game::avgReadTimeCalculator(std::string_view text) const {
    return readingDelay(text, readSpeed());
}

}  // namespace game
