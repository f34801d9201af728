// Routine: the frame-loop coroutine. A routine runs on the main thread, suspends on one of
// the awaitables below and is resumed by the RoutineScheduler when its wait has ended.
//
// Rules that keep routines safe (GCC 12): a routine is never a capturing lambda; its
// parameters are taken by value or outlive it; cleanup that must run when a routine is
// stopped lives in a scope guard, because a stopped routine is destroyed at its suspension
// point and never runs past it.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

enum class WaitKind {
    None,
    NextFrame,
    EndOfFrame,
    GameSeconds,
    RealSeconds,
    Until,
    WhileTrue,
    LaterFrame,
    Parked
};

struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double deadline = 0;              // for GameSeconds and RealSeconds
    std::function<bool()> predicate;  // for Until and WhileTrue
    std::int64_t frame = 0;           // frame in which the wait began
};

struct RoutineTask;
struct WaitAwaiter;

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept;
        void await_resume() const noexcept {}
    };

    // Awaiting a routine runs it nested, at once, to its end; an exception it ends with is
    // thrown again in the awaiting routine.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const;
    };

    struct promise_type {
        RoutineTask* task = nullptr;
        Handle parent;
        std::exception_ptr exception;

        // A story starts a routine or two for each line: the frames of ended routines are
        // kept, by size, on the thread that ended them, and used again.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() { exception = std::current_exception(); }

        // Only the engine's awaitables and nested routines may be awaited, so that every
        // suspension tells the scheduler what it waits for.
        template <typename Awaiter>
        Awaiter&& await_transform(Awaiter&& awaiter)
            const noexcept requires std::is_same_v<std::remove_cvref_t<Awaiter>, WaitAwaiter> {
            return std::forward<Awaiter>(awaiter);
        }
        NestedAwaiter await_transform(Routine&& nested) const noexcept;
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// What a running top-level routine is: its frames, its present wait and who owns it.
struct RoutineTask {
    std::uint64_t id = 0;
    std::string name;
    class RoutineScheduler* scheduler = nullptr;
    class Component* owner = nullptr;
    Routine root;
    std::coroutine_handle<> current;  // innermost suspended frame
    RoutineWait wait;
    bool finished = false;
    bool running = false;
    bool stopRequested = false;
};

// The awaitables. Each suspends the routine; the scheduler resumes it in the routine phase
// of a later frame once the wait has ended, or, for endOfFrame, in the end-of-frame phase of
// the present frame.
struct WaitAwaiter {
    RoutineWait wait;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

WaitAwaiter nextFrame();
// Resumes on the next frame that runs, as nextFrame does, but asks for none: in real time a
// still screen may rest until input, queued work or a wake of the queue brings a frame. For
// checks of state that changes only with such news (a flag another thread sets and then
// wakes the frame loop for). In virtual time every frame runs, so it is nextFrame.
WaitAwaiter laterFrame();
WaitAwaiter endOfFrame();
// Waits for game (scaled) seconds.
WaitAwaiter seconds(double s);
// Waits for unscaled seconds.
WaitAwaiter realSeconds(double s);
// Resumes at the first frame check that finds the predicate true.
WaitAwaiter until(std::function<bool()> predicate);
// Resumes at the first frame check that finds the predicate false.
WaitAwaiter whileTrue(std::function<bool()> predicate);
// Parks the routine: no frame resumes it, only RoutineScheduler::resumeParked does. For a
// routine that serves one request after another and waits for the next between them.
WaitAwaiter parked();

}  // namespace engine
