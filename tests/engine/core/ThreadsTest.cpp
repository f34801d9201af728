// Threads: sleeps in virtual time, hand-over of a woken observed thread, events, monitors.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Threads.h"
#include "support/LogCapture.h"

using namespace engine;

// The observed thread as a thread of its own, or as a fiber of the frame thread: the frame
// loop sees the same waits either way.
class ObservedThreads : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            ParkingLot::instance().setFiberThreadNames({"CommandScriptThread"});
        }
    }
    void TearDown() override { ParkingLot::instance().setFiberThreadNames({}); }
};

INSTANTIATE_TEST_SUITE_P(ThreadOrFiber, ObservedThreads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Fiber" : "Thread");
                         });

TEST_P(ObservedThreads, SleepsCountVirtualTimeAndTheLoopWaitsForThem) {
    FrameLoop loop(ClockMode::Virtual);
    loop.clock().setVirtualStep(0.125);
    std::vector<double> wokeAt;  // written by the thread while the loop waits for it
    Thread script(
        "CommandScriptThread",
        [&wokeAt] {
            EXPECT_EQ(Thread::currentName(), "CommandScriptThread");
            sleepFor(1.0);
            wokeAt.push_back(ParkingLot::instance().virtualNow());
            sleepFor(0.5);
            wokeAt.push_back(ParkingLot::instance().virtualNow());
        },
        ThreadObservation::ObservedByFrameLoop);
    script.start();
    EXPECT_EQ(script.isFiber(), GetParam());
    std::vector<std::size_t> seenAfterFrame;
    for (int i = 0; i < 16; ++i) {
        loop.runFrame();
        seenAfterFrame.push_back(wokeAt.size());
    }
    script.join();
    EXPECT_EQ(wokeAt, (std::vector<double>{1.0, 1.5}));
    // Frame 1 has no elapsed time, so 1.0 s is reached in frame 9 and 1.5 s in frame 13; the
    // loop has seen each wake by the end of that frame, every run.
    EXPECT_EQ(seenAfterFrame[7], 0u);
    EXPECT_EQ(seenAfterFrame[8], 1u);
    EXPECT_EQ(seenAfterFrame[11], 1u);
    EXPECT_EQ(seenAfterFrame[12], 2u);
}

TEST_P(ObservedThreads, SettingAnEventHandsOverToTheObservedWaiter) {
    ParkingLot::instance().setVirtualTime(true, 0);
    ManualResetEvent go, again;
    std::atomic<int> steps{0};
    Thread script(
        "CommandScriptThread",
        [&] {
            go.wait();
            steps = 1;
            again.wait();
            steps = 2;
        },
        ThreadObservation::ObservedByFrameLoop);
    script.start();
    ASSERT_TRUE(ParkingLot::instance().settle());
    EXPECT_EQ(steps.load(), 0);
    go.set();
    // The woken thread counts as running at once, so settling waits for its next wait.
    ASSERT_TRUE(ParkingLot::instance().settle());
    EXPECT_EQ(steps.load(), 1);
    again.set();
    script.join();
    EXPECT_EQ(steps.load(), 2);
    EXPECT_EQ(ParkingLot::instance().runningObservedThreads(), 0);
    ParkingLot::instance().setVirtualTime(false, 0);
}

TEST_P(ObservedThreads, AWakeFromAnotherThreadIsTakenByTheNextSettle) {
    ParkingLot::instance().setVirtualTime(true, 0);
    ManualResetEvent go;
    std::atomic<bool> woken{false};
    Thread script(
        "CommandScriptThread",
        [&] {
            go.wait();
            woken = true;
        },
        ThreadObservation::ObservedByFrameLoop);
    script.start();
    ASSERT_TRUE(ParkingLot::instance().settle());
    Thread waker("waker", [&go] { go.set(); });
    waker.start();
    waker.join();
    ASSERT_TRUE(ParkingLot::instance().settle());
    EXPECT_TRUE(woken.load());
    script.join();
    EXPECT_FALSE(script.isAlive());
    EXPECT_EQ(ParkingLot::instance().runningObservedThreads(), 0);
    ParkingLot::instance().setVirtualTime(false, 0);
}

