// The confirmation dialog of the save menu.
#include "menus/AreYouSureDialog.h"

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Tween.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "ui/OnDirector.h"

namespace menus {

// Asks one of three questions on a shared panel and leaves the reply in `answer`, which a waiting
// routine polls. A caller shows a question, awaits waitForAnswer, reads `answer` and then hides
// the dialog. While confirmations are off, the show call sets yes without activating the object,
// and the wait ends at once. Listeners and animations hold a handle to the dialog, not a bare
// pointer, and check it before each use, since the dialog may be gone by then.
void AreYouSureDialog::awake() {
    init();
}

// Runs from awake, from ask and from owners such as BackToChoice; the flag keeps a repeat from
// adding a second listener to the switch.
void AreYouSureDialog::init() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    engine::GameObject& self = gameObject();
    yes_ = engine::componentAt<engine::Button>(self, yesButtonPath);
    no_ = engine::componentAt<engine::Button>(self, noButtonPath);
    cancel_ = engine::componentAt<engine::Button>(self, cancelButtonPath);
    dontShowAgain_ = engine::componentAt<engine::Toggle>(self, dontShowAgainPath);
    deleteTitle_ = engine::componentAt<engine::Text>(self, deleteSaveTitlePath);
    loadTitle_ = engine::componentAt<engine::Text>(self, loadSaveTitlePath);
    if (engine::GameObject* title = self.find(choiceTitlePath)) {
        choiceTitle_ = title->getComponent<engine::Text>();
    }
    panel_ = engine::componentAt<engine::RectTransform>(self, panelPath);
    answer = ANSWER_NOANSWER;
    // Even an empty action installs the listener that records the answer, so the buttons reply
    // before a caller sets actions of its own.
    setOnClick_yesBtn({});
    setOnClick_noBtn({});
    setOnClick_cancelBtn({});
    if (engine::Toggle* toggle = dontShowAgain_.get()) {
        // Stores the choice for later questions only: `isDisabled` is not touched here, so the
        // question on screen still waits for its answer.
        toggle->onValueChanged.addListener([self = Self(this)](bool on) {
            if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && g->settings()) {
                g->settings()->disableConfirmationDialog = on;
                g->settings()->saveSettings();
            }
        });
    }
    // Follows the reset of `answer` above, which would otherwise wipe out the yes set here while
    // confirmations are off.
    checkIfDisabled();
}

// Replaces the button's action instead of stacking a second one. Removing the listeners drops the
// one that records the answer too, so it is added again on every call.
void AreYouSureDialog::setOnClick(engine::Button* button, std::function<void()> action,
                                  std::int16_t value) {
    if (button == nullptr) {
        return;
    }
    button->removeAllListeners();
    if (action) {
        button->addListener(std::move(action));
    }
    button->addListener([self = Self(this), value] {
        if (AreYouSureDialog* d = self.get()) {
            d->answer = value;
        }
    });
}

void AreYouSureDialog::setOnClick_yesBtn(std::function<void()> action) {
    setOnClick(yes_.get(), std::move(action), ANSWER_YES);
}

void AreYouSureDialog::setOnClick_noBtn(std::function<void()> action) {
    setOnClick(no_.get(), std::move(action), ANSWER_NO);
}

void AreYouSureDialog::setOnClick_cancelBtn(std::function<void()> action) {
    setOnClick(cancel_.get(), std::move(action), ANSWER_CANCEL);
}

// Without seams or settings the question counts as enabled. `answer` changes only when
// confirmations are off; otherwise ask resets it.
bool AreYouSureDialog::checkIfDisabled() {
    game::ScreenSeams* g = seams();
    isDisabled = g != nullptr && g->settings() && g->settings()->disableConfirmationDialog;
    // The switch shows the stored choice; its handler stores the same value again.
    if (engine::Toggle* toggle = dontShowAgain_.get()) {
        toggle->setIsOn(isDisabled);
    }
    if (isDisabled) {
        answer = ANSWER_YES;
    }
    return isDisabled;
}

void AreYouSureDialog::show_deleteSave() {
    ask(Question::Delete);
}

void AreYouSureDialog::show_loadSave() {
    ask(Question::Load);
}

