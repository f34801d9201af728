// The options of a headless playthrough of a test story: its folder, the game's resources,
// the player's files in a temporary folder, skip mode.
#pragma once

#include <string>

#include "support/TempFolder.h"
#include "tools/story/StoryPlay.h"

namespace testing_support {

inline story::PlayOptions playOptionsFor(const std::string& dataDir, const TempFolder& folder) {
    story::PlayOptions options;
    options.dataDir = dataDir;
    options.resourcesDir = std::string(KELVANE_RESOURCES_DIR);
    options.userDir = folder / "user";
    options.skip = true;
    return options;
}

}  // namespace testing_support
