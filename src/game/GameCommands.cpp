// The commands of the GAME actor. Each checks its arguments against the command table,
// does its work on the script thread or queues it to the frame loop, and arranges the
// release of the runner when its effect is over.
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "game/Game.h"
#include "game/GameCommandTable.h"
#include "script/CommandScript_cmdNames.h"

namespace game {

using N = script::CommandScript_cmdNames;
using script::asInteger;
using script::asNumber;
using script::asText;
using script::isText;
using script::ScriptArgs;
using script::ScriptOutput;

bool Game::command(std::string_view cmdName, const ScriptArgs& input, ScriptOutput& output) {
    const script::CommandSignature* signature =
        script::findSignature(gameCommandSignatures(), cmdName);
    if (signature == nullptr || !script::argsMatchAny(signature->forms, input) || !cmdScriptCtr) {
        return false;
    }
    return commandFlags(cmdName, input, output) || commandFlow(cmdName, input) ||
           commandScreens(cmdName, input) || commandParticipants(cmdName, input) ||
           commandFade(cmdName, input);
}

bool Game::runnerKilled() const {
    return !cmdScriptCtr || cmdScriptCtr->isKilled();
}

void Game::reportScriptProblem(engine::LogKind kind, const std::string& message) {
    engine::EngineLog::write(kind, message);
    writeToDebugConsole(message);
}

void Game::reportNoActor(std::string_view cmd, std::string_view tag) {
    reportScriptProblem(engine::LogKind::Warning,
                        "GAME:" + std::string(cmd) + ": no actor bears the tag \"" +
                            std::string(tag) + "\"; the line has no effect");
}

bool Game::commandFlags(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) {
    if (cmd == N::COMMANDTAG_FLAG_SETVALUE) {
        setFlag(asText(in[0]), flagValue(asInteger(in[1])));
        readNextLine();
        return true;
    }
    if (cmd == N::COMMANDTAG_FLAG_IFVALUE || cmd == N::COMMANDTAG_FLAG_IFNOTVALUE) {
        const std::optional<std::uint8_t> value = getFlag(asText(in[0]));
        const bool equal = value && *value == flagValue(asInteger(in[1]));
        out.emplace_back(cmd == N::COMMANDTAG_FLAG_IFVALUE ? equal : !equal);
        return true;
    }
    if (cmd == N::COMMANDTAG_NEWCHAPTER) {
        const std::uint8_t chapter = flagValue(asInteger(in[0]));
        queue(
            [this, chapter] {
                currChapter = chapter;
                if (currentSave) {
                    currentSave->info.currChapter = chapter;
                }
                readNextLine();
            },
            "GAME:NEWCHAPTER");
        return true;
    }
    return false;
}

void Game::autosaveNow() {
    if (MyDebugConsole) {
        MyDebugConsole->type("(Autosaving...)");
    }
    if (loadAndSaveMenu) {
        loadAndSaveMenu->Autosave();
    } else {
        engine::EngineLog::warning(
            "Game: no LoadAndSaveMenu in the scene; the autosave is skipped");
    }
    if (chatApp) {
        chatApp->blinkAutosaveIcon();
    }
}

bool Game::commandFlow(std::string_view cmd, const ScriptArgs& in) {
    if (cmd == N::COMMANDTAG_SET_ONLINE || cmd == N::COMMANDTAG_SET_OFFLINE) {
        const bool online = cmd == N::COMMANDTAG_SET_ONLINE;
        const std::string& tag = asText(in[0]);
        if (tag == "ALL") {
            for (I_CommandActor* actor : gameActors) {
                online ? setOnline(actor, false) : setOffline(actor, false);
            }
            queue([this] { readNextLine(); }, "GAME:SET_ONLINE ALL release");
            return true;
        }
        I_CommandActor* actor = getActor(tag);
        if (actor == nullptr) {
            return false;
        }
        online ? setOnline(actor, true) : setOffline(actor, true);
        return true;
    }
    if (cmd == N::COMMANDTAG_AUTOSAVE) {
        // Two seconds in all, also while skipping; the save runs between the sleeps.
        if (!sleep(1.0f, true)) {
            return true;
        }
        queue(
            [this] {
                autosaveNow();
                readNextLine();
            },
            "GAME:AUTOSAVE");
        sleep(1.0f, true);
        return true;
    }
    if (cmd == N::COMMANDTAG_SLEEP) {
        if (isText(in[0])) {
            const std::string message = "GAME:SLEEP(\"" + asText(in[0]) +
                                        "\"): a sleep takes a number of seconds; not sleeping";
            reportScriptProblem(engine::LogKind::Warning, message);
            readNextLine();
            return true;
        }
        sleep(asNumber(in[0]), false);
        return true;
    }
    if (cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
        const std::string& name = asText(in[0]);
        const std::optional<std::string> path =
            engine::resolveInside(assetFolderPath_ + "/CommandScripts", name);
        if (!path) {
            const std::string message = "GAME:JUMPTO_SCRIPT_FILE(\"" + name +
                                        "\") refused: the name must stay inside CommandScripts/";
            reportScriptProblem(engine::LogKind::Error, message);
            return false;
        }
        jumpToScriptFile(*path);
        return true;
    }
    if (cmd == N::COMMANDTAG_JUMP_CMDLINE) {
        cmdScriptCtr->jumpScript(asInteger(in[0]));
        readNextLine();
        return true;
    }
    if (cmd == N::COMMANDTAG_ENDOFSCRIPT) {
        cmdScriptCtr->killScript();
        return true;
    }
    if (cmd == N::COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK) {
        cmdScriptCtr->pauseScript_MAINMENU();
        queue(
            [this] {
                if (chatApp) {
                    chatApp->triggerBackToMainMenuAwaitUIReaction();
                } else {
                    cmdScriptCtr->unlockScript_MAINMENU();
                }
                readNextLine();
            },
            "GAME:AWAIT_BACKTOMAINMENUCLICK");
        return true;
    }
    if (cmd == N::COMMANDTAG_AWAIT_END_OF_LOGIC_STORM) {
        cmdScriptCtr->pauseScript_MAINMENU();
        queue(
            [this] {
                if (logicStormGame) {
                    logicStormGame->setIsLockingCommandScript(true);
                } else {
                    cmdScriptCtr->unlockScript_MAINMENU();
                }
                readNextLine();
            },
            "GAME:AWAIT_END_OF_LOGIC_STORM");
        return true;
    }
    if (cmd == N::COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN) {
        I_CommandActor* actor = getActor(asText(in[0]));
        if (actor == nullptr) {
            reportNoActor(cmd, asText(in[0]));
            readNextLine();
            return true;
        }
        triggerAwaitSpecificPanelOpen(actor);
        return true;
    }
    return false;
}

bool Game::commandScreens(std::string_view cmd, const ScriptArgs& in) {
    if (cmd == N::COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME) {
        queue(
            [this] {
                if (NPCompleteMiniGame) {
                    NPCompleteMiniGame->setIsWaitingToLaunchMiniGame(true);
                }
                readNextLine();
            },
            "GAME:INSTALL_NPCOMPLETE_MINIGAME");
        return true;
    }
    if (cmd == N::COMMANDTAG_RUN_LOGIC_STORM) {
        const int game = asInteger(in[0]);
        queue(
            [this, game] {
                if (logicStormGame) {
                    logicStormGame->loadAndRun(game);
                }
                readNextLine();
            },
            "GAME:RUN_LOGIC_STORM");
        return true;
    }
    if (cmd == N::COMMANDTAG_OPEN_RIGHTCHATBAR || cmd == N::COMMANDTAG_CLOSE_RIGHTCHATBAR) {
        const bool open = cmd == N::COMMANDTAG_OPEN_RIGHTCHATBAR;
        queue(
            [this, open] {
                if (chatApp) {
                    open ? chatApp->openRightBar() : chatApp->closeRightBar();
                }
                readNextLine();
            },
            "GAME:RIGHTCHATBAR");
        return true;
    }
    if (cmd == N::COMMANDTAG_CLEAR_CHATPANEL) {
        const std::string& tag = asText(in[0]);
        I_CommandActor* actor = tag == "ALL" ? nullptr : getActor(tag);
        if (tag != "ALL" && actor == nullptr) {
            reportNoActor(cmd, tag);
        }
        const bool all = tag == "ALL";
        queue(
            [this, all, actor] {
                if (chatApp && all) {
                    chatApp->clearAllPanels();
                } else if (chatApp && actor != nullptr) {
                    chatApp->clearPanel(actor);
                }
                readNextLine();
            },
            "GAME:CLEAR_CHATPANEL");
        return true;
    }
    if (cmd == N::COMMANDTAG_CHANGECHATPANEL || cmd == N::COMMANDTAG_SEPARATOR_NEWMSG ||
        cmd == N::COMMANDTAG_SEPARATOR_OLDMSG) {
        I_CommandActor* actor = getActor(asText(in[0]));
        if (actor == nullptr) {
            reportNoActor(cmd, asText(in[0]));
            queue([this] { readNextLine(); }, "GAME:panel release");
            return true;
        }
        const std::string tag(cmd);
        queue(
            [this, actor, tag] {
                if (tag == N::COMMANDTAG_CHANGECHATPANEL) {
                    if (chatApp) {
                        chatApp->showChatPanel(actor);
                    }
                } else {
                    autoChangePanelOnSkip(actor);
                    if (chatApp && tag == N::COMMANDTAG_SEPARATOR_NEWMSG) {
                        chatApp->addChatNewMsgSeparator(actor);
                    } else if (chatApp) {
                        chatApp->addChatLoadOldMsgSeparator(actor);
                    }
                }
                readNextLine();
            },
            "GAME:" + tag);
        return true;
    }
    if (cmd == N::COMMANDTAG_CREDITS) {
        cmdScriptCtr->pauseScript_AWAITCMD();
        queue(
            [this] {
                if (credits) {
                    credits->creditsScript_MAIN();
                } else {
                    cmdScriptCtr->unlockScript_AWAITCMD();
                }
            },
            "GAME:CREDITS");
        readNextLine();
        return true;
    }
    if (cmd == N::COMMANDTAG_RUN_POSTCREDITS) {
        const std::string ending = asText(in[0]);
        queue(
            [this, ending] {
                if (postCredits) {
                    postCredits.object()->setActive(true);
                    postCredits->run(ending);
                } else {
                    readNextLine();
                }
            },
            "GAME:RUN_POSTCREDITS");
        return true;
    }
    if (cmd == N::COMMANDTAG_FORCESHUTDOWN) {
        cmdScriptCtr->pauseScript_AWAITCMD();
        queue([this] { startRoutine(IE_forceShutdown(this), "Game.forceShutdown"); },
              "GAME:FORCESHUTDOWN");
        return true;
    }
    return false;
}

bool Game::commandParticipants(std::string_view cmd, const ScriptArgs& in) {
    if (cmd == N::COMMANDTAG_KILL || cmd == N::COMMANDTAG_RESURRECT) {
        const bool kill = cmd == N::COMMANDTAG_KILL;
        I_CommandActor* actor = getActor(asText(in[0]));
        if (actor == nullptr) {
            reportNoActor(cmd, asText(in[0]));
            readNextLine();
            return true;
        }
        queue(
            [this, actor, kill] {
                if (playerDeathEffects) {
                    kill ? playerDeathEffects->playerDeath(actor)
                         : playerDeathEffects->resurrectPlayer(actor);
                }
                readNextLine();
            },
            kill ? "GAME:KILL" : "GAME:RESURRECT");
        if (kill) {
            sleep(10.0f, true);
        }
        return true;
    }
    if (cmd == N::COMMANDTAG_TURNOFFLIGHTS || cmd == N::COMMANDTAG_TURNONLIGHTS) {
        const bool off = cmd == N::COMMANDTAG_TURNOFFLIGHTS;
        queue(
            [this, off] {
                if (screenShaderFX) {
                    off ? screenShaderFX->turnOffTheLights() : screenShaderFX->turnOnTheLights();
                }
            },
            off ? "GAME:TURNOFFLIGHTS" : "GAME:TURNONLIGHTS");
        readNextLine();
        return true;
    }
    if (cmd == N::COMMANDTAG_GLITCH) {
        const float strength = asNumber(in[0]);
        queue(
            [this, strength] {
                if (screenShaderFX) {
                    screenShaderFX->playShortCurruptedVramGlitch(30,
                                                                 static_cast<int>(strength * 10));
                }
                readNextLine();
            },
            "GAME:GLITCH");
        return true;
    }
    if (cmd == N::COMMANDTAG_GAMEOVER) {
        std::optional<std::string> title;
        if (!in.empty()) {
            title = asText(in[0]);
        }
        cmdScriptCtr->pauseScript_AWAITCMD();
        queue(
            [this, title] {
                if (screenShaderFX) {
                    screenShaderFX->playGameOver(title);
                } else {
                    // Without the game-over screen nothing would ever reload the game.
                    cmdScriptCtr->unlockScript_AWAITCMD();
                    readNextLine();
                }
            },
            "GAME:GAMEOVER");
        return true;
    }
    return false;
}

bool Game::commandFade(std::string_view cmd, const ScriptArgs& in) {
    if (cmd == N::COMMANDTAG_SET_CURRENTTIME) {
        const std::optional<NarrativeDateTime> to = parseNarrativeTime(asText(in[0]));
        if (!to) {
            const std::string message = "GAME:SET_CURRENTTIME(\"" + asText(in[0]) +
                                        "\") refused: the date must read yyyy-MM-dd HH:mm";
            reportScriptProblem(engine::LogKind::Error, message);
            return false;
        }
        queue(
            [this, dt = *to] {
                setCurrentNarrativeTime(dt);
                readNextLine();
            },
            "GAME:SET_CURRENTTIME");
        return true;
    }
    if (cmd != N::COMMANDTAG_FADE_TO_BLACK && cmd != N::COMMANDTAG_FADE_TO_BLACK_GLITCH) {
        return false;
    }
    const bool withGlitch = cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH;
    const float blackScreenTime = asNumber(in[0]);
    // The date counts only as the second of exactly two arguments, and only as a text.
    std::optional<NarrativeDateTime> to;
    if (in.size() == 2 && isText(in[1])) {
        to = parseNarrativeTime(asText(in[1]));
        if (!to) {
            const std::string message = "GAME:" + std::string(cmd) + "(..., \"" + asText(in[1]) +
                                        "\") refused: the date must read yyyy-MM-dd HH:mm";
            reportScriptProblem(engine::LogKind::Error, message);
            return false;
        }
    }
    queue(
        [this, withGlitch, blackScreenTime, to] {
            I_MainScreenFX* fx = screenShaderFX.get();
            if (to) {
                const NarrativeDateTime from = getCurrentNarrativeTime();
                if (fx != nullptr) {
                    withGlitch ? fx->fadeToBlackWithGlitch(blackScreenTime, from, *to)
                               : fx->fadeToBlack(blackScreenTime, from, *to);
                }
                setCurrentNarrativeTime(*to);
            } else if (fx != nullptr) {
                withGlitch ? fx->fadeToBlackWithGlitch(blackScreenTime)
                           : fx->fadeToBlack(blackScreenTime);
            }
            // The fade releases the runner once the screen is black; without the effect
            // the story goes on at once. The glitch fade also releases right after its start.
            if (fx == nullptr || withGlitch) {
                readNextLine();
            }
        },
        withGlitch ? "GAME:FADE_TO_BLACK_GLITCH" : "GAME:FADE_TO_BLACK");
    return true;
}

}  // namespace game
