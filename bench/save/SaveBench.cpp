// Writing and reading a save the size of a long game: seven panels of 60 messages, 40
// flags and 10 sound channels, through the real files (atomic write, read, parse).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/Files.h"
#include "save/GameSaveFiles.h"
#include "save/GameSaveXml.h"
#include "save/SaveTime.h"

namespace {

// Times a full write, a full read and the XML step alone over one synthetic save. The record built
// here feeds all three benchmarks, so their figures compare like with like. The two that touch the
// disk take a folder from benchFolder, pass it in so that info.path points there, and delete it
// once their loop is over. The third leaves the disk alone and needs no folder.
game::GameSave largeSave(const std::string& folder) {
    game::GameSave save;
    save.info = save::makeDisplayInfo(folder, save::nowWithOffset(), {3, 7}, 125, 2, false);
    save.flags.emplace();
    for (int i = 0; i < 40; ++i) {
        save.flags->push_back({"flag_" + std::to_string(i), static_cast<std::uint8_t>(i)});
    }
    save.dialog.emplace();
    for (const char* tag :
         {"TAVIK", "MIRRA", "SOLENNE", "ISOBRA", "VELKO", "GROUPCHAT01", "GROUPCHAT_ROOM1"}) {
        game::ChatPanelSavedInfo panel;
        for (int m = 0; m < 60; ++m) {
            // Owners alternate: even messages carry the panel's tag, odd ones PLAYER. The quotes,
            // angle brackets and ampersand are characters XML has to escape, so escaping is part
            // of the measured cost.
            panel.ownerAndMessage->push_back(
                {m % 2 ? "PLAYER" : tag, "Message " + std::to_string(m) +
                                             ": did you hear the \"static\" <again> & again?"});
        }
        panel.charCoverBars_activeBars = {{true, false, true}};
        save.dialog->push_back({tag, panel});
    }
    save.audioChannelsStatus.emplace();
    for (int c = 0; c < 10; ++c) {
        game::AudioChannelInfo channel;
        // Types cycle 0, 1, 2, so channel 9 gets type 0 again.
        channel.channelType = static_cast<std::uint8_t>(c % 3);
        channel.cmdNameTag = "channel" + std::to_string(c);
        channel.audioMixerGroup = "SFXMain";
        channel.vol = 0.3f;
        channel.currTime = 12.5f + static_cast<float>(c);
        save.audioChannelsStatus->push_back(channel);
    }
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 420, 418}}};
    return save;
}

std::string benchFolder() {
    // The process id keeps two runs at the same time out of each other's files. The trailing slash
    // stays in the returned string.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kelvane-save-bench-" + std::to_string(::getpid())) / "Saves/";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void BM_WriteSave(benchmark::State& state) {
    const std::string folder = benchFolder();
    const game::GameSave save = largeSave(folder);
    for (auto _ : state) {
        benchmark::DoNotOptimize(save::serializeGameSave(save, nullptr));
    }
    // The size is read before the folder goes, since file_size throws on a missing file.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(*save.info.path));
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
BENCHMARK(BM_WriteSave)->Unit(benchmark::kMillisecond);

void BM_ReadSave(benchmark::State& state) {
    const std::string folder = benchFolder();
    const game::GameSave save = largeSave(folder);
    // Written once, outside the loop, so iterations time reading and parsing only.
    save::serializeGameSave(save, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(save::deSerializeGameSave(*save.info.path, nullptr));
    }
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
BENCHMARK(BM_ReadSave)->Unit(benchmark::kMillisecond);

// The same without the disk: what a frame pays for the XML alone.
void BM_SerializeInMemory(benchmark::State& state) {
    const game::GameSave save = largeSave("/nowhere/");
    for (auto _ : state) {
        benchmark::DoNotOptimize(save::serializeGameSaveXml(save));
    }
}
BENCHMARK(BM_SerializeInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
