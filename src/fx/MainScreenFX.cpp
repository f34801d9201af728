// The effect layer over the phone.
#include "fx/MainScreenFX.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"

namespace fx {

namespace {

// Draws the full-screen effects with a black overlay, its clock and texts, and four filters on the
// same object. The public calls mostly set a flag and start a static routine that holds the
// component by handle and looks it up again after waiting. Fades started through startFade take
// turns, while glitches may run side by side and write to the same filters, so the last write
// counts. Looping glitches run while isGlitching is set; stepped ones end by their step count or a
// stop flag and share index_ as their place in the tables.
engine::Handle<MainScreenFX> instance;

constexpr const char* channelID = "ScreenFX_01";
constexpr const char* heartBeatClip = "SFX_heartBeat";
constexpr const char* gameOverClip = "SFX_gameOver";
// With "Reduce flashing": a glitch step at most every half second (with the switch-off, no
// more than three brightness swings in a second), a heartbeat at most once a second.
constexpr float calmStep = 0.5f;
// The beat itself takes half a second, so half a second of pause after it makes the full second.
constexpr float calmBeat = 0.5f;

// The stepped glitches' scales: intensity, shift and wait against the tables.
constexpr MainScreenFX::SteppedGlitch shortGlitch{1, 1, 0.25f,
                                                  &MainScreenFX::killPlayShortGlitchCoroutine};
// The wait scale of 0.2 turns a table wait of 0.8 seconds into 0.16.
constexpr MainScreenFX::SteppedGlitch shorterGlitch{0.5f, 0.5f, 0.2f,
                                                    &MainScreenFX::killPlayShorterGlitchCoroutine};
constexpr MainScreenFX::SteppedGlitch deathGlitch{
    1, 0.5f, 0.25f, &MainScreenFX::killPlayerDeathGlitchCoroutine, true};

// The still-running mark: after this long black it fades in over a second, then breathes
// between 30 % and all of its opacity, a breath every 2.4 s.
constexpr double stillRunningAfter = 3;
float stillRunningAlpha(double t) {
    constexpr double pi = 3.14159265358979323846;
    const double breath = 0.65 - 0.35 * std::cos(2 * pi * t / 2.4);
    return static_cast<float>(std::min(1.0, t) * breath);
}

// The machine's date and time, as the splash screen's clock starts from it.
game::NarrativeDateTime machineNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return game::fallbackNarrativeTime;
    }
    // The C library counts years from 1900 and months from 0, so 125 and 0 become 2025 and
    // January.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

// Each table has five rows, and one index picks the row in all of them, so they must keep the same
// length. The waits add up to 2 seconds before any scaling.
const GlitchTables& glitchTables() {
    static const GlitchTables tables{
        {{{100, -1}, {300, -2}, {500, 1}, {150, -1}, {300, 2}}},
        {{{100, 1}, {300, 10}, {500, 15}, {150, 1}, {300, -15}}},
        {10, 16, -12, -5, 11},
        {{{1, 100, 1}, {1, 2, 10}, {1, 2, 1}, {1, 8, 1}, {1, 2, 5}}},
        {0.8f, 0.2f, 0.4f, 0.1f, 0.5f},
    };
    return tables;
}

MainScreenFX* MainScreenFX::Instance() {
    return instance.get();
}

void MainScreenFX::awake() {
    engine::GameObject& self = gameObject();
    if (engine::GameObject* overlay = engine::referencedObject(self, fadeToBlackOverlayPath)) {
        fadeToBlackOverlay_ = overlay->handle();
        overlayImage_ = overlay->getComponent<engine::Image>();
        // Inactive until a fade needs it; setOverlay switches it on and off from then on.
        overlay->setActive(false);
    }
    ftbScreenClock_ = engine::componentAt<ui::FakeClock>(self, ftbScreenClockPath);
    gameOverText_ = engine::componentAt<engine::Text>(self, gameOverTextPath);
    gameOverText_endingName_ = engine::componentAt<engine::Text>(self, gameOverText_endingNamePath);
    stillRunningMark_ = engine::componentAt<engine::CanvasGroup>(self, stillRunningMarkPath);
    if (engine::CanvasGroup* mark = stillRunningMark_.get()) {
        mark->alpha = 0;
    }
    for (engine::Text* t : {gameOverText_.get(), gameOverText_endingName_.get()}) {
        if (t != nullptr) {
            t->gameObject().setActive(false);
        }
    }
    shaderBleedingColors_ = self.getComponent<engine::BleedingColorsFilter>();
    shaderCorruptedVram_ = self.getComponent<engine::CorruptedVramFilter>();
    shaderTint_ = self.getComponent<engine::TintFilter>();
    shaderBloom_ = self.getComponent<engine::BloomFilter>();
    // Every filter starts disabled, and each effect enables the ones it uses.
    for (engine::Component* f : std::initializer_list<engine::Component*>{
             shaderBleedingColors_.get(), shaderCorruptedVram_.get(), shaderTint_.get(),
             shaderBloom_.get()}) {
        if (f != nullptr) {
            f->setEnabled(false);
        }
    }
    instance = engine::Handle<MainScreenFX>(this);
}

void MainScreenFX::start() {
    // Read once here; resolutionFactor falls back to 9:16 as long as there is no usable size.
    currRes = engine::RectTransform::canvasSize();
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->addChannel_SFX(channelID, "SFXMain");
        sound->loadAudioClip("Audio/SFX/heartBeat", heartBeatClip, false);
        sound->loadAudioClip("Audio/SFX/gameOver", gameOverClip, false);
    }
    // A game saved in the dark loads in the dark. The flag is already 1, so the routine is started
    // directly instead of through turnOffTheLights.
    if (game::ScreenSeams* g = seams(); g != nullptr && g->getFlag(blackoutFlag) == 1) {
        startRoutine(IE_turnLights(Self(this), false), "MainScreenFX.lights");
    }
}

