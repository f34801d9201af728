// The main-thread queue: order across threads and isolation of failing actions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "support/LogCapture.h"

using namespace engine;

TEST(MainThreadQueue, KeepsEachThreadsOrderAndSurvivesFailingActions) {
    testing_support::LogCapture log;
    FrameLoop loop(ClockMode::Virtual);
    std::vector<int> ran;  // touched only by the frame loop
    constexpr int perThread = 500;
    auto producer = [&loop, &ran](int base) {
        for (int i = 0; i < perThread; ++i) {
            int value = base + i;
            if (i % 100 == 7) {
                loop.queue().enqueue([] { throw std::runtime_error("bad action"); });
            }
            loop.queue().enqueue([&ran, value] { ran.push_back(value); });
        }
    };
    std::thread a(producer, 0);
    std::thread b(producer, 10000);
    while (ran.size() < 2 * perThread) {
        loop.runFrame();
    }
    a.join();
    b.join();
    loop.runFrame();

    ASSERT_EQ(ran.size(), 2u * perThread);
    std::vector<int> fromA, fromB;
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
    loop.queue().enqueue([&] {
        frames.push_back(Time::frameCount());
        loop.queue().enqueue([&] { frames.push_back(Time::frameCount()); });
    });
    loop.runFrame();
    loop.runFrame();
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2}));
}
