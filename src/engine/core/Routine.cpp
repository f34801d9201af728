// Routine: coroutine frames, nesting and the awaitables.
#include "engine/core/Routine.h"

#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/RoutineScheduler.h"

namespace engine {

namespace {

// Sanitizers watch every frame's own allocation: they see use after the end of a routine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool keepsFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool keepsFrames = false;
#else
constexpr bool keepsFrames = true;
#endif
#else
constexpr bool keepsFrames = true;
#endif

// The frames kept, in sizes of 64 bytes up to 1 KB, a few dozen of each.
class FrameStore {
public:
    static constexpr std::size_t grain = 64;
    // Class numbers index kept_ directly and callers turn away class 16 and up, so the largest
    // frame kept is 15 * 64 = 960 bytes; one of 961 goes to the plain heap.
    static constexpr std::size_t sizes = 16;
    static constexpr std::size_t keptOfEach = 32;

    FrameStore() {
        // Room is reserved up front because keep runs inside a noexcept operator delete, where a
        // throwing push_back would end the program.
        for (std::vector<void*>& kept : kept_) {
            kept.reserve(keptOfEach);
        }
    }
    ~FrameStore() {
        gone = true;
        for (std::vector<void*>& kept : kept_) {
            for (void* frame : kept) {
                ::operator delete(frame);
            }
        }
    }
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Rounds up to whole grains: 64 bytes give class 1, 65 give class 2.
    static std::size_t sizeClass(std::size_t size) { return (size + grain - 1) / grain; }
    void* take(std::size_t sizeClass) {
        std::vector<void*>& kept = kept_[sizeClass];
        if (kept.empty()) {
            // Allocates the full size of the class, not the size asked for: a block made for a
            // 70-byte frame may next serve one of 128.
            return ::operator new(sizeClass* grain);
        }
        void* frame = kept.back();
        kept.pop_back();
        return frame;
    }
    // False when there is no room left: the caller frees the frame.
    bool keep(void* frame, std::size_t sizeClass) {
        std::vector<void*>& kept = kept_[sizeClass];
        if (kept.size() == keptOfEach) {
            return false;
        }
        kept.push_back(frame);  // within the reserved room: never throws
        return true;
    }

    // Set as the thread's store goes: frames that end after it are freed at once.
    static thread_local bool gone;

private:
    std::vector<void*> kept_[sizes];
};

// A plain bool has no destructor, so it can still be read on this thread after the store itself is
// destroyed.
thread_local bool FrameStore::gone = false;

FrameStore& frameStore() {
    thread_local FrameStore store;
    return store;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t sizeClass = FrameStore::sizeClass(size);
    // gone is tested before frameStore() is reached, since calling into a destroyed store would be
    // undefined.
    if (!keepsFrames || sizeClass >= FrameStore::sizes || FrameStore::gone) {
        return ::operator new(size);
    }
    return frameStore().take(sizeClass);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t sizeClass = FrameStore::sizeClass(size);
    // keep comes last in the chain: it runs only for a frame that may be kept, and the frame is
    // freed here only if keep refuses it.
    if (!keepsFrames || sizeClass >= FrameStore::sizes || FrameStore::gone ||
        !frameStore().keep(frame, sizeClass)) {
        ::operator delete(frame);
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    // Without this test a self-move would destroy the frame and then keep a handle to it.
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
    // A nested routine hands control straight to its parent by returning the handle, so the stack
    // does not grow. The ended frame stays suspended, which lets await_resume still read its
    // exception.
    if (p.parent) {
        p.task->current = p.parent;
        return p.parent;
    }
    if (p.task != nullptr) {
        // Only marks the end: RoutineScheduler::resume sees the flag once control returns to it,
        // and destroys the frames then.
        p.task->finished = true;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
    promise_type& c = child.promise();
    // The task passes down from frame to frame, beginning with the root, where the scheduler sets
    // it before the first resume. If A awaits B and B awaits C, current is C, and a wait ending
    // resumes C directly.
    c.task = parent.promise().task;
    c.parent = parent;
    c.task->current = child;
    return child;
}

void Routine::NestedAwaiter::await_resume() const {
    if (child && child.promise().exception) {
        // Thrown inside the parent; if uncaught there, it climbs frame by frame to the root, whose
        // exception the scheduler logs.
        std::rethrow_exception(child.promise().exception);
    }
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
    RoutineTask* task = h.promise().task;
    const Clock& clock = task->scheduler->clock();
    // waitEnded needs a frame count above this one, so even seconds(0) begun in frame 10 ends in
    // frame 11 at the earliest.
    wait.frame = clock.frameCount();
    if (wait.kind == WaitKind::GameSeconds) {
        // Counted from the suspension, not from the making of the awaiter: at time 12, a wait of
        // 1.5 ends at 13.5.
        wait.deadline = clock.time() + seconds;
    } else if (wait.kind == WaitKind::RealSeconds) {
        wait.deadline = clock.unscaledTime() + seconds;
    }
    task->wait = std::move(wait);
    task->current = h;
}

// In these factories the deadline and frame are placeholders that await_suspend fills in where the
// kind needs them.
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
// The predicate moves into the task and is first called in a later frame, so one already true
// still costs a frame. Whatever it refers to must outlive the wait; if it throws, stepWaiting logs
// that and stops the routine.
WaitAwaiter until(std::function<bool()> predicate) {
    return WaitAwaiter{{WaitKind::Until, 0, std::move(predicate), 0}, 0};
}
WaitAwaiter whileTrue(std::function<bool()> predicate) {
    return WaitAwaiter{{WaitKind::WhileTrue, 0, std::move(predicate), 0}, 0};
}

}  // namespace engine
