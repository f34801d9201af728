// Comparing two PNG pictures within a tolerance, for captures of the screen.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <string>

namespace testing_support {

// The share of pixels farther than `tolerance` apart in some channel, or 1 when the
// pictures differ in size or do not load.
inline double differingShare(const std::string& a, const std::string& b, int tolerance) {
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

// The mean brightness of a picture, 0 to 1 (Rec. 601 luma of its colours), or -1 when it
// does not load.
inline double meanLuminance(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return -1;
    }
    SDL_Surface* p = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    double sum = 0;
    for (int y = 0; y < p->h; ++y) {
        const auto* row = static_cast<const Uint8*>(p->pixels) + y * p->pitch;
        for (int x = 0; x < p->w * 4; x += 4) {
            sum += 0.299 * row[x] + 0.587 * row[x + 1] + 0.114 * row[x + 2];
        }
    }
    const double mean = sum / (255.0 * p->w * p->h);
    SDL_FreeSurface(p);
    SDL_FreeSurface(loaded);
    return mean;
}

}  // namespace testing_support
