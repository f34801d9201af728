// CommandScriptController: made by the director at every scene load. Owns the reader, the
// script thread "CommandScriptThread" and the master lock, and offers the operations with
// which the game jumps, sleeps, pauses and releases the story.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Threads.h"
#include "script/CMDScript_MasterLock.h"
#include "script/CommandScriptReader.h"

namespace engine {
class Component;
class MainThreadQueue;
}  // namespace engine

namespace script {

class CommandScriptHost;

class CommandScriptController : public engine::Object {
public:
    // Frame loop. The thread is made but not started.
    CommandScriptController(CommandScriptHost& host, engine::MainThreadQueue& queue,
                            const CommandScriptSavedState* save);
    // Kills the runner if it still runs and joins its thread, which every wait lets go.
    ~CommandScriptController() override;

    static constexpr const char* threadName = "CommandScriptThread";
    // The first script of a new game, by the intro preference.
    static std::string firstScriptPath(const std::string& assetFolderPath, bool runIntro);

    // Frame loop: a routine on `owner` starts the thread once it is free to start.
    void runScript(engine::Component& owner);
    // Any thread: the thread runs no further command and leaves its loop; waits in the lock
    // and sleeps end at once.
    void killScript();
    bool isKilled() const { return cmdReader_->stopReading.load(); }
    bool hasEnded() const { return cmdReader_->hasEnded(); }
    bool isThreadAlive() const { return commandScriptThread_.isAlive(); }
    // Frame loop: joins a thread that has ended or been killed.
    void join();

    // Script thread.
    void jumpScript(std::int32_t jumpToLine) { cmdReader_->jumpToLine(jumpToLine); }
    void jumpToAnotherScriptFile(const std::string& resolvedPath) {
        cmdReader_->jumpToScriptFile(resolvedPath);
    }
    // Sleeps the script thread for `time` milliseconds, in 250-ms slices that end early
    // after a wake request; a kill ends it at once. Returns false when killed.
    bool threadSleep(float time);
    // Any thread.
    void threadSleep_releaseThread() { wakeFromSleepTrigger_.store(true); }

    void pauseScript_MAINMENU() { masterLock_->setInMainMenuPaused(true); }
    void unlockScript_MAINMENU() { masterLock_->setInMainMenuPaused(false); }
    void pauseScript_AWAITCMD() { masterLock_->setInAwaitPaused(true); }
    void unlockScript_AWAITCMD() { masterLock_->setInAwaitPaused(false); }
    void unlockScript_NEXTLINE() { masterLock_->setInReadNextScriptLinePaused(false); }
    void awaitResumeScriptOrder() { masterLock_->LOCK(); }

    // Frame loop, while saving.
    void updateSaveFile(CommandScriptSavedState& save, bool isAutosave) const {
        cmdReader_->updateSaveFile(save, isAutosave);
    }

    CMDScript_MasterLock& masterLock() { return *masterLock_; }
    CommandScriptReader& reader() { return *cmdReader_; }
    CommandScriptHost& host() { return host_; }
    bool onScriptThread() const;

private:
    static engine::Routine startWhenFree(engine::Handle<CommandScriptController> self);
    static std::function<bool()> threadBusy(engine::Handle<CommandScriptController> self);

    CommandScriptHost& host_;
    std::shared_ptr<CMDScript_MasterLock> masterLock_;
    std::unique_ptr<CommandScriptReader> cmdReader_;
    engine::Thread commandScriptThread_;
    std::atomic<bool> wakeFromSleepTrigger_{false};
    // Set by killScript: ends every sleep of the script thread at once.
    engine::ManualResetEvent killed_;
};

}  // namespace script
