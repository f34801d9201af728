// MainThreadQueue: work handed to the frame loop from any thread. Once per frame the loop
// takes every queued action in order and runs it as a routine; an action that fails is
// written to the engine log and the following ones still run.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

class RoutineScheduler;

class MainThreadQueue {
public:
    using Action = std::function<void()>;
    using RoutineAction = std::function<Routine()>;
    using RoutinesAction = std::function<void(RoutineScheduler&)>;

    // Any thread. A name of static storage (a literal) is kept as it is, the others copied.
    void enqueue(Action action, std::string name = "queued action");
    void enqueue(Action action, const char* literalName);
    // Any thread. The routine is created and started on the frame loop.
    void enqueueRoutine(RoutineAction action, std::string name = "queued routine");
    // Any thread. The action runs on the frame loop with its routines at hand: to resume a
    // parked routine (RoutineScheduler::resumeParked) where starting one would stand.
    void enqueueOnRoutines(RoutinesAction action, const char* literalName);
    std::size_t pending() const;

    // Called (on the queuing thread) after each action is queued, so that a host waiting
    // for input also wakes for work from other threads. None by default.
    using WakeUp = void (*)();
    void setWakeUp(WakeUp wakeUp);
    // Any thread: wakes a host waiting for input, as queued work does, without queuing any.
    // For a change that a routine waiting for a later frame (laterFrame) looks for.
    void wake() const;

    // Frame loop: runs what was queued before this call; what the actions queue in turn
    // waits for the next frame. Returns how many actions ran.
    std::size_t drain(RoutineScheduler& routines);

private:
    struct Entry {
        Action action;
        RoutineAction routine;
        RoutinesAction onRoutines;
        std::string name;
        const char* literalName = nullptr;  // the name instead, when it is a literal
        std::string_view label() const {
            return literalName != nullptr ? std::string_view(literalName) : std::string_view(name);
        }
    };

    void push(Entry entry);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Entry> draining_;
    WakeUp wakeUp_ = nullptr;
};

}  // namespace engine