void MainScreenFX::onDestroy() {
    // Another instance may have taken over the shared handle; only its holder clears it.
    if (instance.get() == this) {
        instance = {};
    }
}

// Keeps shifts in proportion on screens of another shape: 1 at 9:16, and 0.5625 / 0.5 = 1.125 on a
// narrower 9:18 screen.
float MainScreenFX::resolutionFactor() const {
    const engine::Vec2 res = currRes.x > 0 && currRes.y > 0 ? currRes : engine::Vec2{9, 16};
    return 0.5625f / (res.x / res.y);
}

bool MainScreenFX::overlayActive() const {
    const engine::GameObject* o = fadeToBlackOverlay_.get();
    return o != nullptr && o->activeSelf();
}

float MainScreenFX::overlayAlpha() const {
    const engine::Image* image = overlayImage_.get();
    // An inactive overlay counts as fully clear, whatever colour its image still has.
    return overlayActive() && image != nullptr ? static_cast<float>(image->color.a) / 255.0f : 0;
}

// ---- the filters --------------------------------------------------------------------------

bool MainScreenFX::reduceFlashing() const {
    const game::ScreenSeams* g = seams();
    return g != nullptr && g->settings() && g->settings()->reduceFlashing;
}

// With reduced flashing, a wait of 0.1 seconds becomes 0.5 while one of 0.8 stays as it is. The
// setting is read at every step, so a change works on a glitch already running.
float MainScreenFX::stepWait(float seconds) const {
    return reduceFlashing() ? std::max(seconds, calmStep) : seconds;
}

// Reduced flashing halves the distance from the neutral value: a tint of -5 around 1 becomes 1 +
// (-6) * 0.5 = -2.
float MainScreenFX::swing(float value, float neutral) const {
    return reduceFlashing() ? neutral + (value - neutral) * 0.5f : value;
}

void MainScreenFX::bleeding(bool on, float intensity, float shift) {
    if (engine::BleedingColorsFilter* f = shaderBleedingColors_.get()) {
        f->setEnabled(on);
        f->intensity = swing(intensity, 0);
        f->shift = shift;
    }
}

// Leaves the filter's shift as the last effect set it, unlike bleeding, which sets both.
void MainScreenFX::bleedingIntensity(float intensity) {
    if (engine::BleedingColorsFilter* f = shaderBleedingColors_.get()) {
        f->setEnabled(true);
        f->intensity = swing(intensity, 0);
    }
}

void MainScreenFX::vram(bool on, float shift) {
    if (engine::CorruptedVramFilter* f = shaderCorruptedVram_.get()) {
        f->setEnabled(on);
        f->shift = shift;
    }
}

void MainScreenFX::tint(bool on, float y, float u, float v) {
    if (engine::TintFilter* f = shaderTint_.get()) {
        f->setEnabled(on);
        // The neutral value is 1 for all three, the same that IE_turnLights sets when the light
        // returns.
        f->y = swing(y, 1);
        f->u = swing(u, 1);
        f->v = swing(v, 1);
    }
}

