// Threads: sleeps in virtual time, hand-over of a woken observed thread, events, monitors.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Threads.h"
#include "support/LogCapture.h"

using namespace engine;

TEST(Threads, ObservedSleepsCountVirtualTimeAndTheLoopWaitsForThem) {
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

TEST(Threads, SettingAnEventHandsOverToTheObservedWaiter) {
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
