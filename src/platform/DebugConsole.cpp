// The debug console.
#include "platform/DebugConsole.h"

#include <ctime>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "game/Game.h"

namespace platform {

namespace {

// Set by awake and emptied by onDestroy. A handle rather than a bare pointer, so Instance() gives
// null when no console stands, and callers such as the queued log entries test for that.
engine::Handle<DebugConsole> instance;

// Local time as strftime writes it.
std::string localTime(const char* format, std::time_t when) {
    // localtime_r fills this caller's own struct; plain localtime would share one buffer between
    // threads.
    std::tm parts{};
    localtime_r(&when, &parts);
    char buf[32];
    // strftime returns the length without the terminator, or 0 when the text does not fit, which
    // gives an empty string here. The longest format used, "%Y%m%d%H%M%S", takes 14 characters for
    // a four-digit year.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &parts);
    return std::string(buf, n);
}

// Without a director nothing is being skipped, so lines are still taken.
bool skipping(const game::ScreenSeams* g) {
    return g != nullptr && g->isSkipping();
}

}  // namespace

DebugConsole* DebugConsole::Instance() {
    return instance.get();
}

void DebugConsole::awake() {
    // A console that wakes later takes over the place; onDestroy allows for this by comparing
    // before it clears.
    instance = engine::Handle<DebugConsole>(this);
    engine::GameObject& self = gameObject();
    debugConsole_ = engine::componentAt<engine::Text>(self, debugConsolePath);
    // The listeners hold this handle instead of `this`, so a press that comes after the console is
    // gone does nothing.
    const engine::Handle<DebugConsole> handle(this);
    const auto wire = [&](const std::string& path, void (DebugConsole::*action)()) {
        if (auto* b = engine::componentAt<engine::Button>(self, path)) {
            b->removeAllListeners();
            b->addListener([handle, action] {
                if (DebugConsole* c = handle.get()) {
                    (c->*action)();
                }
            });
        }
    };
    wire(closeConsolePath, &DebugConsole::hide);
    wire(clearConsolePath, &DebugConsole::clear);
    wire(restartPath, &DebugConsole::restartFromLastChoice);
    // Wired apart from the others because exportToTxtBtnAction returns a string and so does not
    // match the void() member pointer that wire takes. The path it returns is dropped here; the
    // buffer tells the result.
    if (auto* b = engine::componentAt<engine::Button>(self, exportToTxtPath)) {
        b->removeAllListeners();
        b->addListener([handle] {
            if (DebugConsole* c = handle.get()) {
                c->exportToTxtBtnAction();
            }
        });
    }
    // Every engine log entry, from whichever thread writes it, reaches the frame loop in
    // the order it was written.
    // The writers call this on their own threads, possibly while the console goes away: it
    // holds only the shared flag and the loop's queue, and finds the console on the frame
    // loop.
    engine::FrameLoop* loop = engine::FrameLoop::current();
    // With no frame loop there is no queue to carry entries over, so the engine log is not
    // subscribed to. The buttons are already wired by then.
    if (loop == nullptr) {
        return;
    }
    // The flag is tested before handleEngineLog so that a locked console does not cost the writer
    // the making of the text and stack trace.
    logSubscription_ = engine::EngineLog::subscribe(
        [accepting = accepting_, queue = &loop->queue()](const engine::LogEntry& entry) {
            if (accepting->load()) {
                handleEngineLog(entry, *queue);
            }
        });
}

void DebugConsole::onDestroy() {
    if (logSubscription_ >= 0) {
        engine::EngineLog::unsubscribe(logSubscription_);
        logSubscription_ = -1;
    }
    // Only the console that still holds the place empties it. One that has been replaced must not
    // cut off its successor.
    if (instance.get() == this) {
        instance = {};
        game::Game::debugConsoleMayTakeLines.store(true);  // the next console decides
    }
}

void DebugConsole::start() {
    engine::GameObject& self = gameObject();
    debugConsoleContainer = engine::componentAt<engine::ScrollRect>(self, scrollViewPath);
    rt = self.getComponent<engine::RectTransform>();
    // The resting place must be read before the first show(), which moves the panel to x = 0;
    // hide() brings it back to these values.
    if (engine::RectTransform* r = rt.get()) {
        originalX = r->anchoredPosition.x;
        originalY = r->anchoredPosition.y;
    }
    setShown(false);
    if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
        if (engine::GameObject* fps = loop->findObject(fpsCounterName)) {
            fpsCounter_ = fps->getComponent<engine::Text>();
        }
    }
    // Being allowed only turns on the enabled state here. The lock is separate: it stays as it was
    // until lockDebug is called.
    const game::ScreenSeams* g = seams();
    const bool allowed = g != nullptr && g->debugConsoleAllowed();
    if (allowed) {
        enable();
    } else {
        disable();
    }
    // A tester's run (--debug-console) needs no visit to the settings first.
    if (game::Game::platform().debugConsoleUnlocked) {
        lockDebug(false);
    }
    // Locked for good unless the settings will unlock it: trace lines need not be made.
    game::Game::debugConsoleMayTakeLines.store(!isLocked_ || allowed);
}

