// Feeds arbitrary bytes to the story linter as a whole first script (and the intro beside
// it): whatever an author's editor left in the file, the linter reports and ends, without a
// crash, a hang or a read out of bounds. Slower than the line target, as it reads files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "tools/story/StoryLint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        engine::EngineLog::setEchoToStderr(false);
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("kelvane-lint-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "CommandScripts" / "MAIN");
        std::filesystem::create_directories(dir / "CommandScripts" / "INTRO");
        return dir;
    }();
    for (const char* file :
         {"CommandScripts/MAIN/MainScript01.cMsg", "CommandScripts/INTRO/INTRO.cMsg"}) {
        std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ostringstream report;
    story::lintStory(folder.string(), KELVANE_SCENE_FILE, report);
    return 0;
}
