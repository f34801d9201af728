// A script runner on a virtual-time frame loop, with a host and one test actor "T" whose
// commands steer it: what ran, when it ran and what the runner logged can be checked.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptHost.h"
#include "support/TaggedActor.h"
#include "support/TempFolder.h"

namespace testing_support {

class RunnerHarness;

// T:GO("x") records x and releases at once; T:HOLD("x") records and does not release;
// T:SLEEP(ms) sleeps and releases; T:JUMP("file") and T:LINE(n) jump; T:END() kills the
// runner; T:AUTOSAVE() has the frame loop save while it sleeps 1 s; T:JUMPHOLD("file") and
// T:LINEHOLD(n) jump, record "jumped" and hold. CHOICE behaves like
// HOLD (it waits for the player), NEWCHAPTER like GO; both are awaitable by their tags.
// T:SHOW(ms) shows something on the frame loop (recording "shown") and sleeps; T:SHOWHELD()
// hands over something that never shows and holds.
class TestActor final : public TaggedActor {
public:
    explicit TestActor(RunnerHarness& harness) : TaggedActor("T"), harness_(harness) {}
    bool command(std::string_view cmd, const script::ScriptArgs& in,
                 script::ScriptOutput& out) override;

private:
    RunnerHarness& harness_;
};

class RunnerHarness final : public script::CommandScriptHost {
public:
    RunnerHarness();
    ~RunnerHarness() override;

    // Writes CommandScripts/<name> below the asset folder; returns its full path.
    std::string writeScript(const std::string& name, const std::vector<std::string>& lines);
    // The first script of a new game when the intro is off.
    static constexpr const char* mainScript = "MAIN/MainScript01.cMsg";
    // Makes the controller (from a saved state, when given) and starts its thread.
    void start(const script::CommandScriptSavedState* save = nullptr);
    void frames(int n);
    // Runs frames until the predicate holds; false after maxFrames.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 2000);
    // Virtual seconds since the loop began.
    double now() { return loop.clock().unscaledTime(); }

    std::vector<std::string> ran() const;
    std::vector<std::string> console() const;
    bool consoleHas(const std::string& line) const;
    void record(std::string what);

    // CommandScriptHost.
    script::I_CommandActor* getActor(std::string_view tag) override;
    void writeToDebugConsole(std::string msg) override;
    void requestNewGameFromTheStart(bool playIntro) override;
    script::SkipSwitches& skipSwitches() override { return skip; }
    const std::string& assetFolderPath() const override { return asset; }
    bool shouldRunIntroOnStartUp() const override { return false; }

    TempFolder folder;
    std::string asset;
    engine::FrameLoop loop{engine::ClockMode::Virtual};
    engine::GameObject* owner = nullptr;
    std::unique_ptr<script::CommandScriptController> ctrl;
    TestActor actor{*this};
    script::SkipSwitches skip;
    std::atomic<int> newGameRequests{0};
    // Filled by T:AUTOSAVE on the frame loop.
    std::optional<script::CommandScriptSavedState> autosaved;
    // Seconds at which each recorded command ran.
    std::vector<double> ranAt;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> ran_;
    std::vector<std::string> console_;
};

}  // namespace testing_support
