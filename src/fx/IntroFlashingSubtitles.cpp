// The opening cinematic.
#include "fx/IntroFlashingSubtitles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Numbers.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "ui/Typewriter.h"

namespace fx {

namespace {

// Plays the opening as a chain of routines. On awake each label is moved off screen and its
// resting place remembered; start registers the music; run then checks with the screen seams
// whether the intro is wanted, and starts music and animation together. The animation takes the
// subtitles one by one, each slide starting its own typewriter, and ends with a fade to black and
// a delayed restart of the game. The routines are static and hold the component only by handle, so
// they look it up again after a wait and stop once it is gone.
engine::Handle<IntroFlashingSubtitles> instance;

constexpr const char* channelID = "ElevatorIntro";
constexpr const char* clipTag = "ElevatorIntro_IntroElevatorScene";
// The subtitles wait this far to either side until they slide in.
constexpr float offScreen = 1440;

// Negative, infinite and not-a-number times all become 0, so a bad scene value shortens the intro
// instead of stalling it.
float finiteWait(float seconds) {
    return std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
}

}  // namespace

// The pauses add up to 10.75 seconds. Each of the nineteen beats also takes about half a second in
// IE_heartBeatGlitch, so the whole pulse lasts a little over 20 seconds.
const std::vector<float>& introHeartBeatIntervals() {
    static const std::vector<float> intervals{0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.2f, 0.2f,
                                              0.2f,  0.2f,  0.2f,  0.4f,  0.4f,  0.4f, 0.4f,
                                              0.4f,  1.0f,  1.0f,  2.0f,  3.0f};
    return intervals;
}

IntroFlashingSubtitles* IntroFlashingSubtitles::Instance() {
    return instance.get();
}

// Null for an index past the labels and for a path whose label was not found, so callers must
// check it.
engine::Text* IntroFlashingSubtitles::sub(std::size_t i) const {
    return i < subs_.size() ? subs_[i].get() : nullptr;
}

void IntroFlashingSubtitles::awake() {
    engine::GameObject& self = gameObject();
    for (const std::string& path : subsPaths) {
        // A path without a label still gets its entry: one index serves the labels, their resting
        // places and both timing lists.
        subs_.emplace_back(engine::componentAt<engine::Text>(self, path));
    }
    if (engine::GameObject* bg = engine::referencedObject(self, backgroundPath)) {
        background_ = bg->handle();
        bg->setActive(false);
    }
    subs_OrigTransform.clear();
    for (std::size_t i = 0; i < subs_.size(); ++i) {
        engine::Text* t = subs_[i].get();
        auto* rect = t != nullptr ? t->gameObject().getComponent<engine::RectTransform>() : nullptr;
        if (rect == nullptr) {
            // A placeholder keeps the later positions at their own index.
            subs_OrigTransform.push_back({});
            continue;
        }
        subs_OrigTransform.push_back(rect->anchoredPosition);
        // Even lines wait on the left, odd ones on the right: a label resting at x = 100 waits at
        // -1340 as the first line, at 1540 as the second.
        rect->anchoredPosition.x += i % 2 == 0 ? -offScreen : offScreen;
        rect->markChanged();
        t->maxVisibleCharacters = 0;
    }
    // runAnimation schedules the ending by this name, so the two strings must stay the same.
    registerInvocable("endIntro", [this] { endIntro(); });
    instance = engine::Handle<IntroFlashingSubtitles>(this);
}

void IntroFlashingSubtitles::start() {
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->addChannel_OST(channelID, "OSTMain");
        sound->loadAudioClip("Audio/OST/Intro/IntroElevatorScene", clipTag, false);
        // The subtitles keep time with the music from its first note: an intro that will run
        // has its clip decoded now rather than when it first plays.
        if (game::ScreenSeams* g = seams(); g != nullptr && g->shouldRunIntroOnStartUp()) {
            sound->prepareClip(clipTag);
        }
    }
}

void IntroFlashingSubtitles::onDestroy() {
    // Only the component that holds the shared handle clears it; destroying another one leaves it
    // alone.
    if (instance.get() == this) {
        instance = {};
    }
}

// A repeated call while running does nothing. When no intro is wanted, the object switches itself
// off instead.
void IntroFlashingSubtitles::run() {
    if (isRunning) {
        return;
    }
    game::ScreenSeams* g = seams();
    if (g == nullptr || !g->shouldRunIntroOnStartUp()) {
        gameObject().setActive(false);
        return;
    }
    g->lockBackToMainMenuBtn(true);
    isRunning = true;
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->playChannel(audio::ChannelType::OST, channelID, clipTag, 1, false, false, true,
                           0.5f);
    }
    startRoutine(runAnimation(Self(this)), "IntroFlashingSubtitles.runAnimation");
}

void IntroFlashingSubtitles::displayBackground() {
    if (engine::GameObject* bg = background_.get()) {
        bg->setActive(true);
    }
}

void IntroFlashingSubtitles::endIntro() {
    game::ScreenSeams* g = seams();
    if (g == nullptr) {
        return;
    }
    if (g->mainMenu()) {
        g->mainMenu()->hide();
    }
    g->newGameFromTheStart(false);
}