void MainScreenFX::bleedingOff() {
    if (engine::BleedingColorsFilter* f = shaderBleedingColors_.get()) {
        f->setEnabled(false);
    }
}

void MainScreenFX::vramOff() {
    if (engine::CorruptedVramFilter* f = shaderCorruptedVram_.get()) {
        f->setEnabled(false);
    }
}

bool MainScreenFX::lightsOff() const {
    const game::ScreenSeams* g = seams();
    return g != nullptr && g->getFlag(blackoutFlag) == 1;
}

void MainScreenFX::tintOff() {
    // A glitch in the dark ends in the dark: the saved flag says the lights are off, and a
    // reload would put them out again.
    if (lightsOff()) {
        if (engine::TintFilter* f = shaderTint_.get()) {
            f->setEnabled(true);
            // These are the values IE_turnLights leaves for the dark; change both places together.
            f->y = 0.4f;
            f->u = 1;
            f->v = 1;
        }
    } else if (engine::TintFilter* f = shaderTint_.get()) {
        f->setEnabled(false);
    }
}

// progress is the linear position of the fade, and the curve turns it into opacity. The result is
// clamped because a curve may leave the range from 0 to 1 and the colour holds only a byte: a
// curve value of 0.5 is stored as 128.
void MainScreenFX::setOverlay(bool active, float progress) {
    fadeDtime = progress;
    if (engine::GameObject* o = fadeToBlackOverlay_.get();
        o != nullptr && o->activeSelf() != active) {
        o->setActive(active);
    }
    if (engine::Image* image = overlayImage_.get()) {
        const float a = std::clamp(fadeToBlackCurve.evaluate(progress), 0.0f, 1.0f);
        image->color = {0, 0, 0, static_cast<std::uint8_t>(std::lround(a * 255.0f))};
    }
}

// One loop at a time: a new one would set isGlitching for the old one too, so the old one is
// stopped by its id. An id of 0 means that there is none.
void MainScreenFX::startGlitchLoop(engine::Routine loop, const char* name) {
    if (glitchLoop_ != 0) {
        stopRoutine(glitchLoop_);
    }
    glitchLoop_ = startRoutine(std::move(loop), name);
}

// ---- the operations -----------------------------------------------------------------------

void MainScreenFX::startFade(float blackScreenTime, bool withGlitch,
                             std::optional<game::NarrativeDateTime> from,
                             game::NarrativeDateTime to) {
    // All the public fades come through here. Without a from time there is no clock, and to is
    // then not used.
    startRoutine(IE_FadeOutAndFadeIn(Self(this), blackScreenTime, withGlitch, from, to),
                 withGlitch ? "MainScreenFX.fadeToBlackWithGlitch" : "MainScreenFX.fadeToBlack");
}

void MainScreenFX::fadeToBlack(float blackScreenTime) {
    startFade(blackScreenTime, false, std::nullopt, {});
}

void MainScreenFX::fadeToBlack(float blackScreenTime, const game::NarrativeDateTime& from,
                               const game::NarrativeDateTime& to) {
    startFade(blackScreenTime, false, from, to);
}

void MainScreenFX::fadeToBlackWithGlitch(float blackScreenTime) {
    startFade(blackScreenTime, true, std::nullopt, {});
}

void MainScreenFX::fadeToBlackWithGlitch(float blackScreenTime, const game::NarrativeDateTime& from,
                                         const game::NarrativeDateTime& to) {
    startFade(blackScreenTime, true, from, to);
}

void MainScreenFX::glitch(float glitchTime) {
    // The glitch lasts two seconds longer than asked: glitch(3) runs for 5. A total below zero
    // counts as no time.
    startRoutine(IE_glitchFor(Self(this), 2 + glitchTime), "MainScreenFX.glitch");
}

// The filters go off at once, and the loop, which tests isGlitching before each step, ends at its
// next check without turning them on again.
void MainScreenFX::glitchOut() {
    bleedingOff();
    vramOff();
    tintOff();
    isGlitching = false;
}

void MainScreenFX::glitchIn_LogicStorm() {
    // Set before the loop starts, because the loop ends as soon as it finds this false.
    isGlitching = true;
    startGlitchLoop(IE_glitch_LogicStorm(Self(this)), "MainScreenFX.glitchLogicStorm");
}

