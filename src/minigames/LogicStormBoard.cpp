// The board's parts.
#include "minigames/LogicStormBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "minigames/BoardParts.h"
#include "minigames/LogicStorm.h"

namespace minigames {

namespace {

using board::at;
using board::dt;
using board::lerp;

// Null is accepted so callers can pass a component lookup straight in. Each write to the scale is
// followed by markChanged().
void setScale(engine::RectTransform* r, float s) {
    if (r != nullptr) {
        r->localScale = {s, s};
        r->markChanged();
    }
}

void playSound(const char* channel) {
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->playChannel_UI(channel, channel, 1, false, false, false, 1);
    }
}

void stopSound(const char* channel, float fadeSpeed) {
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->stopChannel(audio::ChannelType::UI, channel, fadeSpeed);
    }
}

// Seams or a screen effect that are null mean no glitch, so a board without them still plays on.
void shortGlitch(const game::ScreenSeams* g) {
    if (g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
}

// The pivot's place in the parent's rectangle, set by moving the anchored position.
void putAt(engine::RectTransform& rect, engine::Vec2 place) {
    // Anchored and local position differ by a constant while anchors, pivot and parent stay put,
    // so shifting one by the gap moves the other onto the place. With an anchored x of 10, a local
    // x of 110 and a wanted 120, the anchored x becomes 20.
    rect.anchoredPosition = rect.anchoredPosition + (place - rect.localPosition());
    rect.markChanged();
}

}  // namespace

// ---- piece ------------------------------------------------------------------------------

void LogicStormPiece::resolve() {
    // Looked up on first use, so setText() works before start() has run. The font size is read
    // only while it is still negative, before setText() can shrink it; a later reading would
    // shrink an already shrunken text again.
    if (!label_) {
        label_ = at<engine::Text>(gameObject(), textPath);
        if (engine::Text* t = label_.get(); t != nullptr && baseFontSize_ < 0) {
            baseFontSize_ = t->fontSize;
        }
    }
    if (!bg_) {
        bg_ = at<engine::RectTransform>(gameObject(), scalableBgPath);
    }
}

engine::Text* LogicStormPiece::label() {
    resolve();
    return label_.get();
}

engine::RectTransform* LogicStormPiece::scalableBg() {
    resolve();
    return bg_.get();
}

// Half scale matches the initial scaleCounter and the low end of the range in update(), so the
// first press swells without a jump.
void LogicStormPiece::start() {
    setScale(scalableBg(), 0.5f);
}

void LogicStormPiece::setText(const std::string& txt) {
    text_ = txt;
    engine::Text* t = label();
    // The text is already stored at this point, so textValue() answers correctly even when the
    // piece has no label.
    if (t == nullptr) {
        return;
    }
    t->text = txt;
    const int length = static_cast<int>(txt.size());
    // Long texts shrink to fit the piece, two points a character past fifteen; never below
    // the phone's smallest text, which stays readable at any window size.
    t->fontSize = length >= 16
                      ? std::max(engine::smallestTextUnits, baseFontSize_ - (2 * length - 30))
                      : baseFontSize_;
    // The piece's plate fits its text: one line as wide as the text, two past the board's
    // width.
    if (auto* r = gameObject().getComponent<engine::RectTransform>()) {
        // Uses the font size chosen just above, so it has to come after it. Size 50 and length 20
        // give 0.55 * 1000 + 96 = 646 wide and 170 high. The second line starts once size times
        // length passes 2080, and short texts keep a plate of at least 170 by 170.
        float width = 0.55f * static_cast<float>(t->fontSize * length) + 96;
        float height = 170;
        if (width > 1240) {
            width = 1240;
            height = 260;
        }
        r->sizeDelta = {std::max(170.0f, width), height};
        r->markChanged();
    }
}

void LogicStormPiece::onPointerDown() {
    // A second press during a hold doesn't restart the sound. The swelling itself happens in
    // update(), which reads isMouseDown.
    if (!isMouseDown) {
        playSound("LogicStorm_popPiece");
    }
    isMouseDown = true;
    gameObject().setAsFirstSibling();
}