engine::Routine IntroFlashingSubtitles::runAnimation(Self self) {
    if (IntroFlashingSubtitles* intro = self.get()) {
        co_await engine::seconds(finiteWait(intro->initialWaitTime));
    }
    // Fetched again because the component may have been destroyed during the wait.
    IntroFlashingSubtitles* intro = self.get();
    game::ScreenSeams* g = game::seamsOf(self);
    if (intro == nullptr || g == nullptr) {
        co_return;
    }
    intro->displayBackground();
    if (g->screenFX()) {
        g->screenFX()->glitchIn_LogicStorm();
    }
    // The timestamps set the number of steps, not the labels: a timestamp without a label still
    // waits its time, and a label without a timestamp stays off screen.
    const std::size_t count = intro->triggerTimeStamps.size();
    for (std::size_t i = 0; i < count; ++i) {
        if ((intro = self.get()) == nullptr || (g = game::seamsOf(self)) == nullptr) {
            co_return;
        }
        // At the tenth line the heartbeat replaces the storm, before that line's pause begins.
        // With fewer lines the storm goes on until the fade's own glitchOut.
        if (i == 9 && g->screenFX()) {
            g->screenFX()->glitchOut_LogicStorm();
            g->screenFX()->playHeartBeatGlitch(introHeartBeatIntervals());
        }
        // A pause after the previous slide, not a moment on a common clock: with 2 and 3, the
        // second line starts about 2 + 0.5 + 3 = 5.5 seconds into the loop.
        co_await engine::realSeconds(finiteWait(intro->triggerTimeStamps[i]));
        engine::Routine slide = subSlideAnimation(self, i, i % 2 == 0);
        co_await std::move(slide);
    }
    if ((g = game::seamsOf(self)) != nullptr && g->screenFX()) {
        g->screenFX()->fadeToBlack(20);
    }
    if ((intro = self.get()) != nullptr) {
        // The fade darkens for 4 seconds and then stays black for 20, so a restart at 19 seconds
        // happens behind a black screen.
        engine::invoke(*intro, "endIntro", 19);
    }
}

// The side follows from where awake put the label, so the direction argument is not used.
engine::Routine IntroFlashingSubtitles::subSlideAnimation(Self self, std::size_t subIndex,
                                                          bool /*slideFromLeft*/) {
    IntroFlashingSubtitles* intro = self.get();
    engine::Text* label = intro != nullptr ? intro->sub(subIndex) : nullptr;
    if (label == nullptr) {
        co_return;
    }
    const engine::Handle<engine::RectTransform> rect =
        label->gameObject().getComponent<engine::RectTransform>();
    if (!rect) {
        co_return;
    }
    const engine::Vec2 from = rect->anchoredPosition;
    const engine::Vec2 to = intro->subs_OrigTransform[subIndex];
    // Started on its own rather than awaited, so the text types while it slides and may go on into
    // the next line's pause.
    intro->startRoutine(subTypewritterAnimation(self, subIndex),
                        "IntroFlashingSubtitles.typewriter");
    // t grows by 2 a second, so a slide takes half a second.
    for (float t = 0; t < 1;) {
        intro = self.get();
        engine::RectTransform* r = rect.get();
        if (intro == nullptr || r == nullptr) {
            co_return;
        }
        const float k = intro->slideInSubCurve.evaluate(t);
        r->anchoredPosition = {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
        r->markChanged();
        t += 2 * static_cast<float>(engine::Time::deltaTime());
        co_await engine::endOfFrame();
    }
    // The loop ends without evaluating the curve at 1, so the exact resting place is set here.
    if (engine::RectTransform* r = rect.get()) {
        r->anchoredPosition = to;
        r->markChanged();
    }
}

engine::Routine IntroFlashingSubtitles::subTypewritterAnimation(Self self, std::size_t subIndex) {
    co_await engine::seconds(0.2);
    IntroFlashingSubtitles* intro = self.get();
    engine::Handle<engine::Text> label = intro != nullptr ? intro->sub(subIndex) : nullptr;
    if (!label) {
        co_return;
    }
    // A line with no entry in the list gets no time per character.
    const float perChar = subIndex < intro->subsTypewritterTimePerChar.size()
                              ? finiteWait(intro->subsTypewritterTimePerChar[subIndex])
                              : 0.0f;
    engine::Routine type = ui::typeOut({label}, perChar);
    co_await std::move(type);
}

namespace {

// Numbers separated by ";"; none when one does not read as a finite number.
std::optional<std::vector<float>> numberList(const std::string& text) {
    std::vector<float> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        const std::optional<float> n = engine::parseFloat(item);
        if (!n || !std::isfinite(*n)) {
            // One bad item rejects the whole list; leaving it out would shift the later times onto
            // the wrong subtitles.
            return std::nullopt;
        }
        out.push_back(*n);
    }
    return out;
}

// Empty pieces are dropped and do not count: "A;;B" gives two paths, with B at index 1.
std::vector<std::string> pathList(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        if (!item.empty()) {
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace

void registerIntroComponents() {
    engine::ComponentRegistry::instance().add(
        "IntroFlashingSubtitles", [](const engine::PropertyReader& p) {
            auto intro = std::make_unique<IntroFlashingSubtitles>();
            p.read("initialWaitTime", intro->initialWaitTime);
            if (auto subs = p.text("subs")) {
                intro->subsPaths = pathList(*subs);
            }
            for (auto [name, list] :
                 {std::pair{"triggerTimeStamps", &intro->triggerTimeStamps},
                  std::pair{"subsTypewritterTimePerChar", &intro->subsTypewritterTimePerChar}}) {
                if (auto text = p.text(name)) {
                    // A list that cannot be read is reported and the component keeps the one it
                    // had.
                    if (auto numbers = numberList(*text)) {
                        *list = std::move(*numbers);
                    } else {
                        p.reportBadValue(name, "seconds separated by ';'");
                    }
                }
            }
            p.read("background", intro->backgroundPath);
            p.read("slideInSubCurve", intro->slideInSubCurve);
            return intro;
        });
}

}  // namespace fx
