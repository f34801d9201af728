// The quick settings, hold-to-skip and the button guards.
#include "chat/ChatAppMiniSettings.h"

#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "script/CommandScriptController.h"
#include "ui/OnDirector.h"
#include "ui/Slide.h"
#include "ui/UIBlink.h"

namespace chat {

namespace {

// Runs the quick-settings panel, the press-and-hold skip button and two guards that switch buttons
// off for a moment after a click. Awake looks up the parts and wires the handlers, start puts them
// in their closed state, and a toggle flips the open flag and starts a slide. A press turns
// skipping on; a release only asks for the stop and locks the button until a routine has seen the
// request cleared. Handlers and routines hold handles and look their component up again each time,
// because it may be destroyed between a click or a frame and the next.
engine::Handle<ChatAppMiniSettings> instance;

constexpr engine::Color32 white{255, 255, 255, 255};
constexpr engine::Color32 grey{128, 128, 128, 255};

}  // namespace

ChatAppMiniSettings* ChatAppMiniSettings::Instance() {
    return instance.get();
}

// The handlers are wired here, while start() sets the slider and the closed pose. The instance
// handle is simply overwritten, so the component that woke last is the one Instance() returns.
void ChatAppMiniSettings::awake() {
    instance = engine::Handle<ChatAppMiniSettings>(this);
    engine::GameObject& self = gameObject();
    panel_ = engine::componentAt<engine::RectTransform>(self, panelPath);
    skipText_ = engine::componentAt<engine::Text>(self, skipTextPath);
    if (engine::GameObject* skip = engine::referencedObject(self, skipBtnPath)) {
        skipBtn_ = skip->handle();
    }
    slider_ = engine::componentAt<engine::Slider>(self, sliderPath);
    if (engine::RectTransform* panel = panel_.get()) {
        ui::setInReach(panel->gameObject(), false);  // it starts slid up out of sight
    }
    // The icon is searched for from the root by name, not below this object, and an empty name
    // means there is none to turn.
    if (engine::FrameLoop* loop = engine::FrameLoop::current();
        loop != nullptr && !openCloseIconName.empty()) {
        if (engine::GameObject* icon = loop->findObject(openCloseIconName)) {
            openCloseIcon_ = icon->getComponent<engine::RectTransform>();
        }
    }
    const engine::Handle<ChatAppMiniSettings> handle(this);
    if (engine::GameObject* skip = skipBtn_.get()) {
        // Held, not clicked: the button reports its presses and releases itself.
        auto& relay = skip->addComponent<HoldRelay>();
        relay.down = [handle] {
            if (ChatAppMiniSettings* m = handle.get()) {
                m->skipBtn_OnPointerDown();
            }
        };
        relay.up = [handle] {
            if (ChatAppMiniSettings* m = handle.get()) {
                m->skipBtn_OnPointerUp();
            }
        };
    }
    if (engine::Slider* s = slider_.get()) {
        s->onValueChanged.addListener([handle](float value) {
            if (ChatAppMiniSettings* m = handle.get()) {
                m->readTimeSlider_onValueChange(value);
            }
        });
    }
}

void ChatAppMiniSettings::onDestroy() {
    // Clears the handle only while it still points here, so destroying an older copy does not drop
    // a newer one that has replaced it.
    if (instance.get() == this) {
        instance = {};
    }
}

void ChatAppMiniSettings::start() {
    // The slider shows the reading speed the story uses (the settings', kept to its range),
    // without firing its change handler: loading never writes the preference back.
    if (engine::Slider* s = slider_.get()) {
        const game::ScreenSeams* g = seams();
        // Without the seams there is no stored speed to ask for, and the slider shows 1.25.
        s->setValueWithoutNotify(g != nullptr ? g->readSpeed() : 1.25f);
    }
    if (engine::GameObject* skip = skipBtn_.get()) {
        skipBtn_img_ = skip->getComponent<engine::Image>();
    }
    if (engine::RectTransform* panel = panel_.get()) {
        // The same place as closedAt in the slide routine; change the two together, or the first
        // opening will start with a jump.
        panel->anchoredPosition = {0, 900};
        panel->markChanged();
    }
    if (engine::RectTransform* icon = openCloseIcon_.get()) {
        icon->rotationDegrees = 90;  // closed
        icon->markChanged();
    }
}

// Runs when the slider's change event fires and passes the value on as it is; without settings the
// change is dropped.
void ChatAppMiniSettings::readTimeSlider_onValueChange(float value) {
    if (game::ScreenSeams* g = seams(); g != nullptr && g->settings()) {
        g->settings()->setReadTimeSpeed(value);
    }
}

std::string ChatAppMiniSettings::skipLabel() const {
    const engine::Text* label = skipText_.get();
    return label != nullptr ? label->text : std::string();
}

void ChatAppMiniSettings::skipBtn_OnPointerDown() {
    game::ScreenSeams* g = seams();
    // A second press while the button is held, or one during the lock after a release, does
    // nothing, so each skip starts once and is matched by one release.
    if (lockSkipBtn_ || skipHeld_ || g == nullptr || !g->settings()) {
        return;
    }
    skipHeld_ = true;
    if (engine::Text* label = skipText_.get()) {
        label->text = ">>>";
    }
    // The flag goes up before the waits are let go, so whatever they release already finds
    // skipping on.
    g->settings()->isSkipping.store(true);
    g->firstSkipAction_unlockSpecificAwaits();
}

void ChatAppMiniSettings::skipBtn_OnPointerUp() {
    game::ScreenSeams* g = seams();
    // A release counts only after a press that was accepted. One that follows a press ignored
    // during the lock finds skipHeld_ false and leaves the switches alone.
    if (lockSkipBtn_ || !skipHeld_ || g == nullptr || !g->settings()) {
        return;
    }
    skipHeld_ = false;
    if (engine::Text* label = skipText_.get()) {
        label->text = "Skip";
    }
    // isSkipping is not touched here: the release only raises the request to stop, and the routine
    // started below watches for it to be cleared.
    g->settings()->killSkipTrigger.store(true);
    // Locked before the routine starts, so no new press can set isSkipping while the old stop
    // request is still pending.
    lockSkipBtn_ = true;
    if (engine::Image* image = skipBtn_img_.get()) {
        image->color = grey;
    }
    startRoutine(IE_skipBtn_OnPointerUp_unlockSkipBtn(engine::Handle<ChatAppMiniSettings>(this)),
                 "ChatAppMiniSettings.IE_skipBtn_OnPointerUp_unlockSkipBtn");
}

engine::Routine ChatAppMiniSettings::IE_skipBtn_OnPointerUp_unlockSkipBtn(
    engine::Handle<ChatAppMiniSettings> self) {
    // Locked until the story has really stopped skipping (the script thread clears the
    // trigger after the line it is on), and half a second more.
    {
        engine::WaitAwaiter wait = engine::whileTrue([self] {
            const ChatAppMiniSettings* live = self.get();
            const game::ScreenSeams* g = live != nullptr ? live->seams() : nullptr;
            // The wait also ends when this component or the settings are gone, since nothing would
            // be left to watch.
            if (g == nullptr || !g->settings() || !g->settings()->killSkipTrigger.load()) {
                return false;
            }
            // A story that has ended reads no more lines to clear the switches at: skipping
            // ends here instead of lasting for ever.
            if (g->storyHasEnded()) {
                g->settings()->isSkipping.store(false);
                g->settings()->killSkipTrigger.store(false);
                return false;
            }
            return true;
        });
        co_await wait;
    }
    co_await engine::seconds(0.5);
    if (ChatAppMiniSettings* m = self.get()) {
        m->lockSkipBtn_ = false;
        if (engine::Image* image = m->skipBtn_img_.get()) {
            image->color = white;
        }
    }
}

void ChatAppMiniSettings::open() {
    if (!isOpen_) {
        toggleOpenClose();
    }
}

void ChatAppMiniSettings::close() {
    if (isOpen_) {
        toggleOpenClose();
    }
}

// isOpen_ changes at once, so isOpen() tells where the panel is heading, not whether it has
// arrived. The reach changes at once too, before the panel has moved.
void ChatAppMiniSettings::toggleOpenClose() {
    isOpen_ = !isOpen_;
    if (engine::RectTransform* panel = panel_.get()) {
        ui::setInReach(panel->gameObject(), isOpen_);
    }
    // Two slides running together would both write the panel's position each frame, so the earlier
    // one is stopped first.
    stopRoutine(slideRoutine_);
    slideRoutine_ =
        startRoutine(IE_slideMainPanel(engine::Handle<ChatAppMiniSettings>(this), isOpen_),
                     "ChatAppMiniSettings.IE_slideMainPanel");
}

engine::Routine ChatAppMiniSettings::IE_slideMainPanel(engine::Handle<ChatAppMiniSettings> self,
                                                       bool open) {
    const engine::Vec2 openAt{0, 0};
    const engine::Vec2 closedAt{0, 900};
    const float direction = open ? -1 : 1;
    // d is how far closed the panel is: 1 is out of sight, 0 fully down. Opening counts from 1 to
    // 0 and closing from 0 to 1.
    float d = open ? 1 : 0;
    while (d >= 0 && d <= 1) {
        // At three units a second the whole way takes about a third of a second; a frame of 0.02 s
        // moves d by 0.06. The step that carries d outside 0 to 1 ends the loop, which is why it
        // is clamped below.
        d += static_cast<float>(engine::Time::deltaTime()) * direction * 3;
        ChatAppMiniSettings* m = self.get();
        if (m == nullptr || !m->panel_) {
            co_return;
        }
        // The curve turns d into the share of the closed offset: a weight of 0.25 puts the panel
        // at 900 * 0.25 = 225.
        const float w = m->slideCurve.evaluate(std::clamp(d, 0.0f, 1.0f));
        m->panel_->anchoredPosition = openAt + (closedAt - openAt) * w;
        m->panel_->markChanged();
        if (engine::RectTransform* icon = m->openCloseIcon_.get()) {
            // Turns evenly, without the curve: d = 1 gives 90 degrees, the closed pose set in
            // start(), d = 0.5 gives 180 and d = 0 gives 270.
            icon->rotationDegrees = 270 + (90 - 270) * std::clamp(d, 0.0f, 1.0f);
            icon->markChanged();
        }
        co_await engine::nextFrame();
    }
    if (ChatAppMiniSettings* m = self.get(); m != nullptr && m->panel_) {
        // Sets the exact end position, whatever the curve returned for its last value.
        m->panel_->anchoredPosition = open ? openAt : closedAt;
        m->panel_->markChanged();
    }
}

// ---- held buttons and guards -----------------------------------------------------------

void HoldRelay::onPointerDown(engine::PointerEvent& event) {
    (void)event;
    // Either callback may be left unset, and calling an empty std::function throws.
    if (down) {
        down();
    }
}

void HoldRelay::onPointerUp(engine::PointerEvent& event) {
    (void)event;
    if (up) {
        up();
    }
}

// Finds the buttons once, from root paths; a path that leads to no button is passed over. Each
// button found gets the same listener, so a click on one of them switches off the whole group.
void GroupSpamKiller::start() {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    for (const std::string& path : ui::splitPaths(targetPaths)) {
        engine::GameObject* o = loop != nullptr ? loop->findObject(path) : nullptr;
        if (auto* b = o != nullptr ? o->getComponent<engine::Button>() : nullptr) {
            targets_.emplace_back(b);
            const engine::Handle<GroupSpamKiller> self(this);
            b->addListener([self] {
                if (GroupSpamKiller* k = self.get()) {
                    k->killSpam(k->delayInSeconds);
                }
            });
        }
    }
}

void GroupSpamKiller::killSpam(float delay) {
    // Started on the director, so the routine outlives the button's own object.
    ui::startOnDirector(run(engine::Handle<GroupSpamKiller>(this), delay), *this, seams(),
                        "GroupSpamKiller.killSpam");
}

engine::Routine GroupSpamKiller::run(engine::Handle<GroupSpamKiller> self, float delay) {
    if (GroupSpamKiller* k = self.get()) {
        for (auto& b : k->targets_) {
            if (engine::Button* button = b.get()) {
                button->interactable = false;
            }
        }
    }
    co_await engine::seconds(delay);
    // Everything is looked up again after the delay, as the guard or single buttons may have gone
    // in the meantime.
    if (GroupSpamKiller* k = self.get()) {
        for (auto& b : k->targets_) {
            if (engine::Button* button = b.get()) {
                button->interactable = true;
            }
        }
    }
}

void SpamKillerFromButtons::start() {
    me_ = gameObject().getComponent<engine::Button>();
    if (engine::Button* b = me_.get()) {
        const engine::Handle<SpamKillerFromButtons> self(this);
        b->addListener([self] {
            if (SpamKillerFromButtons* k = self.get()) {
                k->killSpam(k->delayInSeconds);
            }
        });
    }
}

void SpamKillerFromButtons::killSpam(float delay) {
    ui::startOnDirector(run(engine::Handle<SpamKillerFromButtons>(this), delay), *this, seams(),
                        "SpamKillerFromButtons.killSpam");
}

engine::Routine SpamKillerFromButtons::run(engine::Handle<SpamKillerFromButtons> self,
                                           float delay) {
    SpamKillerFromButtons* k = self.get();
    engine::Button* button = k != nullptr ? k->me_.get() : nullptr;
    if (button == nullptr) {
        co_return;
    }
    // The state found here is the one put back after the delay, so a button that was already off
    // is not switched on by the guard.
    const bool was = button->interactable;
    button->interactable = false;
    co_await engine::seconds(delay);
    if ((k = self.get()) != nullptr && k->me_) {
        k->me_->interactable = was;
    }
}

}  // namespace chat
