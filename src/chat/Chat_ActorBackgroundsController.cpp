// The conversations' backgrounds, the typing flash and the cover bars.
#include "chat/Chat_ActorBackgroundsController.h"

#include <algorithm>

#include "chat/ChatApp.h"
#include "engine/core/AnimationCurve.h"
#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/ChatActors.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "ui/UIBlink.h"

namespace chat {

namespace {

// Keeps one record for each conversation owner, keyed by the owner's tag, and uses it to show or
// hide a background and title, flash a typing member's background and drive a group's cover bars.
// Showing, hiding and flashing run as routines that share three flags: one says that a flash is
// running, the other two ask it to fade out or to stop at once. A show or hide first raises the
// stop flag and then waits until the flash has put the alphas back, so the two do not write the
// same background. An owner has to go through initActorBackground first; without a record the
// other calls do nothing or return an empty value. The bars keep their own states by index, in the
// order in which a save stores them.
bool skipping(const game::ScreenSeams* g) {
    return g != nullptr && g->isSkipping();
}

// Goes by the actor's real type; a null actor gives false.
bool isGroupChat(const I_CommandActor* actor) {
    return dynamic_cast<const game::GroupChat*>(actor) != nullptr;
}

// Looked up afresh at each use, so a routine that waits over frames does not hold a pointer to a
// group that may be gone by then.
engine::CanvasGroup* messagesGroup() {
    ChatApp* app = ChatApp::Instance();
    return app != nullptr ? app->chatPanelCanvasGroup() : nullptr;
}

}  // namespace

// ---- cover bars ------------------------------------------------------------------------

void characterBackgroundCoverBarsController::awake() {
    // Each path adds one entry to all four lists, even when its object is missing, so one index
    // means the same bar in each of them and in the saved states. Skipping a missing bar would
    // shift the states of the bars after it.
    for (const std::string& path : ui::splitPaths(barPaths)) {
        engine::GameObject* bar = engine::referencedObject(gameObject(), path);
        bars_.emplace_back(bar != nullptr ? bar->getComponent<engine::Image>() : nullptr);
        cGroups_.emplace_back(bar != nullptr ? bar->getComponent<engine::CanvasGroup>() : nullptr);
        activeBars_.push_back(bar != nullptr && bar->activeSelf());
        fades_.push_back(0);
    }
}

// Returns the lowest bottom edge among the direct children anchored to the top, or 0 when there
// are none.
float characterBackgroundCoverBarsController::stripDepth() const {
    float depth = 0;
    const engine::GameObject& strip = gameObject();
    for (std::size_t i = 0; i < strip.childCount(); ++i) {
        const auto* r = strip.child(i).getComponent<engine::RectTransform>();
        // Only what hangs from the top edge stands in the strip.
        if (r != nullptr && r->anchorMin.y == 1 && r->anchorMax.y == 1) {
            // With both anchors on the top edge, sizeDelta.y is the child's height and its bottom
            // edge lies pivot.y * height below its position. A child 200 high with pivot 0.5 at y
            // -100 gives 200 * 0.5 + 100 = 200.
            depth = std::max(depth, r->sizeDelta.y * r->pivot.y - r->anchoredPosition.y);
        }
    }
    return depth;
}

template <typename F>
void characterBackgroundCoverBarsController::forBarsOf(const I_CommandActor* actor, F&& f) {
    if (actor == nullptr) {
        return;
    }
    // Bars are matched by the end of their object name, so several can belong to one member and f
    // runs for each of them. Missing bars are passed over but keep their index.
    const std::string tag = actor->getCmdNameTag();
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        engine::Image* bar = bars_[i].get();
        if (bar != nullptr && bar->gameObject().name().ends_with(tag)) {
            f(i, *bar);
        }
    }
}

void characterBackgroundCoverBarsController::showBar(const I_CommandActor* actor) {
    forBarsOf(actor, [this](std::size_t i, engine::Image& bar) {
        // A fade still running from the member's last coming online would leave the bar
        // shown but transparent.
        stopRoutine(fades_[i]);
        // The state is kept apart from the object's active flag because it is what gets saved, and
        // what a fade reads when it ends.
        activeBars_[i] = true;
        bar.gameObject().setActive(true);
        if (engine::CanvasGroup* g = cGroups_[i].get()) {
            g->alpha = 1;
        }
    });
}

void characterBackgroundCoverBarsController::hideBar(const I_CommandActor* actor) {
    forBarsOf(actor, [this](std::size_t i, engine::Image&) {
        // Set before the fade starts: a save made while the bar is still fading already has it as
        // hidden, and the fade's last step reads this value to switch the object off.
        activeBars_[i] = false;
        // One fade a bar: a second one beside it would fade it twice as fast.
        stopRoutine(fades_[i]);
        fades_[i] = startRoutine(
            IE_hideBar(engine::Handle<characterBackgroundCoverBarsController>(this), i),
            "characterBackgroundCoverBarsController.IE_hideBar");
    });
}

