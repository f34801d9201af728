// The demo from a first start, the opening cinematic included, to its epilogue, played with
// the keys on the real scene and the null host in virtual time, watched as a player watches
// it: the window's image four times a second. Nothing may stand black and still, or stay an
// empty conversation, for more than a few seconds with nothing that says the game goes on
// (a clock racing, a heartbeat, a typing bar, a line rising); and no label of any screen it
// shows is smaller than the phone's smallest text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatPanel.h"
#include "engine/core/FrameLoop.h"
#include "engine/render/Compositor.h"
#include "fx/IntroFlashingSubtitles.h"
#include "fx/PostCredits.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "host/sdl/FrameCapture.h"
#include "menus/MainMenu.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptReader.h"
#include "support/DemoKeys.h"
#include "support/DrawnText.h"
#include "support/FrameSteps.h"
#include "support/LogicStormPlay.h"
#include "support/TempFolder.h"

namespace {

const std::string resources = KELVANE_RESOURCES_DIR;

// The longest a screen may stand black and still, or a conversation empty, in seconds.
constexpr double longestDeadTime = 5;
constexpr double samplesPerSecond = 4;

// Nearly every pixel of the image is dark.
bool dark(const engine::PixelBuffer& image) {
    std::size_t lit = 0;
    for (const std::uint32_t p : image.pixels) {
        const int r = static_cast<int>(p & 0xff);
        const int g = static_cast<int>((p >> 8) & 0xff);
        const int b = static_cast<int>((p >> 16) & 0xff);
        if (r + g + b > 3 * 40) {
            ++lit;
        }
    }
    return lit * 200 < image.pixels.size();  // under half a percent lit
}

// The messenger is what shows (no cinematic, menu, puzzle or epilogue over it), and its open
// conversation holds no bubble and no typing bar.
bool emptyConversation() {
    const menus::MainMenu* menu = menus::MainMenu::Instance();
    const chat::ChatApp* app = chat::ChatApp::Instance();
    const fx::PostCredits* epilogue = fx::PostCredits::Instance();
    const fx::IntroFlashingSubtitles* intro = fx::IntroFlashingSubtitles::Instance();
    if ((intro != nullptr && intro->isRunning) || menu == nullptr || !menu->IsHidden() ||
        app == nullptr || !app->isFullyLoaded() || testing_support::logicStormOpen() ||
        (epilogue != nullptr && epilogue->isPlaying())) {
        return false;
    }
    const auto* owner = app->currentlyOpenChatPanelOwner();
    const chat::ChatPanel* panel =
        owner != nullptr ? app->panelOf(owner->getCmdNameTag()) : nullptr;
    if (panel == nullptr || panel->typingBarAlpha() > 0) {
        return false;
    }
    for (const auto& h : panel->messages()) {
        if (const chat::ChatMessage* m = h.get(); m != nullptr && m->isVisible()) {
            return false;
        }
    }
    return true;
}

struct Dead {
    double from;
    double to;
    std::string what;
    std::string line;  // the story's line when it began
};

// What a player watching saw: the runs of black and still, or of an empty conversation.
class Watcher {
public:
    Watcher(engine::FrameLoop& loop, host::NullHost& host) : loop_(loop), host_(host) {}

