// The GAME commands as one table: each tag with its argument forms and its handler. The
// director runs a line through it; the story linter checks lines against its forms.
#pragma once

#include <span>
#include <string_view>

#include "script/CommandTable.h"

namespace game {

class Game;

const script::CommandTable<Game>& gameCommandTable();
// The argument forms alone, in the table's order.
std::span<const script::CommandSignature> gameCommandSignatures();

// The endings RUN_POSTCREDITS can run.
std::span<const std::string_view> postCreditsEndingNames();

}  // namespace game