// A fiber runs on the thread that settles it, knows itself, and ends by a join that lets it
// finish; what it throws is logged as a thread's is.
TEST(ObservedFibers, RunOnTheSettlingThreadAndEndByJoin) {
    testing_support::LogCapture log;
    ParkingLot::instance().setVirtualTime(true, 0);
    ParkingLot::instance().setFiberThreadNames({"CommandScriptThread"});
    ManualResetEvent go;
    std::thread::id ranOn;
    bool knewItself = false;
    std::string name;
    Thread* self = nullptr;
    Thread script(
        "CommandScriptThread",
        [&] {
            ranOn = std::this_thread::get_id();
            knewItself = self->isCurrent();
            name = Thread::currentName();
            go.wait();
            throw std::runtime_error("the story broke");
        },
        ThreadObservation::ObservedByFrameLoop);
    self = &script;
    script.start();
    ASSERT_TRUE(script.isFiber());
    EXPECT_FALSE(script.isCurrent());
    EXPECT_TRUE(script.isAlive());
    ASSERT_TRUE(ParkingLot::instance().settle());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(knewItself);
    EXPECT_EQ(name, "CommandScriptThread");
    EXPECT_NE(Thread::currentName(), "CommandScriptThread");
    go.set();
    script.join();
    EXPECT_FALSE(script.isAlive());
    EXPECT_TRUE(log.contains(LogKind::Exception, "the story broke"));
    // Another name, or real time, is a thread.
    Thread other(
        "other", [] {}, ThreadObservation::ObservedByFrameLoop);
    other.start();
    EXPECT_FALSE(other.isFiber());
    other.join();
    ParkingLot::instance().setVirtualTime(false, 0);
    Thread inRealTime(
        "CommandScriptThread", [] {}, ThreadObservation::ObservedByFrameLoop);
    inRealTime.start();
    EXPECT_FALSE(inRealTime.isFiber());
    inRealTime.join();
    ParkingLot::instance().setFiberThreadNames({});
}

TEST(Threads, SettleGivesUpOnAThreadThatNeverParks) {
    testing_support::LogCapture log;
    ParkingLot::instance().setVirtualTime(true, 0);
    std::atomic<bool> release{false};
    Thread busy(
        "busy",
        [&] {
            while (!release.load()) {
            }
        },
        ThreadObservation::ObservedByFrameLoop);
    busy.start();
    EXPECT_FALSE(ParkingLot::instance().settle(0.05));
    EXPECT_TRUE(log.contains(LogKind::Warning, "did not park"));
    release = true;
    busy.join();
    EXPECT_TRUE(ParkingLot::instance().settle(5));
    ParkingLot::instance().setVirtualTime(false, 0);
}

TEST(Threads, RealTimeWaitsEndByTimeoutOrByWake) {
    ManualResetEvent never;
    EXPECT_FALSE(never.waitFor(0.01));
    ManualResetEvent wake;
    Thread waker("waker", [&wake] { wake.set(); });
    waker.start();
    // Ends when the other thread sets the event, long before the ten seconds are over.
    sleepFor(10.0, &wake);
    waker.join();
    EXPECT_TRUE(wake.isSet());
    wake.reset();
    EXPECT_FALSE(wake.isSet());
}

TEST(Threads, MonitorWaitReleasesTheLockUntilPulsed) {
    Monitor monitor;
    int shared = 0;
    bool ready = false;
    Thread worker("worker", [&] {
        monitor.enter();
        while (!ready) {
            monitor.wait();
        }
        shared = 42;
        monitor.exit();
    });
    worker.start();
    monitor.enter();
    ready = true;
    monitor.pulseAll();
    monitor.exit();
    worker.join();
    EXPECT_EQ(shared, 42);
    EXPECT_FALSE(worker.isAlive());
}
