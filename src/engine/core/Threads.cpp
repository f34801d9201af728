// Threads: named threads, events, monitors and sleeps that the frame loop can observe.
#include "engine/core/Threads.h"

#include <algorithm>
#include <chrono>

// Boost.Context's own switch of stacks (its fiber class switches once inside its constructor,
// where the sanitizers cannot be told of it).
#include <boost/context/detail/fcontext.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include "engine/core/Log.h"

#if __has_include(<pthread.h>)
#include <pthread.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

// The sanitizers follow a switch of stacks only when told of it.
#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_FIBERS_TELL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KELVANE_FIBERS_TELL_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_FIBERS_TELL_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KELVANE_FIBERS_TELL_TSAN 1
#endif
#endif
#if defined(KELVANE_FIBERS_TELL_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(KELVANE_FIBERS_TELL_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace engine {

struct WaitRecord {
    std::condition_variable cv;
    bool observed = false;
    bool parked = false;
    double virtualDeadline = 0;
    // Grows each time the thread is woken, so a wait that spins sees it without the mutex.
    std::atomic<std::uint64_t> wakes{0};
    // The fiber that waits, when a fiber does: a wake lets it run at the next settle.
    FiberRun* fiber = nullptr;
};

namespace {

// What a wait and a name belong to: a thread, or a fiber running on one.
struct RunContext {
    WaitRecord record;
    std::string name;
    const Thread* thread = nullptr;
};

}  // namespace

// An observed thread's body running as a fiber of the frame loop's thread.
struct FiberRun {
    RunContext context;
    std::function<void()>* body = nullptr;
    std::atomic<bool>* alive = nullptr;
    boost::context::stack_context stack{};
    boost::context::detail::fcontext_t suspended = nullptr;  // the fiber, while it does not run
    boost::context::detail::fcontext_t home = nullptr;  // the thread that runs it, while it runs
    bool mayRun = true;                                 // guarded by the parking lot's mutex
    bool finished = false;                              // set by the fiber as it leaves
    // What the sanitizers are told at each switch: both stacks, and each side's records.
    void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    const void* homeBottom = nullptr;
    std::size_t homeSize = 0;
    void* tsanFiber = nullptr;
    void* tsanHome = nullptr;
};

namespace {

// A fiber's stack: as much as a thread's, mapped as it is touched, with a guard page below.
constexpr std::size_t fiberStackBytes = std::size_t{8} << 20;

// How long a hand-over spins before it sleeps: about a headless frame's work. In virtual
// time a command and a frame follow each other in microseconds, and going through the
// kernel to sleep and wake costs more than either.
constexpr auto handOverSpin = std::chrono::microseconds(60);

// Tells the processor this is a spin: the other thread on the core runs, and leaving the
// loop does not stall on a misordered read.
inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until `done` holds or the spin time is over; whether it holds.
// The clock is first read once the spin has gone on a while: most hand-overs end before
// that, and reading the clock costs as much as dozens of tries.
template <typename Done>
bool spinUntil(Done done) {
    std::chrono::steady_clock::time_point until{};
    for (int i = 0;; ++i) {
        if (done()) {
            return true;
        }
        if ((i & 63) == 63) {
            const auto now = std::chrono::steady_clock::now();
            if (i == 63) {
                until = now + handOverSpin;
            } else if (now >= until) {
                return false;
            }
        }
        cpuPause();
    }
}

// Whether the process may run on more than one processor: spinning for a thread that
// cannot run meanwhile only delays it. A process confined to one processor (taskset, a
// container's CPU set) counts as on one, whatever the machine has.
bool manyCores() {
    static const bool many = [] {
#if defined(__linux__)
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
            return CPU_COUNT(&allowed) > 1;
        }
#endif
        return std::thread::hardware_concurrency() > 1;
    }();
    return many;
}

// How many times taking the lot's mutex is tried before sleeping for it in the kernel.
constexpr int briefTries = 128;

RunContext& threadContext() {
    thread_local RunContext context;
    return context;
}

// The fiber running on this thread, if one does.
thread_local FiberRun* runningFiber = nullptr;

RunContext& currentContext() {
    return runningFiber != nullptr ? runningFiber->context : threadContext();
}

WaitRecord& threadRecord() {
    return currentContext().record;
}

std::string& threadName() {
    return currentContext().name;
}