// Leaves the tint alone, since the storm does not touch it, and stops the loop outright instead of
// letting it run out its wait.
void MainScreenFX::glitchOut_LogicStorm() {
    bleedingOff();
    vramOff();
    isGlitching = false;
    if (glitchLoop_ != 0) {
        stopRoutine(glitchLoop_);
        glitchLoop_ = 0;
    }
}

void MainScreenFX::playShortGlitch(int iterations) {
    // A stop request left from earlier would end the glitch before its first step.
    // IE_ShortCurruptedVramGlitch obeys this flag as well.
    killPlayShortGlitchCoroutine = false;
    startRoutine(IE_steppedGlitch(Self(this), iterations, shortGlitch), "MainScreenFX.shortGlitch");
}

void MainScreenFX::playShorterGlitch() {
    killPlayShorterGlitchCoroutine = false;
    startRoutine(IE_steppedGlitch(Self(this), 4, shorterGlitch), "MainScreenFX.shorterGlitch");
}

void MainScreenFX::playShortCurruptedVramGlitch(float strength, int iterations) {
    startRoutine(IE_ShortCurruptedVramGlitch(Self(this), iterations, strength),
                 "MainScreenFX.vramGlitch");
}

void MainScreenFX::playHeartBeatGlitch(std::vector<float> intervalsInSec) {
    startRoutine(IE_heartBeatGlitch(Self(this), std::move(intervalsInSec)),
                 "MainScreenFX.heartBeat");
}

void MainScreenFX::turnOffTheLights() {
    // The flag goes first, so a glitch that ends during the switch already finds the new state in
    // tintOff.
    setBlackoutFlag(false);
    startRoutine(IE_turnLights(Self(this), false), "MainScreenFX.lights");
}

void MainScreenFX::turnOnTheLights() {
    setBlackoutFlag(true);
    startRoutine(IE_turnLights(Self(this), true), "MainScreenFX.lights");
}

void MainScreenFX::setBlackoutFlag(bool lightsOn) {
    // The story's state changes as the switch begins; a save taken during the glitch loads
    // with the lights as they end.
    if (game::ScreenSeams* g = seams()) {
        // 1 means dark, which is what lightsOff and start test for.
        g->setFlag(blackoutFlag, lightsOn ? 0 : 1);
    }
}

void MainScreenFX::NPCDeathGlitch_in() {
    killPlayerDeathGlitchCoroutine = false;
    // The count stands for running until NPCDeathGlitch_out asks for the end. At the tables'
    // average wait of 0.4 seconds, scaled by 0.25, 999 steps are about 100 seconds.
    startRoutine(IE_steppedGlitch(Self(this), 999, deathGlitch), "MainScreenFX.deathGlitch");
}

void MainScreenFX::NPCDeathGlitch_out(float delay) {
    startRoutine(IE_NPCDeathGlitchOut(Self(this), delay), "MainScreenFX.deathGlitchOut");
}

void MainScreenFX::playGameOver(const std::optional<std::string>& endingName) {
    // No name becomes an empty text, and the routine then skips the second caption.
    startRoutine(IE_GameOverScreen(Self(this), endingName.value_or("")), "MainScreenFX.gameOver");
}

void MainScreenFX::changeBloomIntensity(float value) {
    if (engine::BloomFilter* f = shaderBloom_.get()) {
        // A negative or non-finite value counts as 0, which turns the filter off. The switch looks
        // at v before it is softened.
        const float v = std::isfinite(value) ? std::max(0.0f, value) : 0.0f;
        f->intensity = swing(v, 0);
        f->setEnabled(v > 0);
    }
}

// ---- the routines -------------------------------------------------------------------------