// Static and given a handle, because the controller can be destroyed while the routine waits. The
// controller, the canvas group and the bar are therefore checked again after each frame.
engine::Routine characterBackgroundCoverBarsController::IE_hideBar(
    engine::Handle<characterBackgroundCoverBarsController> self, std::size_t index) {
    // A member coming online: their bar fades out over 5 s, then rests as its state says.
    characterBackgroundCoverBarsController* c = self.get();
    if (c == nullptr || c->cGroups_[index].get() == nullptr) {
        co_return;
    }
    c->cGroups_[index]->alpha = 1;
    while ((c = self.get()) != nullptr && c->cGroups_[index] && c->cGroups_[index]->alpha > 0) {
        // 0.2 a second takes the alpha from 1 to 0 whatever the frame rate. The last step can land
        // below 0, which is why 0 is written after the loop.
        c->cGroups_[index]->alpha -= 0.2f * static_cast<float>(engine::Time::deltaTime());
        co_await engine::nextFrame();
    }
    if (c != nullptr && c->cGroups_[index] && c->bars_[index]) {
        c->cGroups_[index]->alpha = 0;
        c->bars_[index]->gameObject().setActive(c->activeBars_[index]);
    }
}

void characterBackgroundCoverBarsController::updateBarStates(const std::vector<bool>& states) {
    if (states.size() != activeBars_.size()) {
        // A save of another scene: the bars it has an entry for take it, the others keep the
        // state start-up gave them, extra entries are left.
        engine::EngineLog::warning("The save has " + std::to_string(states.size()) +
                                   " cover bar states for " + std::to_string(activeBars_.size()) +
                                   " bars of " + gameObject().path());
    }
    for (std::size_t i = 0; i < std::min(states.size(), activeBars_.size()); ++i) {
        // A restored state replaces a fade in progress, which would otherwise go on lowering the
        // alpha of a bar that was just shown.
        stopRoutine(fades_[i]);
        activeBars_[i] = states[i];
        if (engine::Image* bar = bars_[i].get()) {
            bar->gameObject().setActive(states[i]);
        }
        // Only shown bars need their alpha back, since a stopped fade may have left it anywhere
        // between 0 and 1. A hidden bar gets its alpha from showBar when it next appears.
        if (engine::CanvasGroup* g = cGroups_[i].get(); g != nullptr && states[i]) {
            g->alpha = 1;
        }
    }
}

// ---- backgrounds -----------------------------------------------------------------------

void Chat_ActorBackgroundsController::findTitleContainer() {
    // Found once and then kept. While it is missing, each initActorBackground call searches again,
    // so a top bar made later is still picked up.
    if (chatTitleTextContainer_) {
        return;
    }
    // Below this object, or by its root path (the titles stand in the top bar, which may be
    // made after this object).
    engine::GameObject* titles = gameObject().find(chatTitleTextContainerPath);
    if (titles == nullptr) {
        if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
            titles = loop->findObject(chatTitleTextContainerPath);
        }
    }
    if (titles != nullptr) {
        chatTitleTextContainer_ = titles->handle();
    } else {
        engine::EngineLog::warning("The backgrounds have no title container \"" +
                                   chatTitleTextContainerPath + "\"");
    }
}

// The lookup behind the other methods: null for a null actor, for one that owns no chat panel and
// for one not yet set up. The pointer goes into the map, so the routines take it only after their
// wait and do not keep it across one.
const Chat_ActorBackgroundsController::BackgroundAndChatTitle*
Chat_ActorBackgroundsController::record(const I_CommandActor* owner) const {
    if (owner == nullptr || !owner->isAChatPanelOwner()) {
        return nullptr;
    }
    auto it = backgrounds_.find(owner->getCmdNameTag());
    return it != backgrounds_.end() ? &it->second : nullptr;
}