void DebugConsole::append(const std::string& entry) {
    // The size is tested before the entry is added, so the buffer can pass kMaxBuffer by one
    // entry. With 5490 characters held, an entry of 100 makes 5592 with its two line breaks; the
    // next append then drops it all and starts anew.
    if (debugLogStr.size() > kMaxBuffer) {
        debugLogStr.clear();  // dropped whole, not trimmed
    }
    debugLogStr += "\n\n";
    debugLogStr += entry;
    hasChanges = true;
}

void DebugConsole::type(const std::string& msg) {
    // The one gate to the buffer: the timestamped overload, the queued engine entries and the
    // export messages come through here, and are dropped while locked or while the game is
    // skipping.
    if (isLocked_ || skipping(seams())) {
        return;
    }
    append(msg);
}

// The timestamp is in seconds since the epoch, its fraction cut off. A moment 5 minutes 7 seconds
// past the hour gives "05:07 | " before the message.
void DebugConsole::type(const std::string& msg, double timestamp) {
    const auto when = static_cast<std::time_t>(timestamp);
    type(localTime("%M:%S", when) + " | " + msg);
}

void DebugConsole::handleEngineLog(const engine::LogEntry& entry, engine::MainThreadQueue& queue) {
    // Runs on the writer's thread, so the text is built in full here and moved into the queued
    // task, which must not refer to the entry once this call has returned.
    std::string text = std::string(engine::logKindName(entry.kind)) + " | " + entry.text +
                       "\n\n Stack Trace: " + entry.stackTrace();
    // Taken now, not when the queue is drained, so the stamp tells when the entry was written.
    const double now = static_cast<double>(std::time(nullptr));
    queue.enqueue(
        [text = std::move(text), now] {
            if (DebugConsole* c = DebugConsole::Instance()) {
                c->type("************************");
                c->type(text, now);
                c->type("************************");
            }
        },
        "DebugConsole.handleEngineLog");
}

void DebugConsole::scrollToBottom() {
    if (engine::ScrollRect* s = debugConsoleContainer.get()) {
        s->setVerticalNormalizedPosition(0);
    }
}

void DebugConsole::setShown(bool shown) {
    // Hidden beyond the right edge it neither draws nor takes a tap (nor hides what slides
    // in from that edge from the keys).
    if (auto* group = gameObject().getComponent<engine::CanvasGroup>()) {
        group->alpha = shown ? 1.0f : 0.0f;
        group->blocksRaycasts = shown;
    }
}

void DebugConsole::show() {
    isOpen_ = true;
    setShown(true);
    // Makes the next update refill the label, which hide() emptied.
    hasChanges = true;
    if (engine::RectTransform* r = rt.get()) {
        r->anchoredPosition = {0, originalY};
        r->markChanged();
    }
    scrollToBottom();
}

void DebugConsole::hide() {
    isOpen_ = false;
    setShown(false);
    hasChanges = true;
    if (engine::RectTransform* r = rt.get()) {
        r->anchoredPosition = {originalX, originalY};
        r->markChanged();
    }
    // Only the label is emptied. The buffer stays, and keeps collecting while the panel is hidden.
    if (engine::Text* t = debugConsole_.get()) {
        t->text.clear();
    }
}

// Works on the label alone: debugLogStr is kept, so the next refill shows the buffer again, and an
// export still holds it.
void DebugConsole::clear() {
    if (engine::Text* t = debugConsole_.get()) {
        t->text.clear();
    }
}

// enabled_ governs the frame-rate read-out and the work of update(). Whether entries are taken is
// decided by isLocked_.
void DebugConsole::enable() {
    enabled_ = true;
    if (engine::Text* t = fpsCounter_.get()) {
        t->gameObject().setActive(true);
    }
}

void DebugConsole::disable() {
    enabled_ = false;
    if (engine::Text* t = fpsCounter_.get()) {
        t->gameObject().setActive(false);
    }
}

void DebugConsole::offerRestartFromLastChoice(const std::string& why) {
    // Comes before the lock test because type() does that test itself. While the game is skipping
    // the reason is not recorded, yet the offer still shows.
    type(why);
    if (isLocked_) {
        return;
    }
    if (engine::GameObject* offer = engine::referencedObject(gameObject(), restartOfferPath)) {
        offer->setActive(true);
    }
    show();
}

bool DebugConsole::offersRestart() const {
    const engine::GameObject* offer = engine::referencedObject(gameObject(), restartOfferPath);
    return offer != nullptr && offer->activeSelf();
}

