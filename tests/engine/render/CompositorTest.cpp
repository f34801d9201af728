// The compositor paints each kind of quad where it belongs, in the right colour: flat and
// see-through fills, pictures at their size, scaled, tinted and turned, glyphs coloured by
// their coverage, clips and the part being drawn again.
#include "engine/render/Compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using engine::Color32;
using engine::DrawQuad;
using engine::Vec2;

// Width and height of the test canvas and of its pixel buffer, so the probes can take one canvas
// unit as one pixel. Canvas y runs up and pixel rows run down: the strip from y to y + 1 is row 15
// - y, so a box from y 4 to 5 fills row 11.
constexpr int side = 16;

// Corners of an upright canvas rectangle (y up), in the draw list's order.
std::array<Vec2, 4> box(float x0, float y0, float x1, float y1) {
    // Bottom left, top left, top right, bottom right. Corners 0 and 2 are therefore opposite ends
    // of the diagonal.
    return {Vec2{x0, y0}, Vec2{x0, y1}, Vec2{x1, y1}, Vec2{x1, y0}};
}

// The corners turned about their centre, anticlockwise on the canvas.
std::array<Vec2, 4> turned(std::array<Vec2, 4> corners, float degrees) {
    // The mean of the four corners, which for a rectangle is its middle.
    Vec2 centre{0, 0};
    for (const Vec2& c : corners) {
        centre.x += c.x / 4;
        centre.y += c.y / 4;
    }
    const float r = degrees * 3.14159265f / 180.0f;
    for (Vec2& c : corners) {
        const float dx = c.x - centre.x;
        const float dy = c.y - centre.y;
        // Both offsets are taken before the corner is overwritten, since each new coordinate needs
        // the old x and the old y. For box(0, 6, 8, 8) turned by 90 degrees about (4, 7), the
        // corner (0, 6) has offsets (-4, -1) and lands on (5, 3).
        c = {centre.x + dx * std::cos(r) - dy * std::sin(r),
             centre.y + dx * std::sin(r) + dy * std::cos(r)};
    }
    return corners;
}

// Builds a picture from texels listed row by row. The list must hold width * height entries, as
// nothing here checks it. The result is not const, so that a test can change the pixels later.
std::shared_ptr<engine::Picture> picture(int width, int height,
                                         std::initializer_list<Color32> texels) {
    auto p = std::make_shared<engine::Picture>();
    p->width = width;
    p->height = height;
    for (const Color32& t : texels) {
        p->rgba.insert(p->rgba.end(), {t.r, t.g, t.b, t.a});
    }
    return p;
}

const auto redGreen = picture(2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}});
const auto whiteGrey = picture(2, 1, {{255, 255, 255, 255}, {128, 128, 128, 255}});
// Four texels, so that each colour is two texels long and the turned picture has a clear red end
// and a clear green end.
const auto redRedGreenGreen =
    picture(4, 1, {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}});
// The coverage sits in the alpha channel: the first texel is fully covered, the second about half.
// The colour channels are plain white.
const auto coverage = picture(2, 1, {{255, 255, 255, 255}, {255, 255, 255, 128}});

// A quad without a picture is a plain fill in its colour. Clip, coverage flag and the other fields
// keep their defaults, and cases that need them set them afterwards.
DrawQuad quadOf(std::array<Vec2, 4> corners, Color32 color,
                std::shared_ptr<const engine::Picture> texture = nullptr) {
    DrawQuad quad;
    quad.corners = corners;
    quad.color = color;
    quad.picture = std::move(texture);
    return quad;
}

// One pixel to look at once the quad is painted, with the colour it should have over a black
// ground.
struct Probe {
    int x;
    int y;  // pixel rows, top down
    Color32 expected;
};

// One quad painted alone on a cleared buffer. The name is put into the trace, so a failing probe
// tells which case it belongs to.
struct Case {
    std::string name;
    DrawQuad quad;
    std::vector<Probe> probes;
};

constexpr Color32 black{0, 0, 0, 255};