void AreYouSureDialog::show_backToChoice() {
    ask(Question::BackToChoice);
}

void AreYouSureDialog::ask(Question question) {
    init();
    if (checkIfDisabled()) {
        return;
    }
    // An answer left from the previous question would end the next wait at once.
    answer = ANSWER_NOANSWER;
    gameObject().setActive(true);
    // The load questions' animation runs on the director: a load that follows at once may
    // take the dialog's object away mid-way.
    if (question != Question::Delete) {
        ui::startOnDirector(scaleAnimation(Self(this), true, 6), *this, seams(),
                            "AreYouSureDialog.open");
    } else {
        startRoutine(scaleAnimation(Self(this), true, 6), "AreYouSureDialog.open");
    }
    // Each question sets all three titles, so none stays on from the question before; a dialog
    // that lacks a title skips it.
    if (engine::Text* t = deleteTitle_.get()) {
        t->setEnabled(question == Question::Delete);
    }
    if (engine::Text* t = loadTitle_.get()) {
        t->setEnabled(question == Question::Load);
    }
    if (engine::Text* t = choiceTitle_.get()) {
        t->setEnabled(question == Question::BackToChoice);
    }
    // The keyboard starts on the answer that changes nothing for a delete.
    engine::Button* first = question == Question::Delete ? cancel_.get() : yes_.get();
    if (engine::FrameLoop* loop = engine::FrameLoop::current(); loop != nullptr && first) {
        if (engine::InputSystem* input = engine::InputSystem::of(*loop)) {
            input->setFocus(&first->gameObject());
        }
    }
}

// Relies on `isDisabled` as the last check left it, so the question must be shown first.
engine::Routine AreYouSureDialog::waitForAnswer() {
    if (isDisabled) {
        co_return;
    }
    const Self self(this);
    // The wait also ends when the dialog is gone, so callers test their handle before they read
    // `answer`.
    engine::WaitAwaiter wait = engine::whileTrue([self] {
        const AreYouSureDialog* d = self.get();
        return d != nullptr && d->answer == ANSWER_NOANSWER;
    });
    co_await wait;
}

// Only starts the closing: the object stays active, and isShown true, until the animation ends.
// `answer` is left as it is.
void AreYouSureDialog::hide() {
    if (!hasGameObject() || !gameObject().activeInHierarchy()) {
        return;
    }
    startRoutine(scaleAnimation(Self(this), false, 6), "AreYouSureDialog.close");
}

bool AreYouSureDialog::isShown() const {
    return hasGameObject() && gameObject().activeInHierarchy();
}

float AreYouSureDialog::panelScale() const {
    const engine::RectTransform* r = panel_.get();
    return r != nullptr ? r->localScale.x : 0.0f;
}

// Static and given a handle, because the routine can outlast the dialog when it runs on the
// director.
engine::Routine AreYouSureDialog::scaleAnimation(Self self, bool open, float speed) {
    if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && g->screenFX()) {
        g->screenFX()->playShorterGlitch();
    }
    engine::Handle<engine::RectTransform> panel = self ? self->panel_ : nullptr;
    engine::Routine scale = engine::scaleTo(panel, open ? 0.0f : 1.0f, open ? 1.0f : 0.0f, speed,
                                            engine::Easing::Linear);
    co_await std::move(scale);
    // The object goes inactive only after the panel has shrunk; the handle is looked up again
    // because the dialog may have gone during the wait.
    if (AreYouSureDialog* d = self.get(); d != nullptr && !open) {
        d->gameObject().setActive(false);
    }
}

void AreYouSureDialog::onAction(engine::ActionEvent& event) {
    if (!event.down || !isShown()) {
        return;
    }
    // Once an answer stands, as during the closing animation, cancel is left unused for other
    // handlers.
    if (event.action == engine::Action::Cancel && answer == ANSWER_NOANSWER) {
        if (engine::Button* cancel = cancel_.get()) {
            // A click runs the caller's cancel action as well as recording the answer; without the
            // button the answer is set directly, so the wait still ends.
            cancel->click();
        } else {
            answer = ANSWER_CANCEL;
        }
        event.used = true;
    }
}

}  // namespace menus
