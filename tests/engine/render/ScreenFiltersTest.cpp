// The screen filters on small pictures: each pass does what its look needs and nothing when
// its numbers leave the picture as it is; the settings come from the first enabled filter
// of each kind in the scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/render/ScreenFilters.h"
#include "engine/ui/CanvasGroup.h"

namespace {

using namespace engine;

struct Pixels {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;

    Pixels(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h * 4), 0) {}
    std::uint8_t* at(int x, int y) { return &rgba[static_cast<std::size_t>((y * width + x) * 4)]; }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    void apply(const ScreenFilterSettings& s) {
        ScreenFilterScratch scratch;
        applyScreenFilters(s, rgba.data(), width, height, width * 4, scratch);
    }
};

// A picture with a white column in the middle of a dark ground and a colourful corner.
Pixels testPicture() {
    Pixels p(100, 40);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            p.set(x, y, 20, 20, 20);
        }
        p.set(50, y, 255, 255, 255);
    }
    p.set(0, 0, 200, 40, 90);
    return p;
}

TEST(ScreenFilters, NumbersThatChangeNothingLeaveThePictureAsItIs) {
    const Pixels original = testPicture();
    ScreenFilterSettings unchanged;
    unchanged.bleeding = true;  // on, but with no shift
    unchanged.bleedingIntensity = 100;
    unchanged.corruptedVram = true;  // on, with no shift
    unchanged.tint = true;           // on, with factors of 1
    unchanged.bloom = true;          // on, with no intensity
    EXPECT_FALSE(unchanged.any());
    Pixels p = original;
    p.apply(unchanged);
    EXPECT_EQ(p.rgba, original.rgba);
}

TEST(ScreenFilters, BleedingDrawsRedAndBlueApart) {
    Pixels p = testPicture();
    ScreenFilterSettings s;
    s.bleeding = true;
    s.bleedingIntensity = 100;
    s.bleedingShift = 3;  // 3 % of 100 pixels
    p.apply(s);
    // Red of the white column shows 3 pixels to its right, blue 3 to its left; green stays.
    EXPECT_EQ(p.at(53, 5)[0], 255);
    EXPECT_EQ(p.at(53, 5)[2], 20);
    EXPECT_EQ(p.at(47, 5)[2], 255);
    EXPECT_EQ(p.at(47, 5)[0], 20);
    EXPECT_EQ(p.at(50, 5)[1], 255);
    EXPECT_EQ(p.at(50, 5)[0], 20);

    Pixels half = testPicture();
    s.bleedingIntensity = 50;
    half.apply(s);
    EXPECT_NEAR(half.at(53, 5)[0], (255 + 20) / 2, 2) << "half the intensity, half the colour";
}

TEST(ScreenFilters, CorruptedVideoMemoryMovesStripsAndKeepsTheirPixels) {
    const Pixels original = testPicture();
    ScreenFilterSettings s;
    s.corruptedVram = true;
    s.vramShift = 16;
    Pixels a = original;
    a.apply(s);
    EXPECT_NE(a.rgba, original.rgba) << "some strip moved";
    int movedRows = 0;
    for (int y = 0; y < a.height; ++y) {
        // Each row holds the same pixels, moved around: the white column is somewhere.
        const auto row = [&](const Pixels& p) {
            return std::vector<std::uint8_t>(p.rgba.begin() + y * p.width * 4,
                                             p.rgba.begin() + (y + 1) * p.width * 4);
        };
        std::vector<std::uint8_t> before = row(original);
        std::vector<std::uint8_t> after = row(a);
        movedRows += before != after ? 1 : 0;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << "row " << y;
    }
    EXPECT_GT(movedRows, 0);
    EXPECT_LT(movedRows, a.height) << "not every strip moves";

    Pixels again = original;
    again.apply(s);
    EXPECT_EQ(again.rgba, a.rgba) << "the same shift gives the same strips";
    Pixels other = original;
    s.vramShift = -12;
    other.apply(s);
    EXPECT_NE(other.rgba, a.rgba) << "a new shift, a new pattern";
}

TEST(ScreenFilters, TintScalesLuminanceAndColourDifferences) {
    struct Case {
        float y, u, v;
        const char* what;
    };
    for (const Case& c : {Case{1, 0, 0, "no colour differences: grey"},
                          Case{0.5f, 1, 1, "half the luminance: darker"},
                          Case{-5, 3, 10, "the death glitch's extreme factors stay in range"}}) {
        Pixels p = testPicture();
        ScreenFilterSettings s;
        s.tint = true;
        s.tintY = c.y;
        s.tintU = c.u;
        s.tintV = c.v;
        p.apply(s);
        const std::uint8_t* corner = p.at(0, 0);
        if (c.u == 0 && c.v == 0) {
            EXPECT_NEAR(corner[0], corner[1], 1) << c.what;
            EXPECT_NEAR(corner[1], corner[2], 1) << c.what;
        } else if (c.y == 0.5f) {
            // Greys have no colour differences: each channel is simply halved, on every
            // pixel of the row (the wide path and the last few alike).
            for (int x = 0; x < p.width; ++x) {
                const int expected = x == 50 ? 128 : 10;
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_NEAR(p.at(x, 5)[ch], expected, 1) << c.what << " at " << x;
                }
            }
        }
        EXPECT_EQ(corner[3], 255) << "alpha is left alone: " << c.what;
    }
}

