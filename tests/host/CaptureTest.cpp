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
#include "support/TempFolder.h"

namespace {

const std::string here = std::string(KELVANE_TESTS_DIR) + "/host";

// The share of pixels farther than `tolerance` apart in some channel, or 1 when the
// pictures differ in size or do not load.
double differingShare(const std::string& a, const std::string& b, int tolerance) {
    SDL_Surface* loadedA = IMG_Load(a.c_str());
    SDL_Surface* loadedB = IMG_Load(b.c_str());
    double share = 1;
    if (loadedA != nullptr && loadedB != nullptr) {
        SDL_Surface* pa = SDL_ConvertSurfaceFormat(loadedA, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Surface* pb = SDL_ConvertSurfaceFormat(loadedB, SDL_PIXELFORMAT_RGBA32, 0);
        if (pa->w == pb->w && pa->h == pb->h) {
            long differing = 0;
            for (int y = 0; y < pa->h; ++y) {
                const auto* ra = static_cast<const Uint8*>(pa->pixels) + y * pa->pitch;
                const auto* rb = static_cast<const Uint8*>(pb->pixels) + y * pb->pitch;
                for (int x = 0; x < pa->w * 4; x += 4) {
                    for (int c = 0; c < 4; ++c) {
                        if (std::abs(ra[x + c] - rb[x + c]) > tolerance) {
                            ++differing;
                            break;
                        }
                    }
                }
            }
            share = static_cast<double>(differing) / (pa->w * pa->h);
        }
        SDL_FreeSurface(pa);
        SDL_FreeSurface(pb);
    }
    SDL_FreeSurface(loadedA);
    SDL_FreeSurface(loadedB);
    return share;
}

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
    EXPECT_LT(differingShare(shot, here + "/golden/small.png", 3), 0.01);
}

}  // namespace
