// Comparing the screen with its golden picture: the host's last frame captured as a PNG and
// compared within a tolerance. With KELVANE_UPDATE_GOLDEN set the capture becomes the new
// golden picture (check it by eye before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Host.h"
#include "support/PictureCompare.h"
#include "support/Succeeded.h"

namespace testing_support {

inline void expectMatchesGolden(engine::Host& host, const std::string& shot,
                                const std::string& golden) {
    ASSERT_TRUE(testing_support::succeeded(host.capture(shot)));
    if (std::getenv("KELVANE_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_LT(differingShare(shot, golden, 8), 0.01) << "compare " << shot << " with " << golden;
}

}  // namespace testing_support