    // Looks at the window when a sample is due; `line` is the story's line now.
    void look(double now, const std::string& line) {
        if (now < nextSample_) {
            return;
        }
        nextSample_ = now + 1 / samplesPerSecond;
        const engine::Vec2 size = host_.outputSize();
        const engine::WindowCompositor::Shown shown = compositor_.compose(
            host_.lastFrame(), static_cast<int>(size.x), static_cast<int>(size.y));
        const bool still = shown.image->pixels == last_;
        last_ = shown.image->pixels;
        const bool black = still && dark(*shown.image);
        if (const auto t = testing_support::smallestDrawnText(loop_);
            t && (!smallest_ || t->units < smallest_->units)) {
            smallest_ = t;
        }
        if (black || emptyConversation()) {
            if (!current_) {
                current_ =
                    Dead{now, now, black ? "black and still" : "an empty conversation", line};
            }
            current_->to = now;
        } else {
            finish();
        }
    }
    void finish() {
        if (current_) {
            dead_.push_back(*current_);
            current_.reset();
        }
    }
    // No label of any screen the demo showed was smaller than the phone's smallest text.
    void expectLegibleText() const {
        ASSERT_TRUE(smallest_);
        EXPECT_GE(smallest_->units, static_cast<float>(engine::smallestTextUnits) - 0.01f)
            << smallest_->path << " \"" << smallest_->text << "\"";
    }
    void expectNoLongDeadTime() const {
        for (const Dead& d : dead_) {
            EXPECT_LE(d.to - d.from, longestDeadTime)
                << d.what << " from " << d.from << " s to " << d.to << " s, after " << d.line;
        }
    }

private:
    engine::FrameLoop& loop_;
    host::NullHost& host_;
    std::optional<testing_support::DrawnText> smallest_;
    engine::WindowCompositor compositor_;
    std::vector<std::uint32_t> last_;
    double nextSample_ = 0;
    std::optional<Dead> current_;
    std::vector<Dead> dead_;
};

class Stillness : public ::testing::Test {
protected:
    void SetUp() override {
        game::Game::setScriptControllerHook([this](script::CommandScriptController& ctrl) {
            ctrl.reader().setLineObserver([this](const script::CommandScriptReader::LineEvent& e) {
                std::lock_guard lock(linesMutex_);
                lastLine_ = e.path.substr(e.path.rfind('/') + 1) + ": " + e.text;
            });
        });
    }
    void TearDown() override {
        run_.reset();
        game::Game::setScriptControllerHook({});
    }

    // A first start of the game on the demo, with the home screen or (`play`) straight into
    // the story as --play goes.
    void boot(bool play) {
        app::BootOptions options;
        options.paths = {resources + "/../data", resources, folder_.path(), folder_.path(),
                         folder_.path()};
        options.recordFrames = true;
        options.frameWriter = &host::captureFrame;
        options.enterStoryAtStart = play;
        options.firstChapterWithoutCinematic = play;
        engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error().message;
        run_ = std::move(*booted);
        run_->loop->loadSceneImmediate(app::gameScene);
        watcher_.emplace(*run_->loop, dynamic_cast<host::NullHost&>(*run_->host));
    }
    engine::FrameLoop& loop() { return *run_->loop; }
    void look() {
        std::lock_guard lock(linesMutex_);
        watcher_->look(loop().clock().time(), lastLine_);
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<app::Booted> run_;
    std::optional<Watcher> watcher_;
    std::mutex linesMutex_;
    std::string lastLine_;
};

// From the home screen of a first start: the cinematic, its fall to black and chapter one,
// through the puzzles, the night, the credits and the epilogue, until the game starts again.
TEST_F(Stillness, TheDemoNeverStandsBlackOrEmptyWithNoSignOfLife) {
    boot(false);
    bool epilogueSeen = false;
    bool restarted = false;
    constexpr double limit = 1200;
    while (loop().clock().time() < limit && !restarted) {
        if (testing_support::playDemoStepWithKeys(loop()) == testing_support::DemoKey::Next) {
            epilogueSeen = true;
        }
        // Past the epilogue the game starts again from the beginning, on the home screen.
        const menus::MainMenu* menu = menus::MainMenu::Instance();
        restarted = epilogueSeen && menu != nullptr && !menu->IsHidden();
        look();
    }
    watcher_->finish();
    watcher_->expectLegibleText();
    EXPECT_TRUE(restarted) << "the demo did not come round to its start in " << limit << " s";
    watcher_->expectNoLongDeadTime();
}

// --play on a first start: the first chapter at once, its conversation never empty long.
TEST_F(Stillness, StraightIntoTheStoryOnAFirstStartShowsTheStoryAtOnce) {
    boot(true);
    while (loop().clock().time() < 60) {
        testing_support::playDemoStepWithKeys(loop());
        look();
    }
    watcher_->finish();
    watcher_->expectNoLongDeadTime();
}

}  // namespace