void LogicStormPiece::onPointerUp() {
    // The flag is tested before it is cleared, so a stray release without a press leaves the sound
    // channel alone. After the release update() shrinks the piece back.
    if (isMouseDown) {
        stopSound("LogicStorm_popPiece", 0.5f);
    }
    isMouseDown = false;
}

// The event is marked used here and the work is left to the overload without arguments, so a hold
// can also be started by code that has no pointer event.
void LogicStormPiece::onPointerDown(engine::PointerEvent& event) {
    event.used = true;
    onPointerDown();
}

void LogicStormPiece::onPointerUp(engine::PointerEvent& event) {
    event.used = true;
    onPointerUp();
}

// A picked piece is locked and a waiting one is off its path; neither can take the focus.
bool LogicStormPiece::isSelectable() const {
    return !lockClick && gameObject().activeInHierarchy() && onPath();
}

void LogicStormPiece::onAction(engine::ActionEvent& event) {
    LogicStorm* storm = master.get();
    if (storm == nullptr) {
        return;
    }
    switch (event.action) {
        case engine::Action::Submit:
            // Key up ends the hold, and auto-repeat is ignored so that a held key counts as one
            // hold. The event is marked used in all three cases. Left and Right, by contrast, also
            // step on repeats, so holding them walks on through the pieces.
            if (!event.down) {
                storm->releaseKeyHold();
            } else if (!event.repeat) {
                storm->holdByKey(*this);
            }
            event.used = true;
            break;
        case engine::Action::Left:
        case engine::Action::Right:
            if (event.down) {
                storm->focusNextPiece(this, event.action == engine::Action::Right ? 1 : -1);
            }
            event.used = true;
            break;
        default:
            break;
    }
}

bool LogicStormPiece::onPath() const {
    const LogicStorm* storm = master.get();
    const ui::MovePattern* path = storm != nullptr ? storm->movePattern() : nullptr;
    return path != nullptr && path->tracks(gameObject().getComponent<engine::RectTransform>());
}

void LogicStormPiece::update() {
    // A piece waiting to enter its path stays out of sight and out of reach.
    if (!group_) {
        group_ = gameObject().getComponent<engine::CanvasGroup>();
    }
    if (engine::CanvasGroup* group = group_.get()) {
        // The lock counts as shown because a picked piece must stay visible while selection()
        // plays, whether or not the path still tracks it.
        const bool shown = onPath() || lockClick;
        group->alpha = shown ? 1.0f : 0.0f;
        group->blocksRaycasts = shown;
    }
    // From the pick on, selection() drives the scale, so update() must not write it as well.
    if (lockClick) {
        return;
    }
    if (isMouseDown) {
        isAtRegularScale = false;
        scaleLerpTimer += dt();
        // The timer is the place on the curve. With the default curve the scale is 0.5 + 9.5 * t /
        // 0.75, so it reaches 8 after about 0.59 seconds of holding.
        scaleCounter = lerp(0.5f, 10, animCurve.evaluate(scaleLerpTimer));
        setScale(scalableBg(), scaleCounter);
        if (scaleCounter >= 8) {
            // Locked before the routine starts: the early return above then keeps later frames
            // from starting a second pick of the same piece.
            lockClick = true;
            startRoutine(selection(engine::Handle<LogicStormPiece>(this)), "LogicStormPiece.pick");
        }
    } else if (!isAtRegularScale) {
        // Runs the same timer backwards, so a piece let go halfway shrinks from its current size
        // and a new press resumes from there. At zero isAtRegularScale stops further writes until
        // the next press.
        scaleLerpTimer = std::max(0.0f, scaleLerpTimer - dt());
        scaleCounter = lerp(0.5f, 10, animCurve.evaluate(scaleLerpTimer));
        setScale(scalableBg(), scaleCounter);
        if (scaleLerpTimer <= 0) {
            scaleCounter = 0.5f;
            isAtRegularScale = true;
            scaleLerpTimer = 0;
        }
    }
}

