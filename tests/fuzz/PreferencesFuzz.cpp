// Feeds arbitrary bytes to the preference reader as the prefs file: it must read what it can
// or start empty, never crash, and what it writes back must read again without loss.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Preferences.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvane-prefs-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = folder() + "/prefs.xml";
    std::filesystem::remove(path + ".bad");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::PreferencesStore first(path);
    first.setString("fuzz_marker", "kept");
    if (!first.flush()) {
        __builtin_trap();
    }
    const engine::PreferencesStore again(path);
    if (again.getString("fuzz_marker") != "kept") {
        __builtin_trap();
    }
    return 0;
}