// Runs a thread's body; what it throws is logged, the thread ends.
void runBody(const std::string& name, std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        EngineLog::exception("Thread '" + name + "' ended with an exception: " + e.what());
    } catch (...) {
        EngineLog::exception("Thread '" + name + "' ended with an exception");
    }
}

// One switch of stacks, told to the sanitizers: to `to` (its stack and TSan's record of it
// given), back once someone switches here again; what ran meanwhile is returned, and the
// stack it ran on written to backBottom and backSize when asked.
boost::context::detail::fcontext_t switchStacks(boost::context::detail::fcontext_t to, void* data,
                                                [[maybe_unused]] void* tsanTo,
                                                [[maybe_unused]] const void* toBottom,
                                                [[maybe_unused]] std::size_t toSize,
                                                [[maybe_unused]] const void** backBottom,
                                                [[maybe_unused]] std::size_t* backSize) {
#if defined(KELVANE_FIBERS_TELL_TSAN)
    __tsan_switch_to_fiber(tsanTo, 0);
#endif
#if defined(KELVANE_FIBERS_TELL_ASAN)
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, toBottom, toSize);
#endif
    const boost::context::detail::fcontext_t back =
        boost::context::detail::jump_fcontext(to, data).fctx;
#if defined(KELVANE_FIBERS_TELL_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, backBottom, backSize);
#endif
    return back;
}

// From the thread into the fiber, until the fiber parks or ends.
void resumeFiber(FiberRun& run) {
    FiberRun* const previous = runningFiber;
    runningFiber = &run;
#if defined(KELVANE_FIBERS_TELL_TSAN)
    run.tsanHome = __tsan_get_current_fiber();
#endif
    run.suspended = switchStacks(run.suspended, &run, run.tsanFiber, run.stackBottom, run.stackSize,
                                 nullptr, nullptr);
    runningFiber = previous;
    if (run.finished) {
#if defined(KELVANE_FIBERS_TELL_TSAN)
        __tsan_destroy_fiber(run.tsanFiber);
        run.tsanFiber = nullptr;
#endif
        boost::context::protected_fixedsize_stack(fiberStackBytes).deallocate(run.stack);
        run.stack = {};
        run.suspended = nullptr;
    }
}

// From the fiber back to the thread that runs it; returns when that thread resumes it.
void suspendFiber(FiberRun& run) {
    run.home = switchStacks(run.home, nullptr, run.tsanHome, run.homeBottom, run.homeSize,
                            &run.homeBottom, &run.homeSize);
}

// The fiber's own first frame: the body, then back to the thread for good. It never returns:
// the thread frees the stack once the fiber has left it.
void fiberMain(boost::context::detail::transfer_t from) {
    FiberRun& run = *static_cast<FiberRun*>(from.data);
#if defined(KELVANE_FIBERS_TELL_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &run.homeBottom, &run.homeSize);
#endif
    run.home = from.fctx;
    runBody(run.context.name, *run.body);
    run.alive->store(false);
    ParkingLot::instance().observedThreadFinished();
    run.finished = true;
#if defined(KELVANE_FIBERS_TELL_ASAN)
    // A null record: this stack ends here.
    __sanitizer_start_switch_fiber(nullptr, run.homeBottom, run.homeSize);
#endif
#if defined(KELVANE_FIBERS_TELL_TSAN)
    __tsan_switch_to_fiber(run.tsanHome, 0);
#endif
    boost::context::detail::jump_fcontext(run.home, nullptr);
}

}  // namespace

// ---- Thread

Thread::Thread(std::string name, std::function<void()> body, ThreadObservation observation)
    : name_(std::move(name)), body_(std::move(body)), observation_(observation) {}

Thread::~Thread() {
    join();
}