// Static and given a handle because the piece may be destroyed between frames. After each wait the
// handle is read again before the piece is touched.
engine::Routine LogicStormPiece::selection(engine::Handle<LogicStormPiece> self) {
    LogicStormPiece* piece = self.get();
    engine::GameObject* parent = piece->container.get();
    engine::Text* label = piece->label();
    auto* pieceRect = piece->gameObject().getComponent<engine::RectTransform>();
    if (parent == nullptr || label == nullptr || pieceRect == nullptr) {
        co_return;
    }
    // The text flies on as a copy while the piece shrinks away on the path.
    engine::GameObject& copy = engine::GameObject::instantiate(label->gameObject(), *parent);
    copy.setName("clonedPieceText");
    engine::Handle<engine::GameObject> copyHandle = copy.handle();
    // Destroys the copy on every way out of the routine, early returns included. It holds a
    // handle, so a copy that is already gone is skipped.
    engine::ScopeGuard dropCopy([copyHandle] {
        if (engine::GameObject* c = copyHandle.get()) {
            engine::GameObject::destroy(*c);
        }
    });
    auto* copyRect = copy.getComponent<engine::RectTransform>();
    const auto* labelRect = label->gameObject().getComponent<engine::RectTransform>();
    if (copyRect != nullptr && labelRect != nullptr) {
        // The size is read from the label's laid-out rectangle. With both anchors at one point,
        // sizeDelta is the size itself, so the copy keeps that size under its new parent. Position
        // comes last, since it depends on the anchors and pivot set before it.
        const engine::Rect area = labelRect->rect();
        const engine::Vec2 size{area.width, area.height};
        copyRect->anchorMin = copyRect->anchorMax = {0.5f, 0.5f};
        copyRect->sizeDelta = size;
        copyRect->pivot = {0.5f, 0.5f};
        putAt(*copyRect, pieceRect->localPosition());
    }
    setScale(copyRect, 0.5f);
    // The original label is scaled away so the text isn't seen twice while the copy flies.
    setScale(label->gameObject().getComponent<engine::RectTransform>(), 0);
    const engine::Vec2 from = pieceRect->localPosition();
    // At 1.5 a second the flight takes about two thirds of a second.
    for (float step = 0; step < 0.999f; step += 1.5f * dt()) {
        piece = self.get();
        if (piece == nullptr) {
            co_return;
        }
        const float k = piece->animCurve_answerMove.evaluate(step);
        // The target is read anew each frame, so the copy still lands on it if it moves during the
        // flight.
        if (engine::RectTransform* to = piece->target.get(); to != nullptr && copyRect != nullptr) {
            putAt(*copyRect, lerp(from, to->localPosition(), k));
        }
        // Starts from 8, the scale at which update() picks the piece, and falls to 0 as the copy
        // nears the target.
        piece->scaleCounter = lerp(8, 0, k);
        setScale(piece->scalableBg(), piece->scaleCounter);
        setScale(pieceRect, piece->scaleCounter);
        co_await engine::nextFrame();
    }
    piece = self.get();
    if (piece == nullptr) {
        co_return;
    }
    setScale(pieceRect, 0);
    LogicStormAnswerBar* bar = piece->answerBar.get();
    // Copied out first, as the text is all that resetSinglePiece() gets when the bar is missing or
    // refuses the piece. The piece itself is destroyed in either case.
    const std::string text = piece->text_;
    if (bar == nullptr || !bar->setAnswer(*piece)) {
        if (LogicStorm* storm = piece->master.get()) {
            storm->resetSinglePiece(text);
        }
    }
    engine::GameObject::destroy(piece->gameObject());
}

// ---- answer bar -------------------------------------------------------------------------

void LogicStormAnswerBar::init() {
    if (!answer_) {
        answer_ = at<engine::Text>(gameObject(), answerTextPath);
        shadow_ = at<engine::Text>(gameObject(), answerTextShadowPath);
    }
}

// The text lives in the storm's rules, not in this bar, so the labels can't drift from it. The
// fallback is static because a reference is returned and must outlive the call.
const std::string& LogicStormAnswerBar::shownText() const {
    static const std::string none;
    const LogicStorm* storm = master.get();
    return storm != nullptr ? const_cast<LogicStorm*>(storm)->rules().answerBar.text : none;
}

