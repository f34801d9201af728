// The credits.
#include "fx/CreditsPanelScript.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "ui/TextMeasure.h"

namespace fx {

namespace {

// The panel that awoke last. awake() sets it and onDestroy() clears it, so Instance() gives null
// when no panel is registered.
engine::Handle<CreditsPanelScript> instance;

using Kind = CreditsStep::Kind;

}  // namespace

// Built on the first call and kept for the rest of the run, so roll() can hold references into it
// across its pauses. A number after the text is an extra wait in seconds once the line's own pause
// is over: the last entry holds the roll 35 seconds more.
const std::vector<CreditsStep>& creditsRoll() {
    // Everything here is true of this game: its makers, the tools its own sounds and
    // pictures were made with, and the libraries and fonts it is built on, with their
    // licences.
    static const std::vector<CreditsStep> roll{
        {Kind::Title, "Designed, Written & Developed by"},
        {Kind::Normal, "The Kelvane developers", 5},
        {Kind::Title, "Music by", 3},
        {Kind::Normal, "The Kelvane developers"},
        {Kind::Link, "(synthesised with SoX: tools/assets/make-audio)"},
        {Kind::Track, " - Elevator (the opening)", 3},
        {Kind::Title, "Built with"},
// The libraries, fonts and icons with their licences, from packaging/third-party.txt (the
// list NOTICE is made from too).
#include "fx/CreditsLibraries.inc"
        {Kind::Title, "Sound Effects by"},
        {Kind::Normal, "The Kelvane developers"},
        {Kind::Link, "(SoX and the espeak-ng voices)"},
        {Kind::Track, " - Heartbeat"},
        {Kind::Track, " - Participant eliminated"},
        {Kind::Track, " - Hum", 5},
        {Kind::Title, "And remember..."},
        {Kind::Normal, "...your review means the world to us", 5},
        {Kind::Track, "Thank you for playing", 35},
    };
    return roll;
}

CreditsPanelScript* CreditsPanelScript::Instance() {
    return instance.get();
}

void CreditsPanelScript::awake() {
    engine::GameObject& self = gameObject();
    if (engine::GameObject* c = engine::referencedObject(self, clonePath)) {
        clone_ = c->handle();
        // The template itself stays inactive; addText() activates each copy it makes.
        c->setActive(false);
    }
    canvasGroup_ = canvasGroupPath.empty()
                       ? self.getComponent<engine::CanvasGroup>()
                       : engine::componentAt<engine::CanvasGroup>(self, canvasGroupPath);
    setVisible(false);
    instance = engine::Handle<CreditsPanelScript>(this);
}

void CreditsPanelScript::onDestroy() {
    // A panel that awoke later has replaced this one in the handle and must stay registered when
    // the older one goes.
    if (instance.get() == this) {
        instance = {};
    }
}

// Alpha and raycast blocking change together, so the hidden panel does not catch the pointer.
// Without a canvas group this does nothing and isVisible() stays false.
void CreditsPanelScript::setVisible(bool visible) {
    if (engine::CanvasGroup* group = canvasGroup_.get()) {
        group->alpha = visible ? 1.0f : 0.0f;
        group->blocksRaycasts = visible;
    }
}

bool CreditsPanelScript::isVisible() const {
    const engine::CanvasGroup* group = canvasGroup_.get();
    return group != nullptr && group->alpha > 0;
}

std::vector<engine::Text*> CreditsPanelScript::lines() const {
    std::vector<engine::Text*> out;
    for (const auto& line : lines_) {
        if (engine::Text* t = line.get()) {
            out.push_back(t);
        }
    }
    return out;
}

void CreditsPanelScript::runCredits(int /*endingID*/) {
    creditsScript_MAIN();
}

void CreditsPanelScript::creditsScript_MAIN() {
    // roll() sets the flag and clears it at its end, so a call during a running roll is ignored.
    if (rolling_) {
        return;
    }
    startRoutine(roll(Self(this)), "CreditsPanelScript.credits");
}

engine::Routine CreditsPanelScript::addText(std::string txt, bool isTitle) {
    return addText(std::move(txt), isTitle ? TitleFontSize : StandardFontSize);
}

// Adds one line as a copy of the template under the same parent, starts its slide and finishes
// after a pause that grows with the line's height. It does not wait for the slide to end, so
// several lines can be moving at once.
engine::Routine CreditsPanelScript::addText(std::string txt, float fontSize) {
    const Self self(this);
    engine::GameObject* original = clone_.get();
    engine::GameObject* parent = original != nullptr ? original->parent() : nullptr;
    if (original == nullptr || parent == nullptr) {
        co_return;
    }
    engine::GameObject& copy = engine::GameObject::instantiate(*original, *parent);
    copy.setActive(true);
    auto* label = copy.getComponent<engine::Text>();
    auto* rect = copy.getComponent<engine::RectTransform>();
    float height = 0;
    if (label != nullptr) {
        label->text = txt;
        label->fontSize = static_cast<int>(std::lround(fontSize));
        const float width = rect != nullptr ? rect->sizeDelta.x : 1300.0f;
        // Measured at the rounded size the label draws with, so the box height fits the wrapped
        // text.
        height = ui::measureText(txt, label->fontSize, width).height;
        if (rect != nullptr) {
            rect->sizeDelta.y = height;
            rect->markChanged();
        }
        lines_.emplace_back(label);
    }
    if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && g->screenFX()) {
        // The effect follows the size, not the kind of step, so the font sizes set in the scene
        // decide which lines get the stronger one.
        fontSize < 100 ? g->screenFX()->playShorterGlitch()
                       : g->screenFX()->playShortCurruptedVramGlitch(5, 3);
    }
    if (rect != nullptr) {
        startRoutine(slideMsg(self, engine::Handle<engine::RectTransform>(rect)),
                     "CreditsPanelScript.slideMsg");
    }
    // A height of 100 at speed 0.01 waits 100 x 0.01 x 2 = 2 seconds before the caller goes on to
    // the next line.
    co_await engine::seconds(height * slideSpeed * 2);
}

