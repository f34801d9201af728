// A small scene captured headless with the software renderer matches its golden picture,
// pixel by pixel within a tolerance; the same code draws the window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/ui/Image.h"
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

namespace {

// A frame where a few quads changed redraws only their region over the kept screen image,
// and comes out exactly as a frame drawn whole.
TEST(Capture, RedrawingOnlyTheChangedRegionMatchesAWholeDraw) {
    engine::registerUiComponents();
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    ASSERT_TRUE(engine::loadSceneFile(here + "/fixtures/Small.xml", loop.activeScene()));
    engine::DrawList list;
    engine::buildDrawList(loop, list);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    testing_support::TempFolder folder;
    std::string error;
    {
        host::DrawListRenderer drawer(renderer);
        drawer.draw(list, 270, 480);
        EXPECT_FALSE(drawer.lastRegion().has_value()) << "the first frame is drawn whole";

        // The turned square near the top left changes colour and moves a little.
        auto* square = loop.findObject("Phone/TopLeft");
        ASSERT_NE(square, nullptr);
        square->getComponent<engine::Image>()->color = {40, 90, 200, 255};
        square->getComponent<engine::RectTransform>()->anchoredPosition = {120, -110};
        engine::buildDrawList(loop, list);
        drawer.draw(list, 270, 480);
        ASSERT_TRUE(drawer.lastRegion().has_value());
        EXPECT_LT(drawer.lastRegion()->w * drawer.lastRegion()->h, 270 * 480 / 2);
        SDL_RenderPresent(renderer);
        ASSERT_EQ(IMG_SavePNG(surface, (folder / "partial.png").c_str()), 0);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    ASSERT_TRUE(host::captureFrame(list, 270, 480, folder / "whole.png", &error)) << error;
    EXPECT_EQ(testing_support::differingShare(folder / "partial.png", folder / "whole.png", 0), 0);
}

}  // namespace
