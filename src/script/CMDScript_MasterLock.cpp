// The master lock and its release routine.
#include "script/CMDScript_MasterLock.h"

#include "engine/core/MainThreadQueue.h"
#include "engine/core/RoutineScheduler.h"
#include "script/CommandScriptHost.h"

namespace script {

namespace {

// Taken by LOCK only; shared by every lock of the process, held while the thread waits.
engine::Monitor& lockObj() {
    static engine::Monitor monitor;
    return monitor;
}

constexpr const char* releaseRoutineName = "CMDScript_MasterLock.blockUntilAllFlagsAreClear";

const char* trueFalse(bool value) {
    return value ? "True" : "False";
}

}  // namespace

CMDScript_MasterLock::CMDScript_MasterLock(CommandScriptHost& host, engine::MainThreadQueue& queue)
    : host_(host), queue_(queue) {}

std::string CMDScript_MasterLock::flagLine(const char* prefix) const {
    return std::string(prefix) + trueFalse(inReadNextScriptLinePaused()) + "|" +
           trueFalse(inMainMenuPaused()) + "|" + trueFalse(inAwaitPaused());
}

void CMDScript_MasterLock::trace(const char* prefix) const {
    if (host_.debugConsoleTakesLines()) {
        host_.writeToDebugConsole(flagLine(prefix));
    }
}

void CMDScript_MasterLock::setInReadNextScriptLinePaused(bool value) {
    inReadNextScriptLinePaused_.store(value);
    trace("N:");
    queue_.wake();
}

void CMDScript_MasterLock::setInMainMenuPaused(bool value) {
    inMainMenuPaused_.store(value);
    trace("M:");
    queue_.wake();
}

void CMDScript_MasterLock::setInAwaitPaused(bool value) {
    inAwaitPaused_.store(value);
    trace("A:");
    queue_.wake();
}

void CMDScript_MasterLock::forceIgnoreLock() {
    forceIgnoreLock_.store(true);
    scriptLocker_.set();
    // No LOCK waits from now on: a release routine parked for the next one ends. One
    // serving a LOCK still lets that go first, and ends then.
    queue_.enqueueOnRoutines(
        [self = shared_from_this()](engine::RoutineScheduler& routines) {
            if (routines.isParked(self->releaseRoutine_)) {
                routines.stop(self->releaseRoutine_);
            }
        },
        "CMDScript_MasterLock.forceIgnoreLock");
}

bool CMDScript_MasterLock::mayRelease() const {
    return isForceIgnoringLock() || (scriptLockerExists_.load() && allFlagsClear());
}

bool CMDScript_MasterLock::allFlagsClear() const {
    return !inReadNextScriptLinePaused() && !inMainMenuPaused() && !inAwaitPaused();
}

void CMDScript_MasterLock::LOCK() {
    engine::Monitor& monitor = lockObj();
    monitor.enter();
    if (!forceIgnoreLock_.load()) {
        scriptLockerExists_.store(false);
        std::shared_ptr<CMDScript_MasterLock> self = shared_from_this();
        // The routine of the last command, parked, serves this one as a routine started
        // now would (LOCKs before a kill's are served even after it).
        queue_.enqueueOnRoutines(
            [self](engine::RoutineScheduler& routines) {
                if (!routines.resumeParked(self->releaseRoutine_)) {
                    self->releaseRoutine_ =
                        routines.start(blockUntilAllFlagsAreClear(self), releaseRoutineName);
                }
            },
            releaseRoutineName);
        // The release routine signals only once the event exists again, so its signal is
        // never lost; a kill that came before the reset is seen by the check after it.
        scriptLocker_.reset();
        scriptLockerExists_.store(true);
        queue_.wake();
        if (!forceIgnoreLock_.load()) {
            scriptLocker_.wait();
        }
        inReadNextScriptLinePaused_.store(true);
    }
    monitor.exit();
}

engine::Routine CMDScript_MasterLock::blockUntilAllFlagsAreClear(
    std::shared_ptr<CMDScript_MasterLock> self) {
    CMDScript_MasterLock* lock = self.get();
    // Each check runs at once and then once per frame. The frames are not asked for: every
    // change the checks look for wakes the frame loop (the setters, LOCK, the release
    // below), so a messenger waiting for the player rests between the frames its screen
    // needs.
    while (true) {
        while (lock->isLocked()) {
            co_await engine::laterFrame();
        }
        lock->isLocked_.store(true);
        co_await engine::nextFrame();
        lock->trace("L0:");
        while (!lock->mayRelease()) {
            co_await engine::laterFrame();
        }
        lock->scriptLocker_.set();
        lock->trace("L1:");
        lock->isLocked_.store(false);
        lock->queue_.wake();
        if (lock->isForceIgnoringLock()) {
            co_return;  // no LOCK waits again
        }
        co_await engine::parked();
    }
}

}  // namespace script