void Thread::start() {
    if (started_) {
        return;
    }
    started_ = true;
    bool observed = observation_ == ThreadObservation::ObservedByFrameLoop;
    ParkingLot& lot = ParkingLot::instance();
    if (observed && lot.startsAsFiber(name_)) {
        fiber_ = std::make_unique<FiberRun>();
        FiberRun& run = *fiber_;
        run.context.name = name_;
        run.context.thread = this;
        run.context.record.observed = true;
        run.context.record.fiber = &run;
        run.body = &body_;
        run.alive = &alive_;
        run.stack = boost::context::protected_fixedsize_stack(fiberStackBytes).allocate();
        run.stackBottom = static_cast<char*>(run.stack.sp) - run.stack.size;
        run.stackSize = run.stack.size;
        run.suspended =
            boost::context::detail::make_fcontext(run.stack.sp, run.stack.size, &fiberMain);
#if defined(KELVANE_FIBERS_TELL_TSAN)
        run.tsanFiber = __tsan_create_fiber(0);
        __tsan_set_fiber_name(run.tsanFiber, name_.c_str());
#endif
        alive_.store(true);
        lot.fiberStarted(run);
        return;
    }
    if (observed) {
        lot.observedThreadStarted();
    }
    alive_.store(true);
    thread_ = std::thread([this, observed] {
        threadName() = name_;
        threadContext().thread = this;
        threadRecord().observed = observed;
#if defined(__linux__)
        // The system keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
#endif
        runBody(name_, body_);
        alive_.store(false);
        if (observed) {
            ParkingLot::instance().observedThreadFinished();
        }
    });
}