// Moves one line from bottom to top, then destroys it. Both handles are looked up again each
// frame, because the panel or the line may go while the routine is suspended.
engine::Routine CreditsPanelScript::slideMsg(Self self,
                                             engine::Handle<engine::RectTransform> msgTransf) {
    for (float t = 0;;) {
        CreditsPanelScript* credits = self.get();
        engine::RectTransform* r = msgTransf.get();
        if (credits == nullptr || r == nullptr) {
            co_return;
        }
        const float k = credits->msgSlideAnimCurve.evaluate(t);
        // Curve value 0 gives -800, 0.5 gives 2100 and 1 gives 5000.
        r->anchoredPosition = {0, -800 + (5000 + 800) * k};
        r->markChanged();
        // Tested after the line is placed, so the position for t = 1 is applied before the loop
        // ends.
        if (t >= 1) {
            break;
        }
        // Capped so that t lands on exactly 1. At speed 0.01 the whole way takes 100 seconds.
        t = std::min(1.0f, t + static_cast<float>(engine::Time::deltaTime()) * credits->slideSpeed);
        co_await engine::nextFrame();
    }
    if (engine::RectTransform* r = msgTransf.get()) {
        engine::GameObject::destroy(r->gameObject());
    }
    if (CreditsPanelScript* credits = self.get()) {
        std::erase_if(credits->lines_, [](const engine::Handle<engine::Text>& h) {
            // The line destroyed just above may still resolve through its handle, so pending
            // destruction is tested as well; the null test must come first.
            return !h || h->gameObject().isDestroyPending();
        });
    }
}

// Plays the whole list in order. The panel and the seams are fetched again after pauses, since
// either may have gone meanwhile.
engine::Routine CreditsPanelScript::roll(Self self) {
    CreditsPanelScript* credits = self.get();
    game::ScreenSeams* g = game::seamsOf(self);
    if (credits == nullptr || g == nullptr) {
        co_return;
    }
    // Set only once both lookups succeed, so an early return leaves the panel free to be started
    // again.
    credits->rolling_ = true;
    // Infinity would pass the second test alone, yet make the pause in addText() endless.
    if (!std::isfinite(credits->slideSpeed) || credits->slideSpeed <= 0) {
        credits->slideSpeed = 0.01f;  // a line that never arrives would hold the story for ever
    }
    if (g->screenFX()) {
        g->screenFX()->fadeToBlack(5);
    }
    co_await engine::seconds(3);
    if ((credits = self.get()) == nullptr) {
        co_return;
    }
    credits->setVisible(true);
    co_await engine::seconds(2);
    if ((g = game::seamsOf(self)) != nullptr && g->screenFX()) {
        g->screenFX()->playShortCurruptedVramGlitch(10, 10);
    }
    // With the two waits before it, the first line comes 10 seconds after the start.
    co_await engine::seconds(5);
    for (const CreditsStep& step : creditsRoll()) {
        if ((credits = self.get()) == nullptr) {
            co_return;
        }
        float size = credits->StandardFontSize;
        switch (step.kind) {
            case Kind::Title:
                size = credits->TitleFontSize;
                break;
            case Kind::Normal:
                size = credits->StandardFontSize;
                break;
            case Kind::Link:
                size = LinkFontSize;
                break;
            case Kind::Track:
                size = TrackFontSize;
                break;
        }
        engine::Routine line = credits->addText(step.text, size);
        // Waits for the line's pause only; its slide runs on as a separate routine.
        co_await std::move(line);
        if (step.waitAfter > 0) {
            co_await engine::seconds(step.waitAfter);
        }
    }
    if ((g = game::seamsOf(self)) != nullptr) {
        if (g->screenFX()) {
            g->screenFX()->playShortCurruptedVramGlitch(10, 10);
        }
        // Comes after the last step's wait, so whatever awaits the command is held for the whole
        // roll.
        g->releaseAwait(game::Await::Command);
    }
    if ((credits = self.get()) != nullptr) {
        credits->setVisible(false);
        credits->rolling_ = false;
    }
}

// Paths are only stored here and resolved in awake(); slideSpeed is taken as the scene gives it
// and checked when roll() starts.
void registerCreditsComponents() {
    engine::ComponentRegistry::instance().add(
        "CreditsPanelScript", [](const engine::PropertyReader& p) {
            auto credits = std::make_unique<CreditsPanelScript>();
            p.read("TitleFontSize", credits->TitleFontSize);
            p.read("StandardFontSize", credits->StandardFontSize);
            p.read("slideSpeed", credits->slideSpeed);
            p.read("clone", credits->clonePath);
            p.read("canvasGroup", credits->canvasGroupPath);
            p.read("msgSlideAnimCurve", credits->msgSlideAnimCurve);
            return credits;
        });
}

}  // namespace fx
