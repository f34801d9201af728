/*
 * Keeps one overlay alive across scene changes and passes on to it the calls made on a scene's
 * copy. awake settles which instance that is; show, hide and the two queries then forward to it,
 * so a caller may use whichever instance it finds. hide lowers isOpen_ at once, but a routine
 * turns the canvas off later, unless show has raised the flag again by then.
 */
#include "menus/LoadingScreen.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"

namespace menus {

namespace {

engine::Handle<LoadingScreen> instance;

}  // namespace

LoadingScreen* LoadingScreen::Instance() {
    return instance.get();
}

void LoadingScreen::awake() {
    engine::GameObject* canvas = gameObject().findChild(canvasName);
    LoadingScreen* first = instance.get();
    if (first == nullptr) {
        instance = Self(this);
        engine::FrameLoop::current()->dontDestroyOnLoad(gameObject());
        if (canvas != nullptr) {
            loadingScreenSceneComponents = canvas->handle();
            canvas->setActive(false);
        }
        return;
    }
    // A later scene's copy: the first overlay stays, this one shows nothing of its own.
    if (canvas != nullptr) {
        engine::GameObject::destroy(*canvas);
    }
}

// A scene's copy speaks for the one overlay of the run, which the director may find first.
void LoadingScreen::show() {
    LoadingScreen* one = Instance();
    if (one != nullptr && one != this) {
        one->show();
        return;
    }
    isOpen_ = true;
    if (engine::GameObject* canvas = loadingScreenSceneComponents.get()) {
        canvas->setActive(true);
    }
}

void LoadingScreen::run() {
    if (!isOpen()) {
        show();
    }
}

void LoadingScreen::hide() {
    LoadingScreen* one = Instance();
    if (one != nullptr && one != this) {
        one->hide();
        return;
    }
    // From here until the routine ends, isOpen is false while overlayShown can still be true.
    isOpen_ = false;
    startRoutine(hideRoutine(Self(this)), "LoadingScreen.hide");
}

bool LoadingScreen::isOpen() const {
    const LoadingScreen* one = Instance();
    return one != nullptr && one != this ? one->isOpen() : isOpen_;
}

bool LoadingScreen::overlayShown() const {
    const LoadingScreen* one = Instance();
    if (one != nullptr && one != this) {
        return one->overlayShown();
    }
    const engine::GameObject* canvas = loadingScreenSceneComponents.get();
    return canvas != nullptr && canvas->activeSelf();
}

engine::Routine LoadingScreen::hideRoutine(Self self) {
    co_await engine::nextFrame();
    // The wait goes on while the seams or their screen effects are missing, so the canvas stays up
    // until the glitch can play.
    engine::WaitAwaiter wait = engine::whileTrue([self] {
        game::ScreenSeams* g = game::seamsOf(self);
        return g == nullptr || !g->screenFX();
    });
    co_await wait;
    if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
    // Looked up only after the waits, since the object may have been destroyed during them.
    LoadingScreen* s = self.get();
    // Raised again meanwhile (a reload right after start-up): it stays.
    if (s != nullptr && !s->isOpen_) {
        if (engine::GameObject* canvas = s->loadingScreenSceneComponents.get()) {
            canvas->setActive(false);
        }
    }
}

}  // namespace menus
