// The runner harness.
#include "script/RunnerHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "support/FrameSteps.h"

namespace testing_support {

// Carries out script commands for a runner under test and records what ran and when. The runner
// looks the actor up by tag and passes it a command; the actor records its text, sleeps, jumps or
// kills through the controller, then clears the next-line flag or leaves the runner held. Work for
// the frame loop goes through the loop's queue, while the recorded lists share one mutex because
// the script thread and the test thread both use them. start() makes the controller, so it has to
// run before a command can.
bool TestActor::command(std::string_view cmd, const script::ScriptArgs& in,
                        script::ScriptOutput& out) {
    (void)out;
    script::CommandScriptController& ctrl = *harness_.ctrl;
    const auto text = [&in] {
        // A command without arguments records an empty string instead of reading past the end.
        return in.empty() ? std::string() : script::asText(in[0]);
    };
    if (cmd == "GO" || cmd == "NEWCHAPTER") {
        harness_.record(text());
        ctrl.unlockScript_NEXTLINE();
        return true;
    }
    if (cmd == "HOLD" || cmd == "CHOICE") {
        harness_.record(text());
        return true;
    }
    // SHOW(ms) puts its effect on screen on the frame loop, as a message is, then waits;
    // SHOWHELD() hands its effect over and holds, the effect never reaching the screen (a
    // picture still being decoded).
    if (cmd == "SHOW") {
        // The ticket is taken before the work is queued, so the reader already expects the
        // delivery when the frame loop marks it.
        const std::uint64_t ticket = ctrl.reader().expectDelivery();
        harness_.loop.queue().enqueue([this, ticket] {
            harness_.ctrl->reader().markDelivered(ticket);
            harness_.record("shown");
        });
        ctrl.threadSleep(script::asNumber(in.at(0)));
        ctrl.unlockScript_NEXTLINE();
        return true;
    }
    if (cmd == "SHOWHELD") {
        ctrl.reader().expectDelivery();
        harness_.record("held");
        return true;
    }
    if (cmd == "SLEEP") {
        harness_.record("sleep");
        ctrl.threadSleep(script::asNumber(in.at(0)));
        harness_.record("slept");
        ctrl.unlockScript_NEXTLINE();
        return true;
    }
    // JUMPHOLD and LINEHOLD jump and then hold the runner, as a player who opens the
    // main menu right then would.
    if (cmd == "JUMP" || cmd == "JUMPHOLD") {
        ctrl.jumpToAnotherScriptFile(harness_.asset + "/CommandScripts/" + text());
        if (cmd == "JUMP") {
            ctrl.unlockScript_NEXTLINE();
        } else {
            // Recorded after the jump, so a test that sees "jumped" knows the position has already
            // moved.
            harness_.record("jumped");
        }
        return true;
    }
    if (cmd == "LINE" || cmd == "LINEHOLD") {
        ctrl.jumpScript(script::asInteger(in.at(0)));
        if (cmd == "LINE") {
            ctrl.unlockScript_NEXTLINE();
        } else {
            harness_.record("jumped");
        }
        return true;
    }
    if (cmd == "END") {
        ctrl.killScript();
        return true;
    }
    if (cmd == "AUTOSAVE") {
        // The optional is filled only after the save is complete, so has_value() means a whole
        // state.
        harness_.loop.queue().enqueue([this] {
            script::CommandScriptSavedState state;
            harness_.ctrl->updateSaveFile(state, true);
            harness_.autosaved = state;
        });
        ctrl.threadSleep(1000);
        ctrl.unlockScript_NEXTLINE();
        return true;
    }
    return false;
}

namespace {

// An empty component; start() hands it to runScript() as the owner.
struct RoutineOwner final : engine::Cloneable<RoutineOwner> {};

}  // namespace

// folder is declared before asset, so its path exists when asset is built from it.
RunnerHarness::RunnerHarness() : asset(folder / "data") {
    EXPECT_TRUE(engine::createFolder(asset + "/CommandScripts"));
    loop.registerScene("Runner", [this](engine::Scene& scene) {
        owner = &scene.createRoot("RunnerOwner");
        owner->addComponent<RoutineOwner>();
    });
    loop.loadSceneImmediate("Runner");
}

// The controller goes first: by default mutex_ and the recorded lists, declared after it, would be
// destroyed while it could still use them.
RunnerHarness::~RunnerHarness() {
    ctrl.reset();
}

std::string RunnerHarness::writeScript(const std::string& name,
                                       const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) {
        // An empty entry still gets its newline, so entry i is script line i + 1.
        content += line + "\n";
    }
    return folder.write("data/CommandScripts/" + name, content);
}

void RunnerHarness::start(const script::CommandScriptSavedState* save) {
    ctrl = std::make_unique<script::CommandScriptController>(*this, loop.queue(), save);
    ctrl->runScript(*owner->getComponent<engine::Component>());
}

void RunnerHarness::frames(int n) {
    runFrames(loop, n);
}

bool RunnerHarness::runUntil(const std::function<bool()>& done, int maxFrames) {
    return runFramesUntil(loop, done, maxFrames);
}

std::vector<std::string> RunnerHarness::ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
}

std::vector<std::string> RunnerHarness::console() const {
    std::lock_guard lock(mutex_);
    return console_;
}

bool RunnerHarness::consoleHas(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(console_.begin(), console_.end(), line) != console_.end();
}

void RunnerHarness::record(std::string what) {
    std::lock_guard lock(mutex_);
    ran_.push_back(std::move(what));
    // Pushed under the same lock as the text, so ranAt[i] is the time of ran_[i].
    ranAt.push_back(loop.clock().unscaledTime());
}

script::I_CommandActor* RunnerHarness::getActor(std::string_view tag) {
    // For a null actor the runner refuses the line with "no actor bears the tag".
    return tag == "T" ? &actor : nullptr;
}

void RunnerHarness::writeToDebugConsole(std::string msg) {
    std::lock_guard lock(mutex_);
    console_.push_back(std::move(msg));
}

// Only counts the request; no new game is started.
void RunnerHarness::requestNewGameFromTheStart(bool playIntro) {
    (void)playIntro;
    newGameRequests.fetch_add(1);
}

}  // namespace testing_support
