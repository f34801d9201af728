// The main-thread queue: order across threads, isolation of failing actions, and the wake-up
// of a host that waits for input.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "support/LogCapture.h"

using namespace engine;

// Queues actions from several threads and drains them with frames on the test's own thread.
// Results are collected by the actions themselves, so plain vectors suffice where only the frame
// loop touches them, while the wake-up callback runs on the queuing thread and counts in an
// atomic.
TEST(MainThreadQueue, KeepsEachThreadsOrderAndSurvivesFailingActions) {
    testing_support::LogCapture log;
    FrameLoop loop(ClockMode::Virtual);
    std::vector<int> ran;  // touched only by the frame loop
    constexpr int perThread = 500;
    auto producer = [&loop, &ran](int base) {
        for (int i = 0; i < perThread; ++i) {
            int value = base + i;
            // True for 7, 107, 207, 307 and 407, so five times per thread and ten in all. The
            // failing action goes in just ahead of a value, which must still arrive.
            if (i % 100 == 7) {
                loop.queue().enqueue([] { throw std::runtime_error("bad action"); });
            }
            loop.queue().enqueue([&ran, value] { ran.push_back(value); });
        }
    };
    std::thread a(producer, 0);
    std::thread b(producer, 10000);
    // Frames run while the producers are still queuing. The size changes only inside runFrame on
    // this thread, so reading it here needs no lock.
    while (ran.size() < 2 * perThread) {
        loop.runFrame();
    }
    a.join();
    b.join();
    loop.runFrame();

    ASSERT_EQ(ran.size(), 2u * perThread);
    std::vector<int> fromA, fromB;
    // How the two threads interleave is left open, so the values are split by origin and each half
    // is checked for order on its own.
    for (int v : ran) {
        (v < 10000 ? fromA : fromB).push_back(v);
    }
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end()));
    EXPECT_EQ(log.count(LogKind::Exception), 10u);
    EXPECT_TRUE(log.contains(LogKind::Exception, "bad action"));
}

TEST(MainThreadQueue, ActionsQueuedByActionsRunNextFrame) {
    FrameLoop loop(ClockMode::Virtual);
    std::vector<std::int64_t> frames;
    // The inner action is queued while frame 1 drains the queue and has to wait for frame 2.
    // Otherwise an action that queues itself again could keep a frame from ending.
    loop.queue().enqueue([&] {
        frames.push_back(Time::frameCount());
        loop.queue().enqueue([&] { frames.push_back(Time::frameCount()); });
    });
    loop.runFrame();
    loop.runFrame();
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2}));
}

namespace {

std::atomic<int> wakeUps{0};

TEST(MainThreadQueue, QueuingFromAnyThreadWakesTheWaitingHost) {
    engine::MainThreadQueue queue;
    // Queued before the callback is set, so it counts among the three pending entries but not
    // among the two wake-ups.
    queue.enqueue([] {});
    queue.setWakeUp([] { wakeUps.fetch_add(1); });
    std::thread other([&queue] {
        queue.enqueue([] {});
        queue.enqueueRoutine([]() -> engine::Routine { co_return; });
    });
    other.join();
    EXPECT_EQ(wakeUps.load(), 2) << "one wake-up for each action queued after it was set";
    EXPECT_EQ(queue.pending(), 3u);
}

}  // namespace
