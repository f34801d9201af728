// FrameLoop: the phases of a frame, scenes, enabled components and deferred destroys.
#include "engine/core/FrameLoop.h"

#include <cassert>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"

namespace engine {

namespace {
// Runs the program frame by frame and owns what the frames act on. run() repeats runFrame(), which
// begins the clock's frame, feeds in input, steps components and routines, renders, and then does
// the work put off during the frame: destroys first, then a scene load. Components join and leave
// the update list through registerEnabled and unregisterEnabled; the gaps they leave are closed by
// runUpdates after its pass. In virtual time the loop also lets observed threads settle between
// phases. The constructor publishes the loop through this pointer, and the destructor withdraws
// it.
FrameLoop* currentLoop = nullptr;
}

// clock_ is declared before routines_ and so exists when the scheduler is built on it. A first
// Scene is made here because activeScene() dereferences the pointer even before any load.
FrameLoop::FrameLoop(ClockMode mode, Host* host)
    : clock_(mode), host_(host), routines_(clock_), activeScene_(std::make_unique<Scene>("")) {
    assert(currentLoop == nullptr && "only one frame loop runs at a time");
    currentLoop = this;
    Time::setCurrentClock(&clock_);
    setCurrentThreadName("main");
    ParkingLot::instance().setVirtualTime(mode == ClockMode::Virtual, clock_.unscaledTime());
}

FrameLoop::~FrameLoop() {
    // Threads over the objects stop first; then the objects (their onDestroy may still use
    // routines and the queue), then the routines.
    runTeardownHooks();
    activeScene_->clear();
    persistentScene_.clear();
    routines_.stopAll();
    ParkingLot::instance().setVirtualTime(false, 0);
    Time::setCurrentClock(nullptr);
    // Cleared last, so that code run by the teardown above can still reach the loop through
    // current().
    currentLoop = nullptr;
}

FrameLoop* FrameLoop::current() {
    return currentLoop;
}

void FrameLoop::settleObservedThreads() {
    if (clock_.mode() == ClockMode::Virtual) {
        ParkingLot::instance().settle();
    }
}

void FrameLoop::runFrame() {
    // In virtual time the clock moves only while every observed thread is parked, and the
    // loop lets woken threads park again after each phase, so a story replays the same
    // way every time.
    settleObservedThreads();
    if (journalIn_) {
        // The clock has not begun this frame yet, hence the + 1: with a count of 41 this asks for
        // the step of frame 42, and runInputPhase later asks for the events of 42 with the plain
        // count. The step must be set before beginFrame uses it.
        if (const std::optional<double> step = journalIn_->stepOf(clock_.frameCount() + 1)) {
            clock_.setVirtualStep(*step);
        }
    }
    clock_.beginFrame();
    if (clock_.mode() == ClockMode::Virtual) {
        ParkingLot::instance().advanceVirtualTime(clock_.unscaledTime());
        settleObservedThreads();
    }

    runInputPhase();
    runUpdates(false);
    settleObservedThreads();
    routines_.stepWaiting();
    settleObservedThreads();
    queue_.drain(routines_);
    settleObservedThreads();
    runUpdates(true);
    settleObservedThreads();
    if (audioPhase_) {
        audioPhase_();
    }
    if (preRenderPhase_) {
        preRenderPhase_();
    }
    if (host_ != nullptr) {
        host_->render(*this);
    }
    routines_.stepEndOfFrame();
    settleObservedThreads();
    runDeferredDestroys();
    // Comes after the destroys, so objects marked during this frame go while their scene is still
    // the active one.
    if (pendingSceneLoad_) {
        // The request is taken out before the load starts, so a loadScene call made by the builder
        // or an onDestroy is kept for the next frame instead of being wiped by the reset.
        std::string name = std::move(*pendingSceneLoad_);
        pendingSceneLoad_.reset();
        loadSceneImmediate(name);
    }
    if (journalIn_ && clock_.frameCount() >= journalIn_->lastFrame()) {
        // Passes on the code already stored, so an exit code requested earlier survives the end of
        // the journal.
        requestQuit(exitCode_.load());
    }
}

void FrameLoop::runInputPhase() {
    if (host_ != nullptr) {
        // Polled before the queue is emptied, so that what the host pushes now is handled in this
        // frame.
        host_->pollEvents(*this);
    }
    input_.takeAll(frameInput_);
    if (journalIn_) {
        // A replay takes only the journal's input; the live input of this run is dropped.
        frameInput_.clear();
        if (const std::vector<InputEvent>* events = journalIn_->eventsOf(clock_.frameCount())) {
            frameInput_ = *events;
        }
    }
    if (journalOut_) {
        // Written before the handler runs, since the handler gets the records by mutable reference
        // and may alter them. During a replay this records the journal's events, not the live
        // ones.
        journalOut_->frame(clock_.frameCount(), clock_.measuredStep(), frameInput_);
    }
    if (inputHandler_) {
        inputHandler_->handle(*this, frameInput_);
    }
    frameInput_.clear();
}

Result<void> FrameLoop::recordInput(const std::string& path) {
    // A recording under way ends here even if the new file cannot be opened; after a failure
    // nothing is being recorded.
    journalOut_.reset();
    Result<InputJournalWriter> writer = InputJournalWriter::open(path);
    if (!writer) {
        return Unexpected(std::move(writer).error());
    }
    journalOut_.emplace(std::move(*writer));
    return {};
}

Result<void> FrameLoop::finishRecording() {
    if (!journalOut_) {
        return {};
    }
    Result<void> finished = journalOut_->finish();
    // The writer goes whether or not finish succeeded, so a second call finds none and reports
    // success.
    journalOut_.reset();
    return finished;
}

Result<void> FrameLoop::replayInput(const std::string& path) {
    if (clock_.mode() != ClockMode::Virtual) {
        return fail("a journal replays only in virtual time");
    }
    Result<InputJournal> journal = InputJournal::load(path);
    if (!journal) {
        // A failed load also drops a journal set earlier, whereas the mode check above leaves it
        // in place.
        journalIn_.reset();
        return Unexpected(std::move(journal).error());
    }
    journalIn_.emplace(std::move(*journal));
    return {};
}

int FrameLoop::run(std::optional<std::int64_t> maxFrames) {
    std::int64_t ran = 0;
    // Quit is tested before each frame, so a request made before run() means no frame runs, as
    // does a maxFrames of 0.
    while (!quitRequested() && (!maxFrames || ran < *maxFrames)) {
        runFrame();
        ++ran;
        if (clock_.mode() == ClockMode::Real && host_ != nullptr && !quitRequested()) {
            // A still screen may sleep until the routines' next deadline, a second at most:
            // components that change something only now and then (a clock's minute) are
            // seen within that.
            const std::optional<double> wake = routines_.secondsUntilNextWake();
            // With the next wake 0.2 s away the second argument is 0.2; with 60 s, or no wake at
            // all, it is 1.0.
            host_->idle(clock_.secondsUntilNextFrame(),
                        std::min(maxStillSeconds, wake.value_or(maxStillSeconds)));
        }
    }
    return exitCode_.load();
}

void FrameLoop::requestQuit(int exitCode) {
    // The code is stored before the flag, so a thread that sees the flag set also sees the code
    // that came with it.
    exitCode_.store(exitCode);
    quitRequested_.store(true);
}

void FrameLoop::registerScene(const std::string& name, SceneBuilder builder) {
    sceneBuilders_[name] = std::move(builder);
}

void FrameLoop::loadScene(const std::string& name) {
    // Only the name is kept, so of several requests in one frame the last one wins, and an unknown
    // name is noticed only when the load runs.
    pendingSceneLoad_ = name;
}

void FrameLoop::loadSceneImmediate(const std::string& name) {
    auto builder = sceneBuilders_.find(name);
    // Checked before anything is torn down, which is what lets the present scene stay.
    if (builder == sceneBuilders_.end()) {
        EngineLog::error("Scene '" + name + "' is not known; the present scene stays");
        return;
    }
    runTeardownHooks();
    activeScene_->clear();
    // The new scene is made active before its builder runs, so activeScene() and findObject
    // already refer to it during the build.
    activeScene_ = std::make_unique<Scene>(name);
    try {
        builder->second(*activeScene_);
    } catch (const std::exception& e) {
        EngineLog::exception("Scene '" + name + "' failed to load: " + e.what());
    }
    // Counted even when the builder threw: whatever it had built stays as the active scene, and a
    // routine watching the count does not wait for good.
    ++sceneLoadCount_;
}

void FrameLoop::addTeardownHook(const Object& owner, std::function<void()> hook) {
    teardownHooks_.emplace_back(owner.lifeToken(), std::move(hook));
}

void FrameLoop::runTeardownHooks() {
    // Hooks stay registered after they run, because they are due again at the next load; only
    // those whose owner has died are dropped here.
    std::erase_if(teardownHooks_, [](const auto& entry) {
        const std::shared_ptr<LifeToken> life = entry.first.lock();
        return !life || !life->alive.load();
    });
    // Copied: a hook may add hooks (or its owner may go while it runs).
    const auto hooks = teardownHooks_;
    for (const auto& [life, hook] : hooks) {
        // Looked up again for each hook, since an earlier hook may have ended this owner's life.
        // The shared pointer keeps the token itself in being during the call.
        const std::shared_ptr<LifeToken> alive = life.lock();
        if (alive && alive->alive.load()) {
            hook();
        }
    }
}

void FrameLoop::dontDestroyOnLoad(GameObject& object) {
    // Survival is decided per tree, so passing a child takes its topmost parent and everything
    // below that along.
    GameObject* root = &object;
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    persistentScene_.adopt(*root);
}

GameObject* FrameLoop::findObject(std::string_view nameOrPath, FindMode mode) const {
    // The active scene comes first, so its object hides a survivor of the same name.
    if (GameObject* found = activeScene_->find(nameOrPath, mode)) {
        return found;
    }
    return persistentScene_.find(nameOrPath, mode);
}

// updateSlot_ holds an index into enabled_ or one of two negative marks. Any value but notEnabled
// means the component is registered already, so a repeated call cannot list it twice.
void FrameLoop::registerEnabled(Component& component) {
    if (component.updateSlot_ != notEnabled) {
        return;
    }
    const unsigned calls = component.frameCalls() | (component.started_ ? 0u : awaitsStart);
    if (calls == 0) {
        component.updateSlot_ = enabledWithoutCalls;  // started, and nothing to call a frame
        return;
    }
    component.updateSlot_ = static_cast<int>(enabled_.size());
    enabled_.push_back({&component, calls});
}

void FrameLoop::unregisterEnabled(Component& component) {
    if (component.updateSlot_ == enabledWithoutCalls) {
        component.updateSlot_ = notEnabled;
        return;
    }
    if (component.updateSlot_ < 0) {
        return;
    }
    // The entry is blanked, not erased: erasing would shift the later ones, making their
    // updateSlot_ wrong and upsetting a pass of runUpdates under way. A component enabled again is
    // appended, so it loses its old place in the order.
    enabled_[static_cast<std::size_t>(component.updateSlot_)].component = nullptr;
    component.updateSlot_ = notEnabled;
    enabledHasGaps_ = true;
}

void FrameLoop::runUpdates(bool late) {
    // Components enabled during the pass get their first update next frame. Those whose
    // class has no code for this pass are passed over without touching them.
    const unsigned wanted =
        late ? Component::CallsLateUpdate : Component::CallsUpdate | awaitsStart;
    // The count is fixed before the pass; entries appended by the calls below lie beyond it.
    std::size_t n = enabled_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Enabled& e = enabled_[i];
        Component* c = e.component;
        if (c == nullptr || (e.calls & wanted) == 0) {
            continue;
        }
        try {
            if (late) {
                c->lateUpdate();
                continue;
            }
            if ((e.calls & awaitsStart) != 0) {
                // Cleared before start() is called, as is started_ set, so a start that throws is
                // not tried again, and one that disables and re-enables its component does not
                // list it as awaiting start.
                e.calls &= ~awaitsStart;
                if (!c->started_) {
                    c->started_ = true;
                    c->start();
                    // start() may enable components and so reallocate enabled_, which leaves `e`
                    // dangling; from here on the entry is reached by index. A different or null
                    // component means this one left its slot during start().
                    if (enabled_[i].component != c) {
                        continue;
                    }
                }
                if (enabled_[i].calls == 0) {
                    // Started, and nothing more to call a frame: off the list.
                    enabled_[i].component = nullptr;
                    c->updateSlot_ = enabledWithoutCalls;
                    enabledHasGaps_ = true;
                    continue;
                }
            }
            if ((enabled_[i].calls & Component::CallsUpdate) != 0) {
                c->update();
            }
        } catch (const std::exception& ex) {
            EngineLog::exception(std::string(late ? "lateUpdate" : "update") + " of '" +
                                 c->gameObject().path() + "' failed: " + ex.what());
        }
    }
    // Slots are renumbered only after the pass, when no index into the list is in use. With A, a
    // gap and C, C moves from slot 2 to 1 and the list shrinks to 2, keeping the order.
    if (enabledHasGaps_) {
        enabledHasGaps_ = false;
        std::size_t kept = 0;
        for (const Enabled& e : enabled_) {
            if (e.component != nullptr) {
                e.component->updateSlot_ = static_cast<int>(kept);
                enabled_[kept++] = e;
            }
        }
        enabled_.resize(kept);
    }
}

void FrameLoop::deferDestroy(GameObject& object) {
    // A handle and not a pointer, because the object may be gone by the time the destroys run;
    // get() is tested there.
    pendingDestroys_.push_back(object.handle());
}

void FrameLoop::runDeferredDestroys() {
    // onDestroy may destroy more objects; those go in the same phase.
    while (!pendingDestroys_.empty()) {
        // The swap leaves pendingDestroys_ free to grow while this batch is walked. If destroying
        // A defers B, B lands there and the outer loop takes it in a second round.
        destroying_.swap(pendingDestroys_);
        for (Handle<GameObject>& h : destroying_) {
            if (GameObject* object = h.get()) {
                GameObject::destroyImmediate(*object);
            }
        }
        destroying_.clear();
    }
}

}  // namespace engine
