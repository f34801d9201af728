// The XML form of a game record: UTF-8 with a byte-order mark, the declaration, the root
// GameSave with the xsi and xsd namespaces, one element per field in field order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"
#include "game/GameSave.h"

namespace save {

// The whole file text, ending with a line break, or the reason the record cannot be written.
engine::Result<std::string> serializeGameSaveXml(const game::GameSave& save);
// A complete record, or the reason there is none: a document is never applied in part.
engine::Result<game::GameSave> parseGameSaveXml(std::string_view text);

}  // namespace save
