// The phone's clock.
#include "ui/FakeClock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "ui/OnDirector.h"
#include "ui/UIBlink.h"

namespace ui {

namespace {

using namespace std::chrono;

// Turns a narrative time into texts and shows them on three labels. The helpers go through
// chrono's seconds since 1970, so adding and subtracting cross days, months and years. setTime()
// writes the texts to the labels; awake() must have found them first, and a missing label is
// skipped. Both routines hold the clock by a handle and look it up again after each wait, since it
// may have gone in between.
constexpr std::array<const char*, 7> dayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// month must be 1 to 12; a day past the month's end runs over, so 30 February 2021 counts as 2
// March.
sys_seconds toSeconds(const game::NarrativeDateTime& t) {
    const sys_days d =
        year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    return d + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

game::NarrativeDateTime fromSeconds(sys_seconds s) {
    // floor rounds to the earlier midnight even before 1970, so the time of day never comes out
    // negative.
    const sys_days d = floor<std::chrono::days>(s);
    const year_month_day ymd{d};
    const hh_mm_ss<seconds> time{s - d};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

}  // namespace

ClockTexts clockTexts(const game::NarrativeDateTime& t) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    const sys_days d =
        year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    // c_encoding() counts from Sunday as 0, the order of dayNames.
    const unsigned weekdayIndex = weekday{d}.c_encoding();
    return {
        fmt::format("{:02}:{:02}", hour12, t.minute), t.hour < 12 ? "AM" : "PM",
        fmt::format("{}, {:02} {} {:04}", dayNames[weekdayIndex], t.day,
                    monthNames[static_cast<std::size_t>(std::clamp(t.month, 1, 12) - 1)], t.year)};
}

game::NarrativeDateTime addMinutes(const game::NarrativeDateTime& t, long long m) {
    return fromSeconds(toSeconds(t) + minutes{m});
}

// Part minutes are cut toward zero: 90 s gives 1, -90 s gives -1.
long long minutesBetween(const game::NarrativeDateTime& from, const game::NarrativeDateTime& to) {
    return duration_cast<minutes>(toSeconds(to) - toSeconds(from)).count();
}

void FakeClock::awake() {
    timeTxt_ = engine::componentAt<engine::Text>(gameObject(), timeTxtPath);
    AMPMTxt_ = engine::componentAt<engine::Text>(gameObject(), AMPMTxtPath);
    DateTxt_ = engine::componentAt<engine::Text>(gameObject(), DateTxtPath);
}

void FakeClock::start() {
    // Replaces a time set before start() ran.
    setTime({2021, 2, 5, 21, 22, 23});
}

void FakeClock::setTime(const game::NarrativeDateTime& time) {
    // An invalid time leaves the labels and shown_ as they were.
    if (!game::isValidDateTime(time)) {
        return;
    }
    shown_ = clockTexts(time);
    if (engine::Text* t = timeTxt_.get()) {
        t->text = shown_.time;
    }
    if (engine::Text* t = AMPMTxt_.get()) {
        t->text = shown_.designator;
    }
    if (engine::Text* t = DateTxt_.get()) {
        t->text = shown_.date;
    }
}

void FakeClock::setAlpha(float a, engine::Color32 start, engine::Color32 target) {
    const engine::Color32 c = blendColor(start, target, a);
    for (auto* t : {timeTxt_.get(), AMPMTxt_.get(), DateTxt_.get()}) {
        if (t != nullptr) {
            t->color = c;
        }
    }
}

void FakeClock::hide() {
    if (engine::Text* t = timeTxt_.get()) {
        // The time label's colour, made transparent, goes to all three labels.
        engine::Color32 clear = t->color;
        clear.a = 0;
        setAlpha(1, clear, clear);
    }
}

void FakeClock::fadeIn() {
    startOnDirector(IE_fadeInOut(engine::Handle<FakeClock>(this), true, 0.5f), *this, seams(),
                    "FakeClock.fadeIn");
}

void FakeClock::fadeOut() {
    startOnDirector(IE_fadeInOut(engine::Handle<FakeClock>(this), false, 1.0f), *this, seams(),
                    "FakeClock.fadeOut");
}

engine::Routine FakeClock::IE_fadeInOut(engine::Handle<FakeClock> self, bool fadeIn,
                                        float speedMult) {
    FakeClock* c = self.get();
    if (c == nullptr || !c->timeTxt_) {
        co_return;
    }
    // The fade sets out from the time label's present colour, so one begun halfway through another
    // goes on from there.
    const engine::Color32 start = c->timeTxt_->color;
    engine::Color32 target = start;
    target.a = fadeIn ? 255 : 0;
    for (float t = 0; t < 1;) {
        // t reaches 1 after 1 / speedMult seconds: 0.5 gives 2 s.
        t += static_cast<float>(engine::Time::deltaTime()) * speedMult;
        if ((c = self.get()) == nullptr) {
            co_return;
        }
        c->setAlpha(c->fadeCurve.evaluate(t), start, target);
        co_await engine::nextFrame();
    }
}

engine::Routine FakeClock::IE_cycleTimeAnimation(engine::Handle<FakeClock> self,
                                                 game::NarrativeDateTime from,
                                                 game::NarrativeDateTime to) {
    // The race stops a minute short: from 21:00 to 22:00 span is 59. At k = 0.5 the floor of 29.5
    // shows 21:29.
    const long long span = minutesBetween(from, to) - 1;
    for (float t = 0; t < 1;) {
        t += static_cast<float>(engine::Time::deltaTime());
        FakeClock* c = self.get();
        if (c == nullptr) {
            co_return;
        }
        // A long last frame can push t past 1; the curve is read at 1 at most.
        const float k = c->timeCycleCurve.evaluate(std::min(t, 1.0f));
        c->setTime(
            addMinutes(from, static_cast<long long>(std::floor(static_cast<double>(span) * k))));
        co_await engine::nextFrame();
    }
    co_await engine::seconds(1);
    if (FakeClock* c = self.get()) {
        c->setTime(to);
    }
}

void registerClockComponents() {
    engine::ComponentRegistry::instance().add("FakeClock", [](const engine::PropertyReader& p) {
        auto clock = std::make_unique<FakeClock>();
        // awake() looks the labels up by these paths, so they have to be set before it runs.
        p.read("timeTxt", clock->timeTxtPath);
        p.read("AMPMTxt", clock->AMPMTxtPath);
        p.read("DateTxt", clock->DateTxtPath);
        p.read("fadeCurve", clock->fadeCurve);
        p.read("timeCycleCurve", clock->timeCycleCurve);
        return clock;
    });
}

}  // namespace ui
