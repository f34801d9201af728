// Routine: coroutine frames, nesting and the awaitables.
#include "engine/core/Routine.h"

#include "engine/core/Clock.h"
#include "engine/core/RoutineScheduler.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) {
        handle_.destroy();
    }
}

Routine::NestedAwaiter Routine::promise_type::await_transform(Routine&& nested) const noexcept {
    // The awaiting frame keeps the nested routine alive in its temporary; destroying the
    // awaiting frame therefore destroys the nested one too.
    return NestedAwaiter{nested.handle_};
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
    promise_type& p = finished.promise();
    if (p.parent) {
        p.task->current = p.parent;
        return p.parent;
    }
    if (p.task != nullptr) {
        p.task->finished = true;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
    promise_type& c = child.promise();
    c.task = parent.promise().task;
    c.parent = parent;
    c.task->current = child;
    return child;
}

void Routine::NestedAwaiter::await_resume() const {
    if (child && child.promise().exception) {
        std::rethrow_exception(child.promise().exception);
    }
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
    RoutineTask* task = h.promise().task;
    const Clock& clock = task->scheduler->clock();
    wait.frame = clock.frameCount();
    if (wait.kind == WaitKind::GameSeconds) {
        wait.deadline = clock.time() + seconds;
    } else if (wait.kind == WaitKind::RealSeconds) {
        wait.deadline = clock.unscaledTime() + seconds;
    }
    task->wait = std::move(wait);
    task->current = h;
}

WaitAwaiter nextFrame() {
    return WaitAwaiter{{WaitKind::NextFrame, 0, {}, 0}, 0};
}
WaitAwaiter laterFrame() {
    return WaitAwaiter{{WaitKind::LaterFrame, 0, {}, 0}, 0};
}
WaitAwaiter parked() {
    return WaitAwaiter{{WaitKind::Parked, 0, {}, 0}, 0};
}
WaitAwaiter endOfFrame() {
    return WaitAwaiter{{WaitKind::EndOfFrame, 0, {}, 0}, 0};
}
WaitAwaiter seconds(double s) {
    return WaitAwaiter{{WaitKind::GameSeconds, 0, {}, 0}, s};
}
WaitAwaiter realSeconds(double s) {
    return WaitAwaiter{{WaitKind::RealSeconds, 0, {}, 0}, s};
}
WaitAwaiter until(std::function<bool()> predicate) {
    return WaitAwaiter{{WaitKind::Until, 0, std::move(predicate), 0}, 0};
}
WaitAwaiter whileTrue(std::function<bool()> predicate) {
    return WaitAwaiter{{WaitKind::WhileTrue, 0, std::move(predicate), 0}, 0};
}

}  // namespace engine
