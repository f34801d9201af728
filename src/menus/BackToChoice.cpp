// Going back to the last choice answered, after the question.
#include "menus/BackToChoice.h"

#include "audio/OfficialSoundTrackPlayer.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"
#include "menus/AreYouSureDialog.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/MainMenu.h"

namespace menus {

namespace {

engine::Handle<BackToChoice> instance;

}  // namespace

BackToChoice* BackToChoice::Instance() {
    return instance.get();
}

void BackToChoice::awake() {
    instance = Self(this);
    dialog_ = engine::componentAt<AreYouSureDialog>(gameObject(), dialogPath);
    if (AreYouSureDialog* d = dialog_.get()) {
        d->init();
    }
}

void BackToChoice::onDestroy() {
    if (instance.get() == this) {
        instance = {};
    }
}

bool mayGoBackToAChoice(const game::ScreenSeams* seams) {
    if (seams == nullptr || !seams->canGoBackToTheLastChoice()) {
        return false;
    }
    // The board's run is the story's own wait: going back in the middle would leave it.
    const game::I_LogicStorm* board = seams->logicStorm();
    return board == nullptr || !board->isRunningALogicStormGame();
}

bool BackToChoice::keyReachesHere() const {
    const MainMenu* menu = MainMenu::Instance();
    if (menu == nullptr) {
        return false;
    }
    if (!menu->IsHidden()) {
        const GameSettingsMenu* settings = menu->settingsMenu();
        const LoadAndSaveMenu* saves = menu->loadSaveMenu();
        const audio::OfficialSoundTrackPlayer* music = menu->musicPlayer();
        return (settings == nullptr || !settings->isOpen) && (saves == nullptr || !saves->isOpen) &&
               (music == nullptr || !music->isOpen());
    }
    // A picture open or a reply of the player's on its way is finished first.
    const game::ScreenSeams* g = seams();
    const game::I_ChatApp* app = g != nullptr ? g->chatApp() : nullptr;
    return app != nullptr && app->isFreeToLeaveTheConversation();
}

void BackToChoice::onAction(engine::ActionEvent& event) {
    if (event.action != engine::Action::BackToChoice || !event.down || event.repeat) {
        return;
    }
    if (keyReachesHere()) {
        ask();
        event.used = true;
    }
}

void BackToChoice::ask() {
    if (asking_ || !available()) {
        return;
    }
    asking_ = true;
    startRoutine(askAndGoBack(Self(this)), "BackToChoice.ask");
}

engine::Routine BackToChoice::askAndGoBack(Self self) {
    const engine::ScopeGuard done([self] {
        if (BackToChoice* b = self.get()) {
            b->asking_ = false;
        }
    });
    const engine::Handle<AreYouSureDialog> d(self ? self->dialog_.get() : nullptr);
    if (AreYouSureDialog* dialog = d.get()) {
        dialog->show_backToChoice();
        engine::Routine wait = dialog->waitForAnswer();
        co_await std::move(wait);
    }
    // Without its dialog the scene asks nothing: going back is still the player's request.
    const bool yes = !d || d->answer == AreYouSureDialog::ANSWER_YES;
    if (d) {
        d->hide();
    }
    BackToChoice* b = self.get();
    game::ScreenSeams* g = b != nullptr ? b->seams() : nullptr;
    if (yes && g != nullptr && mayGoBackToAChoice(g)) {
        g->backToTheLastChoice();
    }
}

}  // namespace menus
