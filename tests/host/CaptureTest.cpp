// A small scene captured headless with the software renderer matches its golden picture,
// pixel by pixel within a tolerance; the same code draws the window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "engine/core/FrameLoop.h"
#include "engine/render/DrawList.h"
#include "engine/scene/SceneFile.h"
#include "engine/ui/UiComponents.h"
#include "host/sdl/SdlDrawListRenderer.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

const std::string here = std::string(KELVANE_TESTS_DIR) + "/host";

// golden/small.png was made by this capture at 270 x 480 and checked by eye: the dark
// backdrop, the orange bar along the bottom, the half-transparent green square turned 15°
// near the top left.
TEST(Capture, ASmallSceneMatchesItsGoldenPicture) {
    engine::registerUiComponents();
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    ASSERT_TRUE(engine::loadSceneFile(here + "/fixtures/Small.xml", loop.activeScene()));
    engine::DrawList list;
    engine::buildDrawList(loop, list);
    ASSERT_EQ(list.quads.size(), 3u);
    testing_support::TempFolder folder;
    const std::string shot = folder / "small.png";
    std::string error;
    ASSERT_TRUE(host::captureFrame(list, 270, 480, shot, &error)) << error;
    // Edges may round differently from one renderer to the next; the inside may not.
    EXPECT_LT(testing_support::differingShare(shot, here + "/golden/small.png", 3), 0.01);
}

}  // namespace
