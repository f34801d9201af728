// RoutineScheduler: starts, steps and stops the routines of one frame loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Routine.h"

namespace engine {

class Component;

using RoutineId = std::uint64_t;

struct RoutineInfo {
    RoutineId id;
    std::string name;
    std::string owner;
    WaitKind waitingOn;
};

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Clock& clock) : clock_(clock) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    const Clock& clock() const { return clock_; }

    // Starts a routine and runs it at once up to its first wait. The owner (may be none)
    // stops it when it is destroyed or deactivated. Returns 0 when the routine ended
    // without waiting.
    RoutineId start(Routine routine, std::string_view name, Component* owner = nullptr);
    // Stops a routine: its frames are destroyed where they wait, so scope guards run.
    // A routine that stops itself is destroyed as soon as it next suspends.
    void stop(RoutineId id);
    void stopAllOwnedBy(const Component& owner);
    void stopAll();
    bool isRunning(RoutineId id) const;
    // The debug name of a running routine, or empty.
    std::string_view nameOf(RoutineId id) const;

    // A routine that lives across requests parks between them (co_await parked()). Each
    // request resumes it as starting a routine for the request would run one: at once, and
    // from then on behind every routine started before it, so that in each later frame it
    // sees what those routines did in that frame. False, and nothing done, when `id` is no
    // routine parked now.
    bool resumeParked(RoutineId id);
    bool isParked(RoutineId id) const;

    // The routine phase: resumes every routine whose wait has ended.
    void stepWaiting();
    // The end-of-frame phase: resumes every routine waiting for the end of this frame.
    void stepEndOfFrame();

    std::size_t count() const { return byId_.size(); }
    // How long the routines can do without a frame: 0 when one of them waits for the next
    // frame or polls a condition every frame, else the time to the earliest deadline; none
    // when no routine waits at all.
    std::optional<double> secondsUntilNextWake() const;
    std::vector<RoutineInfo> liveRoutines() const;

private:
    bool waitEnded(const RoutineTask& task) const;
    void resume(RoutineTask& task);
    void finish(RoutineTask& task);
    void compact();

    const Clock& clock_;
    // In the order the routines started (or were resumed from their park); a routine that
    // moves behind the others leaves an empty slot until the list is compacted.
    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    // The live routines by id: ids only grow, so appending keeps it sorted; a few routines
    // start for every line of a story, and a list of pointers costs none of a map's nodes.
    std::vector<std::pair<RoutineId, RoutineTask*>> byId_;
    RoutineTask* find(RoutineId id) const;
    // Tasks of ended routines, kept to be used again (their names keep their buffers).
    static constexpr std::size_t maxSpareTasks = 32;
    std::vector<std::unique_ptr<RoutineTask>> spareTasks_;
    RoutineId nextId_ = 1;
    bool needsCompaction_ = false;
    int stepping_ = 0;
};

}  // namespace engine
