// MainScreenFX: the effect layer over the whole phone. A black overlay for the fades, with
// a clock on the black screen when narrative time jumps; the glitch looks, made by driving
// the screen filters on this object (colour bleeding, corrupted video memory, tint) from
// five tables walked in a loop; bloom; the lights going out; the heartbeat; and the
// game-over screen. Every effect is a routine of the frame loop; only the fades release the
// story, once the screen is fully black.
//
// For photosensitive players ("Reduce flashing" in the settings) the glitch steps come at
// most twice a second, heartbeats at most once a second, and every brightness swing, bloom
// included, is halved.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Routine.h"
#include "engine/render/ScreenFilters.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"
#include "ui/FakeClock.h"

namespace fx {

struct TintValues {
    float y = 1, u = 1, v = 1;
};

// The five glitch tables, walked together by one index 0..4.
struct GlitchTables {
    std::array<engine::Vec2, 5> bleeding{};   // intensity, shift
    std::array<engine::Vec2, 5> bleeding2{};  // the Logic Storm loop reads its y
    std::array<float, 5> corruptedVram{};
    std::array<TintValues, 5> tint{};
    std::array<float, 5> waitForSec{};
};
const GlitchTables& glitchTables();

// The story flag that keeps the lights off across saves.
inline constexpr const char* blackoutFlag = "ScreenFX_isBlackoutOn";

class MainScreenFX final : public engine::Cloneable<MainScreenFX>,
                           public game::I_MainScreenFX,
                           public game::UsesScreenSeams {
public:
    // Parts below this object, by path.
    std::string fadeToBlackOverlayPath = "FadeToBlackOverlay";
    std::string ftbScreenClockPath = "FtbScreenClock";
    std::string gameOverTextPath = "GameOverText";
    std::string gameOverText_endingNamePath = "GameOverText_endingName";
    // A quiet mark on a long black screen that says the game goes on (see blackScreenTime).
    std::string stillRunningMarkPath = "FadeToBlackOverlay/StillRunning";
    // Fade progress (0..1) to the overlay's alpha, and a pulse's progress to its strength.
    engine::AnimationCurve fadeToBlackCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);
    engine::AnimationCurve heartBeatCurve{{{0, 0, 0, 8}, {0.2f, 1, 0, 0}, {1, 0, -1.5f, 0}}};

    static MainScreenFX* Instance();

    // I_MainScreenFX
    void fadeToBlack(float blackScreenTime) override;
    void fadeToBlack(float blackScreenTime, const game::NarrativeDateTime& from,
                     const game::NarrativeDateTime& to) override;
    void fadeToBlackWithGlitch(float blackScreenTime) override;
    void fadeToBlackWithGlitch(float blackScreenTime, const game::NarrativeDateTime& from,
                               const game::NarrativeDateTime& to) override;
    void glitch(float glitchTime) override;
    void glitchOut() override;
    void glitchIn_LogicStorm() override;
    void glitchOut_LogicStorm() override;
    void playShortGlitch(int iterations) override;
    void playShorterGlitch() override;
    void killShortGlitch() override { killPlayShortGlitchCoroutine = true; }
    void killShorterGlitch() override { killPlayShorterGlitchCoroutine = true; }
    void playShortCurruptedVramGlitch(float strength, int iterations) override;
    void playHeartBeatGlitch(std::vector<float> intervalsInSec) override;
    void turnOffTheLights() override;
    void turnOnTheLights() override;
    void NPCDeathGlitch_in() override;
    void NPCDeathGlitch_out(float delay) override;
    void playGameOver(const std::optional<std::string>& endingName) override;
    void changeBloomIntensity(float value) override;
    engine::Routine IE_fadeToBlack(bool fadeOut, float speedMultiplier) override;

    // R: shifts look the same on any aspect ratio as on a 9:16 portrait screen.
    float resolutionFactor() const;
    bool overlayActive() const;
    float overlayAlpha() const;
    // The still-running mark's opacity (0 while it does not show).
    float stillRunningMarkAlpha() const {
        const engine::CanvasGroup* mark = stillRunningMark_.get();
        return mark != nullptr ? mark->alpha : 0;
    }
    ui::FakeClock* screenClock() const { return ftbScreenClock_.get(); }
    engine::Text* gameOverText() const { return gameOverText_.get(); }
    engine::Text* gameOverText_endingName() const { return gameOverText_endingName_.get(); }

