// The game booted for a test of its screens, headless in virtual time: on the demo story,
// on a story folder of the test's own, or on a small story written from the test's scripts.
// Driven like a player with the input helpers (support/InputDriver.h), stepped in game time,
// and captured against the golden pictures of the suite's folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Boot.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "game/Game.h"
#include "host/sdl/FrameCapture.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"

namespace testing_support {

// A main script that only waits: the story stays on its intro.
inline const std::string waitingMainScript = "GAME:SLEEP(1);\n";

// A story of two scripts written at `story`: the intro as given and the main script.
inline void writeStory(const std::filesystem::path& story, const std::string& intro,
                       const std::string& main = waitingMainScript) {
    std::filesystem::create_directories(story / "CommandScripts" / "INTRO");
    std::filesystem::create_directories(story / "CommandScripts" / "MAIN");
    std::ofstream(story / "CommandScripts" / "INTRO" / "INTRO.cMsg") << intro;
    std::ofstream(story / "CommandScripts" / "MAIN" / "MainScript01.cMsg") << main;
}

class BootedGame : public ::testing::Test {
protected:
    // `suite`: the folder of tests/ whose golden/ holds this suite's pictures ("menus").
    explicit BootedGame(std::string suite) : suite_(std::move(suite)) {}

    // The options `./run` starts the game with, on `story` (the demo's when empty), for the
    // player whose files are in `user` below the test's folder; frames are kept for captures.
    app::BootOptions options(const std::string& story = {}, const std::string& user = "user") {
        app::BootOptions o;
        const std::string resources = KELVANE_RESOURCES_DIR;
        o.paths = {story.empty() ? resources + "/../data" : story, resources, folder / user,
                   folder / user, folder / user};
        o.recordFrames = true;
        o.frameWriter = &host::captureFrame;
        return o;
    }
    // The options for a story of the test's own (writeStory), straight into it without the
    // menu; each its own story folder, the player's files in `user`.
    app::BootOptions storyOptions(const std::string& intro,
                                  const std::string& main = waitingMainScript,
                                  const std::string& user = "user") {
        const std::filesystem::path story = folder / ("story" + std::to_string(++stories_));
        writeStory(story, intro, main);
        app::BootOptions o = options(story.string(), user);
        o.enterStoryAtStart = true;
        return o;
    }

    // Boots the game on `o` (the game before it is closed first: one game at a time) and
    // loads `scene`.
    void boot(const app::BootOptions& o, const char* scene = app::gameScene) {
        run.reset();
        auto booted = app::boot(o);
        ASSERT_TRUE(booted) << booted.error();
        run = std::move(booted).value_or(nullptr);
        loop().loadSceneImmediate(scene);
    }
    void bootOnIntro(const std::string& intro, const std::string& main = waitingMainScript) {
        boot(storyOptions(intro, main));
    }

    engine::FrameLoop& loop() { return *run->loop; }
    engine::Host& host() { return *run->host; }
    game::Game& director() { return *game::Game::Instance(); }
    bool until(const std::function<bool()>& done, double seconds = 60) {
        return runUntil(loop(), done, seconds);
    }
    // A story flag's value, or -1 when the story never set it.
    int flag(const std::string& id) {
        const std::optional<std::uint8_t> value = director().getFlag(id);
        return value ? *value : -1;
    }
    engine::GameObject* focused() { return engine::InputSystem::of(loop())->focused(); }
    std::string focusedName() { return focused() != nullptr ? focused()->name() : ""; }
    // The next frame against tests/<suite>/golden/<name>.png.
    void capture(const std::string& name) {
        loop().runFrame();
        expectMatchesGolden(
            host(), folder / (name + ".png"),
            std::string(KELVANE_TESTS_DIR) + "/" + suite_ + "/golden/" + name + ".png");
    }

    TempFolder folder;
    std::unique_ptr<app::Booted> run;

private:
    std::string suite_;
    int stories_ = 0;
};

}  // namespace testing_support
