// Threads and the waits of threads. Every blocking wait of an observed thread (the script
// thread) goes through these primitives, so the frame loop can tell when that thread is
// parked: blocked in an event, a monitor or a sleep, or finished. In virtual time the frame
// loop advances only while every observed thread is parked, and sleeps count virtual time.
//
// In virtual time an observed thread may instead run as a fiber of the frame loop's thread
// (ParkingLot::setFiberThreadNames): its body runs on a stack of its own, entered when the
// frame loop settles and left when it parks, so the hand-over costs a switch instead of a
// wake through the kernel, and the whole run keeps to one core. Its waits, names and
// Thread::isCurrent behave as a thread's do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct WaitRecord;
struct FiberRun;

// Something threads wait on; the parking lot's mutex guards its list of waiters and the
// state of every primitive built on it.
struct WaitSource {
    std::vector<WaitRecord*> waiters;
};

enum class ThreadObservation { Unobserved, ObservedByFrameLoop };

class Thread {
public:
    Thread(std::string name, std::function<void()> body,
           ThreadObservation observation = ThreadObservation::Unobserved);
    // Joins a thread that was started and not joined; its owner must have made it end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    const std::string& name() const { return name_; }
    void start();
    void join();
    bool started() const { return started_; }
    // True from start until the body has returned. Any thread.
    bool isAlive() const { return alive_.load(); }
    // Whether the caller runs this thread's body (on its thread, or in its fiber).
    bool isCurrent() const;
    // Whether the body runs as a fiber of the frame loop's thread.
    bool isFiber() const { return fiber_ != nullptr; }

    // The name given to the calling thread's Thread (or by setCurrentThreadName), or
    // "unnamed".
    static std::string currentName();

private:
    std::string name_;
    std::function<void()> body_;
    ThreadObservation observation_;
    std::thread thread_;
    std::unique_ptr<FiberRun> fiber_;
    bool started_ = false;
    std::atomic<bool> alive_{false};
};

// Names the calling thread for messages; the frame loop names its thread "main".
void setCurrentThreadName(std::string name);

// A manual-reset event: set wakes every waiter and stays set until reset.
class ManualResetEvent : private WaitSource {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset();
    bool isSet() const;
    void wait();
    // Waits at most `seconds` (virtual seconds for an observed thread in virtual time);
    // returns whether the event was set.
    bool waitFor(double seconds);

private:
    friend void sleepFor(double seconds, ManualResetEvent* wake);
    bool set_;  // guarded by the parking lot's mutex
};

// A monitor: a lock that one thread holds at a time, with wait and pulse.
class Monitor : private WaitSource {
public:
    void enter();
    void exit();
    // Releases the monitor, waits for a pulse, takes it again. The caller holds it.
    void wait();
    void pulseAll();

private:
    std::mutex owner_;
    std::uint64_t generation_ = 0;  // guarded by the parking lot's mutex
};

// A loader thread's wait for its next job: the oldest one, or none once the loader stops.
// `jobs` and `stopping` are guarded by `monitor`.
template <class Job>
std::optional<Job> takeNextJob(Monitor& monitor, std::deque<Job>& jobs, const bool& stopping) {
    monitor.enter();
    while (!stopping && jobs.empty()) {
        monitor.wait();
    }
    if (stopping) {
        monitor.exit();
        return std::nullopt;
    }
    Job job = std::move(jobs.front());
    jobs.pop_front();
    monitor.exit();
    return job;
}

// Sleeps the calling thread (virtual seconds for an observed thread in virtual time).
// `wake`, when given and set, ends the sleep early.
void sleepFor(double seconds, ManualResetEvent* wake = nullptr);

// The frame loop's side of the parking of observed threads.
class ParkingLot {
public:
    static ParkingLot& instance();

    void setVirtualTime(bool on, double now);
    bool virtualTime() const;
    // Observed threads of these names started in virtual time from now on run as fibers of
    // the thread that settles them (the frame loop's); an empty list: none do.
    void setFiberThreadNames(std::vector<std::string> names);
    // Sets virtual now and wakes the observed threads whose virtual waits have run out.
    void advanceVirtualTime(double now);
    double virtualNow() const;
    // Waits until every observed thread is parked or finished, at most timeoutSeconds of
    // wall time; returns false (and logs) when one did not park in time.
    bool settle(double timeoutSeconds = 20.0);
    int runningObservedThreads() const;

    // Used by the primitives above. `ready` and `change` run under the lot's mutex.
    // waitOn parks the calling thread until ready() holds or (when timed) the time is
    // over; returns ready(). notifyAll applies the change and wakes every waiter of the
    // source, counting the observed ones as running at once, so the frame loop never
    // mistakes a thread that is being woken for a parked one.
    bool waitOn(WaitSource& source, const std::function<bool()>& ready, double seconds, bool timed);
    void notifyAll(WaitSource& source, const std::function<void()>& change);
    template <typename F>
    auto read(F f) const {
        const auto lock = hold();
        return f();
    }
    void observedThreadStarted();
    void observedThreadFinished();
    // Fibers: whether one of this name starts as a fiber now; a fiber's start and its
    // running to its end (a join).
    bool startsAsFiber(const std::string& name) const;
    void fiberStarted(FiberRun& fiber);
    void runFiberToItsEnd(FiberRun& fiber);

private:
    // Runs every fiber that may run, each until it parks or ends. Frame thread.
    void runFibers();
    bool anyFiberMayRunLocked() const;
    // Takes the lot's mutex, trying a moment before sleeping for it.
    std::unique_lock<std::mutex> hold() const;
    static void relock(std::unique_lock<std::mutex>& lock);
    void parkLocked(WaitRecord& record);
    void unparkLocked(WaitRecord& record);
    void setRunningLocked(int running);
    // With the lot's mutex held and the thread parked: spins a moment for a wake; true
    // (the mutex held again, the thread counted running by its waker) when one came.
    bool spinForWake(WaitRecord& record, std::unique_lock<std::mutex>& lock);

    // Whether the hand-over between the frame loop and observed threads spins a moment
    // before it sleeps in the kernel: in virtual time, with more than one core.
    bool spinsLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable settled_;
    int running_ = 0;
    // running_ as the last change under the mutex left it, for a wait that spins on it.
    std::atomic<int> runningNow_{0};
    bool virtual_ = false;
    double virtualNow_ = 0;
    std::vector<WaitRecord*> timedWaiters_;
    std::vector<std::string> fiberNames_;
    // The fibers started and not yet ended, in the order they started.
    std::vector<FiberRun*> fibers_;
    std::atomic<bool> hasFibers_{false};
};

}  // namespace engine