std::vector<Case> cases() {
    std::vector<Case> all;
    // The box fills columns 2 to 5 and rows 10 to 13. The black probes lie just past its right
    // side and one row above its top, so a quad placed upside down or one row too high fails.
    all.push_back({"opaque fill",
                   quadOf(box(2, 2, 6, 6), {40, 80, 200, 255}, nullptr),
                   {{3, 12, {40, 80, 200, 255}}, {7, 12, black}, {3, 9, black}}});
    // White at alpha 128 over black gives 255 * 128 / 255 = 128, while the buffer itself stays
    // opaque.
    all.push_back({"see-through fill",
                   quadOf(box(0, 0, 16, 16), {255, 255, 255, 128}, nullptr),
                   {{8, 8, {128, 128, 128, 255}}}});
    all.push_back({"picture at its size",
                   quadOf(box(4, 4, 6, 5), {255, 255, 255, 255}, redGreen),
                   {{4, 11, {255, 0, 0, 255}}, {5, 11, {0, 255, 0, 255}}, {6, 11, black}}});
    // Each texel covers four columns, with the texel centres at x = 2 and x = 6. Pixels 1 and 6
    // have their centres at 1.5 and 6.5, outside that span, so they are pure colours even where
    // scaling blends neighbouring texels.
    all.push_back({"picture scaled up",
                   quadOf(box(0, 0, 8, 4), {255, 255, 255, 255}, redGreen),
                   {{1, 14, {255, 0, 0, 255}}, {6, 14, {0, 255, 0, 255}}, {9, 14, black}}});
    all.push_back({"picture half seen",
                   quadOf(box(4, 4, 6, 5), {255, 255, 255, 128}, redGreen),
                   {{4, 11, {128, 0, 0, 255}}, {5, 11, {0, 128, 0, 255}}}});
    // Tinting multiplies channel by channel: the grey texel's 128 stays in red, and the tint's
    // zeros remove green and blue.
    all.push_back({"picture tinted",
                   quadOf(box(4, 4, 6, 5), {255, 0, 0, 255}, whiteGrey),
                   {{4, 11, {255, 0, 0, 255}}, {5, 11, {128, 0, 0, 255}}}});
    // Tint and opacity both apply: the grey texel gives blue 128, and alpha 128 brings it to 128 *
    // 128 / 255, about 64.
    all.push_back({"picture tinted and half seen",
                   quadOf(box(4, 4, 6, 5), {0, 0, 255, 128}, whiteGrey),
                   {{4, 11, {0, 0, 128, 255}}, {5, 11, {0, 0, 64, 255}}}});
    // A white picture stretched (a bubble's middle) is drawn in its colour as a fill.
    all.push_back(
        {"white picture stretched and tinted",
         quadOf(box(2, 2, 14, 14), {0, 0, 255, 255}, picture(1, 1, {{255, 255, 255, 255}})),
         {{3, 12, {0, 0, 255, 255}}, {12, 3, {0, 0, 255, 255}}, {1, 8, black}}});
    // The corners lie thousands of pixels outside the buffer on every side, so painting has to be
    // limited to the 16 by 16 pixels that exist. Opposite corners of the buffer are probed.
    all.push_back({"picture stretched far past the window",
                   quadOf(box(-5000, -5000, 5000, 5000), {255, 255, 255, 255},
                          picture(1, 1, {{255, 0, 0, 255}})),
                   {{0, 0, {255, 0, 0, 255}}, {15, 15, {255, 0, 0, 255}}}});
    all.push_back({"picture scaled and tinted",
                   quadOf(box(0, 0, 8, 4), {255, 0, 0, 255}, whiteGrey),
                   {{1, 14, {255, 0, 0, 255}}, {6, 14, {128, 0, 0, 255}}}});
    {
        DrawQuad glyph = quadOf(box(4, 4, 6, 5), {0, 255, 0, 255}, coverage);
        // With this flag the colour comes from the quad and the picture's alpha says how much of
        // it is laid down: the second texel gives green 255 * 128 / 255 = 128.
        glyph.coverage = true;
        all.push_back({"glyph", glyph, {{4, 11, {0, 255, 0, 255}}, {5, 11, {0, 128, 0, 255}}}});
    }
    // Turned a quarter anticlockwise, the picture's left (red) end lies at the bottom, and
    // its edges are as sharp as upright.
    all.push_back({"picture turned a quarter",
                   quadOf(turned(box(0, 6, 8, 8), 90), {255, 255, 255, 255}, redRedGreenGreen),
                   {{3, 12, {255, 0, 0, 255}},
                    {4, 10, {255, 0, 0, 255}},
                    {3, 7, {0, 255, 0, 255}},
                    {4, 5, {0, 255, 0, 255}},
                    {2, 10, black},
                    {5, 10, black},
                    {4, 13, black},
                    {4, 4, black}}});
    // The square of side 8 becomes a diamond around (8, 8) that reaches about 5.66 along each
    // axis. Pixel (8, 4) is inside it. Pixel (4, 4) would be covered by the upright square but
    // lies outside the diamond, so it shows that the turn took place.
    all.push_back({"fill turned an eighth",
                   quadOf(turned(box(4, 4, 12, 12), 45), {255, 255, 255, 255}, nullptr),
                   {{8, 8, {255, 255, 255, 255}},
                    {8, 4, {255, 255, 255, 255}},
                    {4, 4, black},
                    {12, 12, black}}});
    {
        DrawQuad clipped = quadOf(box(0, 0, 16, 16), {255, 255, 255, 255}, nullptr);
        // The clip covers the left half of a quad that fills the canvas, so column 4 is painted
        // and column 12 keeps the ground.
        clipped.clip = engine::Rect{0, 0, 8, 16};
        all.push_back({"clipped", clipped, {{4, 8, {255, 255, 255, 255}}, {12, 8, black}}});
    }
    all.push_back(
        {"no opacity", quadOf(box(0, 0, 16, 16), {255, 255, 255, 0}, nullptr), {{8, 8, black}}});
    return all;
}

