// PostCredits: the epilogue after the credits. News-style texts are typed onto a dark screen
// over the characters' pictures, which fade in and out; each text waits for the Next button
// (or Submit); a closing card ends it, and the game starts again from the very beginning
// with the intro. The story picks the epilogue by its name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace fx {

// The epilogues' background pictures, each a group whose opacity fades.
enum class EpilogueBg : std::uint8_t {
    NONE,
    TAVIK,
    TAVIK_ISOBRA,
    SOLENNE_ISOBRA_NADRIC,
    MIRRA,
    CORLAN,
    JORVEK,
    WENNA,
    WENNA_SOLENNE_ISOBRA_NADRIC,
    ROSKEL,
    SIVANNE,
    Count,
};
inline constexpr std::size_t epilogueBgCount = static_cast<std::size_t>(EpilogueBg::Count);
// Their object names below the screen: "bg_" and the characters.
const char* epilogueBgName(EpilogueBg bg);

// One step of an epilogue.
struct EpilogueStep {
    enum class Kind {
        Type,     // type the text
        Pause,    // wait for Next
        FadeIn,   // fade a background in
        FadeOut,  // fade the text out, and the background when one is given
        Flash,    // a glitch and a glimpse of Mirra
        Wait,     // seconds
        Finish,   // hide and start again from the beginning
    };
    Kind kind;
    std::string text;
    std::optional<EpilogueBg> bg;
    float seconds = 0;
};
// The steps of the epilogue of that name, or none for a name that is no epilogue.
std::optional<std::vector<EpilogueStep>> epilogueFor(const std::string& endingName);

class PostCredits final : public engine::Cloneable<PostCredits>,
                          public game::I_PostCredits,
                          public engine::IActionHandler,
                          public game::UsesScreenSeams {
public:
    std::string textPath = "Foreground/Text";
    std::string textShadowPath = "Foreground/TextShadow";
    std::string foregroundTextCanvasGroupPath = "Foreground";
    std::string nextBtnPath = "NextBtn";
    std::string backgroundsPath = "Backgrounds";
    engine::AnimationCurve fadeCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    static PostCredits* Instance();

    void run(const std::string& endingName) override;
    void setVisible(bool visible);
    void onClick_NextBtn() { nextTrigger = true; }
    void onAction(engine::ActionEvent& event) override;

    bool nextTrigger = false;
    std::string msg;
    bool isPlaying() const { return playing_; }
    engine::Text* text() const { return text_.get(); }
    engine::Button* nextBtn() const { return nextBtn_.get(); }
    float backgroundAlpha(EpilogueBg bg) const;
    float foregroundAlpha() const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<PostCredits>;
    static engine::Routine play(Self self, std::vector<EpilogueStep> steps);
    static engine::Routine loadText(Self self, std::string txt);
    static engine::Routine PAUSE(Self self);
    static engine::Routine fadeBG(Self self, bool fadeIn, std::optional<EpilogueBg> bg);
    static engine::Routine flash(Self self);
    void finish();
    void setBgAlpha(EpilogueBg bg, float alpha);

    engine::Handle<engine::Text> text_;
    engine::Handle<engine::Text> textShadow_;
    engine::Handle<engine::CanvasGroup> canvasGroup_;
    engine::Handle<engine::CanvasGroup> foregroundTextCanvasGroup_;
    engine::Handle<engine::Button> nextBtn_;
    std::array<engine::Handle<engine::CanvasGroup>, epilogueBgCount> bgs_{};
    bool playing_ = false;
};

void registerPostCreditsComponents();

}  // namespace fx
