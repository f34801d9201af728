// The bridge operations of the director that actors call from the script thread: each
// puts its screen work on the frame loop and, where asked, releases the runner after it.
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "game/Game.h"

namespace game {

void Game::setOnline(I_CommandActor* targetActor, bool readNextScriptLine) {
    queueOnlineState(targetActor, false, readNextScriptLine);
}

void Game::setOffline(I_CommandActor* targetActor, bool readNextScriptLine) {
    queueOnlineState(targetActor, true, readNextScriptLine);
}

void Game::queueOnlineState(I_CommandActor* targetActor, bool offline, bool readNextScriptLine) {
    queue(
        [this, targetActor, offline, readNextScriptLine] {
            if (chatApp) {
                offline ? chatApp->setOffline(targetActor) : chatApp->setOnline(targetActor);
            }
            setFlag("isOffline_" + targetActor->getCmdNameTag(), offline ? 1 : 0);
            if (readNextScriptLine) {
                readNextLine();
            }
        },
        offline ? "Game.setOffline" : "Game.setOnline");
}

void Game::triggerAwaitSpecificPanelOpen(I_CommandActor* chatOwner) {
    const bool skipping = settings->isSkipping.load();
    if (!skipping) {
        cmdScriptCtr->pauseScript_AWAITCMD();
    }
    queue(
        [this, chatOwner, skipping] {
            autoChangePanelOnSkip(chatOwner);
            if (!skipping) {
                if (chatApp) {
                    chatApp->triggerPanelOpenAwaitUIReaction(chatOwner);
                } else {
                    cmdScriptCtr->unlockScript_AWAITCMD();
                }
            }
            readNextLine();
        },
        "Game.triggerAwaitSpecificPanelOpen");
}

bool Game::sleepCmdScriptThread(float seconds, bool ignoresSkipCommand) {
    const bool shortened = settings->isSkipping.load() && !ignoresSkipCommand;
    const float milliseconds = shortened ? 30.0f : std::trunc(seconds * 1000.0f);
    return cmdScriptCtr->threadSleep(milliseconds);
}

bool Game::sleep(float seconds, bool ignoresSkipCommand) {
    const bool alive = sleepCmdScriptThread(seconds, ignoresSkipCommand);
    if (alive) {
        queue([this] { readNextLine(); }, "Game.sleep release");
    }
    return alive;
}

void Game::releaseThreadSleepFromCmdScriptCtrl() {
    if (cmdScriptCtr) {
        cmdScriptCtr->threadSleep_releaseThread();
    }
}

void Game::jumpToScriptFile(const std::string& scriptFileName) {
    cmdScriptCtr->jumpToAnotherScriptFile(scriptFileName);
    queue([this] { readNextLine(); }, "Game.jumpToScriptFile release");
}

void Game::soundManagerAction() {
    queue([this] { readNextLine(); }, "Game.soundManagerAction release");
}

void Game::setPauseCmdScript_forMainMenu(bool pause) {
    if (!cmdScriptCtr) {
        return;
    }
    if (pause) {
        cmdScriptCtr->pauseScript_MAINMENU();
    } else {
        cmdScriptCtr->unlockScript_MAINMENU();
    }
}

void Game::autoChangePanelOnSkip(I_CommandActor* target) {
    if (settings->isSkipping.load() && chatApp && target != nullptr &&
        chatApp->currentlyOpenChatPanelOwner() != target) {
        chatApp->showChatPanel(target);
    }
}

}  // namespace game