::testing::AssertionResult near(Color32 actual, Color32 expected) {
    // A difference of up to 2 per channel passes, which leaves room for different rounding in
    // blending and scaling; 3 fails.
    const auto off = [](int a, int b) {
        return std::abs(a - b) > 2;
    };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a)) {
        // The channels are turned into ints because a stream would print bytes as characters.
        return ::testing::AssertionFailure()
               << "(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
               << int(actual.a) << ") instead of (" << int(expected.r) << "," << int(expected.g)
               << "," << int(expected.b) << "," << int(expected.a) << ")";
    }
    return ::testing::AssertionSuccess();
}

Color32 at(const engine::PixelBuffer& buffer, int x, int y) {
    // Four bytes per pixel in the order red, green, blue, alpha, rows from the top. The row length
    // is the constant side, so this fits buffers of that width: pixel (3, 12) starts at byte (12 *
    // 16 + 3) * 4 = 780.
    const std::uint8_t* p = buffer.bytes() + (static_cast<std::size_t>(y) * side + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

engine::PixelBuffer blackBuffer() {
    engine::PixelBuffer buffer;
    buffer.width = side;
    buffer.height = side;
    // The pixels start with a pattern that is not black. They turn black through the compositor's
    // clear, so a clear that misses pixels is noticed by the black probes.
    buffer.pixels.assign(side * side, 0x12345678u);
    return buffer;
}

TEST(Compositor, PaintsEachKindOfQuadWhereItBelongs) {
    // One compositor serves all cases, so anything it carries over from one quad to the next would
    // show up in a later case.
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    fit.canvasSize = {side, side};
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        engine::PixelBuffer buffer = blackBuffer();
        compositor.clear(buffer, nullptr);
        compositor.paint(std::span(&c.quad, 1), fit, buffer, nullptr);
        for (const Probe& p : c.probes) {
            EXPECT_TRUE(near(at(buffer, p.x, p.y), p.expected)) << "at " << p.x << ", " << p.y;
        }
    }
}

// Under a picture that covers the whole target nothing shows where the picture is opaque,
// and what lies under shows through where it is not.
TEST(Compositor, OnlyAnOpaquePictureHidesWhatLiesUnderIt) {
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    fit.canvasSize = {side, side};
    const auto seeThrough = picture(2, 1, {{255, 0, 0, 128}, {0, 255, 0, 255}});
    for (const auto& [cover, blue] : {std::pair{redGreen, 0}, std::pair{seeThrough, 127}}) {
        const std::array<DrawQuad, 2> quads{
            quadOf(box(0, 0, side, side), {0, 0, 255, 255}),
            quadOf(box(0, 0, side, side), {255, 255, 255, 255}, cover)};
        engine::PixelBuffer buffer = blackBuffer();
        compositor.clear(buffer, nullptr);
        compositor.paint(quads, fit, buffer, nullptr);
        EXPECT_TRUE(near(at(buffer, 1, 8), {static_cast<std::uint8_t>(255 - blue), 0,
                                            static_cast<std::uint8_t>(blue), 255}));
    }
}

TEST(Compositor, DrawsOnlyInsideThePartBeingDrawnAgain) {
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    engine::PixelBuffer buffer = blackBuffer();
    compositor.clear(buffer, nullptr);
    // Counted in pixels from the top left, unlike the canvas boxes. If it were measured from the
    // bottom, pixel (4, 4) would stay black and (4, 12) would turn white.
    const engine::PixelRect part{0, 0, 8, 8};
    compositor.clear(buffer, &part);  // already black: stays so
    const DrawQuad white = quadOf(box(0, 0, 16, 16), {255, 255, 255, 255}, nullptr);
    compositor.paint(std::span(&white, 1), fit, buffer, &part);
    EXPECT_TRUE(near(at(buffer, 4, 4), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(buffer, 12, 4), black));
    EXPECT_TRUE(near(at(buffer, 4, 12), black));
}

// Glyphs in a row are drawn together, each at its place, in its colour, inside its clip.
TEST(Compositor, GlyphsInARowKeepTheirColoursAndClips) {
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    const auto atlas = picture(2, 1, {{255, 255, 255, 255}, {255, 255, 255, 255}});
    std::vector<DrawQuad> text;
    for (const auto& [x, color] : std::vector<std::pair<float, Color32>>{
             {2, {255, 0, 0, 255}}, {6, {255, 0, 0, 255}}, {10, {0, 0, 255, 255}}}) {
        // Each glyph is two pixels wide and one high, in row 7, with a gap of two columns before
        // the next.
        DrawQuad glyph = quadOf(box(x, 8, x + 2, 9), color, atlas);
        glyph.coverage = true;
        glyph.clip = engine::Rect{0, 0, 7, 16};  // the second is cut half way
        text.push_back(glyph);
    }
    // The third glyph starts at x = 10, beyond the clip's end at 7, and would vanish with it.
    // Without a clip it also differs from its neighbours in both clip and colour.
    text[2].clip.reset();
    engine::PixelBuffer buffer = blackBuffer();
    compositor.clear(buffer, nullptr);
    compositor.paint(text, fit, buffer, nullptr);
    EXPECT_TRUE(near(at(buffer, 2, 7), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(buffer, 6, 7), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(buffer, 7, 7), black));
    EXPECT_TRUE(near(at(buffer, 4, 7), black));
    EXPECT_TRUE(near(at(buffer, 10, 7), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(buffer, 11, 7), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(buffer, 2, 8), black));
}

// A picture whose pixels change (glyphs added to an atlas) is drawn with its new pixels.
TEST(Compositor, APictureDrawsItsNewPixelsAfterItChanges) {
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    auto changing = picture(1, 1, {{255, 0, 0, 255}});
    const DrawQuad quad = quadOf(box(0, 0, 16, 16), {255, 255, 255, 255}, changing);
    engine::PixelBuffer buffer = blackBuffer();
    // No clear is needed here, since the opaque picture covers the whole buffer.
    compositor.paint(std::span(&quad, 1), fit, buffer, nullptr);
    EXPECT_TRUE(near(at(buffer, 8, 8), {255, 0, 0, 255}));
    changing->rgba = {0, 0, 255, 255};
    // The picture object stays the same, so its address tells nothing about the change; the raised
    // version does.
    ++changing->version;
    compositor.paint(std::span(&quad, 1), fit, buffer, nullptr);
    EXPECT_TRUE(near(at(buffer, 8, 8), {0, 0, 255, 255}));
}

// The scaled parts of a picture whose pixels changed (a video's frames) are let go at once:
// what is kept stays one frame's worth however many frames go by.
TEST(Compositor, AChangingPictureKeepsOnlyItsLatestScaledParts) {
    engine::QuadCompositor compositor;
    engine::CanvasFit fit;
    auto frame = picture(4, 4, {});
    frame->rgba.assign(4 * 4 * 4, 200);
    const DrawQuad quad = quadOf(box(0, 0, 16, 16), {255, 255, 255, 255}, frame);
    engine::PixelBuffer buffer = blackBuffer();
    std::size_t first = 0;
    for (int i = 0; i < 20; ++i) {
        frame->rgba[0] = static_cast<std::uint8_t>(i * 10);  // a new frame of the video
        ++frame->version;
        compositor.paint(std::span(&quad, 1), fit, buffer, nullptr);
        if (i == 0) {
            first = compositor.scaledBytes();
        }
    }
    EXPECT_GT(first, 0u);
    EXPECT_EQ(compositor.scaledBytes(), first);
}

// Scaled parts are kept within the compositor's budget whatever is drawn: the part drawn
// longest ago goes first, one drawn again lately stays, and a part that went is scaled again
// to the very pixels it had. A part larger than the whole budget is kept only while drawn.
TEST(Compositor, ScaledPartsStayWithinTheBudgetAndScaleAgainToTheSamePixels) {
    constexpr int size = 96;  // a 96 × 96 part: 36 KB kept
    std::vector<std::shared_ptr<engine::Picture>> pictures;
    for (int i = 0; i < 40; ++i) {
        auto p = std::make_shared<engine::Picture>();
        p->width = 24;
        p->height = 20;
        for (int t = 0; t < p->width * p->height; ++t) {
            p->rgba.insert(p->rgba.end(), {static_cast<std::uint8_t>(t * 7 + i * 13),
                                           static_cast<std::uint8_t>(t * 3 + i), 90,
                                           static_cast<std::uint8_t>(128 + (t + i) % 128)});
        }
        pictures.push_back(std::move(p));
    }
    engine::QuadCompositor compositor;
    constexpr std::size_t budget = 5 * size * size * 4;  // five parts' worth
    compositor.setScaledBudget(budget);
    const auto drawn = [&](const std::shared_ptr<engine::Picture>& p) {
        engine::PixelBuffer target;
        target.width = size;
        target.height = size;
        target.pixels.assign(static_cast<std::size_t>(size) * size, 0xff203040u);
        const DrawQuad quad = quadOf(box(0, 0, size, size), {255, 255, 255, 255}, p);
        compositor.paint(std::span(&quad, 1), engine::CanvasFit{}, target, nullptr);
        EXPECT_LE(compositor.scaledBytes(), budget);
        return target.pixels;
    };
    std::vector<std::vector<std::uint32_t>> first;
    for (const auto& p : pictures) {
        first.push_back(drawn(p));
        drawn(pictures[0]);  // drawn again and again: it stays
    }
    EXPECT_EQ(compositor.scaledMade(), pictures.size()) << "the part drawn lately is kept";
    // The others went long ago: each is scaled again, to the same pixels.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(drawn(pictures[i]), first[i]) << "picture " << i;
    }
    EXPECT_EQ(compositor.scaledMade(), 2 * pictures.size() - 1);
    // A budget smaller than one part: it is drawn the same and not kept.
    compositor.setScaledBudget(1024);
    EXPECT_LE(compositor.scaledBytes(), 1024u);
    EXPECT_EQ(drawn(pictures[3]), first[3]);
    EXPECT_EQ(compositor.scaledBytes(), 0u);
}