TEST(ScreenFilters, BloomBrightensBesideBrightPartsOnly) {
    Pixels p(200, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool bright = x >= 90 && x < 110 && y >= 90 && y < 110;
            p.set(x, y, bright ? 255 : 30, bright ? 255 : 30, bright ? 255 : 30);
        }
    }
    ScreenFilterSettings s;
    s.bloom = true;
    s.bloomIntensity = 1;
    p.apply(s);
    EXPECT_GT(p.at(111, 100)[0], 30) << "a glow just outside the bright square";
    EXPECT_EQ(p.at(5, 5)[0], 30) << "nothing far from it";
}

TEST(ScreenFilters, AllTogetherAreEachInTurnAndMayWriteAnotherPicture) {
    // Every kind at once, as a glitch sets them, on a picture whose height is no multiple of
    // the glow's cells.
    Pixels original(101, 43);
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            original.set(x, y, static_cast<std::uint8_t>(x * 5 % 256),
                         static_cast<std::uint8_t>(y * 11 % 256),
                         static_cast<std::uint8_t>((x + y) * 7 % 256));
        }
    }
    ScreenFilterSettings all;
    all.corruptedVram = true;
    all.vramShift = 14;
    all.bleeding = true;
    all.bleedingIntensity = 70;
    all.bleedingShift = -4;
    all.tint = true;
    all.tintY = 0.8f;
    all.tintU = 2;
    all.tintV = 0.5f;
    all.bloom = true;
    all.bloomIntensity = 0.9f;

    Pixels inTurn = original;
    for (int kind = 0; kind < 4; ++kind) {
        ScreenFilterSettings one;
        one.corruptedVram = kind == 0;
        one.vramShift = all.vramShift;
        one.bleeding = kind == 1;
        one.bleedingIntensity = all.bleedingIntensity;
        one.bleedingShift = all.bleedingShift;
        one.tint = kind == 2;
        one.tintY = all.tintY;
        one.tintU = all.tintU;
        one.tintV = all.tintV;
        one.bloom = kind == 3;
        one.bloomIntensity = all.bloomIntensity;
        inTurn.apply(one);
    }
    Pixels together = original;
    together.apply(all);
    EXPECT_EQ(together.rgba, inTurn.rgba);
    EXPECT_NE(together.rgba, original.rgba);

    // Into a picture of its own, with rows further apart than the source's.
    const int pitch = original.width * 4 + 12;
    std::vector<std::uint8_t> elsewhere(static_cast<std::size_t>(pitch * original.height), 7);
    ScreenFilterScratch scratch;
    applyScreenFilters(all, original.rgba.data(), original.width * 4, elsewhere.data(), pitch,
                       original.width, original.height, scratch);
    for (int y = 0; y < original.height; ++y) {
        const auto at = elsewhere.begin() + y * pitch;
        EXPECT_TRUE(
            std::equal(at, at + original.width * 4, together.rgba.begin() + y * original.width * 4))
            << "row " << y;
        EXPECT_EQ(at[original.width * 4], 7) << "nothing written past the row";
    }
}

// A few changed rows filtered again give exactly the picture the whole pass gives, for the
// glow alone (as it stays on after a Logic Storm board) and for all four filters, and the
// band written again is far smaller than the picture when the change is small.
TEST(ScreenFilters, FilteringTheChangedRowsAgainGivesTheWholePassPicture) {
    ScreenFilterSettings glow;
    glow.bloom = true;
    glow.bloomIntensity = 0.8f;
    ScreenFilterSettings all = glow;
    all.bleeding = true;
    all.bleedingIntensity = 60;
    all.bleedingShift = 1.5f;
    all.corruptedVram = true;
    all.vramShift = 4;
    all.tint = true;
    all.tintY = 0.9f;
    all.tintU = 1.3f;
    all.tintV = 0.7f;
    for (const ScreenFilterSettings& s : {glow, all}) {
        // A tall picture with bright bands, so the glow has something to spread.
        Pixels before(120, 600);
        for (int y = 0; y < before.height; ++y) {
            for (int x = 0; x < before.width; ++x) {
                const bool bright = (y / 37 + x / 29) % 3 == 0;
                before.set(x, y, bright ? 250 : 30, bright ? 240 : 40, bright ? 230 : 50);
            }
        }
        ScreenFilterScratch kept;
        std::vector<std::uint8_t> out(before.rgba.size());
        applyScreenFilters(s, before.rgba.data(), before.width * 4, out.data(), before.width * 4,
                           before.width, before.height, kept);
        // Rows 300 to 310 change: a bright box appears and a dark one where it was bright.
        Pixels after = before;
        for (int y = 300; y < 310; ++y) {
            for (int x = 10; x < 60; ++x) {
                after.set(x, y, x < 35 ? 255 : 0, 255, x < 35 ? 255 : 0);
            }
        }
        const auto [top, bottom] =
            applyScreenFiltersToRows(s, after.rgba.data(), after.width * 4, out.data(),
                                     after.width * 4, after.width, after.height, 300, 310, kept);
        EXPECT_LE(top, 300);
        EXPECT_GE(bottom, 310);
        EXPECT_LT(bottom - top, after.height / 3) << "only around the change";
        ScreenFilterScratch fresh;
        std::vector<std::uint8_t> whole(after.rgba.size());
        applyScreenFilters(s, after.rgba.data(), after.width * 4, whole.data(), after.width * 4,
                           after.width, after.height, fresh);
        EXPECT_TRUE(out == whole);
        // And again from there: nothing changed, nothing but the rows asked for is written.
        const auto again =
            applyScreenFiltersToRows(s, after.rgba.data(), after.width * 4, out.data(),
                                     after.width * 4, after.width, after.height, 0, 0, kept);
        EXPECT_EQ(again.second - again.first, 0);
        EXPECT_TRUE(out == whole);
    }
}

