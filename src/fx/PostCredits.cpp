// The epilogue after the credits.
#include "fx/PostCredits.h"

#include <algorithm>
#include <utility>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "ui/Typewriter.h"

namespace fx {

namespace {

// Held as a handle and not a bare pointer, so Instance() gives null once the screen is gone.
// awake() sets it and onDestroy() clears it.
engine::Handle<PostCredits> instance;

// One more character every hundredth of a second.
constexpr double typePerChar = 0.01;

}  // namespace

PostCredits* PostCredits::Instance() {
    return instance.get();
}

void PostCredits::awake() {
    engine::GameObject& self = gameObject();
    text_ = engine::componentAt<engine::Text>(self, textPath);
    textShadow_ = engine::componentAt<engine::Text>(self, textShadowPath);
    canvasGroup_ = self.getComponent<engine::CanvasGroup>();
    foregroundTextCanvasGroup_ =
        engine::componentAt<engine::CanvasGroup>(self, foregroundTextCanvasGroupPath);
    nextBtn_ = engine::componentAt<engine::Button>(self, nextBtnPath);
    if (engine::GameObject* backgrounds = engine::referencedObject(self, backgroundsPath)) {
        for (std::size_t i = 0; i < epilogueBgCount; ++i) {
            const char* name = epilogueBgName(static_cast<EpilogueBg>(i));
            // The array index is the enum's value, so a picture is found by EpilogueBg alone. The
            // object's name under the backgrounds object must match epilogueBgName().
            bgs_[i] = engine::componentAt<engine::CanvasGroup>(*backgrounds, name);
            setBgAlpha(static_cast<EpilogueBg>(i), 0);
        }
    }
    if (engine::Button* next = nextBtn_.get()) {
        // The listener keeps a handle in place of this, so a click that arrives after the
        // component is destroyed finds null and does nothing.
        const Self handle(this);
        next->interactable = false;
        next->addListener([handle] {
            if (PostCredits* p = handle.get()) {
                p->onClick_NextBtn();
            }
        });
    }
    instance = engine::Handle<PostCredits>(this);
    // Comes last, because it also deactivates the object; the lookups and the listener are in
    // place by then.
    setVisible(false);
}

void PostCredits::onDestroy() {
    // Another screen may have woken since and taken the place; only the one still registered
    // clears it.
    if (instance.get() == this) {
        instance = {};
    }
}

void PostCredits::setVisible(bool visible) {
    if (engine::CanvasGroup* group = canvasGroup_.get()) {
        group->alpha = visible ? 1.0f : 0.0f;
    }
    // The object is switched only on a real change, so repeated calls do not activate or
    // deactivate it again.
    if (hasGameObject() && gameObject().activeSelf() != visible) {
        gameObject().setActive(visible);
    }
}

float PostCredits::backgroundAlpha(EpilogueBg bg) const {
    const engine::CanvasGroup* group = bgs_[static_cast<std::size_t>(bg)].get();
    return group != nullptr ? group->alpha : 0.0f;
}

float PostCredits::foregroundAlpha() const {
    const engine::CanvasGroup* group = foregroundTextCanvasGroup_.get();
    return group != nullptr ? group->alpha : 0.0f;
}

void PostCredits::setBgAlpha(EpilogueBg bg, float alpha) {
    if (engine::CanvasGroup* group = bgs_[static_cast<std::size_t>(bg)].get()) {
        group->alpha = alpha;
    }
}

void PostCredits::run(const std::string& endingName) {
    nextTrigger = false;
    if (engine::Button* next = nextBtn_.get()) {
        next->interactable = false;
    }
    std::optional<std::vector<EpilogueStep>> steps = epilogueFor(endingName);
    // The steps are empty for an unknown name. While an epilogue is playing, the screen stays
    // visible and the second one is not started.
    if (!steps || playing_) {
        // A name that is no epilogue plays nothing (the story must pass one of the seven).
        if (!playing_) {
            setVisible(false);
        }
        return;
    }
    setVisible(true);
    playing_ = true;
    // The routine gets a handle and owns the moved steps, so neither depends on this call's
    // locals.
    startRoutine(play(Self(this), std::move(*steps)), "PostCredits.run");
}

void PostCredits::onAction(engine::ActionEvent& event) {
    // Submit moves on as the Next button does, while it waits.
    if (!event.down || event.action != engine::Action::Submit || !playing_) {
        return;
    }
    if (const engine::Button* next = nextBtn_.get(); next != nullptr && next->interactable) {
        onClick_NextBtn();
    }
    // Reached even when the button is not waiting: during typing and fades Submit is swallowed
    // without setting nextTrigger, so a press made early does not skip the next pause.
    event.used = true;  // nothing below the epilogue hears it
}

// Runs the steps in order, each awaited to its end before the next begins. It is static and works
// through a handle because the component can be destroyed while the routine is suspended; the
// steps are taken by value so that the loop's references stay valid across each wait.
engine::Routine PostCredits::play(Self self, std::vector<EpilogueStep> steps) {
    for (const EpilogueStep& step : steps) {
        if (!self) {
            co_return;
        }
        switch (step.kind) {
            case EpilogueStep::Kind::Type: {
                engine::Routine type = loadText(self, step.text);
                co_await std::move(type);
                break;
            }
            case EpilogueStep::Kind::Pause: {
                engine::Routine pause = PAUSE(self);
                co_await std::move(pause);
                break;
            }
            case EpilogueStep::Kind::FadeIn:
            case EpilogueStep::Kind::FadeOut: {
                engine::Routine fade =
                    fadeBG(self, step.kind == EpilogueStep::Kind::FadeIn, step.bg);
                co_await std::move(fade);
                break;
            }
            case EpilogueStep::Kind::Flash: {
                engine::Routine f = flash(self);
                co_await std::move(f);
                break;
            }
            case EpilogueStep::Kind::Wait:
                co_await engine::seconds(step.seconds);
                break;
            case EpilogueStep::Kind::Finish:
                if (PostCredits* p = self.get()) {
                    p->finish();
                }
                // Steps listed after a Finish are not played.
                co_return;
        }
    }
}

void PostCredits::finish() {
    // Cleared before the new game is asked for, so a later run() is not turned away as already
    // playing.
    playing_ = false;
    game::ScreenSeams* g = seams();
    if (g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
    setVisible(false);
    if (g != nullptr) {
        g->newGameFromTheStart(true);
    }
}

engine::Routine PostCredits::loadText(Self self, std::string txt) {
    PostCredits* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    p->msg = txt;
    // The shadow carries the same text as the label, and both are typed together below; a missing
    // label is skipped.
    for (engine::Text* label : {p->text_.get(), p->textShadow_.get()}) {
        if (label != nullptr) {
            label->text = txt;
        }
    }
    if (engine::CanvasGroup* fg = p->foregroundTextCanvasGroup_.get()) {
        // An earlier FadeOut leaves this group at the curve's end, so the text must be made
        // visible again before typing.
        fg->alpha = 1;
    }
    // At 0.01 seconds a character, a text of 200 characters takes about two seconds. The handles
    // are passed on, and p is not used after the wait.
    engine::Routine type = ui::typeOut({p->text_, p->textShadow_}, typePerChar);
    co_await std::move(type);
}

// Opens the Next button, then looks once a frame for nextTrigger, which a click or Submit sets.
// The trigger is consumed and the button closed before the story moves on, so one press answers
// one pause.
engine::Routine PostCredits::PAUSE(Self self) {
    if (PostCredits* p = self.get()) {
        if (engine::Button* next = p->nextBtn_.get()) {
            next->interactable = true;
        }
    }
    // The pointer is fetched anew each frame; if the screen is gone, the loop simply ends.
    while (PostCredits* p = self.get()) {
        if (p->nextTrigger) {
            p->nextTrigger = false;
            if (engine::Button* next = p->nextBtn_.get()) {
                next->interactable = false;
            }
            co_return;
        }
        co_await engine::nextFrame();
    }
}

engine::Routine PostCredits::fadeBG(Self self, bool fadeIn, std::optional<EpilogueBg> bg) {
    for (float t = 0; t < 1;) {
        // Half a unit a second makes a fade last two seconds: frames of 0.1 seconds add 0.05 each.
        // The min makes the last pass land exactly on 1, so the curve's end value is reached.
        t = std::min(1.0f, t + 0.5f * static_cast<float>(engine::Time::deltaTime()));
        PostCredits* p = self.get();
        if (p == nullptr) {
            co_return;
        }
        if (bg) {
            // Fading out walks the same curve backwards: at t = 0.25 it is read at 0.75.
            p->setBgAlpha(*bg, p->fadeCurve.evaluate(fadeIn ? t : 1 - t));
        }
        // Only a fade out touches the text, which goes together with the picture or alone when no
        // picture is given.
        if (!fadeIn) {
            if (engine::CanvasGroup* fg = p->foregroundTextCanvasGroup_.get()) {
                fg->alpha = p->fadeCurve.evaluate(1 - t);
            }
        }
        co_await engine::nextFrame();
    }
}

engine::Routine PostCredits::flash(Self self) {
    if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
    co_await engine::seconds(0.2);
    if (PostCredits* p = self.get()) {
        // Set at once without the curve: the picture appears 0.2 seconds after the glitch starts
        // and is gone at 0.8.
        p->setBgAlpha(EpilogueBg::MIRRA, 1);
    }
    co_await engine::seconds(0.6);
    if (PostCredits* p = self.get()) {
        p->setBgAlpha(EpilogueBg::MIRRA, 0);
    }
}

void registerPostCreditsComponents() {
    // The quoted names are the property keys, which differ from the members they fill: "text" goes
    // into textPath.
    engine::ComponentRegistry::instance().add("PostCredits", [](const engine::PropertyReader& p) {
        auto post = std::make_unique<PostCredits>();
        p.read("text", post->textPath);
        p.read("textShadow", post->textShadowPath);
        p.read("foregroundTextCanvasGroup", post->foregroundTextCanvasGroupPath);
        p.read("nextBtn", post->nextBtnPath);
        p.read("backgrounds", post->backgroundsPath);
        p.read("fadeCurve", post->fadeCurve);
        return post;
    });
}

}  // namespace fx