// A picture swollen to many times the target (a Logic Storm piece held) is made only where
// it shows: its pixels are those of the whole part made in a target large enough for all of
// it, for a white picture drawn in a colour and for one in its own colours.
TEST(Compositor, APictureSwollenFarPastTheTargetIsMadeOnlyWhereItShows) {
    auto white = std::make_shared<engine::Picture>();
    auto coloured = std::make_shared<engine::Picture>();
    for (auto* p : {white.get(), coloured.get()}) {
        p->width = 32;
        p->height = 32;
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto a = static_cast<std::uint8_t>((x * 8 + y * 3) % 256);
            white->rgba.insert(white->rgba.end(), {255, 255, 255, a});
            coloured->rgba.insert(coloured->rgba.end(), {static_cast<std::uint8_t>(x * 8),
                                                         static_cast<std::uint8_t>(y * 8), 90, a});
        }
    }
    struct Swollen {
        std::shared_ptr<const engine::Picture> picture;
        Color32 color;
    };
    for (const Swollen& s :
         {Swollen{white, {78, 161, 255, 80}}, Swollen{coloured, {255, 255, 255, 255}},
          Swollen{coloured, {255, 128, 0, 200}}}) {
        // A 1000 × 900 quad drawn into a target, as its scaled part's bytes kept.
        const auto drawn = [&](engine::PixelBuffer& target, float x, float y) {
            target.pixels.assign(static_cast<std::size_t>(target.width) * target.height,
                                 0xff102030u);
            engine::QuadCompositor compositor;
            const DrawQuad quad = quadOf(box(x, y, x + 1000, y + 900), s.color, s.picture);
            compositor.paint(std::span(&quad, 1), engine::CanvasFit{}, target, nullptr);
            return compositor.scaledBytes();
        };
        // From (-400, -300): the 60 × 40 target sees a small part of it.
        constexpr int w = 60, h = 40;
        engine::PixelBuffer seen;
        seen.width = w;
        seen.height = h;
        EXPECT_LE(drawn(seen, -400, h + 300 - 900), static_cast<std::size_t>(w * h * 4 + 64))
            << "no more than the target is kept";
        // The same quad in a target that holds all of it, moved by as much.
        constexpr int bw = 1100, bh = 1000;
        engine::PixelBuffer all;
        all.width = bw;
        all.height = bh;
        EXPECT_GE(drawn(all, 0, bh - 900), static_cast<std::size_t>(1000 * 900));
        int differing = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                differing += seen.pixels[y * w + x] != all.pixels[(y + 300) * bw + x + 400];
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Glyphs added to an atlas in a place no quad shows leave the screen as it is; where they
// land on a quad's texels, only that quad is drawn again, and the screen is then the one a
// new compositor draws.
TEST(ScreenCompositor, APictureChangedWhereNoQuadShowsItDrawsNothingAgain) {
    engine::RectTransform::setCanvasSize({64, 64});
    auto atlas = std::make_shared<engine::Picture>();
    atlas->width = 16;
    atlas->height = 16;
    atlas->rgba.assign(16 * 16 * 4, 0);
    const auto put = [&](int x0, int y0, int x1, int y1, std::uint8_t a) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* p = &atlas->rgba[(y * 16 + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = a;
            }
        }
        atlas->noteChange(x0, y0, x1 - x0, y1 - y0);
    };
    put(0, 0, 4, 4, 200);
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 64, 64), {30, 30, 40, 255}));
    for (int i = 0; i < 2; ++i) {
        // Two glyphs: the first shows texels 0-3 of the first row, the second 8-11.
        DrawQuad glyph =
            quadOf(box(4.0f + 16 * i, 40, 8.0f + 16 * i, 44), {255, 255, 255, 255}, atlas);
        glyph.uv = engine::Rect{i * 0.5f, 0, 0.25f, 0.25f};
        glyph.coverage = true;
        list.quads.push_back(glyph);
    }
    engine::ScreenCompositor kept;
    kept.compose(list, 64, 64, 1);
    put(0, 10, 6, 14, 255);  // rows no quad shows
    EXPECT_FALSE(kept.compose(list, 64, 64, 1).changed);
    put(8, 0, 12, 4, 120);  // the second glyph's texels
    const engine::ScreenCompositor::Shown again = kept.compose(list, 64, 64, 1);
    ASSERT_TRUE(again.changed.has_value());
    EXPECT_LE(again.changed->width, 8) << "only the second glyph";
    engine::ScreenCompositor fresh;
    EXPECT_TRUE(fresh.compose(list, 64, 64, 1).image->pixels == again.image->pixels);
}

