// Interpreter throughput on a large generated script, and the cost of one accepted command
// going through the master lock of a running script thread in virtual time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/script/EagerHost.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptHost.h"
#include "script/CommandScriptInterpreter.h"

namespace {

using namespace script;
using bench::BenchHost;
using bench::EagerActor;

// Mixed lines: messages with escapes, numbers, conditionals that run or skip a section,
// comments and blank lines.
std::vector<std::string> generatedScript(std::size_t count) {
    // EagerActor keeps no flags: it answers FLAG_IFVALUE with true only when the last argument is
    // 1. So the first section runs and the second is skipped, whatever FLAG_SETVALUE was given.
    // The braces inside the skipped message must not be taken for the end of its section.
    const std::vector<std::string> pattern{
        R"(VELKO:SAYS("Did you see the \"lights\" over the lake, at 3:14?");)",
        R"(GAME:SLEEP(1.25);)",
        R"(GAME:FLAG_SETVALUE("seenLake", 12);)",
        R"(GAME:FLAG_IFVALUE("seenLake", 1){)",
        R"(    PLAYER:SAYS("Yes. It was not a plane.");)",
        R"(    GAME:SET_CURRENTTIME("2021-02-13 08:00");)",
        "}",
        "// the branch ends here",
        "",
        R"(GAME:FLAG_IFVALUE("seenLake", 0){)",
        R"(    VELKO:SAYS("skipped { and } inside");)",
        "}",
        R"(PLAYER:CHOICE("Go back", "Stay", "Call Mirra");)",
    };
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(pattern[i % pattern.size()]);
    }
    return lines;
}

void BM_InterpreterLines(benchmark::State& state) {
    // No controller is attached here, so the actors' release pointer stays null and a command
    // returns without unlocking anything.
    BenchHost host;
    const std::vector<std::string> lines = generatedScript(200000);
    for (auto _ : state) {
        // A new interpreter for each pass keeps any section state from carrying over into the
        // next.
        CommandScriptInterpreter interpreter(host);
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(interpreter.processTextLine(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetLabel("lines");
}
BENCHMARK(BM_InterpreterLines)->Unit(benchmark::kMillisecond);

// An empty component that does nothing itself; runScript needs a component of a live scene to be
// given.
struct RoutineOwner final : engine::Cloneable<RoutineOwner> {};

// Each accepted command queues the release routine, waits for its frame check and wakes
// again: the cost of one command round trip, frames included.
void BM_MasterLockRoundTrip(benchmark::State& state) {
    const std::size_t commands = 2000;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "CommandScripts/MAIN");
    {
        // The block closes the stream, so all 2000 commands are on disk before a controller reads
        // the script.
        std::ofstream out(folder / "CommandScripts/MAIN/MainScript01.cMsg");
        for (std::size_t i = 0; i < commands; ++i) {
            out << "VELKO:SAYS(\"line\");\n";
        }
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        engine::FrameLoop loop(engine::ClockMode::Virtual);
        loop.registerScene("Bench", [](engine::Scene& scene) {
            scene.createRoot("Owner").addComponent<RoutineOwner>();
        });
        loop.loadSceneImmediate("Bench");
        BenchHost host;
        host.asset = folder.string();
        // Declared after the loop and the host it is given, so it is destroyed before them at the
        // end of each iteration.
        CommandScriptController ctrl(host, loop.queue(), nullptr);
        for (EagerActor& a : host.actors) {
            // Must be set before the script runs: each command calls unlockScript_NEXTLINE()
            // through this pointer, and with null it would be accepted without the unlock.
            a.release = &ctrl;
        }
        ctrl.runScript(*loop.findObject("Owner")->getComponent<engine::Component>());
        // There is no frame cap, so this ends only when the controller reports the end of the
        // script.
        while (!ctrl.hasEnded()) {
            loop.runFrame();
            ++frames;
        }
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(commands));
    // The frames add up over all iterations, so they are divided by all commands: 12000 frames
    // over 3 iterations of 2000 commands would give 2.
    state.counters["frames_per_command"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations() * commands);
}
BENCHMARK(BM_MasterLockRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
