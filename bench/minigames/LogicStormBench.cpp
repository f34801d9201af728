// Logic Storm's busiest board: stage 26's sixteen digits all travelling on their path, one
// of them held and swelling, the countdown running. A frame of the board (input, updates,
// layout and the draw list), and with the software draw at 540 x 960, once without the
// screen filters and once with the board's own look (its glitch loop and bloom).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SoftwareWindow.h"
#include "app/Boot.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "minigames/LogicStorm.h"

namespace {

// Writes a tiny story whose intro starts stage 26, boots it and runs frames until the board is
// full, all before any timing starts. The shared board function then times runFrame() alone or
// followed by a software draw of the frame it produced. The three benchmarks differ only in the
// Draw value they pass. The game and the board are reached through their singletons, so they exist
// only once the scene has been loaded and run.
const std::string project = KELVANE_PROJECT_DIR;

struct Board {
    // With `hold`, no piece is held: the caller holds them with their own curves.
    explicit Board(bool hold = true) {
        const std::string story = "/tmp/kelvane-bench-logicstorm/story";
        const std::string user = "/tmp/kelvane-bench-logicstorm/user";
        std::filesystem::create_directories(story + "/CommandScripts/INTRO");
        std::filesystem::create_directories(story + "/CommandScripts/MAIN");
        std::filesystem::create_directories(user);
        std::ofstream(story + "/CommandScripts/INTRO/INTRO.cMsg")
            << "GAME:RUN_LOGIC_STORM(26);\nGAME:AWAIT_END_OF_LOGIC_STORM();\n";
        std::ofstream(story + "/CommandScripts/MAIN/MainScript01.cMsg") << "GAME:SLEEP(1);\n";
        app::BootOptions options;
        options.paths = {story, project + "/resources", user, user, user};
        options.recordFrames = true;
        options.enterStoryAtStart = true;
        engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
        if (!booted) {
            error = booted.error().message;
            return;
        }
        run = std::move(*booted);
        run->loop->loadSceneImmediate(app::gameScene);
        // Until every piece travels and the curtain has opened.
        for (int i = 0; i < 20000 && !ready(); ++i) {
            run->loop->runFrame();
        }
        if (!ready()) {
            error = "the board was not dealt";
            return;
        }
        if (!hold) {
            return;
        }
        // One piece held, swelling so slowly that it never gets picked.
        minigames::LogicStormPiece& held = *storm().livePieces().front();
        held.animCurve = engine::AnimationCurve::linear(0, 0, 1e6f, 1);
        held.onPointerDown();
    }
    static minigames::LogicStorm& storm() { return *minigames::LogicStorm::Instance(); }
    static bool ready() {
        const minigames::LogicStorm* s = minigames::LogicStorm::Instance();
        return s != nullptr && s->isRunningALogicStormGame() && s->slidingDTime >= 1 &&
               s->livePieces().size() == 16 && s->movePattern() != nullptr &&
               s->movePattern()->trackerCount() == 16 && s->curtain()->isOpen &&
               !s->curtain()->isMoving;
    }
    const engine::DrawList& lastFrame() const {
        return static_cast<const host::NullHost&>(*run->host).lastFrame();
    }
    std::string error;
    std::unique_ptr<app::Booted> run;
};

// The rate is iterations × 0.00833 over the measured seconds, and kInvert turns it upside down.
// With 1000 frames in 0.833 s, 8.33 / 0.833 = 10 becomes 0.1, a tenth of the budget; above 1 the
// frame does not fit.
void share(benchmark::State& state) {
    state.counters["share_of_8.33ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.00833,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum class Draw { None, WithoutFilters, WithFilters };

void board(benchmark::State& state, Draw draw) {
    Board b;
    if (!b.run) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    game::I_MainScreenFX* fx = game::Game::Instance()->screenFX();
    if (draw != Draw::WithFilters && fx != nullptr) {
        fx->glitchOut_LogicStorm();
        fx->changeBloomIntensity(0);
    }
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        for (auto _ : state) {
            b.run->loop->runFrame();
            if (draw != Draw::None) {
                window.draw(b.lastFrame());
            }
        }
        const engine::ScreenFilterSettings& f = b.lastFrame().filters;
        state.counters["filters"] = f.bleeding + f.corruptedVram + f.tint + f.bloom;
        state.counters["pieces_moving"] =
            static_cast<double>(Board::storm().movePattern()->trackerCount());
    }
    share(state);
}

void BM_LogicStormBoardFrame(benchmark::State& state) {
    board(state, Draw::None);
}
void BM_LogicStormBoardFrameAndSoftwareDraw(benchmark::State& state) {
    board(state, Draw::WithoutFilters);
}
void BM_LogicStormBoardFrameAndSoftwareDrawWithItsFilters(benchmark::State& state) {
    board(state, Draw::WithFilters);
}
// A player's hold, drawn with the board's filters: a piece held with its own curve until it
// swells past the pick and flies to the answer bar, one and a half seconds of frames. The
// time of an iteration is the worst frame of its hold (the board froze for about 230 ms
// there while the swollen piece's text was drawn at eight to ten times its size).
void BM_LogicStormHoldWorstFrame(benchmark::State& state) {
    Board b(false);
    if (!b.run) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    double frames = 0;
    {
        const int holdFrames = static_cast<int>(1.5 / b.run->loop->clock().virtualStep());
        // The board as the player has it before the first hold: drawn for a while already.
        for (int i = 0; i < 30; ++i) {
            b.run->loop->runFrame();
            window.draw(b.lastFrame());
        }
        for (auto _ : state) {
            engine::Handle<minigames::LogicStormPiece> held;
            for (const auto& piece : Board::storm().livePieces()) {
                if (piece && piece->isSelectable() && piece->isAtRegularScale) {
                    held = piece;
                    break;
                }
            }
            if (!held) {
                state.SkipWithError("no piece to hold");
                break;
            }
            held->onPointerDown();
            double worst = 0;
            for (int i = 0; i < holdFrames; ++i) {
                const auto start = std::chrono::steady_clock::now();
                b.run->loop->runFrame();
                window.draw(b.lastFrame());
                worst = std::max(
                    worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                               .count());
                ++frames;
            }
            if (minigames::LogicStormPiece* piece = held.get()) {
                piece->onPointerUp();
            }
            state.SetIterationTime(worst);
        }
    }
    state.counters["frames"] = frames;
}

BENCHMARK(BM_LogicStormBoardFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogicStormBoardFrameAndSoftwareDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogicStormBoardFrameAndSoftwareDrawWithItsFilters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogicStormHoldWorstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
