// Every scene the game ships boots clean: the game scene with its story running, the splash
// cards into the game, and each other scene in resources/Scenes. Screens find their objects
// by path when they are made, and a path that leads nowhere is only a line in the engine log
// (the game goes on without the button), so a warning or an error in the log of a plain boot
// is a fault of the scene or of the code that reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "engine/core/Log.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

const std::string resources = KELVANE_RESOURCES_DIR;

// The scene files the game ships, by scene name (the file's name without ".xml").
std::vector<std::string> shippedScenes() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(resources + "/Scenes")) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The warnings and errors of the log, one a line, each with its kind.
std::string complaints(const testing_support::LogCapture& log) {
    std::string text;
    for (const engine::LogEntry& entry : log.entries()) {
        if (entry.kind != engine::LogKind::Log) {
            text += std::string(engine::logKindName(entry.kind)) + ": " + entry.text + "\n";
        }
    }
    return text;
}

class SceneBoot : public testing::TestWithParam<std::string> {};

// The scene loaded first, as `kelvane --scene NAME` loads it, then 30 s of virtual time: the
// splash cards, passed with Enter, lead into the game scene, and the game scene's story runs
// its first lines.
TEST_P(SceneBoot, LogsNoWarningOrError) {
    testing_support::TempFolder folder;
    testing_support::LogCapture log;
    const std::string user = folder / "user";
    testing_support::skipOpeningCinematic(user);
    app::BootOptions options;
    options.paths = {resources + "/../data", resources, user, user, user};
    options.enterStoryAtStart = true;
    auto booted = app::boot(options);
    ASSERT_TRUE(booted) << booted.error();
    std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
    engine::FrameLoop& loop = *run->loop;
    ASSERT_TRUE(loop.hasScene(GetParam()));
    loop.loadSceneImmediate(GetParam());
    const bool splash = GetParam() == app::splashScene;
    const double end = loop.clock().time() + 30;
    while (loop.clock().time() < end && !loop.quitRequested()) {
        // Each splash card waits for the player: Enter, as a player passes them.
        if (splash && loop.activeScene().name() == app::splashScene) {
            testing_support::advance(loop, 1.5);
            testing_support::press(loop, engine::Key::Enter);
        }
        loop.runFrame();
    }
    if (splash) {
        EXPECT_EQ(loop.activeScene().name(), app::gameScene) << "the cards lead into the game";
    }
    run.reset();
    EXPECT_EQ(complaints(log), "");
}

INSTANTIATE_TEST_SUITE_P(Shipped, SceneBoot, testing::ValuesIn(shippedScenes()),
                         [](const testing::TestParamInfo<std::string>& p) {
                             std::string name = p.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

// The game scene and the splash scene are shipped: a list that lost them would test nothing.
TEST(SceneBoot, TheGameAndTheSplashScenesAreAmongThem) {
    const std::vector<std::string> scenes = shippedScenes();
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), app::gameScene), scenes.end());
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), app::splashScene), scenes.end());
}

}  // namespace
