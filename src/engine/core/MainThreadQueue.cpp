// MainThreadQueue: ordered hand-over of work to the frame loop.
#include "engine/core/MainThreadQueue.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"

namespace engine {

// Collects actions from other threads under a mutex and runs them in order when the frame loop
// calls drain(). Each enqueue form fills one of an Entry's three callables and goes through
// push(), which stores the entry and then calls the wake-up. drain() swaps the whole list out, so
// actions run without the lock and can queue more.
void MainThreadQueue::enqueue(Action action, std::string name) {
    push({std::move(action), {}, {}, std::move(name)});
}

// A string literal picks this overload; only the pointer is stored, so the name must outlive the
// entry.
void MainThreadQueue::enqueue(Action action, const char* literalName) {
    push({std::move(action), {}, {}, {}, literalName});
}

void MainThreadQueue::enqueueRoutine(RoutineAction action, std::string name) {
    push({{}, std::move(action), {}, std::move(name)});
}

void MainThreadQueue::enqueueOnRoutines(RoutinesAction action, const char* literalName) {
    push({{}, {}, std::move(action), {}, literalName});
}

void MainThreadQueue::push(Entry entry) {
    WakeUp wakeUp = nullptr;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        wakeUp = wakeUp_;
    }
    // Called after the lock is released and the entry is stored, so the callback may use the queue
    // itself.
    if (wakeUp != nullptr) {
        wakeUp();
    }
}

void MainThreadQueue::setWakeUp(WakeUp wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = wakeUp;
}

void MainThreadQueue::wake() const {
    WakeUp wakeUp = nullptr;
    {
        std::lock_guard lock(mutex_);
        wakeUp = wakeUp_;
    }
    if (wakeUp != nullptr) {
        wakeUp();
    }
}

// Entries that drain() has already taken are not counted, even while they are still running.
std::size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t MainThreadQueue::drain(RoutineScheduler& routines) {
    {
        std::lock_guard lock(mutex_);
        // draining_ was left empty by the last call, so entries_ gets back an empty vector with
        // its capacity. An action must not call drain() itself, as that would swap the list being
        // walked.
        draining_.swap(entries_);
    }
    std::size_t ran = draining_.size();
    for (Entry& entry : draining_) {
        try {
            if (entry.action) {
                entry.action();
            } else if (entry.routine) {
                // The routine is created inside the try as well, so a factory that throws is
                // logged under its label and the next entry still runs.
                routines.start(entry.routine(), entry.label());
            } else if (entry.onRoutines) {
                entry.onRoutines(routines);
            }
        } catch (const std::exception& e) {
            EngineLog::exception("Queued action '" + std::string(entry.label()) +
                                 "' failed: " + e.what());
        } catch (...) {
            EngineLog::exception("Queued action '" + std::string(entry.label()) + "' failed");
        }
    }
    // Keep the capacity, so that a steady stream of actions does not allocate each frame.
    draining_.clear();
    // Failed actions are included in the count.
    return ran;
}

}  // namespace engine
