// CMDScript_MasterLock: after every accepted command the script thread waits here until the
// frame loop has seen the three pause flags clear: next line (N), main menu (M) and
// await (A).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "engine/core/Threads.h"

namespace engine {
class MainThreadQueue;
}

namespace script {

class CommandScriptHost;

class CMDScript_MasterLock : public std::enable_shared_from_this<CMDScript_MasterLock> {
public:
    CMDScript_MasterLock(CommandScriptHost& host, engine::MainThreadQueue& queue);

    // Script thread: asks the release routine for a release and blocks until it signals.
    void LOCK();

    // The pause flags; any thread. Each setter writes the flags to the debug console.
    bool inReadNextScriptLinePaused() const { return inReadNextScriptLinePaused_.load(); }
    bool inMainMenuPaused() const { return inMainMenuPaused_.load(); }
    bool inAwaitPaused() const { return inAwaitPaused_.load(); }
    void setInReadNextScriptLinePaused(bool value);
    void setInMainMenuPaused(bool value);
    void setInAwaitPaused(bool value);

    // Once set the lock never blocks again, and a thread waiting in it is let go.
    void forceIgnoreLock();
    bool isForceIgnoringLock() const { return forceIgnoreLock_.load(); }
    bool isLocked() const { return isLocked_.load(); }

    // "N:False|True|False": a prefix and the flags N, M, A.
    std::string flagLine(const char* prefix) const;
    // The flag line traced to the debug console, when the console takes lines.
    void trace(const char* prefix) const;

    // Frame loop: for each LOCK, waits until the flags are clear, then lets the script thread
    // go; parked between two. One routine serves every command of the lock.
    static engine::Routine blockUntilAllFlagsAreClear(std::shared_ptr<CMDScript_MasterLock> self);

private:
    bool allFlagsClear() const;
    bool mayRelease() const;

    CommandScriptHost& host_;
    engine::MainThreadQueue& queue_;
    // The release routine, parked between two commands; frame loop only (the queue's
    // actions start, resume and end it).
    std::uint64_t releaseRoutine_ = 0;
    // The event the script thread waits on. It is reused: "none" of the design is
    // scriptLockerExists_ being false, "a new event" is a reset followed by setting it.
    engine::ManualResetEvent scriptLocker_;
    std::atomic<bool> scriptLockerExists_{false};
    std::atomic<bool> forceIgnoreLock_{false};
    std::atomic<bool> inReadNextScriptLinePaused_{false};
    std::atomic<bool> inMainMenuPaused_{false};
    std::atomic<bool> inAwaitPaused_{false};
    std::atomic<bool> isLocked_{false};
};

}  // namespace script