void LogicStormAnswerBar::refresh() {
    init();
    const std::string& shown = shownText();
    for (engine::Text* t : {answer_.get(), shadow_.get()}) {
        // This runs every frame from update(), so a label is written only when its text differs.
        if (t != nullptr && t->text != shown) {
            t->text = shown;
        }
    }
}

void LogicStormAnswerBar::update() {
    refresh();
}

bool LogicStormAnswerBar::setAnswer(LogicStormPiece& piece) {
    LogicStorm* storm = master.get();
    if (storm == nullptr) {
        return false;
    }
    std::string text = piece.textValue();
    // Judged before anything changes: a refusal leaves rules, labels and pulse as they were, and
    // false tells selection() to send the text back to the storm.
    if (!storm->checkAnswer(text)) {
        return false;
    }
    storm->rules().answerBar.accept(text);
    refresh();
    // An earlier pulse may still be running when the next piece arrives; two at once would both
    // write the shadow's scale and share timeCounter.
    stopRoutine(pulse_);
    pulse_ = startRoutine(received(engine::Handle<LogicStormAnswerBar>(this)),
                          "LogicStormAnswerBar.received");
    return true;
}

void LogicStormAnswerBar::resetAnswer() {
    if (LogicStorm* storm = master.get()) {
        storm->rules().answerBar.resetAnswer();
    }
    refresh();
}

// Passes the word length on to the rules, then refreshes at once so the labels don't wait for the
// next update().
void LogicStormAnswerBar::resetAnswer(int targetWordLength) {
    if (LogicStorm* storm = master.get()) {
        storm->rules().answerBar.resetAnswer(targetWordLength);
    }
    refresh();
}

engine::Routine LogicStormAnswerBar::received(engine::Handle<LogicStormAnswerBar> self) {
    // The board's effects go through the seams of the game it belongs to.
    const LogicStorm* storm = self->master.get();
    shortGlitch(storm != nullptr ? storm->seams() : nullptr);
    self->gameObject().setAsLastSibling();
    engine::RectTransform* shadow = nullptr;
    if (engine::Text* t = self->shadow_.get()) {
        shadow = t->gameObject().getComponent<engine::RectTransform>();
    }
    // About one second long; with the default curve the shadow starts at 1.25 and settles towards
    // 1. The loop stops just short of the curve's end, so the line after it sets the scale to
    // exactly 1.
    for (self->timeCounter = 0; self->timeCounter < 0.999f; self->timeCounter += dt()) {
        setScale(shadow, self->blinkScaleCurve.evaluate(self->timeCounter));
        co_await engine::nextFrame();
    }
    setScale(shadow, 1);
}

// ---- countdown --------------------------------------------------------------------------

void LogicStormCountdownBar::init() {
    if (!minAndSec_) {
        minAndSec_ = at<engine::Text>(gameObject(), minAndSecPath);
        mili_ = at<engine::Text>(gameObject(), miliPath);
    }
}

void LogicStormCountdownBar::setTime(float timeLeftInSec) {
    timesUp = false;
    // The full span is kept because update() refills the countdown from it after a lost heart.
    // Setting the time doesn't unpause; that takes startTimer().
    totalTimeSave = timeLeftInSec;
    timeLeft = timeLeftInSec;
}

void LogicStormCountdownBar::startTimer() {
    isPaused = false;
    if (timeLeft > 0) {
        timesUp = false;
    }
}

