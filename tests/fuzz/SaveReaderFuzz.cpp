// Feeds arbitrary bytes to the save reader: it must refuse or read, never crash, and what
// it reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "save/GameSaveXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto save = save::parseGameSaveXml(text);
    if (save) {
        if (const auto xml = save::serializeGameSaveXml(*save)) {
            const auto again = save::parseGameSaveXml(*xml);
            if (!again || again->flags != save->flags || again->dialog != save->dialog ||
                again->cmdScriptPositions != save->cmdScriptPositions) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