bool Chat_ActorBackgroundsController::initActorBackground(I_CommandActor* owner) {
    findTitleContainer();
    if (owner == nullptr || !owner->isAChatPanelOwner() || !chatTitleTextContainer_) {
        return false;
    }
    // Parts that the owner lacks stay empty handles and the record is stored all the same, so each
    // reader has to check the part it uses.
    BackgroundAndChatTitle r;
    engine::Image* background = owner->getChatPanelBackground();
    if (background != nullptr) {
        r.background = background;
        r.backgroundCanvasGroup = background->gameObject().getComponent<engine::CanvasGroup>();
        if (r.backgroundCanvasGroup) {
            r.backgroundCanvasGroup->alpha = 0;
        }
        // Inactive objects are searched too, because the bars may sit on a part of the background
        // that is switched off at this moment.
        r.charCoverBars =
            background->gameObject().getComponentInChildren<characterBackgroundCoverBarsController>(
                engine::FindMode::IncludeInactive);
        if (isGroupChat(owner)) {
            background->gameObject().setAsFirstSibling();  // beneath the members' backgrounds
        }
    }
    r.ChatOwnerTitle = owner->getChatPanelTitle();
    if (engine::Text* title = r.ChatOwnerTitle.get()) {
        title->setEnabled(false);
    }
    // Setting up the same tag again replaces the earlier record.
    backgrounds_[owner->getCmdNameTag()] = r;
    return true;
}

void Chat_ActorBackgroundsController::show(I_CommandActor* owner) {
    // Ends a running flash early. When none runs, the flag simply stays set until the next flash
    // clears it as it starts.
    flashAnimationKillTrigger = true;
    startRoutine(
        internalShowHide(engine::Handle<Chat_ActorBackgroundsController>(this), owner, true),
        "Chat_ActorBackgroundsController.internalShow");
}

void Chat_ActorBackgroundsController::hide(I_CommandActor* owner) {
    flashAnimationKillTrigger = true;
    startRoutine(
        internalShowHide(engine::Handle<Chat_ActorBackgroundsController>(this), owner, false),
        "Chat_ActorBackgroundsController.internalHide");
}

// Waits for the flash to finish its clean-up before writing, because that clean-up sets the
// flashed background's alpha to 0 and would undo a show of the same background. The owner is a
// plain pointer used after the wait, so it has to live at least that long.
engine::Routine Chat_ActorBackgroundsController::internalShowHide(
    engine::Handle<Chat_ActorBackgroundsController> self, I_CommandActor* owner, bool show) {
    {
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const Chat_ActorBackgroundsController* c = self.get();
            return c != nullptr && c->isRunningflashAnimation_;
        });
        co_await wait;
    }
    const Chat_ActorBackgroundsController* c = self.get();
    const BackgroundAndChatTitle* r = c != nullptr ? c->record(owner) : nullptr;
    if (r == nullptr) {
        co_return;
    }
    if (engine::CanvasGroup* g = r->backgroundCanvasGroup.get()) {
        g->alpha = show ? 1 : 0;
    }
    if (engine::Text* title = r->ChatOwnerTitle.get()) {
        title->setEnabled(show);
    }
}

// Actors without a record are turned away here, so no routine starts for them.
void Chat_ActorBackgroundsController::fadeInflashBackground(I_CommandActor* actor) {
    if (record(actor) != nullptr) {
        startRoutine(internalFlashBackground(engine::Handle<Chat_ActorBackgroundsController>(this),
                                             0.5f, actor),
                     "Chat_ActorBackgroundsController.internalFlashBackground");
    }
}

