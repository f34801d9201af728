// The tag table of the script language: the tags of the actors and of their commands.
// Tags are matched by exact, case-sensitive text equality.
#pragma once

#include <string_view>

namespace script {

struct CommandScript_cmdNames {
    using Tag = std::string_view;

    // Actors. Characters and group chats carry their tag as a scene-set property; these
    // are the values the story uses.
    static constexpr Tag ACTORTAG_GAME = "GAME";
    static constexpr Tag ACTORTAG_PLAYER = "PLAYER";
    static constexpr Tag ACTORTAG_TAVIK = "TAVIK";
    static constexpr Tag ACTORTAG_MIRRA = "MIRRA";
    static constexpr Tag ACTORTAG_SOLENNE = "SOLENNE";
    static constexpr Tag ACTORTAG_ISOBRA = "ISOBRA";
    static constexpr Tag ACTORTAG_VELKO = "VELKO";
    static constexpr Tag ACTORTAG_GROUPCHAT01 = "GROUPCHAT01";
    static constexpr Tag ACTORTAG_GROUPCHAT_ROOM1 = "GROUPCHAT_ROOM1";
    static constexpr Tag ACTORTAG_GROUPCHAT_TEST = "GROUPCHAT01_TEST";

    // GAME.
    static constexpr Tag COMMANDTAG_FLAG_SETVALUE = "FLAG_SETVALUE";
    static constexpr Tag COMMANDTAG_FLAG_IFVALUE = "FLAG_IFVALUE";
    static constexpr Tag COMMANDTAG_FLAG_IFNOTVALUE = "FLAG_IFNOTVALUE";
    static constexpr Tag COMMANDTAG_NEWCHAPTER = "NEWCHAPTER";
    static constexpr Tag COMMANDTAG_SET_ONLINE = "SET_ONLINE";
    static constexpr Tag COMMANDTAG_SET_OFFLINE = "SET_OFFLINE";
    static constexpr Tag COMMANDTAG_AUTOSAVE = "AUTOSAVE";
    static constexpr Tag COMMANDTAG_SLEEP = "SLEEP";
    static constexpr Tag COMMANDTAG_JUMPTO_SCRIPT_FILE = "JUMPTO_SCRIPT_FILE";
    static constexpr Tag COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME = "INSTALL_NPCOMPLETE_MINIGAME";
    static constexpr Tag COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK = "AWAIT_BACKTOMAINMENUCLICK";
    static constexpr Tag COMMANDTAG_AWAIT_END_OF_LOGIC_STORM = "AWAIT_END_OF_LOGIC_STORM";
    static constexpr Tag COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN = "AWAIT_SPECIFIC_PANEL_OPEN";
    static constexpr Tag COMMANDTAG_RUN_LOGIC_STORM = "RUN_LOGIC_STORM";
    static constexpr Tag COMMANDTAG_FADE_TO_BLACK = "FADE_TO_BLACK";
    static constexpr Tag COMMANDTAG_FADE_TO_BLACK_GLITCH = "FADE_TO_BLACK_GLITCH";
    static constexpr Tag COMMANDTAG_GLITCH = "GLITCH";
    static constexpr Tag COMMANDTAG_CLEAR_CHATPANEL = "CLEAR_CHATPANEL";
    static constexpr Tag COMMANDTAG_JUMP_CMDLINE = "JUMP_CMDLINE";
    static constexpr Tag COMMANDTAG_CREDITS = "CREDITS";
    static constexpr Tag COMMANDTAG_TURNOFFLIGHTS = "TURNOFFLIGHTS";
    static constexpr Tag COMMANDTAG_TURNONLIGHTS = "TURNONLIGHTS";
    static constexpr Tag COMMANDTAG_KILL = "KILL";
    static constexpr Tag COMMANDTAG_RESURRECT = "RESURRECT";
    static constexpr Tag COMMANDTAG_GAMEOVER = "GAMEOVER";
    static constexpr Tag COMMANDTAG_OPEN_RIGHTCHATBAR = "OPEN_RIGHTCHATBAR";
    static constexpr Tag COMMANDTAG_CLOSE_RIGHTCHATBAR = "CLOSE_RIGHTCHATBAR";
    static constexpr Tag COMMANDTAG_CHANGECHATPANEL = "CHANGECHATPANEL";
    static constexpr Tag COMMANDTAG_SET_CURRENTTIME = "SET_CURRENTTIME";
    static constexpr Tag COMMANDTAG_FORCESHUTDOWN = "FORCESHUTDOWN";
    static constexpr Tag COMMANDTAG_SEPARATOR_NEWMSG = "SEPARATOR_NEWMSG";
    static constexpr Tag COMMANDTAG_SEPARATOR_OLDMSG = "SEPARATOR_OLDMSG";
    static constexpr Tag COMMANDTAG_RUN_POSTCREDITS = "RUN_POSTCREDITS";
    static constexpr Tag COMMANDTAG_ENDOFSCRIPT = "ENDOFSCRIPT";

    // PLAYER and characters.
    static constexpr Tag COMMANDTAG_TYPING = "TYPING";
    static constexpr Tag COMMANDTAG_SAYS = "SAYS";
    static constexpr Tag COMMANDTAG_IMAGE = "IMAGE";
    static constexpr Tag COMMANDTAG_AWAIT_TYPECOMMAND = "AWAIT_TYPECOMMAND";
    static constexpr Tag COMMANDTAG_AWAIT_SENDCOMMAND = "AWAIT_SENDCOMMAND";
    static constexpr Tag COMMANDTAG_CHOICE = "CHOICE";
    static constexpr Tag COMMANDTAG_CHOICE_IGNORERESULT = "CHOICE_IGNORERESULT";
    static constexpr Tag COMMANDTAG_CHOICE_IFRESULT = "CHOICE_IFRESULT";
    static constexpr Tag COMMANDTAG_SAYS_AUTO = "AUTO_SAYS";
    static constexpr Tag COMMANDTAG_IGNORE_CHOICETYPEAWAIT = "IGNORE_CHOICETYPEAWAIT";
    static constexpr Tag COMMANDTAG_SET_AP = "SET_AP";
    static constexpr Tag COMMANDTAG_ADD_AP = "ADD_AP";
    static constexpr Tag COMMANDTAG_SUB_AP = "SUB_AP";
    static constexpr Tag COMMANDTAG_SET_HEARTRATE = "SET_HEARTRATE";

    // SOUND.
    static constexpr Tag COMMANDTAG_SOUND_PLAY = "PLAY";
    static constexpr Tag COMMANDTAG_SOUND_STOP = "STOP";
    static constexpr Tag COMMANDTAG_SOUND_PAUSE = "PAUSE";
    static constexpr Tag COMMANDTAG_SOUND_RESUME = "RESUME";

    // Whether the command waits for the player, which makes a save record the line before
    // it. Decided by the command tag alone (AUTO_SAYS only for the player), also when the
    // actor does not exist or refused the command.
    static bool checkIfCmdIsAwaitableType(std::string_view cmd, bool actorIsPlayer);
    // The tests, which open a section with '{' and are never sent with ';'.
    static bool isTestCommand(std::string_view cmd);
};

}  // namespace script
