// The argument forms of the GAME commands: what `Game::command` accepts, and what the
// story linter checks lines against.
#pragma once

#include <span>

#include "script/ScriptValues.h"

namespace game {

std::span<const script::CommandSignature> gameCommandSignatures();

// The endings RUN_POSTCREDITS can run.
std::span<const std::string_view> postCreditsEndingNames();

}  // namespace game