void DebugConsole::restartFromLastChoice() {
    if (engine::GameObject* offer = engine::referencedObject(gameObject(), restartOfferPath)) {
        offer->setActive(false);
    }
    hide();
    // The console is hidden before the jump is tried. If there is no choice to return to, the
    // message goes to the buffer and is read at the next opening.
    if (game::ScreenSeams* g = seams(); g == nullptr || !g->backToTheLastChoice()) {
        type("No choice to go back to");
    }
}

// Keeps three flags in step: isLocked_ for the frame loop, accepting_ for log writers on other
// threads, and debugConsoleMayTakeLines for the game's trace lines.
void DebugConsole::lockDebug(bool lockIt) {
    isLocked_ = lockIt;
    accepting_->store(!lockIt);
    game::Game::debugConsoleMayTakeLines.store(!lockIt);
    if (lockIt && isOpen_) {
        hide();
    }
}

void DebugConsole::toggleShowHide() {
    if (isLocked_) {
        return;
    }
    if (isOpen_) {
        hide();
        return;
    }
    // The first tap opens a window of one real second, which later taps do not lengthen; when it
    // ends, tapWindow sets the count back to 0.
    if (clickCounter == 0) {
        startRoutine(tapWindow(engine::Handle<DebugConsole>(this)), "DebugConsole.tapWindow");
    }
    // The old value is compared, so taps find 0, 1, 2, 3 and then 4: the fifth opens the console.
    if (clickCounter++ == 4) {
        clickCounter = 0;
        show();
    }
}

engine::Routine DebugConsole::tapWindow(engine::Handle<DebugConsole> self) {
    co_await engine::realSeconds(1);
    if (DebugConsole* c = self.get()) {
        c->clickCounter = 0;
    }
}

std::string DebugConsole::exportToTxtBtnAction() {
    const game::ScreenSeams* g = seams();
    const std::string base = g != nullptr ? g->persistantDataFolderPath() : std::string();
    const std::string folder = base + "/Logs";
    // Two exports in one second keep both: the second takes "_2", the next "_3".
    const std::string stem =
        folder + "/fullDebugLog_" + localTime("%Y%m%d%H%M%S", std::time(nullptr));
    std::string path = stem + ".txt";
    for (int n = 2; n < 1000; ++n) {
        std::error_code taken;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, taken))) {
            break;
        }
        path = stem + "_" + std::to_string(n) + ".txt";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    engine::Result<void> written =
        error ? engine::Result<void>(engine::fail(folder + ": " + error.message()))
              : engine::atomicWrite(path, debugLogStr + "\n");
    if (!written) {
        type("Failed to export debug log. " + written.error().message);
        return {};
    }
    // Added after the write, so this line is not in the file it names.
    type("DEBUG LOG EXPORTED TO: " + path);
    return path;
}

void DebugConsole::update() {
    if (!enabled_) {
        return;
    }
    // The read-out is renewed on every eleventh enabled frame: one that finds 0 and sets 10, then
    // ten that count down.
    if (frameRateDisplayEntryCounter != 0) {
        --frameRateDisplayEntryCounter;
    } else {
        frameRateDisplayEntryCounter = 10;
        // Each sample counts for half and the past for the other half. Starting from 0, two
        // samples of 0.016 s give 0.008 and then 0.012, shown as 83.
        deltaTime = (deltaTime + static_cast<float>(engine::Time::unscaledDeltaTime())) * 0.5f;
        if (engine::Text* t = fpsCounter_.get(); t != nullptr && deltaTime > 0) {
            t->text = std::to_string(static_cast<long>(1.0f / deltaTime));
        }
    }
    // Stands before the refill below, so the flag set there is acted on in the next update and not
    // in the same one.
    if (scrollAfterLayout_) {
        // The label has been laid out at its new length since it was refilled: the bottom
        // is where the newest entry now stands.
        scrollAfterLayout_ = false;
        scrollToBottom();
    }
    if (isOpen_ && hasChanges) {
        hasChanges = false;
        if (engine::Text* t = debugConsole_.get()) {
            t->text = debugLogStr;
        }
        scrollToBottom();
        scrollAfterLayout_ = true;
    }
}

void DebugConsole::onAction(engine::ActionEvent& event) {
    if (!event.down) {
        return;
    }
    if (event.action == engine::Action::DebugConsole) {
        // The key does what five quick taps do.
        if (!isLocked_) {
            isOpen_ ? hide() : show();
        }
        // The key counts as used even while the console is locked, so the press is not offered as
        // unhandled.
        event.used = true;
    } else if (event.action == engine::Action::Cancel && isOpen_) {
        hide();
        event.used = true;
    }
}

void DebugConsoleTapTarget::onPointerClick(engine::PointerEvent& event) {
    game::ScreenSeams* g = seams();
    // With no director or no console the tap stays unused.
    if (g != nullptr && g->debugConsole()) {
        g->debugConsole()->toggleShowHide();
        event.used = true;
    }
}

}  // namespace platform
