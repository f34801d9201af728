// Threads: named threads, events, monitors and sleeps that the frame loop can observe.
#include "engine/core/Threads.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"

#if __has_include(<pthread.h>)
#include <pthread.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace engine {

struct WaitRecord {
    std::condition_variable cv;
    bool observed = false;
    bool parked = false;
    double virtualDeadline = 0;
    // Grows each time the thread is woken, so a wait that spins sees it without the mutex.
    std::atomic<std::uint64_t> wakes{0};
};

namespace {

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

WaitRecord& threadRecord() {
    thread_local WaitRecord record;
    return record;
}

std::string& threadName() {
    thread_local std::string name;
    return name;
}

}  // namespace

// ---- Thread

Thread::Thread(std::string name, std::function<void()> body, ThreadObservation observation)
    : name_(std::move(name)), body_(std::move(body)), observation_(observation) {}

Thread::~Thread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Thread::start() {
    if (started_) {
        return;
    }
    started_ = true;
    bool observed = observation_ == ThreadObservation::ObservedByFrameLoop;
    if (observed) {
        ParkingLot::instance().observedThreadStarted();
    }
    alive_.store(true);
    thread_ = std::thread([this, observed] {
        threadName() = name_;
        threadRecord().observed = observed;
#if defined(__linux__)
        // The system keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
#endif
        try {
            body_();
        } catch (const std::exception& e) {
            EngineLog::exception("Thread '" + name_ + "' ended with an exception: " + e.what());
        } catch (...) {
            EngineLog::exception("Thread '" + name_ + "' ended with an exception");
        }
        alive_.store(false);
        if (observed) {
            ParkingLot::instance().observedThreadFinished();
        }
    });
}

void Thread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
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
    auto lock = hold();
    if (!virtual_) {
        return true;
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
    bool parked = settled_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                    [this] { return running_ <= 0; });
    if (!parked) {
        lock.unlock();
        EngineLog::warning(
            "An observed thread did not park within the time limit; the frame goes on "
            "without it");
    }
    return parked;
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