void LogicStormCountdownBar::update() {
    if (timesUp || isPaused) {
        return;
    }
    init();
    timeLeft -= dt();
    if (timeLeft > 0) {
        // Whole milliseconds are split by division and remainder: 65.25 seconds become 65250,
        // shown as 01:05 and 250.
        const auto ms = static_cast<long long>(timeLeft * 1000.0);
        const int minutes = static_cast<int>((ms / 60000) % 60);  // a time span's minutes
        const int secs = static_cast<int>((ms / 1000) % 60);
        const int milli = static_cast<int>(ms % 1000);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, secs);
        if (engine::Text* t = minAndSec_.get()) {
            t->text = buf;
        }
        std::snprintf(buf, sizeof buf, "%03d", milli);
        if (engine::Text* t = mili_.get()) {
            t->text = buf;
        }
        // Beeps once as each of the last ten seconds, 9 down to 0, comes up. lastSec holds the
        // second shown last, so the many frames within one second make no further sound.
        if (minutes == 0 && secs <= 9 && secs != lastSec) {
            playSound("LogicStorm_beep");
        }
        lastSec = secs;
        return;
    }
    timesUp = true;
    if (engine::Text* t = minAndSec_.get()) {
        t->text = "00:00";
    }
    if (engine::Text* t = mili_.get()) {
        t->text = "00";
    }
    // The heart goes at once, and losing the last one calls OnGameOver() before this line returns.
    // Afterwards the countdown is refilled and timesUp cleared, so it runs on in the next frame
    // unless something has paused it or stopped its updates.
    if (LogicStormHealth* hearts = master.get() != nullptr ? master->healthBar() : nullptr) {
        hearts->explodeHeart();
    }
    timesUp = false;
    timeLeft = totalTimeSave;
}

// ---- hearts -----------------------------------------------------------------------------

void LogicStormHealth::init() {
    // Called from awake() and from the methods that need the hearts, but the work is done once. A
    // second pass could record the size of a heart in mid-explosion as its original size.
    if (ready_) {
        return;
    }
    ready_ = true;
    hearts_.clear();
    hearts_OriginalSize.clear();
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        engine::GameObject& child = gameObject().child(i);
        // Children without an image are not hearts. The two lists grow together, so one index
        // gives a heart and its original size.
        if (child.getComponent<engine::Image>() == nullptr) {
            continue;
        }
        if (auto* r = child.getComponent<engine::RectTransform>()) {
            hearts_.emplace_back(r);
            hearts_OriginalSize.push_back(r->sizeDelta);
        }
    }
    health = static_cast<int>(hearts_.size());
}

engine::GameObject* LogicStormHealth::heart(int i) const {
    if (i < 0 || i >= static_cast<int>(hearts_.size())) {
        return nullptr;
    }
    engine::RectTransform* r = hearts_[static_cast<std::size_t>(i)].get();
    return r != nullptr ? &r->gameObject() : nullptr;
}

void LogicStormHealth::reset() {
    init();
    health = static_cast<int>(hearts_.size());
    for (std::size_t i = 0; i < hearts_.size(); ++i) {
        if (engine::RectTransform* r = hearts_[i].get()) {
            // The explosion shrinks sizeDelta and then switches the heart off, so both have to be
            // undone to bring it back.
            r->sizeDelta = hearts_OriginalSize[i];
            r->markChanged();
            r->gameObject().setActive(true);
        }
    }
}

void LogicStormHealth::explodeHeart() {
    init();
    // With no hearts left nothing happens, so game over isn't triggered again before reset().
    if (health <= 0) {
        return;
    }
    // Lowered first, so the new count is also the index of the lost heart: of three hearts, index
    // 2 goes first and index 0 last. Game over follows directly, without waiting for the
    // animation.
    --health;
    playSound("LogicStorm_lostHeart");
    startRoutine(lastAnimation(engine::Handle<LogicStormHealth>(this), health),
                 "LogicStormHealth.lastAnimation");
    if (health <= 0) {
        noHealthTrigger();
    }
}

void LogicStormHealth::noHealthTrigger() {
    if (LogicStorm* storm = master.get()) {
        storm->OnGameOver();
    }
}

engine::Routine LogicStormHealth::lastAnimation(engine::Handle<LogicStormHealth> self, int index) {
    self->gameObject().setAsLastSibling();
    // The heart and its size are copied out before the first wait, so the lists aren't needed
    // afterwards.
    const engine::Handle<engine::RectTransform> heart =
        self->hearts_[static_cast<std::size_t>(index)];
    const engine::Vec2 size = self->hearts_OriginalSize[static_cast<std::size_t>(index)];
    // Time runs at double speed, so the explosion lasts half a second. With the default curve the
    // heart jumps to 1.4 times its size and shrinks to nothing.
    for (float t = 0; t < 1; t += 2 * dt()) {
        engine::RectTransform* r = heart.get();
        if (r == nullptr || !self) {
            co_return;
        }
        r->sizeDelta = size * self->heartExplosionCurve.evaluate(t);
        r->markChanged();
        co_await engine::nextFrame();
    }
    if (engine::RectTransform* r = heart.get()) {
        r->gameObject().setActive(false);
    }
}

