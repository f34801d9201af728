// The script controller: thread, sleeps, pause flags and kill.
#include "script/CommandScriptController.h"

#include <cmath>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "script/CommandScriptHost.h"

namespace script {

std::string CommandScriptController::firstScriptPath(const std::string& assetFolderPath,
                                                     bool runIntro) {
    return assetFolderPath + (runIntro ? "/CommandScripts/INTRO/INTRO.cMsg"
                                       : "/CommandScripts/MAIN/MainScript01.cMsg");
}

CommandScriptController::CommandScriptController(CommandScriptHost& host,
                                                 engine::MainThreadQueue& queue,
                                                 const CommandScriptSavedState* save)
    : host_(host),
      masterLock_(std::make_shared<CMDScript_MasterLock>(host, queue)),
      cmdReader_(std::make_unique<CommandScriptReader>(
          firstScriptPath(host.assetFolderPath(), host.shouldRunIntroOnStartUp()), *this, save)),
      commandScriptThread_(
          threadName, [this] { cmdReader_->runScript(); },
          engine::ThreadObservation::ObservedByFrameLoop) {}

CommandScriptController::~CommandScriptController() {
    // The kill must come first: a script thread waiting in the lock would otherwise keep the join
    // waiting.
    killScript();
    join();
}

bool CommandScriptController::onScriptThread() const {
    // The script thread's body, on its own thread or as a fiber of the frame thread.
    return commandScriptThread_.isCurrent();
}

std::function<bool()> CommandScriptController::threadBusy(
    engine::Handle<CommandScriptController> self) {
    return [self] {
        return self && self->commandScriptThread_.isAlive();
    };
}

engine::Routine CommandScriptController::startWhenFree(
    engine::Handle<CommandScriptController> self) {
    co_await engine::whileTrue(threadBusy(self));
    // Checked again after the wait, during which the controller may have gone, been killed or been
    // started by another routine.
    if (self && !self->isKilled() && !self->commandScriptThread_.started()) {
        self->commandScriptThread_.start();
    }
}

void CommandScriptController::runScript(engine::Component& owner) {
    owner.startRoutine(startWhenFree(engine::Handle<CommandScriptController>(this)),
                       "CommandScriptController.runScript");
}

void CommandScriptController::killScript() {
    // The stop request precedes both releases, so a thread let go by them already finds it.
    cmdReader_->requestStop();
    masterLock_->forceIgnoreLock();
    killed_.set();
    // The script thread closes its own file as it leaves its loop; another thread never
    // touches the file it may be reading.
    if (onScriptThread() || !commandScriptThread_.started()) {
        cmdReader_->closeScriptFile();
    }
}

void CommandScriptController::join() {
    // A thread joining itself would wait for its own end.
    if (commandScriptThread_.started() && !onScriptThread()) {
        commandScriptThread_.join();
    }
}

bool CommandScriptController::threadSleep(float time) {
    // Zero, negative and sub-millisecond times do not sleep, and leave a wake request pending.
    if (time < 1) {
        return !isKilled();
    }
    if (time < 250) {
        engine::sleepFor(std::floor(time) / 1000.0, &killed_);
    } else {
        // A wake request is seen at the end of the present slice.
        int slices = 0;
        // Whole slices round the time up: 600 ms gives 2.4, so three slices run, 750 ms in all. At
        // least one runs, even if a wake request was already pending.
        do {
            engine::sleepFor(0.25, &killed_);
            ++slices;
        } while (!wakeFromSleepTrigger_.load() && !killed_.isSet() &&
                 static_cast<double>(slices) < static_cast<double>(time) / 250.0);
    }
    // Uses up the request so that it does not shorten the next long sleep; one made during a short
    // sleep is dropped here too.
    wakeFromSleepTrigger_.store(false);
    return !isKilled();
}

}  // namespace script
