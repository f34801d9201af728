// The awaitable test of the tag table.
#include "script/CommandScript_cmdNames.h"

namespace script {

// Sorts command tags by exact text into those that wait for the player and the tests that open a
// section. Neither check keeps state, and an unknown tag gives false in both.
bool CommandScript_cmdNames::checkIfCmdIsAwaitableType(std::string_view cmd, bool actorIsPlayer) {
    if (cmd == COMMANDTAG_SAYS_AUTO) {
        return actorIsPlayer;
    }
    // Whole tags are compared, not prefixes: CHOICE waits, but CHOICE_IGNORERESULT does not.
    return cmd == COMMANDTAG_AWAIT_SENDCOMMAND || cmd == COMMANDTAG_AWAIT_TYPECOMMAND ||
           cmd == COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK ||
           cmd == COMMANDTAG_AWAIT_END_OF_LOGIC_STORM ||
           cmd == COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN || cmd == COMMANDTAG_CHOICE ||
           cmd == COMMANDTAG_NEWCHAPTER;
}

bool CommandScript_cmdNames::isTestCommand(std::string_view cmd) {
    return cmd == COMMANDTAG_FLAG_IFVALUE || cmd == COMMANDTAG_FLAG_IFNOTVALUE ||
           cmd == COMMANDTAG_CHOICE_IFRESULT;
}

}  // namespace script
