// The game booted on a small story of a test's own: its intro script as given, a main
// script that only waits, straight into the story, on the game scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Boot.h"
#include "engine/core/FrameLoop.h"

namespace testing_support {

inline std::unique_ptr<app::Booted> bootOnIntro(const std::filesystem::path& folder,
                                                const std::string& intro) {
    const std::filesystem::path story = folder / "story";
    const std::filesystem::path user = folder / "user";
    std::filesystem::create_directories(story / "CommandScripts" / "INTRO");
    std::filesystem::create_directories(story / "CommandScripts" / "MAIN");
    std::ofstream(story / "CommandScripts" / "INTRO" / "INTRO.cMsg") << intro;
    std::ofstream(story / "CommandScripts" / "MAIN" / "MainScript01.cMsg") << "GAME:SLEEP(1);\n";
    app::BootOptions options;
    options.paths = {story.string(), KELVANE_RESOURCES_DIR, user, user, user};
    options.recordFrames = true;
    options.enterStoryAtStart = true;
    std::string error;
    std::unique_ptr<app::Booted> run = app::boot(options, &error);
    EXPECT_TRUE(run) << error;
    if (run) {
        run->loop->loadSceneImmediate(app::gameScene);
    }
    return run;
}

}  // namespace testing_support
