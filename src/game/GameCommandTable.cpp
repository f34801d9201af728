// The GAME command table.
#include "game/GameCommandTable.h"

#include <array>
#include <vector>

#include "script/CommandScript_cmdNames.h"

namespace game {

using script::ArgForm;
using script::ArgKind;
using script::CommandScript_cmdNames;
using script::CommandSignature;

namespace {

const ArgForm none{{}};
const ArgForm text{{ArgKind::Text}};
const ArgForm integer{{ArgKind::Integer}};
const ArgForm number{{ArgKind::Number}};
const ArgForm textInteger{{ArgKind::Text, ArgKind::Integer}};
const ArgForm anything{{}, true};
// A black-screen time, then optionally a date text; further arguments are ignored.
const ArgForm fade{{ArgKind::Number}, true};

}  // namespace

std::span<const CommandSignature> gameCommandSignatures() {
    using N = CommandScript_cmdNames;
    static const std::vector<CommandSignature> table{
        {N::COMMANDTAG_FLAG_SETVALUE, {textInteger}},
        {N::COMMANDTAG_FLAG_IFVALUE, {textInteger}},
        {N::COMMANDTAG_FLAG_IFNOTVALUE, {textInteger}},
        {N::COMMANDTAG_NEWCHAPTER, {integer}},
        {N::COMMANDTAG_SET_ONLINE, {text}},
        {N::COMMANDTAG_SET_OFFLINE, {text}},
        {N::COMMANDTAG_AUTOSAVE, {none}},
        {N::COMMANDTAG_SLEEP, {number, text}},
        {N::COMMANDTAG_JUMPTO_SCRIPT_FILE, {text}},
        {N::COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME, {none}},
        {N::COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK, {none}},
        {N::COMMANDTAG_AWAIT_END_OF_LOGIC_STORM, {none}},
        {N::COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN, {text}},
        {N::COMMANDTAG_RUN_LOGIC_STORM, {integer}},
        {N::COMMANDTAG_FADE_TO_BLACK, {fade}},
        {N::COMMANDTAG_FADE_TO_BLACK_GLITCH, {fade}},
        {N::COMMANDTAG_GLITCH, {number}},
        {N::COMMANDTAG_CLEAR_CHATPANEL, {text}},
        {N::COMMANDTAG_JUMP_CMDLINE, {integer}},
        {N::COMMANDTAG_CREDITS, {integer}},
        {N::COMMANDTAG_TURNOFFLIGHTS, {anything}},
        {N::COMMANDTAG_TURNONLIGHTS, {anything}},
        {N::COMMANDTAG_KILL, {text}},
        {N::COMMANDTAG_RESURRECT, {text}},
        {N::COMMANDTAG_GAMEOVER, {none, text}},
        {N::COMMANDTAG_OPEN_RIGHTCHATBAR, {none}},
        {N::COMMANDTAG_CLOSE_RIGHTCHATBAR, {none}},
        {N::COMMANDTAG_CHANGECHATPANEL, {text}},
        {N::COMMANDTAG_SET_CURRENTTIME, {text}},
        {N::COMMANDTAG_FORCESHUTDOWN, {none}},
        {N::COMMANDTAG_SEPARATOR_NEWMSG, {text}},
        {N::COMMANDTAG_SEPARATOR_OLDMSG, {text}},
        {N::COMMANDTAG_RUN_POSTCREDITS, {text}},
        {N::COMMANDTAG_ENDOFSCRIPT, {none}},
    };
    return table;
}

std::span<const std::string_view> postCreditsEndingNames() {
    static constexpr std::array<std::string_view, 7> names{
        "AMNESIA_0", "AMNESIA_1",     "DEATH_OF_A_HERO_0", "DEATH_OF_A_HERO_1",
        "MELTDOWN",  "TRUE_MELTDOWN", "DEMO_END"};
    return names;
}

}  // namespace game
