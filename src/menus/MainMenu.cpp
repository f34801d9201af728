// The home screen.
#include "menus/MainMenu.h"

#include <cmath>

#include "audio/OfficialSoundTrackPlayer.h"
#include "chat/ChatApp.h"
#include "engine/core/AnimationCurve.h"
#include "engine/core/Clock.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputSystem.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "menus/BackToChoice.h"
#include "menus/ControlsPage.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/MenuPanel.h"
#include "save/GameSaveFiles.h"
#include "ui/FakeClock.h"
#include "ui/HighContrast.h"
#include "ui/UIMotion.h"

namespace menus {

namespace {

// Set by awake to the newest menu and emptied by onDestroy.
engine::Handle<MainMenu> instance;

void shortGlitch(const game::ScreenSeams* g) {
    if (g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
}

}  // namespace

MainMenu* MainMenu::Instance() {
    return instance.get();
}

// Finds the button by name under buttons_ on each call. The result is null when the container, the
// child or its Button component is missing, so callers test it.
engine::Button* MainMenu::button(const std::string& name) const {
    engine::GameObject* buttons = buttons_.get();
    engine::GameObject* b = buttons != nullptr ? buttons->findChild(name) : nullptr;
    return b != nullptr ? b->getComponent<engine::Button>() : nullptr;
}

engine::Vec2 MainMenu::position() const {
    const engine::RectTransform* r = rt_.get();
    return r != nullptr ? r->anchoredPosition : engine::Vec2{};
}

// Resolves the scene's objects into handles and wires the buttons. Later code tests each handle
// where it uses it, so a part that is absent or destroyed is skipped.
void MainMenu::awake() {
    instance = Self(this);
    engine::GameObject& self = gameObject();
    rt_ = self.getComponent<engine::RectTransform>();
    if (engine::GameObject* buttons = engine::referencedObject(self, buttonsPath)) {
        buttons_ = buttons->handle();
    }
    background_ = engine::componentAt<engine::Image>(self, mainBackgroundPath);
    video1_ = engine::componentAt<engine::VideoSurface>(self, video1Path);
    video2_ = engine::componentAt<engine::VideoSurface>(self, video2Path);
    ap_ = engine::componentAt<engine::Text>(self, playerAPLablePath);
    heart_ = engine::componentAt<ui::PulseObject>(self, heartRateDisplayPath);
    clock_ = engine::componentAt<ui::FakeClock>(self, fakeClockPath);
    if (engine::GameObject* title = engine::referencedObject(self, demoTitlePath)) {
        demoTitle_ = title->handle();
    }
    loadSave_ = engine::componentAt<LoadAndSaveMenu>(self, loadSaveMenuPath);
    settings_ = engine::componentAt<GameSettingsMenu>(self, settingsMenuPath);
    controls_ = engine::componentAt<ControlsPage>(self, controlsPagePath);
    music_ = engine::componentAt<audio::OfficialSoundTrackPlayer>(self, musicPlayerPath);

    const Self handle(this);
    // The listener keeps a handle instead of this, so a press that comes after the menu is gone
    // does nothing. A name without a button is passed over.
    const auto wire = [&](const char* name, std::function<void(MainMenu&)> call) {
        if (engine::Button* b = button(name)) {
            b->addListener([handle, call = std::move(call)] {
                if (MainMenu* m = handle.get()) {
                    call(*m);
                }
            });
        }
    };
    // Leaves as the player does: hide reaches hideMenu with asPlayer true, which brings the glitch
    // and the intro's run.
    wire("chatAppBtn", [](MainMenu& m) { m.hide(); });
    wire("saveLoadBtn", [](MainMenu& m) {
        if (LoadAndSaveMenu* p = m.loadSaveMenu()) {
            p->show();
        }
    });
    wire("OSTBtn", [](MainMenu& m) {
        if (audio::OfficialSoundTrackPlayer* p = m.musicPlayer()) {
            p->show();
        }
    });
    wire("settingsBtn", [](MainMenu& m) {
        if (GameSettingsMenu* p = m.settingsMenu()) {
            p->show();
        }
    });
    wire("miniGame4Btn", [](MainMenu& m) {
        game::ScreenSeams* g = m.seams();
        if (g != nullptr && g->miniGame4() && g->miniGame4()->isWaitingToLaunchMiniGame()) {
            g->miniGame4()->firstRun();
        }
    });
    wire("backToChoiceBtn", [](MainMenu&) {
        if (BackToChoice* back = BackToChoice::Instance()) {
            back->ask();
        }
    });
    // Hidden, nothing of the menu takes the focus or a tap.
    setInteractive(false);
}

void MainMenu::onDestroy() {
    // A newer menu's awake may already have taken the place; emptying it then would lose the live
    // menu.
    if (instance.get() == this) {
        instance = {};
    }
}

void MainMenu::start() {
    game::ScreenSeams* g = seams();
    // The demo edition is told by a file (not a folder) named DEMO among the scripts.
    isDEMO_VERSION =
        g != nullptr && engine::fileExists(g->assetFolderPath() + "/CommandScripts/DEMO");
    if (engine::GameObject* title = demoTitle_.get()) {
        title->setActive(isDEMO_VERSION);
    }
    // Measured once, before the menu has moved: the place the scene gives it becomes the hidden
    // one, so it must start out of view. With x at 0 and a width of 1080, xLeftPos becomes 360 and
    // xRightPos -360.
    if (engine::RectTransform* r = rt_.get(); r != nullptr && !positionsTaken_) {
        positionsTaken_ = true;
        yHiddenPos = r->anchoredPosition.y;
        const float width = r->worldRect().width;
        xLeftPos = r->anchoredPosition.x + width / 3;
        xRightPos = r->anchoredPosition.x - width / 3;
    }
    refreshButtons();
    // The panels the menu holds are ready before they are first opened: the stored
    // settings reach the mixer, the saves' pages exist for the story's autosaves.
    if (GameSettingsMenu* s = settings_.get()) {
        s->init();
    }
    if (ControlsPage* c = controls_.get()) {
        c->init();
    }
    if (LoadAndSaveMenu* l = loadSave_.get()) {
        l->initPages();
    }
    // Started last, so the menu is reported as loaded only after the panels above have been set
    // up.
    startRoutine(initialLoad(Self(this)), "MainMenu.initialLoad");
}

void MainMenu::update() {
    // While the home screen is up the keys always have a place on it: back on the button
    // that opened the panel just closed, or, for a focus left behind in the messages (out
    // of reach under the menu) or on a button that locked, on Messages.
    if (isHidden || (settings_ && settings_->isOpen) || (loadSave_ && loadSave_->isOpen) ||
        (music_ && music_->isOpen())) {
        return;
    }
    engine::InputSystem* input = engine::InputSystem::of(*engine::FrameLoop::current());
    if (input == nullptr) {
        return;
    }
    // A focus that exists is never moved here; it is only remembered if it is one of the home
    // buttons. The choice below is made when there is none.
    if (engine::GameObject* at = input->focused()) {
        // Only the home screen's own buttons count (not a panel's control on its way out).
        if (at->parent() != nullptr && at->parent() == buttons_.get()) {
            lastButton_ = at->handle();
        }
        return;
    }
    // The handle may be empty or its button locked by now; then Messages is tried. If that is
    // locked too, nothing gets the focus and the next update tries again.
    engine::GameObject* last = lastButton_.get();
    const engine::Button* lastButton =
        last != nullptr ? last->getComponent<engine::Button>() : nullptr;
    if (lastButton != nullptr && lastButton->isInteractable()) {
        input->setFocus(last);
    } else if (engine::Button* chat = button("chatAppBtn");
               chat != nullptr && chat->isInteractable()) {
        input->setFocus(&chat->gameObject());
    }
}

// Works out afresh which buttons are open, from the story's state and the save folder. start and
// show call it, so a change made in the story is seen at the next opening.
void MainMenu::refreshButtons() {
    game::ScreenSeams* g = seams();
    // The very first start goes straight into the intro: nothing to load or listen to yet.
    // A game begun again from the start (after an ending) still has its saves and music.
    const bool intro =
        g != nullptr && g->shouldRunIntroOnStartUp() &&
        engine::listFiles(save::saveFolderPath(g->persistantDataFolderPath()), "*.save").empty();
    // The installer's button launches it once the story has armed it, and opens the app
    // once it is installed.
    const bool installer =
        g != nullptr && g->miniGame4() &&
        (g->miniGame4()->isWaitingToLaunchMiniGame() ||
         g->getFlag("Game4_MiniGameInstalled") == std::optional<std::uint8_t>(1));
    const auto setInteractable = [this](const char* name, bool interactable) {
        if (engine::Button* b = button(name)) {
            b->interactable = interactable;
            // A locked button dims as a whole, icon and caption included (less in high
            // contrast, where its caption still reads at 7:1).
            if (auto* look = b->gameObject().getComponent<engine::CanvasGroup>()) {
                // The dimming needs a CanvasGroup on the button; without one the button still
                // locks but looks the same.
                look->alpha = interactable ? 1.0f : ui::lockedControlAlpha();
            }
        }
    };
    // Without seams, intro and installer are both false: saves and music stay open and the
    // installer's button is locked.
    setInteractable("saveLoadBtn", !intro);
    setInteractable("OSTBtn", !intro);
    setInteractable("miniGame4Btn", installer);
    setInteractable("backToChoiceBtn", mayGoBackToAChoice(g));
}

// Switches focus and taps together for the whole menu through its CanvasGroup, apart from each
// button's own interactable flag. show turns it on, hideMenu and awake turn it off.
void MainMenu::setInteractive(bool interactive) {
    if (auto* group = gameObject().getComponent<engine::CanvasGroup>()) {
        group->interactable = interactive;
        group->blocksRaycasts = interactive;
    }
}

engine::Routine MainMenu::initialLoad(Self self) {
    // A video opened already (each opens when the menu first shows) reports prepared or
    // failed; a video that cannot play never holds the game's start.
    engine::WaitAwaiter wait = engine::whileTrue([self] {
        // A menu destroyed during the wait ends it instead of holding the routine forever.
        const MainMenu* m = self.get();
        if (m == nullptr) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const engine::VideoSurface* v = m->video(i);
            const engine::VideoPlayer* p = v != nullptr ? v->player() : nullptr;
            // Only a player that exists and has neither prepared nor failed holds the wait. A
            // surface that has no player yet counts as done.
            if (p != nullptr && !p->isPrepared() && !p->hasFailed()) {
                return true;
            }
        }
        return false;
    });
    co_await wait;
    if (game::ScreenSeams* g = game::seamsOf(self)) {
        g->partLoaded(game::LoadingPart::MainMenu);
    }
}

// Stops the slide and the background fade before a new motion starts, so that two routines never
// write the same position or colour in turn. The ids are not cleared when a routine ends by
// itself, so stopRoutine may be given one that has already finished.
void MainMenu::stopSlides() {
    for (engine::RoutineId* id : {&slideRoutine_, &fadeRoutine_}) {
        if (*id != 0) {
            stopRoutine(*id);
            *id = 0;
        }
    }
}

// Does nothing if the menu is already up. An interrupted slide is picked up from where it stopped,
// because the new one reads its start from the current position.
void MainMenu::show(bool noSlideAnimation) {
    if (!isHidden) {
        return;
    }
    stopSlides();
    isHidden = false;
    for (int i = 0; i < 2; ++i) {
        if (engine::VideoSurface* v = video(i)) {
            // loop is set on the surface and, if a player already exists, on that player as well.
            v->loop = true;
            if (engine::VideoPlayer* p = v->player()) {
                p->setLooping(true);
            }
            v->play();
        }
    }
    // Must come before the focus is placed below, so that the buttons already have their new
    // state.
    refreshButtons();
    setInteractive(true);
    slideUpDown(true, noSlideAnimation);
    if (game::ScreenSeams* g = seams()) {
        // Holds the story's script while the home screen is up; hideMenu releases it. The isHidden
        // tests at the top of both methods keep the two calls in pairs.
        g->setPauseCmdScript_forMainMenu(true);
    }
    shortGlitch(seams());
    if (engine::Button* chat = button("chatAppBtn")) {
        focusFirst(&chat->gameObject());
    }
}

// The story's own way in: the menu is gone at once, without slide, glitch or intro.
void MainMenu::enterStory() {
    hideMenu(true, false);
}

void MainMenu::hide(bool noSlideAnimation) {
    hideMenu(noSlideAnimation, true);
}

// The one way out, for the player and the story alike. It closes open panels and releases the
// script's pause in both cases; asPlayer only decides about the glitch and the intro at the end.
void MainMenu::hideMenu(bool noSlideAnimation, bool asPlayer) {
    if (isHidden) {
        return;
    }
    stopSlides();
    isHidden = true;
    for (int i = 0; i < 2; ++i) {
        if (engine::VideoSurface* v = video(i)) {
            v->pause();
        }
    }
    // A panel left open goes with the menu, its changes kept.
    if (GameSettingsMenu* s = settings_.get(); s != nullptr && s->isOpen) {
        s->hide();
    }
    if (LoadAndSaveMenu* l = loadSave_.get(); l != nullptr && l->isOpen) {
        l->hide();
    }
    // Off before the slide starts, so no press lands on a menu that is moving away.
    setInteractive(false);
    slideUpDown(false, noSlideAnimation);
    // The visit the story asked for is made: the back button's notice stops blinking (the
    // story itself goes on with the pause released below).
    game::ScreenSeams* g = seams();
    if (game::I_ChatApp* app = g != nullptr ? g->chatApp() : nullptr) {
        app->resumeBackToMainMenuAwaitUIReaction();
    }
    if (g != nullptr) {
        g->setPauseCmdScript_forMainMenu(false);
    }
    if (!asPlayer) {
        return;  // straight into the story: no glitch, no opening cinematic
    }
    shortGlitch(seams());
    if (g != nullptr && g->intro()) {
        g->intro()->run();
    }
}

// Keeps the routine's id so that stopSlides can end it. Callers run stopSlides first, or the id of
// a motion still running would be lost here.
void MainMenu::slideUpDown(bool open, bool noSlideAnimation) {
    slideRoutine_ = startRoutine(openSequence(Self(this), open, noSlideAnimation),
                                 open ? "MainMenu.slideUp" : "MainMenu.slideDown");
}

engine::Routine MainMenu::openSequence(Self self, bool open, bool noSlideAnimation) {
    MainMenu* m = self.get();
    if (m == nullptr) {
        co_return;
    }
    // Only y changes: to 0 when opening, to yHiddenPos when closing. x stays as it is.
    const engine::Vec2 at = m->position();
    const engine::Vec2 destination{at.x, open ? 0.0f : m->yHiddenPos};
    if (engine::Image* bg = m->mainBackground()) {
        // Opening starts on opaque black, which the fade at the end clears. Closing slides with a
        // clear background and turns it black once the menu has arrived.
        bg->color = {0, 0, 0, static_cast<std::uint8_t>(open ? 255 : 0)};
    }
    if (noSlideAnimation) {
        if (engine::RectTransform* r = m->rt_.get()) {
            r->anchoredPosition = destination;
            r->markChanged();
        }
    } else {
        engine::Routine s = slide(self, 3, destination);
        co_await std::move(s);
    }
    // Fetched again because the menu may have been destroyed while the slide was awaited.
    m = self.get();
    if (m == nullptr) {
        co_return;
    }
    if (open) {
        // Runs as a routine of its own, with its own id for stopSlides. At a speed of 0.25 the
        // fade takes 4 seconds.
        m->fadeRoutine_ =
            m->startRoutine(backgroundFade(self, {0, 0, 0, 0}, 0.25f), "MainMenu.backgroundFade");
    } else if (engine::Image* bg = m->mainBackground()) {
        bg->color = {0, 0, 0, 255};
    }
}

// Moves the menu from its present position to the destination in 1 / speed seconds. At speed 3 and
// 60 frames a second, t grows by 0.05 a frame and the slide takes about 20 frames, a third of a
// second.
engine::Routine MainMenu::slide(Self self, float speed, engine::Vec2 destination) {
    MainMenu* m = self.get();
    engine::RectTransform* r = m != nullptr ? m->rt_.get() : nullptr;
    if (r == nullptr) {
        co_return;
    }
    const engine::Vec2 from = r->anchoredPosition;
    for (float t = 0; t < 1;) {
        // Looked up anew each frame, since the menu or its transform may go between two frames.
        r = self ? self->rt_.get() : nullptr;
        if (r == nullptr) {
            co_return;
        }
        // Eases both ends: at t = 0.25 the menu has covered about 0.16 of the way, at 0.5 exactly
        // half.
        const float s = engine::smoothstep(0, 1, t);
        r->anchoredPosition = {from.x + (destination.x - from.x) * s,
                               from.y + (destination.y - from.y) * s};
        r->markChanged();
        t += static_cast<float>(engine::Time::deltaTime()) * speed;
        co_await engine::nextFrame();
    }
    // The loop ends once t reaches 1 without drawing that step, so the exact destination is set
    // here.
    if (MainMenu* done = self.get()) {
        if (engine::RectTransform* end = done->rt_.get()) {
            end->anchoredPosition = destination;
            end->markChanged();
        }
    }
}

engine::Routine MainMenu::backgroundFade(Self self, engine::Color32 target, float speed) {
    MainMenu* m = self.get();
    engine::Image* bg = m != nullptr ? m->mainBackground() : nullptr;
    if (bg == nullptr) {
        co_return;
    }
    const engine::Color32 from = bg->color;
    const auto mix = [](std::uint8_t a, std::uint8_t b, float s) {
        // b - a is computed as int and may be negative, so fading down works too: from 255 to 0 at
        // s = 0.5 gives 127.5, rounded to 128. With s between 0 and 1 the result stays between a
        // and b and fits the byte.
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * s));
    };
    for (float t = 0; t < 1;) {
        m = self.get();
        bg = m != nullptr ? m->mainBackground() : nullptr;
        if (bg == nullptr) {
            co_return;
        }
        const float s = engine::smoothstep(0, 1, t);
        bg->color = {mix(from.r, target.r, s), mix(from.g, target.g, s), mix(from.b, target.b, s),
                     mix(from.a, target.a, s)};
        t += static_cast<float>(engine::Time::deltaTime()) * speed;
        co_await engine::nextFrame();
    }
    // As in slide, the last step is not drawn by the loop, so the exact target colour is set here.
    if (MainMenu* done = self.get()) {
        if (engine::Image* end = done->mainBackground()) {
            end->color = target;
        }
    }
}

