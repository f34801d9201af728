// A large story picture decoded on the loader thread while the frame loop runs in real time:
// how long the decode takes, and the longest frame meanwhile (the frames draw nothing; what
// matters is that none waits for the decode). And the same decode on the calling thread, as
// the frame thread did before pictures moved off it.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Picture.h"
#include "engine/core/PictureLoader.h"
#include "host/sdl/SdlPictureDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The largest picture a story may show, 4096 x 4096, with smooth colours (a few megabytes).
const std::string& bigPicture() {
    static const std::string path = [] {
        const std::string p = "/tmp/kelvane-bench-picture-4096.png";
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4096, 4096, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < 4096; ++y) {
            auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
            for (int x = 0; x < 4096; ++x) {
                row[4 * x] = static_cast<std::uint8_t>(128 + 127 * std::sin(x * 0.01));
                row[4 * x + 1] = static_cast<std::uint8_t>(128 + 127 * std::sin(y * 0.013));
                row[4 * x + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
                row[4 * x + 3] = 255;
            }
        }
        IMG_SavePNG(s, p.c_str());
        SDL_FreeSurface(s);
        return p;
    }();
    return path;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_PictureDecodeOffTheFrameThread(benchmark::State& state) {
    host::installPictureDecoder();
    const std::string& path = bigPicture();
    engine::FrameLoop loop(engine::ClockMode::Real);
    double worstFrame = 0;
    double decode = 0;
    for (auto _ : state) {
        engine::PictureLoader loader;
        const Clock::time_point start = Clock::now();
        const auto pending = loader.load(path);
        while (!pending->ready.load()) {
            const Clock::time_point before = Clock::now();
            loop.runFrame();
            worstFrame = std::max(worstFrame, ms(Clock::now() - before));
        }
        decode = ms(Clock::now() - start);
        if (!pending->picture) {
            state.SkipWithError(pending->error.c_str());
            return;
        }
    }
    state.counters["decode_ms"] = decode;
    state.counters["worst_frame_ms"] = worstFrame;
}
BENCHMARK(BM_PictureDecodeOffTheFrameThread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PictureDecodeOnTheCallingThread(benchmark::State& state) {
    host::installPictureDecoder();
    const std::string& path = bigPicture();
    for (auto _ : state) {
        // Bypasses the cache: a fresh read and decode each time.
        const auto bytes = engine::readWholeFile(path);
        benchmark::DoNotOptimize(engine::decodePicture(*bytes));
    }
}
BENCHMARK(BM_PictureDecodeOnTheCallingThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