// ---- curtain ----------------------------------------------------------------------------

namespace {
// Places of the top half; the bottom half uses the same values negated. Halfway along the curve
// the top stands at 756.25 and the bottom at -756.25.
constexpr engine::Vec2 kTopClosed{0, 372.5f};
constexpr engine::Vec2 kTopOpen{0, 1140};
}  // namespace

void LogicStormCurtain::init() {
    if (!top_) {
        top_ = at<engine::RectTransform>(gameObject(), "Top");
        bot_ = at<engine::RectTransform>(gameObject(), "Bot");
        topText_ = at<engine::Text>(gameObject(), "TopText");
        botText_ = at<engine::Text>(gameObject(), "BotText");
    }
}

void LogicStormCurtain::start() {
    // The first time it shows, the curtain plays its intro and opens.
    startIntro();
}

// The position follows from dtime_curtain alone, 0 being closed and 1 open, so callers set that
// first and then call this.
void LogicStormCurtain::place() {
    const float k = curtainAnimCurve.evaluate(dtime_curtain);
    if (engine::RectTransform* r = top_.get()) {
        r->anchoredPosition = lerp(kTopClosed, kTopOpen, k);
        r->markChanged();
    }
    if (engine::RectTransform* r = bot_.get()) {
        r->anchoredPosition = lerp(kTopClosed * -1.0f, kTopOpen * -1.0f, k);
        r->markChanged();
    }
}

void LogicStormCurtain::open() {
    init();
    // isOpen is the goal and isMoving tells that move() is at work. During a move only the goal is
    // changed; the running routine sees it in its next pass and turns round, so no second one is
    // started.
    if (!isOpen && !isMoving) {
        isOpen = true;
        startRoutine(move(Self(this)), "LogicStormCurtain.move");
    }
    isOpen = true;
}

void LogicStormCurtain::close() {
    init();
    if (isOpen && !isMoving) {
        isOpen = false;
        startRoutine(move(Self(this)), "LogicStormCurtain.move");
    }
    isOpen = false;
}

void LogicStormCurtain::closeInsta() {
    // Sets both the progress and the goal. If only the progress were set, a move() still running
    // towards open would raise the curtain again.
    init();
    dtime_curtain = 0;
    place();
    isOpen = false;
}

void LogicStormCurtain::changeText(const std::string& top, const std::string& bot) {
    init();
    if (engine::Text* t = topText_.get()) {
        t->text = top;
    }
    if (engine::Text* t = botText_.get()) {
        t->text = bot;
    }
}

engine::Routine LogicStormCurtain::move(Self self) {
    self->isMoving = true;
    while (true) {
        LogicStormCurtain* c = self.get();
        if (c == nullptr) {
            co_return;
        }
        // Opening takes one second, closing half of that. The goal is read afresh each pass, which
        // is what lets open() and close() reverse a curtain under way.
        if (c->isOpen && c->dtime_curtain < 1) {
            c->dtime_curtain = std::min(1.0f, c->dtime_curtain + dt());
        } else if (!c->isOpen && c->dtime_curtain > 0) {
            c->dtime_curtain = std::max(0.0f, c->dtime_curtain - 2 * dt());
        } else {
            break;
        }
        c->place();
        co_await engine::nextFrame();
    }
    // No wait lies between the handle check in the loop and these lines, so self is still valid
    // here.
    self->dtime_curtain = self->isOpen ? 1.0f : 0.0f;
    self->place();
    self->isMoving = false;
}

// Hands the intro to the caller to await. It isn't recorded in intro_, so startIntro() stops only
// an intro it started itself.
engine::Routine LogicStormCurtain::runIntro() {
    return intro(Self(this));
}