// With the glow on (as it stays after a Logic Storm board), a small change draws again only
// a band of rows around it, and the screen is the one a new compositor draws whole.
TEST(ScreenCompositor, UnderTheGlowASmallChangeFiltersABandOfRows) {
    engine::RectTransform::setCanvasSize({540, 960});
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 540, 960), {30, 30, 40, 255}));
    list.quads.push_back(quadOf(box(40, 700, 500, 800), {250, 250, 240, 255}));
    list.quads.push_back(quadOf(box(60, 300, 120, 330), {200, 220, 255, 255}));
    list.filters.bloom = true;
    list.filters.bloomIntensity = 0.8f;
    engine::ScreenCompositor kept;
    kept.compose(list, 540, 960, 1);
    list.quads[2] = quadOf(box(60, 300, 120, 330), {255, 255, 255, 255});  // a blink
    const engine::ScreenCompositor::Shown again = kept.compose(list, 540, 960, 1);
    ASSERT_TRUE(again.changed.has_value());
    EXPECT_LT(again.changed->height, 960 / 4) << "a band around the change";
    engine::ScreenCompositor fresh;
    EXPECT_TRUE(fresh.compose(list, 540, 960, 1).image->pixels == again.image->pixels);
}

// A frame tells how far colours alone moved since the last one: a blink and a fade's veil
// move colours, a quad that moves or comes is something else.
TEST(ScreenCompositor, AFrameTellsWhetherOnlyColoursMoved) {
    engine::RectTransform::setCanvasSize({64, 64});
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 64, 64), {30, 30, 40, 255}));
    list.quads.push_back(quadOf(box(4, 4, 20, 20), {31, 38, 48, 255}));
    engine::ScreenCompositor kept;
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, -1) << "the first frame";
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, 0) << "nothing changed";
    list.quads[1].color = {35, 45, 60, 255};  // the box pulsing
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, 12);
    list.quads.push_back(quadOf(box(0, 0, 64, 64), {0, 0, 0, 100}));  // a veil comes
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, -1);
    list.quads[2].color.a = 103;  // the veil fading
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, 3);
    list.quads[1].corners = box(5, 4, 21, 20);  // the box moving
    EXPECT_EQ(kept.compose(list, 64, 64, 1).colourStep, -1);
}