engine::Routine MainScreenFX::IE_FadeOutAndFadeIn(Self self, float blackScreenTime,
                                                  bool fadeWithGlitch,
                                                  std::optional<game::NarrativeDateTime> from,
                                                  game::NarrativeDateTime to) {
    // Skipping ends as soon as a fade is asked for, even if that fade still has to wait for its
    // turn.
    if (game::ScreenSeams* g = game::seamsOf(self)) {
        if (game::GameSettings* settings = g->settings()) {
            settings->isSkipping.store(false);
        }
    }
    // Fades take turns. There is no wait between seeing the flag clear and setting it below, so of
    // several waiting fades only one gets through.
    while (self && self->isRunningAnInstanceOf_IE_FadeOutAndFadeIn) {
        co_await engine::nextFrame();
    }
    MainScreenFX* fx = self.get();
    if (fx == nullptr) {
        co_return;
    }
    fx->isRunningAnInstanceOf_IE_FadeOutAndFadeIn = true;
    // Hidden first, so that a clock left from an earlier fade does not show on this one.
    if (ui::FakeClock* clock = fx->ftbScreenClock_.get()) {
        clock->hide();
    }
    if (fadeWithGlitch) {
        fx->isGlitching = true;
        fx->startGlitchLoop(IE_glitch(self), "MainScreenFX.glitchLoop");
        // Two seconds of glitch come before the darkening. The loop goes on through it and ends at
        // full black with glitchOut.
        co_await engine::seconds(2);
    }
    engine::Routine full = IE_fadeToBlackFullAction(self, blackScreenTime, from, to);
    co_await std::move(full);
    if ((fx = self.get()) != nullptr) {
        fx->isRunningAnInstanceOf_IE_FadeOutAndFadeIn = false;
    }
}

// Moves the overlay at a steady rate: from 0 to 1 at 0.25 per second takes 4 seconds. Clamping to
// the end value makes the comparison in the loop come true exactly. perSecond must be above zero,
// or the end is never reached.
engine::Routine MainScreenFX::IE_rampOverlay(Self self, float from, float to, float perSecond) {
    const float step = to > from ? perSecond : -perSecond;
    for (float progress = from; progress != to;) {
        progress =
            step > 0
                ? std::min(to, progress + static_cast<float>(engine::Time::deltaTime()) * step)
                : std::max(to, progress + static_cast<float>(engine::Time::deltaTime()) * step);
        if (MainScreenFX* fx = self.get()) {
            fx->setOverlay(true, progress);
        }
        co_await engine::nextFrame();
    }
    if (MainScreenFX* fx = self.get()) {
        // Ending clear also deactivates the overlay; ending dark keeps it active.
        fx->setOverlay(to > 0, to);
    }
}

engine::Routine MainScreenFX::IE_clockRace(engine::Handle<ui::FakeClock> clock,
                                           game::NarrativeDateTime from,
                                           game::NarrativeDateTime to) {
    if (ui::FakeClock* c = clock.get()) {
        c->setTime(from);  // while it is still hidden
    }
    co_await engine::seconds(1);
    engine::Routine in = ui::FakeClock::IE_fadeInOut(clock, true, 0.5f);
    co_await std::move(in);
    engine::Routine cycle = ui::FakeClock::IE_cycleTimeAnimation(clock, from, to);
    co_await std::move(cycle);
    // The clock stands at its final time for two seconds before it fades away.
    co_await engine::seconds(2);
    engine::Routine out = ui::FakeClock::IE_fadeInOut(clock, false, 1.0f);
    co_await std::move(out);
}

// Darkens for 4 seconds, holds black for the clock, if there is one, and for time, then clears in
// 2: without a clock, fadeToBlack(20) takes about 26 seconds.
engine::Routine MainScreenFX::IE_fadeToBlackFullAction(Self self, float time,
                                                       std::optional<game::NarrativeDateTime> from,
                                                       game::NarrativeDateTime to) {
    engine::Routine darken = IE_rampOverlay(self, 0, 1, 0.25f);
    co_await std::move(darken);
    MainScreenFX* fx = self.get();
    if (fx == nullptr) {
        co_return;
    }
    // The glitch is switched off only now, when the overlay is fully black and the change does not
    // show.
    fx->glitchOut();
    if (from) {
        engine::Routine race = IE_clockRace(fx->ftbScreenClock_, *from, to);
        co_await std::move(race);
    }
    if (game::ScreenSeams* g = game::seamsOf(self)) {
        // The story moves on before the black time starts, not after it, so its next line is read
        // behind the overlay.
        g->readNextLine();
    }
    engine::Routine black = IE_blackScreenTime(self, time);
    co_await std::move(black);
    engine::Routine clear = IE_rampOverlay(self, 1, 0, 0.5f);
    co_await std::move(clear);
}