void Thread::join() {
    if (fiber_) {
        if (!fiber_->finished) {
            ParkingLot::instance().runFiberToItsEnd(*fiber_);
        }
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool Thread::isCurrent() const {
    return currentContext().thread == this;
}

std::string Thread::currentName() {
    const std::string& name = threadName();
    return name.empty() ? "unnamed" : name;
}

void setCurrentThreadName(std::string name) {
    threadName() = std::move(name);
}

// ---- ManualResetEvent

void ManualResetEvent::set() {
    ParkingLot::instance().notifyAll(*this, [this] { set_ = true; });
}

void ManualResetEvent::reset() {
    ParkingLot::instance().read([this] {
        set_ = false;
        return 0;
    });
}

bool ManualResetEvent::isSet() const {
    return ParkingLot::instance().read([this] { return set_; });
}

void ManualResetEvent::wait() {
    ParkingLot::instance().waitOn(
        *this, [this] { return set_; }, 0, false);
}

bool ManualResetEvent::waitFor(double seconds) {
    return ParkingLot::instance().waitOn(
        *this, [this] { return set_; }, seconds, true);
}

// ---- Monitor

void Monitor::enter() {
    owner_.lock();
}

void Monitor::exit() {
    owner_.unlock();
}

void Monitor::wait() {
    ParkingLot& lot = ParkingLot::instance();
    std::uint64_t seen = lot.read([this] { return generation_; });
    exit();
    lot.waitOn(
        *this, [this, seen] { return generation_ != seen; }, 0, false);
    enter();
}

void Monitor::pulseAll() {
    ParkingLot::instance().notifyAll(*this, [this] { ++generation_; });
}

// ---- sleep

void sleepFor(double seconds, ManualResetEvent* wake) {
    if (seconds <= 0) {
        return;
    }
    ParkingLot& lot = ParkingLot::instance();
    if (wake != nullptr) {
        lot.waitOn(
            *wake, [wake] { return wake->set_; }, seconds, true);
    } else {
        WaitSource nobody;
        lot.waitOn(
            nobody, [] { return false; }, seconds, true);
    }
}

// ---- ParkingLot

ParkingLot& ParkingLot::instance() {
    static ParkingLot lot;
    return lot;
}

void ParkingLot::setVirtualTime(bool on, double now) {
    const auto lock = hold();
    virtual_ = on;
    virtualNow_ = now;
}

void ParkingLot::setFiberThreadNames(std::vector<std::string> names) {
    const auto lock = hold();
    fiberNames_ = std::move(names);
}

bool ParkingLot::startsAsFiber(const std::string& name) const {
    const auto lock = hold();
    return virtual_ && std::find(fiberNames_.begin(), fiberNames_.end(), name) != fiberNames_.end();
}

void ParkingLot::fiberStarted(FiberRun& fiber) {
    const auto lock = hold();
    fiber.mayRun = true;
    fibers_.push_back(&fiber);
    hasFibers_.store(true, std::memory_order_release);
    setRunningLocked(running_ + 1);
}

bool ParkingLot::anyFiberMayRunLocked() const {
    return std::any_of(fibers_.begin(), fibers_.end(),
                       [](const FiberRun* fiber) { return fiber->mayRun; });
}

void ParkingLot::runFibers() {
    for (;;) {
        FiberRun* next = nullptr;
        {
            const auto lock = hold();
            for (FiberRun* fiber : fibers_) {
                if (fiber->mayRun) {
                    fiber->mayRun = false;
                    next = fiber;
                    break;
                }
            }
        }
        if (next == nullptr) {
            return;
        }
        resumeFiber(*next);
        if (next->finished) {
            const auto lock = hold();
            std::erase(fibers_, next);
            hasFibers_.store(!fibers_.empty(), std::memory_order_release);
        }
    }
}

void ParkingLot::runFiberToItsEnd(FiberRun& fiber) {
    while (!fiber.finished) {
        if (runningFiber != nullptr) {
            // Joined from another fiber: that one lets the others run meanwhile.
            FiberRun& self = *runningFiber;
            {
                const auto lock = hold();
                self.mayRun = true;
            }
            suspendFiber(self);
            continue;
        }
        runFibers();
        if (fiber.finished) {
            break;
        }
        // Parked on something only another thread can set, as a thread's join would wait.
        auto lock = hold();
        if (!settled_.wait_for(lock, std::chrono::seconds(20), [&fiber] { return fiber.mayRun; })) {
            lock.unlock();
            EngineLog::warning("Waiting for the fiber '" + fiber.context.name + "' to end");
        }
    }
}

bool ParkingLot::virtualTime() const {
    const auto lock = hold();
    return virtual_;
}

double ParkingLot::virtualNow() const {
    const auto lock = hold();
    return virtualNow_;
}

int ParkingLot::runningObservedThreads() const {
    const auto lock = hold();
    return running_;
}

namespace {

// Virtual time is a sum of frame steps, so a deadline that falls on a frame carries the
// rounding of that sum; it counts as reached on that frame.
bool virtualDeadlinePassed(double deadline, double now) {
    return deadline <= now + 1e-7;
}

}  // namespace

void ParkingLot::advanceVirtualTime(double now) {
    const auto lock = hold();
    virtualNow_ = now;
    for (WaitRecord* record : timedWaiters_) {
        if (virtualDeadlinePassed(record->virtualDeadline, now) && record->parked) {
            unparkLocked(*record);
            record->cv.notify_one();
        }
    }
}

void ParkingLot::relock(std::unique_lock<std::mutex>& lock) {
    // The lot's mutex is held for a few instructions at a time, and the thread that wants
    // it has usually just seen the holder publish a change from inside it (a park, a
    // wake). Trying a moment first spares both threads a sleep and a wake in the kernel:
    // a mutex that was slept on must be woken by the thread that lets it go.
    if (manyCores()) {
        for (int i = 0; i < briefTries; ++i) {
            if (lock.try_lock()) {
                return;
            }
            cpuPause();
        }
    }
    lock.lock();
}

std::unique_lock<std::mutex> ParkingLot::hold() const {
    std::unique_lock lock(mutex_, std::defer_lock);
    relock(lock);
    return lock;
}

bool ParkingLot::spinsLocked() const {
    return virtual_ && manyCores();
}

bool ParkingLot::settle(double timeoutSeconds) {
    // Every observed thread parked (most calls: the frame asks after each phase): read
    // without the lock. A thread parks under the lock and publishes the count last, so
    // what it did before it parked is seen; and a parked thread is counted running again
    // only by its waker, in the same hold of the lock, never for a moment on its own.
    if (runningNow_.load(std::memory_order_acquire) <= 0) {
        return true;
    }
    // Fibers run here, on the settling thread, each until it parks; not from inside one.
    const bool runsFibers = runningFiber == nullptr;
    for (;;) {
        if (runsFibers && hasFibers_.load(std::memory_order_acquire)) {
            runFibers();
            if (runningNow_.load(std::memory_order_acquire) <= 0) {
                return true;
            }
        }
        auto lock = hold();
        if (!virtual_) {
            return true;
        }
        if (runsFibers && anyFiberMayRunLocked()) {
            continue;  // woken by a thread meanwhile
        }
        if (running_ > 0 && spinsLocked()) {
            // The observed thread is usually about to park: wait for it on this core a moment.
            lock.unlock();
            spinUntil([this] { return runningNow_.load(std::memory_order_acquire) <= 0; });
            relock(lock);
        }
        if (running_ <= 0) {
            return true;  // parked already: no deadline to work out (that reads the clock)
        }
        bool parked = settled_.wait_for(
            lock, std::chrono::duration<double>(timeoutSeconds),
            [this, runsFibers] { return running_ <= 0 || (runsFibers && anyFiberMayRunLocked()); });
        if (!parked) {
            lock.unlock();
            EngineLog::warning(
                "An observed thread did not park within the time limit; the frame goes on "
                "without it");
            return false;
        }
        if (running_ <= 0) {
            return true;
        }
    }
}

void ParkingLot::setRunningLocked(int running) {
    running_ = running;
    runningNow_.store(running, std::memory_order_release);
}

void ParkingLot::observedThreadStarted() {
    const auto lock = hold();
    setRunningLocked(running_ + 1);
}

void ParkingLot::observedThreadFinished() {
    const auto lock = hold();
    setRunningLocked(running_ - 1);
    settled_.notify_all();
}

void ParkingLot::parkLocked(WaitRecord& record) {
    if (record.parked) {
        return;
    }
    record.parked = true;
    if (record.observed) {
        setRunningLocked(running_ - 1);
        if (running_ <= 0) {
            settled_.notify_all();
        }
    }
}

void ParkingLot::unparkLocked(WaitRecord& record) {
    if (!record.parked) {
        return;
    }
    record.parked = false;
    record.wakes.fetch_add(1, std::memory_order_release);
    if (record.observed) {
        setRunningLocked(running_ + 1);
    }
    if (record.fiber != nullptr) {
        record.fiber->mayRun = true;
        settled_.notify_all();  // a settle or a join that waits runs it
    }
}

bool ParkingLot::spinForWake(WaitRecord& record, std::unique_lock<std::mutex>& lock) {
    // Parked (the frame loop goes on) but not yet asleep: a wake that comes within the spin
    // is seen without the kernel. Wakes happen under the mutex, so one that comes after
    // the spin and before the wait below finds the thread waiting on its condition.
    const std::uint64_t seen = record.wakes.load(std::memory_order_acquire);
    lock.unlock();
    const bool woken =
        spinUntil([&] { return record.wakes.load(std::memory_order_acquire) != seen; });
    relock(lock);
    return woken || record.wakes.load(std::memory_order_relaxed) != seen;
}

bool ParkingLot::waitOn(WaitSource& source, const std::function<bool()>& ready, double seconds,
                        bool timed) {
    WaitRecord& record = threadRecord();
    auto lock = hold();
    if (ready()) {
        return true;
    }
    if (timed && seconds <= 0) {
        return false;
    }
    bool virtualWait = timed && record.observed && virtual_;
    // Only a wait in real time has a deadline on the clock.
    const auto realDeadline =
        timed && !virtualWait ? std::chrono::steady_clock::now() +
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(seconds))
                              : std::chrono::steady_clock::time_point{};
    if (virtualWait) {
        record.virtualDeadline = virtualNow_ + seconds;
        timedWaiters_.push_back(&record);
    }
    source.waiters.push_back(&record);
    bool result = false;
    // The thread parks only once it knows it must wait: a woken thread that finds its wait
    // over leaves counted as running, as its waker counted it, without parking a moment in
    // between (the frame loop would take that moment for the thread's park).
    for (;;) {
        if (ready()) {
            result = true;
            break;
        }
        if (virtualWait && virtualDeadlinePassed(record.virtualDeadline, virtualNow_)) {
            break;
        }
        if (record.fiber != nullptr) {
            // A fiber parks by going back to the thread that runs it, which resumes it
            // once it is woken. Fibers start only in virtual time; a timed wait after
            // virtual time has ended (the loop going away) is over at once.
            if (timed && !virtualWait) {
                break;
            }
            parkLocked(record);
            lock.unlock();
            suspendFiber(*record.fiber);
            relock(lock);
            continue;
        }
        parkLocked(record);
        if (record.observed && (!timed || virtualWait) && spinsLocked() &&
            spinForWake(record, lock)) {
            continue;  // woken while spinning
        }
        if (timed && !virtualWait) {
            if (record.cv.wait_until(lock, realDeadline) == std::cv_status::timeout) {
                result = ready();
                break;
            }
        } else {
            record.cv.wait(lock);
        }
    }
    std::erase(source.waiters, &record);
    if (virtualWait) {
        std::erase(timedWaiters_, &record);
    }
    unparkLocked(record);
    return result;
}

void ParkingLot::notifyAll(WaitSource& source, const std::function<void()>& change) {
    const auto lock = hold();
    change();
    for (WaitRecord* record : source.waiters) {
        unparkLocked(*record);
        record->cv.notify_one();
    }
}

}  // namespace engine
