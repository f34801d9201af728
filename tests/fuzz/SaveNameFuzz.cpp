// Feeds arbitrary bytes to the readers of save file names and of save time stamps. Neither may
// crash; a time stamp read must write and read back the same, and a name read must give a
// name that reads back to the same slot, play time, chapter and kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "save/GameSaveFiles.h"
#include "save/SaveTime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Names that do not read are logged on every run; the copy on stderr would only slow it.
    engine::EngineLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto stamp = save::parseIso8601(text)) {
        const auto again = save::parseIso8601(save::formatIso8601(*stamp));
        if (!again || !(*again == *stamp)) {
            __builtin_trap();
        }
    }

    const std::string name = text + ".save";
    save::quickFileNameValidator(name);
    const game::GameSaveDisplayInfo info = save::displayInfoFromFileName(name, "/saves/" + name);
    const std::string written = save::toNameString(info);
    if (!save::quickFileNameValidator(written + ".save")) {
        __builtin_trap();
    }
    const game::GameSaveDisplayInfo reread =
        save::displayInfoFromFileName(written + ".save", "/saves/" + written + ".save");
    if (reread.pos.x != info.pos.x || reread.pos.y != info.pos.y ||
        reread.autosave != info.autosave || reread.playtime_minutes != info.playtime_minutes ||
        reread.currChapter != info.currChapter || save::toNameString(reread) != written) {
        __builtin_trap();
    }
    return 0;
}
