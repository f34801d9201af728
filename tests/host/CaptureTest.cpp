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
#include "support/Succeeded.h"
#include "support/TempFolder.h"

namespace {

const std::string here = std::string(KELVANE_TESTS_DIR) + "/host";

// The draw list of the small scene, built in the loop.
engine::DrawList smallScene(engine::FrameLoop& loop) {
    engine::registerUiComponents();
    EXPECT_TRUE(engine::loadSceneFile(here + "/fixtures/Small.xml", loop.activeScene()));
    engine::DrawList list;
    engine::buildDrawList(loop, list);
    return list;
}

// A 270 x 480 picture drawn into by SDL's software renderer, as the window's would be.
struct SoftwareTarget {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~SoftwareTarget() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
};

// golden/small.png was made by this capture at 270 x 480 and checked by eye: the dark
// backdrop, the orange bar along the bottom, the half-transparent green square turned 15°
// near the top left.
TEST(Capture, ASmallSceneMatchesItsGoldenPicture) {
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    const engine::DrawList list = smallScene(loop);
    ASSERT_EQ(list.quads.size(), 3u);
    testing_support::TempFolder folder;
    const std::string shot = folder / "small.png";
    ASSERT_TRUE(testing_support::succeeded(host::captureFrame(list, 270, 480, shot)));
    // Edges may round differently from one renderer to the next; the inside may not.
    EXPECT_LT(testing_support::differingShare(shot, here + "/golden/small.png", 3), 0.01);
}

}  // namespace

namespace {

// A frame where a few quads changed redraws only their region over the kept screen image,
// and comes out exactly as a frame drawn whole.
TEST(Capture, RedrawingOnlyTheChangedRegionMatchesAWholeDraw) {
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::DrawList list = smallScene(loop);
    SoftwareTarget target;
    SDL_Surface* surface = target.surface;
    SDL_Renderer* renderer = target.renderer;
    ASSERT_NE(renderer, nullptr);
    testing_support::TempFolder folder;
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
        EXPECT_LT(drawer.lastRegion()->width * drawer.lastRegion()->height, 270 * 480 / 2);
        SDL_RenderPresent(renderer);
        ASSERT_EQ(IMG_SavePNG(surface, (folder / "partial.png").c_str()), 0);
    }
    ASSERT_TRUE(
        testing_support::succeeded(host::captureFrame(list, 270, 480, folder / "whole.png")));
    EXPECT_EQ(testing_support::differingShare(folder / "partial.png", folder / "whole.png", 0), 0);
}

}  // namespace

namespace {

// A picture larger than the screen, drawn over all of it (the epilogue's backgrounds): each
// quarter shows its own colour. The software renderer's triangles sample outside such a
// texture (another picture's pixels appeared in the lower left), which copying avoids.
TEST(Capture, ALargePictureOverTheWholeScreenShowsItsOwnPixels) {
    auto picture = std::make_shared<engine::Picture>();
    picture->width = 720;
    picture->height = 1280;
    picture->rgba.resize(720 * 1280 * 4);
    const engine::Color32 quarters[4] = {
        {200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {200, 200, 30, 255}};
    for (int y = 0; y < 1280; ++y) {
        for (int x = 0; x < 720; ++x) {
            const engine::Color32 c = quarters[(y >= 640 ? 2 : 0) + (x >= 360 ? 1 : 0)];
            std::uint8_t* p = &picture->rgba[(static_cast<std::size_t>(y) * 720 + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    engine::DrawList list;
    const engine::Vec2 canvas = engine::RectTransform::canvasSize();
    engine::DrawQuad quad;
    quad.corners = {{{0, 0}, {0, canvas.y}, {canvas.x, canvas.y}, {canvas.x, 0}}};
    quad.color = {255, 255, 255, 255};
    quad.picture = picture;
    quad.uv = {0, 0, 1, 1};
    list.quads.push_back(quad);
    testing_support::TempFolder folder;
    ASSERT_TRUE(
        testing_support::succeeded(host::captureFrame(list, 540, 960, folder / "large.png")));
    SDL_Surface* loaded = IMG_Load((folder / "large.png").c_str());
    ASSERT_NE(loaded, nullptr);
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    const auto at = [&](int x, int y) {
        const auto* p = static_cast<const std::uint8_t*>(shot->pixels) + y * shot->pitch + x * 4;
        return engine::Color32{p[0], p[1], p[2], 255};
    };
    EXPECT_EQ(at(100, 200), quarters[0]);
    EXPECT_EQ(at(440, 200), quarters[1]);
    EXPECT_EQ(at(100, 760), quarters[2]);
    EXPECT_EQ(at(440, 760), quarters[3]);
    EXPECT_EQ(at(20, 940), quarters[2]) << "the corner where the wrong pixels showed";
    SDL_FreeSurface(shot);
    SDL_FreeSurface(loaded);
}

}  // namespace

namespace {

// A fade's veil over a still screen: the screen under it is drawn once, and each frame's
// picture, veil laid over the kept image, is exactly what a whole draw gives.
TEST(Capture, AVeilOverAStillScreenKeepsTheScreenUnderIt) {
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::DrawList list = smallScene(loop);
    const engine::Vec2 canvas = engine::RectTransform::canvasSize();
    engine::DrawQuad veil;
    veil.corners = {{{0, 0}, {0, canvas.y}, {canvas.x, canvas.y}, {canvas.x, 0}}};
    engine::DrawQuad label = list.quads.back();  // something drawn over the veil
    list.quads.push_back(veil);
    list.quads.push_back(label);
    SoftwareTarget target;
    SDL_Surface* surface = target.surface;
    SDL_Renderer* renderer = target.renderer;
    ASSERT_NE(renderer, nullptr);
    testing_support::TempFolder folder;
    {
        host::DrawListRenderer drawer(renderer);
        for (const std::uint8_t alpha : {40, 120, 200, 250}) {
            list.quads[list.quads.size() - 2].color = {0, 0, 0, alpha};
            drawer.draw(list, 270, 480);
            SDL_RenderPresent(renderer);
            const std::string shown = folder / ("veil-" + std::to_string(alpha) + ".png");
            ASSERT_EQ(IMG_SavePNG(surface, shown.c_str()), 0);
            const std::string whole = folder / ("whole-" + std::to_string(alpha) + ".png");
            ASSERT_TRUE(testing_support::succeeded(host::captureFrame(list, 270, 480, whole)));
            EXPECT_EQ(testing_support::differingShare(shown, whole, 0), 0) << int(alpha);
        }
        EXPECT_EQ(drawer.screenDraws(), 1) << "the screen under the veil was drawn once";
    }
}

}  // namespace
