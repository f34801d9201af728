#include "platform/PCSpecificCompController.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/ui/Button.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"

namespace platform {

void PCSpecificCompController::awake() {
    blackoutCanvasGroup = engine::componentAt<engine::CanvasGroup>(gameObject(), blackoutPath);
    if (engine::GameObject* button = gameObject().find(quitButtonPath)) {
        quitButton_ = button->handle();
        if (auto* b = button->getComponent<engine::Button>()) {
            b->addListener([self = Self(this)] {
                if (PCSpecificCompController* c = self.get()) {
                    c->quitToDesktop();
                }
            });
        }
    }
    chooseMode();
}

void PCSpecificCompController::start() {
    // A scene that came back after a load or a new game shows at once.
    const game::ScreenSeams* director = seams();
    if (director != nullptr && director->hasReloaded()) {
        setAlpha(0);
    }
    if (blackoutAlpha() > 0) {
        startFade_ = startRoutine(fade(Self(this), false), "PCSpecificCompController.fadeAway");
    }
}

void PCSpecificCompController::update() {
    // The window may have been turned or resized since the last frame.
    chooseMode();
}

void PCSpecificCompController::chooseMode() {
    const engine::FrameLoop* loop = engine::FrameLoop::current();
    const engine::Host* host = loop != nullptr ? loop->host() : nullptr;
    if (host == nullptr) {
        return;
    }
    const engine::Vec2 size = host->outputSize();
    isActive = size.y > 0 && size.x / size.y >= 1.0f;
    if (engine::GameObject* button = quitButton_.get(); button != nullptr) {
        if (button->activeSelf() != isActive) {
            button->setActive(isActive);
        }
    }
}

float PCSpecificCompController::blackoutAlpha() const {
    const engine::CanvasGroup* group = blackoutCanvasGroup.get();
    return group != nullptr ? group->alpha : 0.0f;
}

void PCSpecificCompController::setAlpha(float alpha) {
    if (engine::CanvasGroup* group = blackoutCanvasGroup.get()) {
        group->alpha = alpha;
    }
}

engine::Routine PCSpecificCompController::fade(Self self, bool in) {
    // One step a frame: 1 − 0.02 i away, 0.02 i in; the last frame lands on the end.
    for (int i = 0; i < fadeFrames; ++i) {
        if (PCSpecificCompController* c = self.get()) {
            const float step = 0.02f * static_cast<float>(i);
            c->setAlpha(in ? step : 1.0f - step);
        }
        co_await engine::nextFrame();
    }
    if (PCSpecificCompController* c = self.get()) {
        c->setAlpha(in ? 1.0f : 0.0f);
    }
}

void PCSpecificCompController::quitToDesktop() {
    ++quitRequests_;
    if (game::ScreenSeams* director = seams()) {
        director->quitApplication();
    } else {
        // Before the game scene (the splash cards) there is no director: the game ends the
        // same 3 s later, once the cover is black.
        startRoutine(quitLater(), "PCSpecificCompController.quit");
    }
    // The cover comes over whatever the start left of it; once opaque, a second press
    // has nothing more to fade.
    if (blackoutAlpha() >= 1 || fading_) {
        return;
    }
    stopRoutine(startFade_);
    fading_ = true;
    startRoutine(fade(Self(this), true), "PCSpecificCompController.fadeIn");
}

engine::Routine PCSpecificCompController::quitLater() {
    co_await engine::realSeconds(3);
    engine::FrameLoop::current()->requestQuit(0);
}

void PCSpecificCompController::onAction(engine::ActionEvent& event) {
    if (event.down && !event.repeat && event.action == engine::Action::QuitToDesktop) {
        quitToDesktop();
        event.used = true;
    }
}

}  // namespace platform
