// The game as it boots for players, headless in virtual time on this checkout's story: the
// story runs, and a run recorded to a journal replays to the same story, line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "engine/core/Preferences.h"
#include "game/Game.h"
#include "host/sdl/SdlHost.h"
#include "script/CommandScriptController.h"
#include "support/GameStart.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"

namespace {

const std::string resources = KELVANE_RESOURCES_DIR;

struct Transcript {
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Boots the game, runs `frames` frames (pressing keys now and then when recording) and
// returns the story lines the runner read, with their file and line.
std::vector<std::string> play(const std::string& userDir, const std::string& journal, bool record,
                              int frames) {
    Transcript transcript;
    game::Game::setScriptControllerHook([&transcript](script::CommandScriptController& ctrl) {
        ctrl.reader().setLineObserver(
            [&transcript](const script::CommandScriptReader::LineEvent& e) {
                std::lock_guard lock(transcript.mutex);
                transcript.lines.push_back(e.path.substr(e.path.rfind('/') + 1) + ":" +
                                           std::to_string(e.line) + " " + e.text);
            });
    });
    app::BootOptions options;
    options.paths = {resources + "/../data", resources, userDir, userDir, userDir};
    options.enterStoryAtStart = true;
    testing_support::skipOpeningCinematic(userDir);
    auto booted = app::boot(options);
    EXPECT_TRUE(booted) << booted.error();
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    if (!run) {
        return {};
    }
    engine::FrameLoop& loop = *run->loop;
    EXPECT_TRUE(
        testing_support::succeeded(record ? loop.recordInput(journal) : loop.replayInput(journal)));
    loop.loadSceneImmediate(app::gameScene);
    for (int frame = 1; frame <= frames && !loop.quitRequested(); ++frame) {
        if (record && frame % 50 == 0) {
            loop.input().push(engine::InputEvent::keyDown(engine::Key::Tab));
            loop.input().push(engine::InputEvent::keyDown(engine::Key::Enter));
        }
        loop.runFrame();
    }
    run.reset();
    game::Game::setScriptControllerHook({});
    std::lock_guard lock(transcript.mutex);
    return transcript.lines;
}

TEST(Boot, TheStoryRunsAndARecordedRunReplaysToTheSameStory) {
    testing_support::TempFolder folder;
    const std::string journal = folder / "run.journal";
    const std::vector<std::string> recorded = play(folder / "first", journal, true, 900);
    ASSERT_GT(recorded.size(), 5u) << "the story reads its lines";
    const std::vector<std::string> replayed = play(folder / "second", journal, false, 100000);
    EXPECT_EQ(replayed, recorded);
}

// Straight into the story on a first start (--play) plays no cinematic, so the story does not
// wait for one on an empty chat: the first chapter begins at once.
TEST(Boot, StraightIntoTheStoryOnAFirstStartBeginsWithTheFirstChapter) {
    testing_support::TempFolder folder;
    Transcript transcript;
    game::Game::setScriptControllerHook([&transcript](script::CommandScriptController& ctrl) {
        ctrl.reader().setLineObserver(
            [&transcript](const script::CommandScriptReader::LineEvent& e) {
                std::lock_guard lock(transcript.mutex);
                transcript.lines.push_back(e.path.substr(e.path.rfind('/') + 1) + " " + e.text);
            });
    });
    app::BootOptions options;
    const std::string user = folder / "user";
    options.paths = {resources + "/../data", resources, user, user, user};
    options.enterStoryAtStart = true;
    options.firstChapterWithoutCinematic = true;
    auto booted = app::boot(options);
    ASSERT_TRUE(booted) << booted.error();
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    run->loop->loadSceneImmediate(app::gameScene);
    // Five seconds of play: Velko's first line has come.
    for (int frame = 0; frame < 5 * 60; ++frame) {
        run->loop->runFrame();
    }
    run.reset();
    game::Game::setScriptControllerHook({});
    std::lock_guard lock(transcript.mutex);
    ASSERT_FALSE(transcript.lines.empty());
    EXPECT_EQ(transcript.lines.front().substr(0, 18), "MainScript01.cMsg ");
    EXPECT_TRUE(std::any_of(transcript.lines.begin(), transcript.lines.end(), [](const auto& l) {
        return l.find("VELKO:SAYS(\"Hello?") != std::string::npos;
    })) << ::testing::PrintToString(transcript.lines);
}

// The first window fits the display at the phone's shape; the next run opens the window
// where the last one left it, kept on the display.
TEST(Boot, TheWindowFitsTheDisplayAndIsRememberedBetweenRuns) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing_support::TempFolder folder;
    app::BootOptions options;
    options.paths = {resources + "/../data", resources, folder / "user", folder / "user",
                     folder / "user"};
    options.headless = false;
    options.openWindow = &host::openSdlWindow;
    {
        auto booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error();
        std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
        const auto g = run->host->windowGeometry();
        ASSERT_TRUE(g);
        // The dummy display is 768 high: nine tenths of it is below the legible minimum.
        EXPECT_EQ(g->height, host::minimumWindowHeight);
        EXPECT_NEAR(static_cast<double>(g->width) / g->height, 9.0 / 16, 0.01);
    }
    {
        engine::PreferencesStore prefs(folder / "user/prefs.xml");
        EXPECT_TRUE(prefs.hasKey("window_height")) << "the run left its window's place";
        prefs.setInt("window_width", 450);
        prefs.setInt("window_height", 100);  // below the smallest window
        ASSERT_TRUE(prefs.flush());
    }
    auto booted = app::boot(options);
    ASSERT_TRUE(booted) << booted.error();
    std::unique_ptr<app::Booted> again = std::move(booted).value_or(nullptr);
    const auto g = again->host->windowGeometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 450);
    EXPECT_EQ(g->height, host::minimumWindowHeight);
}

}  // namespace
