// CreditsPanelScript: the credits at the end of the story. The screen fades to black and
// lines rise from below the screen to far above it, one after another, a glitch for each:
// section titles large, names normal, links and track titles small. The story waits until
// they have ended.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace fx {

// One line of the roll, of a kind that gives its size, and the pause after it in seconds.
struct CreditsStep {
    enum class Kind { Title, Normal, Link, Track };
    Kind kind;
    std::string text;
    float waitAfter = 0;
};
// What the credits say, in order: who made the game and what it is made with.
const std::vector<CreditsStep>& creditsRoll();

class CreditsPanelScript final : public engine::Cloneable<CreditsPanelScript>,
                                 public game::I_Credits,
                                 public game::UsesScreenSeams {
public:
    float TitleFontSize = 140;
    float StandardFontSize = 110;
    static constexpr float LinkFontSize = 70;
    static constexpr float TrackFontSize = 75;
    // A line's journey takes 1 / slideSpeed seconds.
    float slideSpeed = 0.01f;
    std::string clonePath = "CreditLine";
    std::string canvasGroupPath;  // this object's own group when empty
    engine::AnimationCurve msgSlideAnimCurve = engine::AnimationCurve::linear(0, 0, 1, 1);

    static CreditsPanelScript* Instance();

    void creditsScript_MAIN() override;
    void runCredits(int endingID);
    void setVisible(bool visible);
    bool isVisible() const;
    // A line of that size; the routine ends when the next line may follow.
    engine::Routine addText(std::string txt, bool isTitle);
    engine::Routine addText(std::string txt, float fontSize);
    // The lines rising now.
    std::vector<engine::Text*> lines() const;
    bool isRolling() const { return rolling_; }

protected:
    void awake() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<CreditsPanelScript>;
    static engine::Routine roll(Self self);
    static engine::Routine slideMsg(Self self, engine::Handle<engine::RectTransform> msgTransf);

    engine::Handle<engine::GameObject> clone_;
    engine::Handle<engine::CanvasGroup> canvasGroup_;
    std::vector<engine::Handle<engine::Text>> lines_;
    bool rolling_ = false;
};

void registerCreditsComponents();

}  // namespace fx
