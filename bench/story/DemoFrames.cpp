// Every frame of the demo played to its ending as a player plays it with the keys (the real
// game scene on the null host in virtual time, the story's puzzles solved), each frame built
// and drawn in software at 540 x 960: the median, the 99th percentile and the worst frame,
// and where the worst ones were. A frame is the wall time from one frame's drawing phase to
// the next's: one of each part of a frame (input, updates, layout, the draw list, the
// software draw of the frame before).
//   bench_demo_frames   prints "| figure | budget | measured | ratio |" rows and the worst
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SoftwareWindow.h"
#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "engine/core/FrameLoop.h"
#include "game/ChatActors.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "menus/MainMenu.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptReader.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/LogicStormPlay.h"
#include "ui/UIBlink.h"

namespace {

using engine::Key;
using testing_support::press;

// Plays the demo from boot to credits and reports how long its frames took. The main function
// boots the game, then wraps the loop's pre-render phase in a hook that timestamps each frame,
// draws the previous one and calls the original layout. Meanwhile playerStep looks at the chat
// state and presses one key or lets a frame pass, until the script observer has seen the credits
// line or the virtual time limit is reached. The collected frames are then sorted twice, once for
// the percentiles and once to list the slowest.
const std::string project = KELVANE_PROJECT_DIR;

// ms is wall time, while storyTime comes from the loop's virtual clock, so the two can't be
// compared. The index keeps a frame's place in the run after the vector is sorted by duration.
struct Frame {
    double ms;
    std::int64_t index;
    double storyTime;
    std::string where;
};

// One step of the player, as the end-to-end test of the keys plays: true at the credits.
bool playerStep(engine::FrameLoop& loop, bool credits) {
    chat::ChatApp& chat = *chat::ChatApp::Instance();
    const bool waitsForAPanel =
        std::any_of(chat.panelOrder().begin(), chat.panelOrder().end(), [&](const std::string& t) {
            const chat::ChatPanel* p = chat.panelOf(t);
            return p != nullptr && p->panelOpenTriggeredTypeAwait;
        });
    // The board comes before the chat checks: while it is open, only an answer is picked and no
    // chat key is pressed.
    if (testing_support::logicStormOpen()) {
        testing_support::pickAnAnswer(loop, false);
        return credits;
    }
    const ui::UIBlinkGroup_target* back = chat.topBarBlink("msg_goBackBtn");
    // The chat awaits typing or sending, yet the matching button isn't blinking in the bottom bar.
    // That is handled like a panel waiting to be opened, with the bracket key rather than Enter.
    const bool elsewhere =
        (chat.awaitingType() && !chat.botBar()->typeBtnAwaitAnimation_isBlinking()) ||
        (chat.awaitingSend() && !chat.botBar()->sendBtnAwaitAnimation_isBlinking());
    chat::Chat_FakeKeyboard& keyboard = *chat.botBar()->fakeKeyboard();
    // Order matters here: the menu is closed first, then panels are switched, then the back button
    // is followed, and Enter comes last. A pending choice takes Enter only once the keyboard has
    // options, and a plain send only while the keyboard is closed.
    if (!menus::MainMenu::Instance()->IsHidden()) {
        press(loop, Key::Escape);
        testing_support::advance(loop, 0.5);
    } else if (waitsForAPanel || elsewhere) {
        press(loop, Key::RightBracket);
    } else if (back != nullptr && back->isBlinking()) {
        press(loop, Key::Escape);
    } else if (chat.awaitingType() ||
               (chat.awaitingSend() &&
                (chat.awaitingChoice() ? keyboard.optionCount() > 0 : !keyboard.isOpen))) {
        press(loop, Key::Enter);
    } else {
        // Nothing to press yet, so a frame runs to let the script move on.
        loop.runFrame();
    }
    return credits;
}

}  // namespace