engine::Routine MainScreenFX::IE_blackScreenTime(Self self, float time) {
    // A negative or non-finite time gives no black time at all. The mark needs three seconds, so a
    // shorter wait ends without it.
    const double end = engine::Time::time() + std::max(0.0f, std::isfinite(time) ? time : 0.0f);
    const double markFrom = engine::Time::time() + stillRunningAfter;
    // Stopped with its owner or at its end, the mark is gone.
    const engine::ScopeGuard hide([self] {
        if (MainScreenFX* fx = self.get(); fx != nullptr && fx->stillRunningMark_) {
            fx->stillRunningMark_->alpha = 0;
        }
    });
    while (engine::Time::time() < end) {
        MainScreenFX* fx = self.get();
        if (fx == nullptr) {
            co_return;
        }
        if (engine::CanvasGroup* mark = fx->stillRunningMark_.get()) {
            // The game-over texts say enough on their own.
            const engine::Text* over = fx->gameOverText_.get();
            const bool alone = over == nullptr || !over->gameObject().activeSelf();
            const double t = engine::Time::time() - markFrom;
            mark->alpha = alone && t > 0 ? stillRunningAlpha(t) : 0;
        }
        co_await engine::nextFrame();
    }
}

// Made for a caller that awaits it. Fading out leaves the overlay up, so a second call with
// fadeOut false has to clear it. A speedMultiplier of 2 darkens in 1 / 0.4 = 2.5 seconds; it must
// be above zero. This fade does not wait for the ones from startFade.
engine::Routine MainScreenFX::IE_fadeToBlack(bool fadeOut, float speedMultiplier) {
    // This routine is a member and may outlive the component, so the handle is taken before the
    // first wait and used from then on.
    const Self self(this);
    if (!fadeOut) {
        engine::Routine clear = IE_rampOverlay(self, 1, 0, 0.5f);
        co_await std::move(clear);
        co_return;
    }
    engine::Routine darken = IE_rampOverlay(self, 0, 1, 0.2f * speedMultiplier);
    co_await std::move(darken);
    if (!self) {
        co_return;
    }
    // The splash screen's clock races from the machine's time to the story's first night.
    engine::Routine race = IE_clockRace(self->ftbScreenClock_, machineNow(),
                                        game::NarrativeDateTime{2019, 1, 25, 1, 59, 0});
    co_await std::move(race);
    co_await engine::seconds(1);
}

engine::Routine MainScreenFX::IE_glitchFor(Self self, float seconds) {
    if (MainScreenFX* fx = self.get()) {
        fx->isGlitching = true;
        fx->startGlitchLoop(IE_glitch(self), "MainScreenFX.glitchLoop");
    }
    co_await engine::seconds(std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f);
    if (MainScreenFX* fx = self.get()) {
        // Ends whichever loop is running by then, and the short glitches' filters with it.
        fx->glitchOut();
    }
}

engine::Routine MainScreenFX::IE_glitch(Self self) {
    co_await engine::nextFrame();
    const GlitchTables& t = glitchTables();
    std::size_t index = 0;
    for (MainScreenFX* fx = self.get(); fx != nullptr && fx->isGlitching; fx = self.get()) {
        const float r = fx->resolutionFactor();
        fx->bleeding(true, t.bleeding[index].x, t.bleeding[index].y);
        fx->vram(true, t.corruptedVram[index] * r);
        fx->tint(true, t.tint[index].y, t.tint[index].u, t.tint[index].v);
        // The index moves on before the wait, so the pause comes from the row shown next, not from
        // the one just set.
        index = fx->next(index);
        co_await engine::seconds(fx->stepWait(t.waitForSec[index]));
    }
}

engine::Routine MainScreenFX::IE_glitch_LogicStorm(Self self) {
    co_await engine::nextFrame();
    const GlitchTables& t = glitchTables();
    std::size_t index = 0;
    for (MainScreenFX* fx = self.get(); fx != nullptr && fx->isGlitching; fx = self.get()) {
        // Only the second number of the row is used, as the intensity, and scaled by the screen's
        // shape; the shift stays at 1.
        fx->bleeding(true, t.bleeding2[index].y * fx->resolutionFactor(), 1);
        if (engine::CorruptedVramFilter* f = fx->shaderCorruptedVram_.get()) {
            // Sets the shift without enabling the filter, so it shows only where another effect
            // has switched it on.
            f->shift = 1;
        }
        index = fx->next(index);
        co_await engine::seconds(fx->stepWait(t.waitForSec[index]));
    }
}

