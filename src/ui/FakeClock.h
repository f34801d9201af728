// FakeClock: the phone's clock display. It shows the time it is given — the story's
// narrative time, never the machine's — as "hh:mm", the AM/PM designator and the date, in
// English whatever the machine's language. It fades in and out and can race from one time to
// another (the fade-to-black screen does); it keeps no time of its own.
#pragma once

#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Text.h"
#include "game/NarrativeTime.h"
#include "game/ScreenParts.h"

namespace ui {

// The three texts a time shows as.
struct ClockTexts {
    std::string time;        // "09:22", a 12-hour clock
    std::string designator;  // "AM" or "PM"
    std::string date;        // "Fri, 05 Feb 2021"
};
ClockTexts clockTexts(const game::NarrativeDateTime& t);
// The time some minutes later (or earlier), across days, months and years.
game::NarrativeDateTime addMinutes(const game::NarrativeDateTime& t, long long minutes);
long long minutesBetween(const game::NarrativeDateTime& from, const game::NarrativeDateTime& to);

class FakeClock final : public engine::Cloneable<FakeClock>, public game::UsesScreenSeams {
public:
    // The labels by paths below this object.
    std::string timeTxtPath = "Time";
    std::string AMPMTxtPath = "AMPM";
    std::string DateTxtPath = "Date";
    engine::AnimationCurve fadeCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);
    engine::AnimationCurve timeCycleCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    void setTime(const game::NarrativeDateTime& time);
    // Fades in over 2 s, out over 1 s, on the director: they finish even if the clock's
    // object goes inactive.
    void fadeIn();
    void fadeOut();
    // Transparent at once.
    void hide();
    static engine::Routine IE_fadeInOut(engine::Handle<FakeClock> self, bool fadeIn,
                                        float speedMult);
    // Races in a second to one minute before `to`, then a second later shows `to`.
    static engine::Routine IE_cycleTimeAnimation(engine::Handle<FakeClock> self,
                                                 game::NarrativeDateTime from,
                                                 game::NarrativeDateTime to);
    const ClockTexts& shown() const { return shown_; }
    engine::Text* timeText() const { return timeTxt_.get(); }

protected:
    void awake() override;
    void start() override;

private:
    void setAlpha(float alphaFromStart, engine::Color32 start, engine::Color32 target);

    engine::Handle<engine::Text> timeTxt_;
    engine::Handle<engine::Text> AMPMTxt_;
    engine::Handle<engine::Text> DateTxt_;
    ClockTexts shown_;
};

void registerClockComponents();

}  // namespace ui