TEST(ScreenFilters, SettingsComeFromTheFirstEnabledFilterOfEachKind) {
    FrameLoop loop(ClockMode::Virtual);
    GameObject& camera = loop.activeScene().createRoot("Camera");
    auto& off = camera.addComponent<TintFilter>();
    off.y = 0.2f;
    off.setEnabled(false);
    GameObject& inner = camera.createChild("Inner");
    inner.addComponent<TintFilter>().y = 0.4f;
    inner.addComponent<BleedingColorsFilter>().shift = 2;

    ScreenFilterSettings s = collectScreenFilters(loop);
    EXPECT_TRUE(s.tint);
    EXPECT_FLOAT_EQ(s.tintY, 0.4f) << "the switched-off filter takes no part";
    EXPECT_TRUE(s.bleeding);
    EXPECT_FALSE(s.corruptedVram);
    EXPECT_FALSE(s.bloom);

    inner.setActive(false);
    s = collectScreenFilters(loop);
    EXPECT_FALSE(s.tint);
    EXPECT_FALSE(s.bleeding);
    DrawList list;
    buildDrawList(loop, list);
    EXPECT_EQ(list.filters, s);

    // A filter under a fully transparent group draws nothing but still counts.
    GameObject& faded = loop.activeScene().createRoot("Faded");
    faded.addComponent<CanvasGroup>().alpha = 0;
    faded.createChild("Effects").addComponent<BloomFilter>().intensity = 0.8f;
    buildDrawList(loop, list);
    EXPECT_TRUE(list.filters.bloom);
    EXPECT_EQ(list.filters, collectScreenFilters(loop));
}

TEST(PhoneFrame, NarrowWindowsLetterboxAndWideOnesFrameThePhone) {
    const PhoneFrame narrow = layoutPhoneFrame({540, 960});
    EXPECT_FALSE(narrow.framed);
    EXPECT_FLOAT_EQ(narrow.screen.scale, 540.0f / 1440);

    // Upright windows show the phone alone, scaled by height, or by width below 0.56; from
    // an aspect of 1 the phone stands in the frame.
    struct Case {
        Vec2 window;
        bool framed;
        float scale;
    };
    for (const Case& c :
         {Case{{720, 1280}, false, 1280.0f / 2560}, Case{{900, 1000}, false, 1000.0f / 2560},
          Case{{1080, 1920}, false, 1920.0f / 2560}, Case{{1080, 2340}, false, 1080.0f / 1440},
          Case{{1000, 1000}, true, 1000 * 0.90f / 2560},
          Case{{1280, 1000}, true, 1000 * 0.90f / 2560},
          // Not below the scale its smallest text stays legible at, while the window is high
          // enough: here nearly the whole height.
          Case{{1280, 720}, true, smallestPhoneScale}}) {
        const PhoneFrame f = layoutPhoneFrame(c.window);
        EXPECT_EQ(f.framed, c.framed) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(f.screen.scale, c.scale) << c.window.x << "x" << c.window.y;
    }

    const PhoneFrame wide = layoutPhoneFrame({1920, 1080});
    ASSERT_TRUE(wide.framed);
    EXPECT_FLOAT_EQ(wide.screen.scale * 2560, 1080 * 0.90f);
    const float screenWidth = 1440 * wide.screen.scale;
    EXPECT_FLOAT_EQ(wide.screen.offset.x + screenWidth / 2, 960) << "centred";
    EXPECT_LT(wide.body.x, wide.screen.offset.x);
    EXPECT_GT(wide.body.x + wide.body.width, wide.screen.offset.x + screenWidth);
    EXPECT_LE(wide.body.y + wide.body.height, 1080);
}

}  // namespace
