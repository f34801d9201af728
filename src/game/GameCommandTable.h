// The GAME commands as one table: each tag with its argument forms and its handler. The
// director runs a line through it; the story linter checks lines against its forms.
#pragma once

#include <span>
#include <string_view>

#include "script/ScriptValues.h"

namespace game {

class Game;

// Runs an accepted GAME line; true when the line was accepted (see I_CommandActor::command).
using GameCommandHandler = bool (*)(Game& game, std::string_view cmd, const script::ScriptArgs& in,
                                    script::ScriptOutput& out);

struct GameCommand {
    script::CommandSignature signature;
    GameCommandHandler handler;
};

std::span<const GameCommand> gameCommands();
// The command of the tag, or none.
const GameCommand* findGameCommand(std::string_view tag);
// The argument forms alone, in the table's order.
std::span<const script::CommandSignature> gameCommandSignatures();

// The endings RUN_POSTCREDITS can run.
std::span<const std::string_view> postCreditsEndingNames();

}  // namespace game