// Two pieces moving in opposite corners of the screen draw again their old and new places,
// not the screen between them, and the screen is the one a new compositor draws.
TEST(ScreenCompositor, MovingPiecesDrawAgainOnlyWhereTheyWereAndAre) {
    engine::RectTransform::setCanvasSize({540, 960});
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 540, 960), {30, 30, 40, 255}));
    list.quads.push_back(quadOf(box(10, 10, 60, 60), {200, 120, 40, 255}));
    list.quads.push_back(quadOf(box(470, 890, 530, 950), {20, 200, 90, 255}));
    engine::ScreenCompositor kept;
    kept.compose(list, 540, 960, 1);
    list.quads[1].corners = box(14, 12, 64, 62);
    list.quads[2].corners = box(466, 886, 526, 946);
    const engine::ScreenCompositor::Shown again = kept.compose(list, 540, 960, 1);
    long drawn = 0;
    for (const engine::PixelRect& r : kept.lastDamage()) {
        drawn += static_cast<long>(r.width) * r.height;
    }
    EXPECT_EQ(kept.lastDamage().size(), 2u) << "each piece's old and new places, joined";
    EXPECT_LT(drawn, 2 * 70 * 70);
    engine::ScreenCompositor fresh;
    EXPECT_TRUE(fresh.compose(list, 540, 960, 1).image->pixels == again.image->pixels);
}

// A video over the whole screen, see-through, with a piece moving over it: each frame drawn
// over the last is the frame a new compositor draws whole, with and without the glow; a
// frame where only the piece moved draws again only around it.
TEST(ScreenCompositor, UnderAndOverAChangingVideoEachFrameIsTheWholeFrame) {
    engine::RectTransform::setCanvasSize({540, 960});
    auto video = std::make_shared<engine::Picture>();
    video->width = 36;
    video->height = 64;
    const auto frame = [&](int n) {
        video->rgba.clear();
        for (int i = 0; i < 36 * 64; ++i) {
            const auto v = static_cast<std::uint8_t>((i * 7 + n * 31) % 256);
            video->rgba.insert(video->rgba.end(), {v, static_cast<std::uint8_t>(255 - v), 90, 255});
        }
        ++video->version;
    };
    for (const bool glow : {false, true}) {
        SCOPED_TRACE(glow ? "with the glow" : "without filters");
        frame(0);
        engine::DrawList list;
        list.quads.push_back(quadOf(box(0, 0, 540, 960), {30, 30, 40, 255}));
        list.quads.push_back(quadOf(box(100, 400, 300, 500), {230, 230, 220, 255}));
        list.quads.push_back(quadOf(box(0, 0, 540, 960), {255, 255, 255, 153}, video));
        list.quads.push_back(quadOf(box(10, 10, 60, 60), {200, 120, 40, 255}));
        list.filters.bloom = glow;
        list.filters.bloomIntensity = 0.8f;
        engine::ScreenCompositor kept;
        kept.compose(list, 540, 960, 1);
        for (int step = 1; step <= 4; ++step) {
            list.quads[3].corners = box(10.0f + 5 * step, 10, 60.0f + 5 * step, 60);
            if (step % 2 == 0) {
                frame(step);  // a new video frame: all of it
            }
            if (step == 3) {
                list.quads[1].color = {250, 200, 200, 255};  // under the video, a blink
            }
            const engine::ScreenCompositor::Shown again = kept.compose(list, 540, 960, 1);
            ASSERT_TRUE(again.changed.has_value());
            if (step == 1 && !glow) {
                EXPECT_LT(again.changed->width * again.changed->height, 100 * 100)
                    << "only around the piece";
            }
            engine::ScreenCompositor fresh;
            EXPECT_TRUE(fresh.compose(list, 540, 960, 1).image->pixels == again.image->pixels)
                << "step " << step;
        }
    }
}

}  // namespace

