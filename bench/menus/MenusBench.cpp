// The menus: a frame of the home screen with its videos playing (the frame thread's share of
// the 8.33 ms budget, and the CPU the decoder threads spend a frame), the time from nothing
// to the first frame of the home screen (boot, the game scene, its loading), and opening
// the saves with all 132 slots filled (the scene that reads them, and the panel's first
// frame), and what a save costs the frame loop now that the writing is done elsewhere.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "SoftwareWindow.h"
#include "app/Boot.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Preferences.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "save/SaveWriter.h"

namespace {

const std::string project = KELVANE_PROJECT_DIR;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool menuUp() {
    const menus::MainMenu* m = menus::MainMenu::Instance();
    const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
    return m != nullptr && !m->IsHidden() && m->position().y == 0 &&
           (overlay == nullptr || !overlay->overlayShown());
}

// A returning player's game, at its home screen.
engine::Result<std::unique_ptr<app::Booted>> bootToMenu(const std::string& user) {
    std::filesystem::create_directories(user);
    engine::PreferencesStore prefs(user + "/prefs.xml");
    prefs.setInt("shouldRunIntroOnStartUp", 0);
    if (engine::Result<void> flushed = prefs.flush(); !flushed) {
        return engine::Unexpected(std::move(flushed).error());
    }
    app::BootOptions options;
    options.paths = {project + "/data", project + "/resources", user, user, user};
    options.recordFrames = true;
    engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
    if (!booted) {
        return booted;
    }
    std::unique_ptr<app::Booted> run = std::move(*booted);
    run->loop->loadSceneImmediate(app::gameScene);
    for (int i = 0; i < 2000 && !menuUp(); ++i) {
        run->loop->runFrame();
    }
    return run;
}

void share(benchmark::State& state) {
    state.counters["share_of_8.33ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.00833,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void menuFrame(benchmark::State& state, bool draw) {
    auto booted = bootToMenu("/tmp/kelvane-bench-menus");
    const std::string error = booted ? std::string() : booted.error().message;
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    if (!run) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        state.SkipWithError(window.error());
        return;
    }
    {
        const auto& host = static_cast<host::NullHost&>(*run->host);
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (auto _ : state) {
            run->loop->runFrame();
            if (draw) {
                window.draw(host.lastFrame());
            }
        }
        const double others = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) -
                              (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own);
        state.counters["other_threads_ms_per_frame"] =
            others * 1000.0 / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    }
    share(state);
}

void BM_MainMenuFrameWithVideos(benchmark::State& state) {
    menuFrame(state, false);
}
void BM_MainMenuFrameWithVideosAndSoftwareDraw(benchmark::State& state) {
    menuFrame(state, true);
}

// From nothing (no loop, no host, no scene) to the first still frame of the home screen.
void BM_StartToFirstMenuFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto booted = bootToMenu("/tmp/kelvane-bench-menus-start");
        const std::string error = booted ? std::string() : booted.error().message;
        std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (!run || !menuUp()) {
            state.SkipWithError(error.empty() ? "the menu did not come up" : error.c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

// The game scene loaded over 132 saves (every slot of every page), the saves panel opened and
// its first frame drawn.
void BM_OpenSavesWith132Slots(benchmark::State& state) {
    const std::string user = "/tmp/kelvane-bench-menus-saves";
    std::filesystem::remove_all(user);
    auto booted = bootToMenu(user);
    const std::string error = booted ? std::string() : booted.error().message;
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    if (!run) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (menus::LoadAndSavePage& page : menus::LoadAndSaveMenu::Instance()->pages()) {
        for (int slot = 0; slot < menus::LoadAndSavePage::numberOfSlots; ++slot) {
            if (page.autosaveReservedPage) {
                menus::LoadAndSaveMenu::Instance()->Autosave();
            } else {
                menus::LoadAndSaveMenu::Instance()->createSave(page, slot, false);
            }
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->loop->reloadActiveScene();
        run->loop->runFrame();
        while (menus::LoadAndSaveMenu::Instance() == nullptr) {
            run->loop->runFrame();
        }
        menus::LoadAndSaveMenu::Instance()->show();
        run->loop->runFrame();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["bubbles"] = 0;
        for (const menus::LoadAndSavePage& page : menus::LoadAndSaveMenu::Instance()->pages()) {
            for (const menus::LoadAndSaveBubbleIcon& bubble : page.saveIcons) {
                state.counters["bubbles"] += bubble.isVisible() ? 1 : 0;
            }
        }
    }
}

// The saves panel opened over 132 saves in a scene that has settled: the frame that shows it
// (the pages built from the save files) and the frame after.
void BM_ShowSavesWith132Slots(benchmark::State& state) {
    const std::string user = "/tmp/kelvane-bench-menus-saves";
    auto booted = bootToMenu(user);
    const std::string error = booted ? std::string() : booted.error().message;
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    if (!run) {
        state.SkipWithError(error.c_str());
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run->loop->reloadActiveScene();
        for (int i = 0; i < 2000 && !menuUp(); ++i) {
            run->loop->runFrame();
        }
        for (int i = 0; i < 30; ++i) {
            run->loop->runFrame();
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        menus::LoadAndSaveMenu::Instance()->show();
        run->loop->runFrame();
        const auto first = std::chrono::steady_clock::now();
        run->loop->runFrame();
        const auto second = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
        worst = std::max(worst, std::chrono::duration<double, std::milli>(second - first).count());
    }
    state.counters["next_frame_ms_worst"] = worst;
}

// A save into a slot as the frame loop pays for it: the game gathered into the record, the
// record handed to the writer, the slot's bubble dressed. The text, the writing and the
// syncing happen on the writer's thread (waited for outside the timing).
void BM_SaveIntoASlotOnTheFrameThread(benchmark::State& state) {
    auto booted = bootToMenu("/tmp/kelvane-bench-menus-save");
    const std::string error = booted ? std::string() : booted.error().message;
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    if (!run) {
        state.SkipWithError(error.c_str());
        return;
    }
    menus::LoadAndSaveMenu& saves = *menus::LoadAndSaveMenu::Instance();
    for (auto _ : state) {
        saves.createSave(saves.pages()[0], 0, false);
        state.PauseTiming();
        save::SaveWriter::instance().waitUntilIdle(5);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SaveIntoASlotOnTheFrameThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainMenuFrameWithVideos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainMenuFrameWithVideosAndSoftwareDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstMenuFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSavesWith132Slots)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowSavesWith132Slots)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
