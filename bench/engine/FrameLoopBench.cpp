// Frame cost with many waiting routines, and main-thread queue throughput from a second
// thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "engine/core/FrameLoop.h"
#include "engine/core/Routine.h"

using namespace engine;

namespace {

Routine waitLong() {
    co_await seconds(1e9);
}

Routine waitFrames() {
    for (;;) {
        co_await nextFrame();
    }
}

// One frame of an otherwise empty scene while `count` routines wait on a timer.
void BM_FrameWithWaitingRoutines(benchmark::State& state) {
    FrameLoop loop(ClockMode::Virtual);
    for (int i = 0; i < state.range(0); ++i) {
        loop.routines().start(waitLong(), "waiting");
    }
    for (auto _ : state) {
        loop.runFrame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(0)->Arg(10000);

// One frame while `count` routines are resumed every frame.
void BM_FrameWithRoutinesResumedEachFrame(benchmark::State& state) {
    FrameLoop loop(ClockMode::Virtual);
    for (int i = 0; i < state.range(0); ++i) {
        loop.routines().start(waitFrames(), "every frame");
    }
    for (auto _ : state) {
        loop.runFrame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithRoutinesResumedEachFrame)->Arg(10000);

// Actions pushed by a second thread and drained by frames, end to end.
void BM_QueueThroughputFromSecondThread(benchmark::State& state) {
    FrameLoop loop(ClockMode::Virtual);
    const int perIteration = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::thread producer([&] {
            for (int i = 0; i < perIteration; ++i) {
                loop.queue().enqueue([&done] { done.fetch_add(1, std::memory_order_relaxed); });
            }
        });
        while (done.load(std::memory_order_relaxed) < perIteration) {
            loop.runFrame();
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * perIteration);
}
BENCHMARK(BM_QueueThroughputFromSecondThread)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
