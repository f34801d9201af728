// RoutineScheduler: the routine and end-of-frame phases of the frame loop.
#include "engine/core/RoutineScheduler.h"

#include <algorithm>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// Keeps the running routines and resumes them from two phases, stepWaiting for ended waits and
// stepEndOfFrame for end-of-frame waits. start registers a task and runs it at once; resume runs
// it to its next suspension and calls finish when it has ended or was told to stop. finish takes
// the task out of byId_ and destroys its frames, but the task object stays in tasks_ until
// compact, because a phase may be walking that list.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The entry of `id` in a list sorted by id, or its end.
template <typename List>
auto entryOf(List& byId, RoutineId id) {
    auto it =
        std::lower_bound(byId.begin(), byId.end(), id,
                         [](const auto& entry, RoutineId wanted) { return entry.first < wanted; });
    return it != byId.end() && it->first == id ? it : byId.end();
}

}  // namespace

RoutineScheduler::~RoutineScheduler() {
    stopAll();
}

RoutineId RoutineScheduler::start(Routine routine, std::string_view name, Component* owner) {
    if (!routine.valid()) {
        return 0;
    }
    // A task of a routine that ended is used again: a story starts a few routines a line.
    std::unique_ptr<RoutineTask> task;
    if (!spareTasks_.empty()) {
        task = std::move(spareTasks_.back());
        spareTasks_.pop_back();
    } else {
        task = std::make_unique<RoutineTask>();
    }
    RoutineTask& t = *task;
    t.id = nextId_++;
    t.name.assign(name);  // into the spare's own buffer
    t.scheduler = this;
    t.owner = owner;
    t.root = std::move(routine);
    t.root.handle_.promise().task = &t;
    t.current = t.root.handle_;
    tasks_.push_back(std::move(task));
    byId_.emplace_back(t.id, &t);
    if (owner != nullptr) {
        owner->trackRoutine(t.id);
    }
    RoutineId id = t.id;
    resume(t);
    return isRunning(id) ? id : 0;
}

RoutineTask* RoutineScheduler::find(RoutineId id) const {
    auto it = entryOf(byId_, id);
    return it != byId_.end() ? it->second : nullptr;
}

bool RoutineScheduler::isRunning(RoutineId id) const {
    return find(id) != nullptr;
}

std::string_view RoutineScheduler::nameOf(RoutineId id) const {
    const RoutineTask* task = find(id);
    return task != nullptr ? std::string_view(task->name) : std::string_view();
}

bool RoutineScheduler::isParked(RoutineId id) const {
    const RoutineTask* task = find(id);
    return task != nullptr && !task->running && task->wait.kind == WaitKind::Parked;
}

bool RoutineScheduler::resumeParked(RoutineId id) {
    if (!isParked(id)) {
        return false;
    }
    RoutineTask& task = *find(id);
    // Behind every routine there is, as a routine started now would stand (and so, as it,
    // not stepped again by a phase walking the list now). The phases walk the list by
    // index: the slot it leaves stays, empty, until they are done.
    auto slot =
        std::find_if(tasks_.begin(), tasks_.end(),
                     [&task](const std::unique_ptr<RoutineTask>& t) { return t.get() == &task; });
    std::unique_ptr<RoutineTask> moving = std::move(*slot);
    tasks_.push_back(std::move(moving));
    needsCompaction_ = true;
    resume(task);
    return true;
}

void RoutineScheduler::stop(RoutineId id) {
    RoutineTask* found = find(id);
    if (found == nullptr) {
        return;
    }
    RoutineTask& task = *found;
    if (task.running) {
        task.stopRequested = true;
    } else {
        finish(task);
    }
}

void RoutineScheduler::stopAllOwnedBy(const Component& owner) {
    // A copy is walked because stop can reach finish, which calls the owner's untrackRoutine
    // during this loop.
    std::vector<RoutineId> ids = owner.routines_;
    for (RoutineId id : ids) {
        stop(id);
    }
}

void RoutineScheduler::stopAll() {
    // Scope guards of dying routines may start or stop others; go on until none is left.
    while (!byId_.empty()) {
        std::vector<RoutineId> ids;
        ids.reserve(byId_.size());
        for (const auto& [id, task] : byId_) {
            ids.push_back(id);
        }
        for (RoutineId id : ids) {
            stop(id);
        }
    }
    compact();
}

bool RoutineScheduler::waitEnded(const RoutineTask& task) const {
    const RoutineWait& w = task.wait;
    if (w.kind == WaitKind::EndOfFrame || w.kind == WaitKind::Parked ||
        clock_.frameCount() <= w.frame) {
        return false;
    }
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
        case WaitKind::LaterFrame:
            return true;
        case WaitKind::GameSeconds:
            return clock_.time() >= w.deadline;
        case WaitKind::RealSeconds:
            return clock_.unscaledTime() >= w.deadline;
        case WaitKind::Until:
            return w.predicate();
        case WaitKind::WhileTrue:
            return !w.predicate();
        case WaitKind::EndOfFrame:
        case WaitKind::Parked:
            return false;
    }
    return false;
}