namespace {

// A frame drawn over the last one, only where it changed, is the frame drawn whole: the
// window's desktop, the phone's body, the screen and an overlay over part of the change.
TEST(WindowCompositor, DrawingOnlyWhatChangedGivesTheWholeFrame) {
    engine::RectTransform::setCanvasSize({1440, 2560});
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 1440, 2560), {30, 30, 40, 255}));
    list.quads.push_back(quadOf(box(100, 2000, 600, 2200), {200, 120, 40, 255}));
    list.quads.push_back(quadOf(box(100, 100, 300, 300), {20, 200, 90, 255}));
    // The overlay is see-through and covers the upper part of the quad that moves. Laid a second
    // time over old pixels it would come out brighter, so the changed part has to be built up
    // again from the ground.
    list.overlay.push_back(quadOf(box(0, 2100, 800, 2560), {255, 255, 255, 100}));
    engine::WindowCompositor kept;
    kept.compose(list, 1000, 700);
    // Both places need drawing: the new one, and the old one where the ground must show again.
    list.quads[1] = quadOf(box(120, 2010, 640, 2230), {90, 60, 220, 255});  // it moves
    const engine::WindowCompositor::Shown again = kept.compose(list, 1000, 700);
    ASSERT_TRUE(again.changed.has_value());
    EXPECT_LT(again.changed->width * again.changed->height, 1000 * 700 / 8)
        << "only around the quad that moved";
    engine::WindowCompositor fresh;
    const engine::WindowCompositor::Shown whole = fresh.compose(list, 1000, 700);
    EXPECT_EQ(whole.changed, (engine::PixelRect{0, 0, 1000, 700}));
    // Compared inside EXPECT_TRUE, so a failure does not print 700,000 pixels.
    EXPECT_TRUE(again.image->pixels == whole.image->pixels);
    EXPECT_FALSE(kept.compose(list, 1000, 700).changed) << "nothing changed since";
}

// In a window the phone fills, an overlay coming and going between frames leaves each frame
// the one drawn whole.
TEST(WindowCompositor, AnOverlayComingAndGoingOverAPhoneSizedWindow) {
    engine::RectTransform::setCanvasSize({1440, 2560});
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 1440, 2560), {30, 30, 40, 255}));
    list.quads.push_back(quadOf(box(100, 2000, 600, 2200), {200, 120, 40, 255}));
    engine::WindowCompositor kept;
    for (int step = 0; step < 4; ++step) {
        list.overlay.clear();
        if (step == 1) {
            list.overlay.push_back(quadOf(box(0, 2100, 800, 2560), {255, 255, 255, 100}));
        }
        list.quads[1].corners = box(100.0f + 40 * step, 2000, 600.0f + 40 * step, 2200);
        const engine::WindowCompositor::Shown again = kept.compose(list, 270, 480);
        ASSERT_TRUE(again.changed.has_value());
        engine::WindowCompositor fresh;
        EXPECT_TRUE(fresh.compose(list, 270, 480).image->pixels == again.image->pixels)
            << "step " << step;
    }
}

}  // namespace