// Shares slideRoutine_ with the vertical slide, so either one replaces the other. y is read after
// the stop and kept.
void MainMenu::slideSideways(float x) {
    stopSlides();
    slideRoutine_ = startRoutine(slide(Self(this), 3, {x, position().y}), "MainMenu.slideSideways");
    shortGlitch(seams());
}

void MainMenu::slideLeft(bool open) {
    // Closing goes back to x = 0, for both sides.
    slideSideways(open ? xLeftPos : 0);
}

void MainMenu::slideRight(bool open) {
    slideSideways(open ? xRightPos : 0);
}

void MainMenu::setTimeOnFakeClock(const game::NarrativeDateTime& currTime) {
    if (ui::FakeClock* c = clock_.get()) {
        c->setTime(currTime);
    }
}

void MainMenu::setAPCurrentValue(int points) {
    if (engine::Text* t = ap_.get()) {
        t->text = std::to_string(points) + " AP";
    }
}

void MainMenu::setHeartRate(float bpm) {
    if (ui::PulseObject* h = heart_.get()) {
        // Beats per minute become beats per second: 90 bpm gives a speed of 1.5.
        h->speed = bpm / 60.0f;
    }
}

// Switches the two objects themselves on or off. The setters above still write to them while they
// are hidden, so they show the latest values when they return.
void MainMenu::setHeartRateAndAPVisibility(bool isVisible) {
    if (engine::Text* t = ap_.get()) {
        t->gameObject().setActive(isVisible);
    }
    if (ui::PulseObject* h = heart_.get()) {
        h->gameObject().setActive(isVisible);
    }
}

void MainMenu::onAction(engine::ActionEvent& event) {
    // Only the press counts; the release is left unused for other handlers.
    if (!event.down) {
        return;
    }
    if (isHidden) {
        // In the messages, Menu is the back button.
        if (event.action == engine::Action::Menu) {
            if (game::I_ChatApp* app = seams() != nullptr ? seams()->chatApp() : nullptr) {
                app->backButtonAction_topBar();
            }
            // Menu is used up here even if there is no chat app to take it. Other actions pass on
            // untouched while the menu is hidden.
            event.used = true;
        }
        return;
    }
    if (event.action == engine::Action::Menu || event.action == engine::Action::Cancel) {
        if (engine::Button* chat = button("chatAppBtn");
            chat != nullptr && chat->isInteractable()) {
            // Goes through the button, so the key does just what a tap on Messages does. If the
            // button is locked the menu stays, but the event is still marked as used.
            chat->click();
        }
        event.used = true;
    }
}

}  // namespace menus
