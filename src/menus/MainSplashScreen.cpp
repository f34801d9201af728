/*
 * Plays three title cards and then hands over to the next scene. awake finds the cards and hides
 * them, start fades the first one in, and from there the player's taps drive everything: skip
 * counts them, sends the current card out and starts the next one. skip and card share nrOfSkips
 * and waitingCard_, so the later of the two events, the tap or the end of the fade-in, starts the
 * fade-out. The third accepted tap starts gameRoutine, which loads the next scene.
 */
#include "menus/MainSplashScreen.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "fx/MainScreenFX.h"
#include "game/Game.h"

namespace menus {

void MainSplashScreen::awake() {
    // The phone stays awake and draws as often as it can.
    engine::FrameLoop* loop = engine::FrameLoop::current();
    if (engine::Host* host = loop->host()) {
        host->setVsync(false);
        host->setScreenSleepAllowed(false);
    }
    // The fades advance one step a frame, so this rate sets their length: at 120 frames a second
    // the 100 steps of a fade-in take about 0.83 seconds.
    loop->clock().setTargetFrameRate(120);
    const std::string* paths[] = {&text01Path, &text02Path, &text03Path};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i] = engine::componentAt<engine::CanvasGroup>(gameObject(), *paths[i]);
        setAlpha(static_cast<int>(i), 0);
    }
}

void MainSplashScreen::start() {
    if (auto* fx = engine::componentAt<fx::MainScreenFX>(gameObject(), fxPath)) {
        fx->startRoutine(fx->IE_fadeToBlack(false, 1), "MainSplashScreen.fadeIn");
    }
    startRoutine(card(Self(this), 0), "MainSplashScreen.card");
}

void MainSplashScreen::setAlpha(int index, float alpha) {
    if (engine::CanvasGroup* g = cards_[static_cast<std::size_t>(index)].get()) {
        g->alpha = alpha;
    }
}

float MainSplashScreen::cardAlpha(int index) const {
    const engine::CanvasGroup* g = cards_[static_cast<std::size_t>(index)].get();
    return g != nullptr ? g->alpha : 0.0f;
}

engine::Routine MainSplashScreen::card(Self self, int index) {
    co_await engine::endOfFrame();
    // The fades count frames, not seconds.
    for (int i = 0; i < 100; ++i) {
        if (MainSplashScreen* s = self.get()) {
            s->setAlpha(index, 0.01f * static_cast<float>(i));
        }
        co_await engine::nextFrame();
    }
    MainSplashScreen* s = self.get();
    if (s == nullptr) {
        co_return;
    }
    s->setAlpha(index, 1);
    // Accepted tap number index + 1 dismisses a card, so for the first card, index 0, a count of 1
    // means its tap has already come.
    if (s->nrOfSkips > index) {
        // Tapped while it faded in: it goes at once.
        engine::Routine out = fadeOut(self, index);
        co_await std::move(out);
    } else {
        // Shown: nothing runs until the tap, so a still card costs no frames.
        s->waitingCard_ = index;
    }
}

engine::Routine MainSplashScreen::fadeOut(Self self, int index) {
    co_await engine::nextFrame();
    for (int i = 1; i <= 49; ++i) {
        if (MainSplashScreen* s = self.get()) {
            s->setAlpha(index, 1.0f - 0.02f * static_cast<float>(i));
        }
        co_await engine::nextFrame();
    }
    if (MainSplashScreen* s = self.get()) {
        s->skipTrigger = false;
    }
}

void MainSplashScreen::skip() {
    if (skipTrigger || leaving_) {
        return;
    }
    // Stays set until fadeOut has finished, so another tap cannot dismiss the next card while this
    // one is still leaving.
    skipTrigger = true;
    const std::int32_t n = nrOfSkips++;
    // For a card still fading in this does not match, and card starts the fade-out itself once it
    // sees the raised count. Starting it here too would leave two routines setting the same alpha.
    if (waitingCard_ == n) {
        waitingCard_ = -1;
        startRoutine(fadeOut(Self(this), n), "MainSplashScreen.fadeOut");
    }
    if (n == 0) {
        startRoutine(card(Self(this), 1), "MainSplashScreen.card");
    } else if (n == 1) {
        startRoutine(card(Self(this), 2), "MainSplashScreen.card");
    } else {
        // Nothing clears this again, so later taps cannot start a second gameRoutine.
        leaving_ = true;
        startRoutine(gameRoutine(Self(this)), "MainSplashScreen.game");
    }
}

engine::Routine MainSplashScreen::gameRoutine(Self self) {
    if (MainSplashScreen* s = self.get()) {
        if (auto* fx = engine::componentAt<fx::MainScreenFX>(s->gameObject(), s->fxPath)) {
            fx->startRoutine(fx->IE_fadeToBlack(true, 1), "MainSplashScreen.fadeOut");
        }
    }
    co_await engine::seconds(3);
    // A packaged game's story is unpacked while the cards play; the game scene needs it.
    game::PendingAssetFolder* pending = game::Game::platform().pendingAssets;
    if (pending != nullptr) {
        engine::WaitAwaiter unpacking =
            engine::whileTrue([pending] { return !pending->finished(); });
        co_await unpacking;
        if (const engine::Result<void> unpacked = pending->finish(); !unpacked) {
            engine::FrameLoop* loop = engine::FrameLoop::current();
            if (engine::Host* host = loop->host()) {
                host->showFatalError("The game's story could not be unpacked: " +
                                     unpacked.error().message);
            }
            loop->requestQuit(1);
            // Returning here keeps the next scene from loading without its story.
            co_return;
        }
    }
    if (MainSplashScreen* s = self.get()) {
        engine::FrameLoop::current()->loadScene(s->nextScene);
    }
}

void MainSplashScreen::onAction(engine::ActionEvent& event) {
    // Key repeats are left out, so holding Submit down dismisses one card and not all three.
    if (event.down && !event.repeat && event.action == engine::Action::Submit) {
        skip();
        event.used = true;
    }
}

void MainSplashScreen::onPointerClick(engine::PointerEvent& event) {
    skip();
    event.used = true;
}

}  // namespace menus