int main() {
    const std::filesystem::path user = "/tmp/kelvane-bench-demo-frames";
    // Cleared before skipOpeningCinematic gets the folder, so nothing left from an earlier run
    // changes the playthrough.
    std::filesystem::remove_all(user);
    testing_support::skipOpeningCinematic(user);
    app::BootOptions options;
    options.paths = {project + "/data", project + "/resources", user.string(), user.string(),
                     user.string()};
    options.recordFrames = true;
    options.enterStoryAtStart = true;
    engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
    if (!booted) {
        std::fprintf(stderr, "bench_demo_frames: %s\n", booted.error().message.c_str());
        return 1;
    }
    std::unique_ptr<app::Booted> run = std::move(*booted);
    engine::FrameLoop& loop = *run->loop;
    loop.loadSceneImmediate(app::gameScene);
    if (!testing_support::runUntil(loop, testing_support::inTheMessages, 60)) {
        std::fprintf(stderr, "bench_demo_frames: the messages did not come up\n");
        return 1;
    }
    // Guards lastLine and credits, which the line observer writes and the frame hook and play loop
    // read.
    std::mutex linesMutex;
    std::string lastLine;
    bool credits = false;
    game::Game::Instance()->scriptController()->reader().setLineObserver(
        [&](const script::CommandScriptReader::LineEvent& e) {
            std::lock_guard lock(linesMutex);
            lastLine = e.text;
            if (e.text.find("GAME:CREDITS") != std::string::npos) {
                credits = true;
            }
        });
    bench_support::SoftwareWindow window;
    if (!window.ready()) {
        std::fprintf(stderr, "bench_demo_frames: no window: %s\n", window.error());
        return 1;
    }
    std::vector<Frame> frames;
    {
        const auto& host = static_cast<const host::NullHost&>(*run->host);
        // A copy of the original phase, needed both to call it inside the hook and to put it back
        // afterwards.
        const std::function<void()> layout = loop.preRenderPhase();
        auto last = std::chrono::steady_clock::now();
        bool first = true;
        loop.setPreRenderPhase([&] {
            const auto now = std::chrono::steady_clock::now();
            // The first call has no earlier timestamp to measure from, so it records nothing.
            if (!first) {
                const chat::ChatApp* chat = chat::ChatApp::Instance();
                const auto* owner = chat != nullptr ? chat->currentlyOpenChatPanelOwner() : nullptr;
                // The label describes the state at the end of the interval, with an empty panel
                // name when no chat is open.
                std::string where = testing_support::logicStormOpen() ? "Logic Storm"
                                    : owner != nullptr                ? owner->getCmdNameTag()
                                                                      : "";
                {
                    std::lock_guard lock(linesMutex);
                    where += " after " + lastLine;
                }
                frames.push_back({std::chrono::duration<double, std::milli>(now - last).count(),
                                  loop.clock().frameCount(), loop.clock().time(),
                                  std::move(where)});
            }
            first = false;
            // Taken before the draw and the layout, so their cost counts towards the next recorded
            // interval.
            last = now;
            window.draw(host.lastFrame());
            layout();
        });
        // 1200 seconds of virtual time, which caps a run whose story gets stuck.
        const double end = loop.clock().time() + 1200;
        bool done = false;
        while (!done && loop.clock().time() < end) {
            bool ended = false;
            {
                // The flag is copied and the lock released before playerStep, because the frames
                // it runs can call the observer, which takes the same non-recursive mutex.
                std::lock_guard lock(linesMutex);
                ended = credits;
            }
            done = playerStep(loop, ended);
        }
        // The hook refers to locals of this block, so it has to be replaced before they go out of
        // scope.
        loop.setPreRenderPhase(layout);
        if (!done) {
            std::fprintf(stderr, "bench_demo_frames: the demo did not reach its credits\n");
        }
    }
    // The percentile lookup and ms.back() below need at least one frame.
    if (frames.empty()) {
        return 1;
    }
    std::vector<double> ms;
    for (const Frame& f : frames) {
        ms.push_back(f.ms);
    }
    std::sort(ms.begin(), ms.end());
    // Nearest-rank lookup in the ascending list: with 1000 frames, 0.5 gives index 500 and 0.99
    // gives 990. The clamp keeps a q of 1 on the last element.
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    // The ratio is measured over budget, so 3 ms against 2 ms prints 1.50× and anything above 1 is
    // over.
    const auto row = [](const char* figure, double budget, double measured) {
        std::printf("| %s | %.3g ms | %.3g ms | %.2f× |\n", figure, budget, measured,
                    measured / budget);
    };
    row("demo played with the keys, drawn in software: p50 frame", 0.83, at(0.5));
    row("demo played with the keys, drawn in software: p99 frame", 2, at(0.99));
    row("demo played with the keys, drawn in software: worst frame", 16, ms.back());
    // Slowest first, which gives up play order; the percentiles are unaffected because ms is a
    // separate vector.
    std::sort(frames.begin(), frames.end(),
              [](const Frame& a, const Frame& b) { return a.ms > b.ms; });
    std::printf("\n%zu frames; the worst:\n", ms.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(8, frames.size()); ++i) {
        const Frame& f = frames[i];
        std::printf("  %.2f ms: frame %lld at %.1f s, %s\n", f.ms, static_cast<long long>(f.index),
                    f.storyTime, f.where.c_str());
    }
    return 0;
}
