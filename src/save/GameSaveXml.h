// The XML form of a game record: UTF-8 with a byte-order mark, the declaration, the root
// GameSave with the xsi and xsd namespaces, one element per field in field order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/GameSave.h"

namespace save {

// The whole file text, ending with a line break; none (and the reason) when the record
// holds text that XML cannot carry.
std::optional<std::string> serializeGameSaveXml(const game::GameSave& save, std::string* error);
// A complete record, or none (and the reason): a document is never applied in part.
std::optional<game::GameSave> parseGameSaveXml(std::string_view text, std::string* error);

}  // namespace save