namespace {

// A scroll view's content, moved between frames, is a layer the screen image already holds:
// moved by whole pixels it is shifted and only the strip it uncovered (and quads that came,
// went or changed in it) is drawn again; every frame is the one a new compositor draws whole.
// A move between pixels, a change outside the view, or a view over a background that is not
// one colour is drawn the usual way.
struct ScrollStep {
    const char* name;
    float offset;         // the content's scroll, in canvas units
    int layer;            // drawn as a moved layer: 1, not: 0, either: -1
    bool change = false;  // one bubble of the content changes colour too
};

struct ScrollCase {
    const char* name;
    float scale;                // pixels per canvas unit
    bool pictureUnder = false;  // a picture, not one colour, under the view
    std::vector<ScrollStep> steps;
};

// Bubbles of the content, each a fill, a scaled picture and two glyphs, left out where they lie
// wholly outside the view as the draw list leaves them out.
engine::DrawList scrolledList(const ScrollCase& c, const ScrollStep& step,
                              const std::shared_ptr<engine::Picture>& atlas) {
    const engine::Rect view{40, 100, 460, 700};
    engine::DrawList list;
    list.quads.push_back(quadOf(box(0, 0, 540, 960), {30, 30, 40, 255}));
    if (c.pictureUnder) {
        list.quads.push_back(quadOf(box(40, 100, 500, 800), {255, 255, 255, 255}, redGreen));
    } else {
        list.quads.push_back(quadOf(box(40, 100, 500, 800), {240, 240, 235, 255}));
    }
    const float glyph = 4 / c.scale;  // a glyph's four texels at the window's size
    for (int b = 0; b < 40; ++b) {
        const float y = 120 + 45.0f * static_cast<float>(b) + step.offset;
        if (y + 40 <= view.y || y >= view.y + view.height) {
            continue;
        }
        const Color32 colour =
            step.change && b == 9 ? Color32{250, 90, 90, 255} : Color32{60, 90, 200, 255};
        std::vector<DrawQuad> bubble;
        bubble.push_back(quadOf(box(60, y, 300, y + 40), colour));
        bubble.push_back(quadOf(box(310, y, 400, y + 30), {255, 255, 255, 255}, redGreen));
        for (int g = 0; g < 2; ++g) {
            DrawQuad q = quadOf(box(70 + 20.0f * g, y + 10, 70 + 20.0f * g + glyph, y + 10 + glyph),
                                {255, 255, 255, 255}, atlas);
            q.uv = engine::Rect{g * 0.5f, 0, 0.25f, 0.25f};
            q.coverage = true;
            bubble.push_back(q);
        }
        for (DrawQuad& q : bubble) {
            q.clip = view;
            list.quads.push_back(q);
        }
    }
    // A bar over the top of the view, and a button beside it.
    list.quads.push_back(quadOf(box(40, 760, 500, 800), {20, 20, 20, 180}));
    list.quads.push_back(quadOf(box(10, 10, 60, 60), {200, 120, 40, 255}));
    return list;
}

TEST(ScreenCompositor, AScrolledViewMovesAsALayerAndIsTheWholeFrame) {
    auto atlas = std::make_shared<engine::Picture>();
    atlas->width = 16;
    atlas->height = 16;
    for (int i = 0; i < 16 * 16; ++i) {
        const auto a = static_cast<std::uint8_t>((i * 37) % 256);
        atlas->rgba.insert(atlas->rgba.end(), {255, 255, 255, a});
    }
    const std::vector<ScrollCase> cases = {
        {"at the canvas's own size",
         1,
         false,
         {{"down three pixels", 3, 1},
          {"down forty, bubbles coming and going", 43, 1},
          {"up five, a bubble changing too", 38, 1, true},
          {"the bubble back", 38, 0, false},
          {"further than the view is high", 900, 0},
          {"back", 0, 0}}},
        {"at three eighths of a pixel a unit",
         0.375f,
         false,
         {{"down three pixels", 8, 1},
          {"down three more", 16, 1},
          // Quads round to their pixels each on its own: the view is drawn the usual way.
          {"between pixels", 17, 0},
          // Whole pixels from a place between them: most quads round alike, and those that
          // do not are drawn where they were and are (or the view drawn the usual way).
          {"up a whole pixel from there", 17 - 8.0f / 3, -1},
          {"back, between pixels", 8, 0}}},
        {"over a picture", 1, true, {{"down three pixels", 3, false}}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RectTransform::setCanvasSize({540, 960});
        const int width = static_cast<int>(540 * c.scale);
        const int height = static_cast<int>(960 * c.scale);
        engine::ScreenCompositor kept;
        kept.compose(scrolledList(c, {"first", 0, 0}, atlas), width, height, c.scale);
        for (const ScrollStep& step : c.steps) {
            SCOPED_TRACE(step.name);
            const engine::DrawList list = scrolledList(c, step, atlas);
            const int movesBefore = kept.layerMoves();
            const engine::ScreenCompositor::Shown again =
                kept.compose(list, width, height, c.scale);
            if (step.layer >= 0) {
                EXPECT_EQ(kept.layerMoves() - movesBefore, step.layer);
            }
            if (step.layer == 1 && !step.change) {
                long drawn = 0;
                for (const engine::PixelRect& r : kept.lastDamage()) {
                    drawn += static_cast<long>(r.width) * r.height;
                }
                EXPECT_LT(drawn, static_cast<long>(width) * height / 8)
                    << "the strip uncovered and what lies over the view";
            }
            engine::ScreenCompositor fresh;
            const engine::ScreenCompositor::Shown whole =
                fresh.compose(list, width, height, c.scale);
            long differing = 0;
            for (std::size_t p = 0; p < whole.image->pixels.size(); ++p) {
                differing += whole.image->pixels[p] != again.image->pixels[p] ? 1 : 0;
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