// The short, the shorter and the death glitch: the bleeding and video-memory tables walked
// for a number of steps, each scaled, until the glitch's stop request; then off.
engine::Routine MainScreenFX::IE_steppedGlitch(Self self, int iterations, SteppedGlitch kind) {
    const GlitchTables& t = glitchTables();
    if (MainScreenFX* fx = self.get(); fx != nullptr && kind.withTint) {
        // The tint values are set once with the filter still off; each step then only has to
        // enable it.
        fx->tint(false, -5, 3, 10);
    }
    for (int i = 0; i < iterations; ++i) {
        MainScreenFX* fx = self.get();
        if (fx == nullptr) {
            co_return;
        }
        // Tested between steps, so a stop request takes effect when the current wait is over.
        if (fx->*kind.stop) {
            break;
        }
        // The place is kept between glitches: a new one goes on where the last stopped, and two at
        // once move the same index.
        const std::size_t index = fx->index_;
        fx->bleedingIntensity(t.bleeding[index].x * kind.intensity);
        fx->vram(true, t.corruptedVram[index] * fx->resolutionFactor() * kind.shift);
        if (engine::TintFilter* f = fx->shaderTint_.get(); f != nullptr && kind.withTint) {
            f->setEnabled(true);
        }
        fx->index_ = fx->next(index);
        // The death glitch turns a table wait of 0.8 seconds into 0.2; reduced flashing then
        // raises that to 0.5.
        co_await engine::seconds(fx->stepWait(t.waitForSec[fx->index_] * kind.wait));
    }
    // Reached after the last step and after a stop request alike, so both leave the filters off.
    if (MainScreenFX* fx = self.get()) {
        fx->bleedingOff();
        fx->vramOff();
        if (kind.withTint) {
            fx->tintOff();
        }
    }
}

engine::Routine MainScreenFX::IE_ShortCurruptedVramGlitch(Self self, int iterations,
                                                          float strength) {
    const GlitchTables& t = glitchTables();
    for (int i = 0; i < iterations; ++i) {
        MainScreenFX* fx = self.get();
        if (fx == nullptr) {
            co_return;
        }
        if (fx->killPlayShortGlitchCoroutine) {
            break;
        }
        const std::size_t index = fx->index_;
        fx->vram(true, strength * t.corruptedVram[index] * fx->resolutionFactor() * 0.5f);
        // Here the wait belongs to the row just shown, and the index moves on only afterwards,
        // unlike in the stepped glitches.
        co_await engine::seconds(fx->stepWait(t.waitForSec[index] * 0.5f));
        if ((fx = self.get()) == nullptr) {
            co_return;
        }
        fx->index_ = fx->next(index);
    }
    if (MainScreenFX* fx = self.get()) {
        fx->vramOff();
    }
}

// Each interval is one beat: the sound, half a second of bleeding, shift and tint along the curve,
// and then the interval as a pause. An empty list only switches the filters off.
engine::Routine MainScreenFX::IE_heartBeatGlitch(Self self, std::vector<float> intervalsInSec) {
    for (const float interval : intervalsInSec) {
        MainScreenFX* fx = self.get();
        if (fx == nullptr) {
            co_return;
        }
        audio::SoundManager::playEffect(channelID, heartBeatClip);
        if (engine::TintFilter* f = fx->shaderTint_.get()) {
            // Set once for the whole beat, while u and y follow the curve below. Reduced flashing
            // makes it 1 + 9 * 0.5 = 5.5.
            f->v = fx->swing(10, 1);
        }
        for (float progress = 0; progress < 1;) {
            if ((fx = self.get()) == nullptr) {
                co_return;
            }
            // Growing by 2 a second, progress runs through the curve in half a second; the last
            // frame may read it slightly past 1.
            progress += 2 * static_cast<float>(engine::Time::deltaTime());
            const float a = fx->heartBeatCurve.evaluate(progress);
            const float r = fx->resolutionFactor();
            // At the curve's value of 1 this gives an intensity of 10, a shift of 20 on a 9:16
            // screen and a tint y of -2.
            fx->bleedingIntensity(a * 10);
            fx->vram(true, a * 20 * r);
            if (engine::TintFilter* f = fx->shaderTint_.get()) {
                f->setEnabled(true);
                f->u = fx->swing(a, 1);
                f->y = fx->swing(a * -2, 1);
            }
            co_await engine::nextFrame();
        }
        if ((fx = self.get()) == nullptr) {
            co_return;
        }
        const float wait = fx->reduceFlashing() ? std::max(interval, calmBeat) : interval;
        co_await engine::seconds(std::isfinite(wait) ? std::max(0.0f, wait) : 0.0f);
    }
    if (MainScreenFX* fx = self.get()) {
        fx->bleedingOff();
        fx->vramOff();
        // In a blackout this brings back the dark tint that the beats have overwritten.
        fx->tintOff();
    }
}