    float fadeDtime = 0;
    bool isGlitching = false;
    bool killPlayShortGlitchCoroutine = false;
    bool killPlayShorterGlitchCoroutine = false;
    bool killPlayerDeathGlitchCoroutine = false;
    bool isRunningAnInstanceOf_IE_FadeOutAndFadeIn = false;
    engine::Vec2 currRes{};

    // How a stepped glitch scales the tables, and its stop request.
    struct SteppedGlitch {
        float intensity;
        float shift;
        float wait;
        bool MainScreenFX::*stop;
        bool withTint = false;
    };

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void setBlackoutFlag(bool lightsOn);
    using Self = engine::Handle<MainScreenFX>;

    static engine::Routine IE_FadeOutAndFadeIn(Self self, float blackScreenTime,
                                               bool fadeWithGlitch,
                                               std::optional<game::NarrativeDateTime> from,
                                               game::NarrativeDateTime to);
    static engine::Routine IE_fadeToBlackFullAction(Self self, float time,
                                                    std::optional<game::NarrativeDateTime> from,
                                                    game::NarrativeDateTime to);
    // The overlay's progress from one value to the other at a rate a second; at 0 the overlay
    // goes away.
    static engine::Routine IE_rampOverlay(Self self, float from, float to, float perSecond);
    // On the black screen: the clock fades in, races from one time to the other, fades out.
    static engine::Routine IE_clockRace(engine::Handle<ui::FakeClock> clock,
                                        game::NarrativeDateTime from, game::NarrativeDateTime to);
    static engine::Routine IE_glitch(Self self);
    static engine::Routine IE_glitch_LogicStorm(Self self);
    static engine::Routine IE_steppedGlitch(Self self, int iterations, SteppedGlitch kind);
    static engine::Routine IE_ShortCurruptedVramGlitch(Self self, int iterations, float strength);
    static engine::Routine IE_heartBeatGlitch(Self self, std::vector<float> intervalsInSec);
    static engine::Routine IE_turnLights(Self self, bool on);
    static engine::Routine IE_NPCDeathGlitchOut(Self self, float delay);
    static engine::Routine IE_GameOverScreen(Self self, std::string endingName);
    static engine::Routine IE_glitchFor(Self self, float seconds);
    // The black-screen time of a fade: `time` seconds of game time. Once the screen has stood
    // black for stillRunningAfter seconds with nothing on it, the still-running mark breathes
    // until the time is up, so that a long black never looks like a game that has hung.
    static engine::Routine IE_blackScreenTime(Self self, float time);

    void startFade(float blackScreenTime, bool withGlitch,
                   std::optional<game::NarrativeDateTime> from, game::NarrativeDateTime to);
    // The glitch loops, one at a time: a new one replaces the one running.
    void startGlitchLoop(engine::Routine loop, const char* name);
    void setOverlay(bool active, float progress);
    // The filters' switches and numbers, as the glitches write them.
    void bleeding(bool on, float intensity, float shift);
    void bleedingIntensity(float intensity);
    void vram(bool on, float shift);
    void tint(bool on, float y, float u, float v);
    // Switches a filter off; the tint stays as the blackout's while the lights are off.
    void bleedingOff();
    void vramOff();
    void tintOff();
    bool lightsOff() const;
    // What the photosensitivity setting makes of a step's wait and a swing's strength.
    bool reduceFlashing() const;
    float stepWait(float seconds) const;
    float swing(float value, float neutral) const;
    std::size_t next(std::size_t index) const { return (index + 1) % 5; }

    engine::Handle<engine::GameObject> fadeToBlackOverlay_;
    engine::Handle<engine::Image> overlayImage_;
    engine::Handle<ui::FakeClock> ftbScreenClock_;
    engine::Handle<engine::Text> gameOverText_;
    engine::Handle<engine::Text> gameOverText_endingName_;
    engine::Handle<engine::CanvasGroup> stillRunningMark_;
    engine::Handle<engine::BleedingColorsFilter> shaderBleedingColors_;
    engine::Handle<engine::CorruptedVramFilter> shaderCorruptedVram_;
    engine::Handle<engine::TintFilter> shaderTint_;
    engine::Handle<engine::BloomFilter> shaderBloom_;
    engine::RoutineId glitchLoop_ = 0;
    std::size_t index_ = 0;
};

void registerMainScreenFXComponents();

}  // namespace fx