std::optional<double> RoutineScheduler::secondsUntilNextWake() const {
    std::optional<double> soonest;
    const auto consider = [&soonest](double seconds) {
        soonest = soonest ? std::min(*soonest, seconds) : seconds;
    };
    for (const auto& task : tasks_) {
        if (!task || task->finished) {
            continue;
        }
        const RoutineWait& w = task->wait;
        switch (w.kind) {
            case WaitKind::GameSeconds:
                // Game time stands still while the time scale is 0: only a frame that
                // changes the scale can wake it, and such a frame comes from elsewhere.
                if (clock_.timeScale() > 0) {
                    consider(std::max(0.0, (w.deadline - clock_.time()) / clock_.timeScale()));
                }
                break;
            case WaitKind::RealSeconds:
                consider(std::max(0.0, w.deadline - clock_.unscaledTime()));
                break;
            case WaitKind::LaterFrame:  // whichever frame comes
            case WaitKind::Parked:      // only a request resumes it
                break;

            default:
                return 0.0;
        }
    }
    return soonest;
}

void RoutineScheduler::stepWaiting() {
    ++stepping_;
    std::size_t n = tasks_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!tasks_[i] || tasks_[i]->finished) {
            continue;
        }
        RoutineTask& task = *tasks_[i];
        bool ended;
        try {
            ended = waitEnded(task);
        } catch (...) {
            EngineLog::exception(
                "Routine '" + task.name +
                "' stopped: its wait condition failed: " + describe(std::current_exception()));
            finish(task);
            continue;
        }
        if (ended) {
            resume(task);
        }
    }
    --stepping_;
    compact();
}

void RoutineScheduler::stepEndOfFrame() {
    ++stepping_;
    std::size_t n = tasks_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!tasks_[i]) {
            continue;
        }
        RoutineTask& task = *tasks_[i];
        if (!task.finished && task.wait.kind == WaitKind::EndOfFrame &&
            task.wait.frame <= clock_.frameCount()) {
            resume(task);
        }
    }
    --stepping_;
    compact();
}

void RoutineScheduler::resume(RoutineTask& task) {
    task.running = true;
    // Cleared before resuming, because the routine stores its next wait while it runs; clearing
    // afterwards would erase that.
    task.wait = RoutineWait{};
    task.current.resume();
    task.running = false;
    const std::exception_ptr& error = task.root.handle_.promise().exception;
    // Only the root's exception counts. One from a nested routine is rethrown in its parent and
    // gets here only if no frame on the way catches it.
    if (error) {
        EngineLog::exception("Routine '" + task.name + "' failed: " + describe(error));
    }
    if (task.finished || task.stopRequested) {
        finish(task);
    }
}

void RoutineScheduler::finish(RoutineTask& task) {
    auto it = entryOf(byId_, task.id);
    if (it == byId_.end()) {
        return;
    }
    byId_.erase(it);
    task.finished = true;
    needsCompaction_ = true;
    if (task.owner != nullptr) {
        task.owner->untrackRoutine(task.id);
    }
    // Destroying the frames runs the scope guards of every nested routine; they may start
    // or stop routines, which is safe because the task is already out of the table.
    Routine dying = std::move(task.root);
}

void RoutineScheduler::compact() {
    // The phases walk the task list by index; it shrinks only between them.
    if (!needsCompaction_ || stepping_ > 0) {
        return;
    }
    needsCompaction_ = false;
    std::erase_if(tasks_, [this](std::unique_ptr<RoutineTask>& t) {
        if (!t) {
            return true;  // the slot of a routine resumed from its park
        }
        if (!t->finished) {
            return false;
        }
        if (spareTasks_.size() < maxSpareTasks) {
            RoutineTask& spare = *t;
            spare.owner = nullptr;
            spare.current = {};
            spare.wait = RoutineWait{};
            spare.finished = false;
            spare.running = false;
            spare.stopRequested = false;
            spareTasks_.push_back(std::move(t));
        }
        return true;
    });
}

std::vector<RoutineInfo> RoutineScheduler::liveRoutines() const {
    std::vector<RoutineInfo> infos;
    for (const auto& task : tasks_) {
        if (!task || task->finished) {
            continue;
        }
        std::string owner = task->owner != nullptr ? task->owner->gameObject().name() : "";
        infos.push_back({task->id, task->name, owner, task->wait.kind});
    }
    return infos;
}

}  // namespace engine