engine::Routine MainScreenFX::IE_turnLights(Self self, bool on) {
    // Both directions start with five steps of glitch. A stop request for the short glitch only
    // makes the switch come sooner.
    engine::Routine glitch = IE_steppedGlitch(self, 5, shortGlitch);
    co_await std::move(glitch);
    MainScreenFX* fx = self.get();
    if (fx == nullptr) {
        co_return;
    }
    if (engine::TintFilter* f = fx->shaderTint_.get()) {
        // The dark is the tint filter itself with y at 0.4, so light means turning it off.
        f->setEnabled(!on);
        f->y = on ? 1.0f : 0.4f;
        f->u = 1;
        f->v = 1;
    }
}

engine::Routine MainScreenFX::IE_NPCDeathGlitchOut(Self self, float delay) {
    co_await engine::seconds(std::isfinite(delay) ? std::max(0.0f, delay) : 0.0f);
    if (MainScreenFX* fx = self.get()) {
        // Only raises the flag; the death glitch sees it before its next step and switches its own
        // filters off.
        fx->killPlayerDeathGlitchCoroutine = true;
    }
}

// Timed against a fade that glitches for 2 seconds, darkens for 4 and stays black for 20. The main
// text appears at 4 seconds, the ending name at 6, both go at 10 and the save loads at 12, well
// before the black ends at 26. Without a name the texts go at 7 and the load comes at 9.
engine::Routine MainScreenFX::IE_GameOverScreen(Self self, std::string endingName) {
    MainScreenFX* fx = self.get();
    if (fx == nullptr) {
        co_return;
    }
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->stopAllChannels(audio::ChannelType::OST);
    }
    audio::SoundManager::playEffect(channelID, gameOverClip);
    if (engine::Text* name = fx->gameOverText_endingName_.get()) {
        // Written while the label is still hidden, so an earlier ending's name does not appear.
        name->text = endingName;
    }
    fx->fadeToBlackWithGlitch(20);
    co_await engine::seconds(4);
    // Takes the label as a pointer to member and looks up component and label on each call, so it
    // does nothing once either is gone.
    const auto show = [&self](engine::Handle<engine::Text> MainScreenFX::*label, bool on) {
        if (MainScreenFX* f = self.get()) {
            if (engine::Text* t = (f->*label).get()) {
                t->gameObject().setActive(on);
            }
        }
    };
    if ((fx = self.get()) == nullptr) {
        co_return;
    }
    fx->playShortGlitch(6);
    show(&MainScreenFX::gameOverText_, true);
    co_await engine::seconds(2);
    if (!endingName.empty()) {
        if ((fx = self.get()) == nullptr) {
            co_return;
        }
        fx->playShorterGlitch();
        show(&MainScreenFX::gameOverText_endingName_, true);
        co_await engine::seconds(3);
    }
    if ((fx = self.get()) == nullptr) {
        co_return;
    }
    fx->playShortGlitch(6);
    co_await engine::seconds(1);
    show(&MainScreenFX::gameOverText_, false);
    show(&MainScreenFX::gameOverText_endingName_, false);
    co_await engine::seconds(2);
    if (game::ScreenSeams* g = game::seamsOf(self); g != nullptr && self) {
        g->loadLatestAutoSave();
    }
}

// The mark's path is not among the properties read here, so it keeps the value the class gives it.
void registerMainScreenFXComponents() {
    engine::ComponentRegistry::instance().add("MainScreenFX", [](const engine::PropertyReader& p) {
        auto fx = std::make_unique<MainScreenFX>();
        p.read("fadeToBlackOverlay", fx->fadeToBlackOverlayPath);
        p.read("ftbScreenClock", fx->ftbScreenClockPath);
        p.read("gameOverText", fx->gameOverTextPath);
        p.read("gameOverText_endingName", fx->gameOverText_endingNamePath);
        p.read("fadeToBlackCurve", fx->fadeToBlackCurve);
        p.read("heartBeatCurve", fx->heartBeatCurve);
        return fx;
    });
}

}  // namespace fx