void LogicStormCurtain::startIntro() {
    init();
    // Stops its earlier intro first, since two would both move the texts and the curtain.
    stopRoutine(intro_);
    intro_ = startRoutine(intro(Self(this)), "LogicStormCurtain.runIntro");
}

engine::Routine LogicStormCurtain::textMove(Self self) {
    // Also ends when the curtain is gone, so the handle is checked again before use.
    engine::WaitAwaiter still = engine::whileTrue([self] { return self && self->isMoving; });
    co_await still;
    // The texts cross in two seconds, the top one from right to left and the bottom one from left
    // to right. The step is capped at exactly 1 and the exit test comes after placing, so the last
    // pass puts both at their end points.
    for (float t = 0;; t = std::min(1.0f, t + 0.5f * dt())) {
        LogicStormCurtain* c = self.get();
        if (c == nullptr) {
            co_return;
        }
        const float k = c->textAnimCurve.evaluate(t);
        if (engine::Text* label = c->topText_.get()) {
            if (auto* r = label->gameObject().getComponent<engine::RectTransform>()) {
                r->anchoredPosition = lerp(engine::Vec2{1440, -250}, engine::Vec2{-1440, -250}, k);
                r->markChanged();
            }
        }
        if (engine::Text* label = c->botText_.get()) {
            if (auto* r = label->gameObject().getComponent<engine::RectTransform>()) {
                r->anchoredPosition = lerp(engine::Vec2{-1440, 250}, engine::Vec2{1440, 250}, k);
                r->markChanged();
            }
        }
        if (t >= 1) {
            break;
        }
        co_await engine::nextFrame();
    }
}

engine::Routine LogicStormCurtain::intro(Self self) {
    engine::WaitAwaiter still = engine::whileTrue([self] { return self && self->isMoving; });
    co_await still;
    // The wait above ends either because the curtain stands still or because it no longer exists.
    if (!self) {
        co_return;
    }
    // The order matters: shut at once, pause 0.6 seconds, let the texts cross, then open. open()
    // starts a move only from a closed curtain, so it relies on this call.
    self->closeInsta();
    co_await engine::seconds(0.6);
    engine::Routine texts = textMove(self);
    co_await std::move(texts);
    if (LogicStormCurtain* c = self.get()) {
        c->open();
    }
}

// ---- tutorial ---------------------------------------------------------------------------

void LogicStorm_tutorial::init() {
    if (!main_) {
        main_ = at<engine::Text>(gameObject(), "Panel/MainText");
        skip_ = at<engine::Button>(gameObject(), "Panel/SkipBtn");
    }
}

void LogicStorm_tutorial::awake() {
    init();
    if (engine::Text* t = main_.get()) {
        // Nothing is visible until typewriter() reveals it, so the full text doesn't flash up
        // first.
        t->maxVisibleCharacters = 0;
    }
}

void LogicStorm_tutorial::show() {
    gameObject().setActive(true);
    init();
    // Cleared before the routine starts, because typewriter() quits as soon as it sees the flag
    // set.
    killCoroutine = false;
    startRoutine(typewriter(engine::Handle<LogicStorm_tutorial>(this)), "LogicStorm_tutorial.type");
}

void LogicStorm_tutorial::hide() {
    gameObject().setActive(false);
}

engine::Routine LogicStorm_tutorial::typewriter(engine::Handle<LogicStorm_tutorial> self) {
    engine::Text* t = self->main_.get();
    if (t == nullptr) {
        co_return;
    }
    // The length is taken once, so a text changed during typing is still revealed up to the old
    // count. At 0.03 seconds a step, a length of 100 takes about three seconds.
    const long count = static_cast<long>(t->text.size());
    t->maxVisibleCharacters = 0;
    for (long i = 0; i < count; ++i) {
        // Stopping leaves the visible count where it was; whoever sets killCoroutine must raise
        // maxVisibleCharacters to show the rest.
        if (!self || self->killCoroutine) {
            co_return;
        }
        if (engine::Text* label = self->main_.get()) {
            label->maxVisibleCharacters = i + 1;
        }
        co_await engine::seconds(0.03);
    }
}

}  // namespace minigames