// Fades the member's background in while the messages dim, holds it, then fades it out again. A
// stop request skips whatever phases are left and goes straight to the clean-up at the end. Each
// flash first waits for the previous one, as they share the flags and the messages' alpha.
engine::Routine Chat_ActorBackgroundsController::internalFlashBackground(
    engine::Handle<Chat_ActorBackgroundsController> self, float duration, I_CommandActor* actor) {
    ChatApp* app = ChatApp::Instance();
    // The actor whose own panel is open already has their background on screen, so there is
    // nothing to flash.
    if (app == nullptr || app->currentlyOpenChatPanelOwner() == actor) {
        co_return;
    }
    {
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const Chat_ActorBackgroundsController* c = self.get();
            return c != nullptr && c->isRunningflashAnimation_;
        });
        co_await wait;
    }
    Chat_ActorBackgroundsController* c = self.get();
    const BackgroundAndChatTitle* r = c != nullptr ? c->record(actor) : nullptr;
    if (r == nullptr || !r->backgroundCanvasGroup) {
        co_return;
    }
    // A handle of its own, so the fades and the clean-up can go on without the record or the
    // controller.
    const engine::Handle<engine::CanvasGroup> flash = r->backgroundCanvasGroup;
    c->isRunningflashAnimation_ = true;
    // Both requests may be left over from before this flash, for example from a show with no flash
    // running, and would end it at once.
    c->fadeOutFlashTrigger = false;
    c->flashAnimationKillTrigger = false;
    flash->alpha = 0;
    flash->gameObject().setAsLastSibling();  // over the group's
    const game::ScreenSeams* g = c->seams();
    const float dimmed =
        g != nullptr && g->settings() ? g->settings()->whileTypingTextAlpha : 0.65f;
    const auto killed = [self] {
        const Chat_ActorBackgroundsController* live = self.get();
        return live == nullptr || live->flashAnimationKillTrigger;
    };
    // In: the member's background comes up, the messages dim.
    for (float t = 0; t < 1 && !killed() && flash;) {
        flash->alpha = engine::smoothstep(0, 1, t);
        if (engine::CanvasGroup* m = messagesGroup()) {
            // Each frame starts from the alpha that the last one left, so the messages approach
            // the dimmed value faster than a plain curve would. The exact value is written once
            // the loop is over.
            m->alpha = engine::smoothstep(m->alpha, dimmed, t);
        }
        // With a duration of 0.5 s, a frame of 0.02 s adds 0.04, so the fade takes about 25
        // frames.
        t += static_cast<float>(engine::Time::deltaTime()) / duration;
        // Skipping only cuts the fade short. The hold below then ends as well, since it tests the
        // same thing, and the fade out stops after its first step.
        if (skipping(self ? self->seams() : nullptr)) {
            break;
        }
        co_await engine::nextFrame();
    }
    if (flash && !killed()) {
        flash->alpha = 1;
        if (engine::CanvasGroup* m = messagesGroup()) {
            m->alpha = dimmed;
        }
        {
            // Until the member's message comes, the panel changes or skipping starts.
            engine::WaitAwaiter wait = engine::until([self] {
                const Chat_ActorBackgroundsController* live = self.get();
                return live == nullptr || live->fadeOutFlashTrigger ||
                       live->flashAnimationKillTrigger || skipping(live->seams());
            });
            co_await wait;
        }
        // Out.
        for (float t = 0; t < 1 && !killed() && flash;) {
            flash->alpha = engine::smoothstep(1, 0, t);
            if (engine::CanvasGroup* m = messagesGroup()) {
                m->alpha = engine::smoothstep(m->alpha, 1, t);
            }
            t += static_cast<float>(engine::Time::deltaTime()) / duration;
            if (skipping(self ? self->seams() : nullptr)) {
                break;
            }
            co_await engine::nextFrame();
        }
    }
    // The clean-up is reached from each phase, so the background ends hidden and the messages at
    // full alpha even when the controller is gone.
    if (flash) {
        flash->alpha = 0;
    }
    if (engine::CanvasGroup* m = messagesGroup()) {
        m->alpha = 1;
    }
    if ((c = self.get()) != nullptr) {
        // The stop request is used up here, and the running flag falls only after the alphas are
        // back, as waiting shows, hides and flashes go on once it is false.
        c->flashAnimationKillTrigger = false;
        c->isRunningflashAnimation_ = false;
    }
}

characterBackgroundCoverBarsController* Chat_ActorBackgroundsController::coverBars(
    const I_CommandActor* group) const {
    const BackgroundAndChatTitle* r = record(group);
    return r != nullptr ? r->charCoverBars.get() : nullptr;
}

// 0 stands both for a hidden background and for an owner without one.
float Chat_ActorBackgroundsController::backgroundAlpha(const I_CommandActor* owner) const {
    const BackgroundAndChatTitle* r = record(owner);
    return r != nullptr && r->backgroundCanvasGroup ? r->backgroundCanvasGroup->alpha : 0;
}

void Chat_ActorBackgroundsController::show_CharHideBarOnGroupChatPanel(
    const I_CommandActor* group, const I_CommandActor* member) {
    if (characterBackgroundCoverBarsController* bars = coverBars(group)) {
        bars->showBar(member);
    }
}

void Chat_ActorBackgroundsController::hide_CharHideBarOnGroupChatPanel(
    const I_CommandActor* group, const I_CommandActor* member) {
    if (characterBackgroundCoverBarsController* bars = coverBars(group)) {
        bars->hideBar(member);
    }
}

// Takes what getStatusList_CharHideBarsOnGroupChatPanel returns; no value leaves the bars as they
// are.
void Chat_ActorBackgroundsController::update_CharHideBarsOnGroupChatPanel(
    const I_CommandActor* group, const std::optional<std::vector<bool>>& states) {
    characterBackgroundCoverBarsController* bars = coverBars(group);
    if (bars != nullptr && states) {
        bars->updateBarStates(*states);
    }
}

std::optional<std::vector<bool>>
Chat_ActorBackgroundsController::getStatusList_CharHideBarsOnGroupChatPanel(
    const I_CommandActor* group) const {
    const characterBackgroundCoverBarsController* bars = coverBars(group);
    // No value means that the group has no cover bars at all, which is different from an empty
    // list. The states are copied, so later changes to the bars do not reach the caller's list.
    return bars != nullptr ? std::optional<std::vector<bool>>(bars->activeBars()) : std::nullopt;
}

}  // namespace chat
