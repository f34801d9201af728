// The game's font shapes what stories write: kerning, joined Arabic right to left, Hebrew
// inside an English sentence, CJK and colour emoji from the system's fonts, combining accents,
// and a clear replacement glyph for what no font has.
#include "engine/text/ShapingFont.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/text/TextLayout.h"

namespace {

using engine::ShapedGlyph;
using engine::ShapingFont;

std::unique_ptr<ShapingFont> openFont() {
    auto font = ShapingFont::open(KELVANE_RESOURCES_DIR "/Fonts");
    EXPECT_TRUE(font) << font.error();
    return std::move(font).value_or(nullptr);
}

std::vector<ShapedGlyph> shape(const ShapingFont& font, std::u32string_view text,
                               bool rightToLeft = false) {
    std::vector<ShapedGlyph> glyphs;
    font.shape({text, 40, false, false, rightToLeft, 0}, glyphs);
    return glyphs;
}

float width(const std::vector<ShapedGlyph>& glyphs) {
    float w = 0;
    for (const ShapedGlyph& g : glyphs) {
        w += g.advance;
    }
    return w;
}

// Whether the system has a font for the character (fonts-noto-cjk, fonts-noto-color-emoji).
bool systemHas(char32_t c) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcCharSetDestroy(set);
    FcPatternDestroy(pattern);
    return found;
}

TEST(ShapingFont, ShapesTheScriptsStoriesWrite) {
    const auto font = openFont();
    ASSERT_NE(font, nullptr);

    // Kerning: "AV" stands closer than its letters one by one.
    EXPECT_LT(width(shape(*font, U"AV")),
              width(shape(*font, U"A")) + width(shape(*font, U"V")) - 1);
    EXPECT_FLOAT_EQ(width(shape(*font, U"AB")),
                    width(shape(*font, U"A")) + width(shape(*font, U"B")))
        << "a pair without kerning keeps its letters' widths";

    // Arabic: four letters joined into one word, drawn right to left: the glyphs come in
    // visual order (the last letter first), lam and alef as their one ligature, the first
    // letter in its initial form rather than alone.
    const std::u32string salam = U"\u0633\u0644\u0627\u0645";  // سلام
    const std::vector<ShapedGlyph> word = shape(*font, salam, true);
    std::vector<std::uint32_t> clusters;
    for (const ShapedGlyph& g : word) {
        clusters.push_back(g.cluster);
    }
    EXPECT_EQ(clusters, (std::vector<std::uint32_t>{3, 1, 0}));
    const std::vector<ShapedGlyph> seen = shape(*font, salam.substr(0, 1), true);
    EXPECT_NE(word.back().glyph, seen[0].glyph) << "the first letter takes its initial form";

    // A combining accent joins its letter into one cluster, as the precomposed letter.
    const std::vector<ShapedGlyph> composed = shape(*font, U"e\u0301");
    const std::vector<ShapedGlyph> precomposed = shape(*font, U"\u00E9");
    ASSERT_FALSE(composed.empty());
    for (const ShapedGlyph& g : composed) {
        EXPECT_EQ(g.cluster, 0u);
    }
    EXPECT_NEAR(width(composed), width(precomposed), 0.5f);

    // What no font has becomes the replacement glyph, with room of its own.
    const std::vector<ShapedGlyph> missing = shape(*font, U"\U0010FFFD");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].glyph, shape(*font, U"\uFFFD")[0].glyph);
    EXPECT_GT(missing[0].advance, 0);

    // CJK from the system's fonts, when it has one; else the replacement glyph.
    const std::vector<ShapedGlyph> japanese = shape(*font, U"日本語");
    ASSERT_EQ(japanese.size(), 3u);
    if (systemHas(U'日')) {
        EXPECT_GE(japanese[0].face, 4) << "a face of the system's";
        EXPECT_NE(font->faceFile(japanese[0].face).find("CJK"), std::string::npos)
            << font->faceFile(japanese[0].face);
        EXPECT_NEAR(japanese[0].advance, 40, 1) << "a square for each ideograph";
        EXPECT_NE(japanese[0].glyph, japanese[1].glyph);
    } else {
        EXPECT_EQ(japanese[0].glyph, shape(*font, U"\uFFFD")[0].glyph);
    }

    // A colour emoji, at the text's size.
    const std::vector<ShapedGlyph> smile = shape(*font, U"\U0001F600");
    ASSERT_EQ(smile.size(), 1u);
    const engine::GlyphBitmap bitmap =
        font->rasterizeGlyph(smile[0].face, smile[0].glyph, 40, false, false);
    if (systemHas(U'\U0001F600')) {
        EXPECT_TRUE(bitmap.color) << font->faceFile(smile[0].face);
        EXPECT_NEAR(bitmap.height, 40, 8);
        EXPECT_NEAR(smile[0].advance, 40, 10);
    }
    EXPECT_GT(bitmap.width, 0);
}

// Hebrew inside an English sentence stands right to left in its place; an Arabic paragraph
// starts at the right of its own line order.
TEST(ShapingFont, LinesPutRightToLeftRunsInTheirPlace) {
    const auto font = openFont();
    ASSERT_NE(font, nullptr);
    // "I said שלום today": the Hebrew word's letters are drawn last letter first.
    const std::string sentence = "I said \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D today";
    const engine::TextLayoutResult laid = engine::layoutText(sentence, *font, 40, 0);
    ASSERT_EQ(laid.lines.size(), 1u);
    std::vector<std::uint32_t> clusters;
    const engine::LaidOutLine& line = laid.lines[0];
    for (std::size_t p = line.firstPiece; p < line.firstPiece + line.pieceCount; ++p) {
        for (std::size_t g = laid.pieces[p].first; g < laid.pieces[p].first + laid.pieces[p].count;
             ++g) {
            clusters.push_back(laid.glyphs[g].cluster);
        }
    }
    // Characters: "I said " 0..6, the Hebrew word 7..10, " today" 11..16.
    std::vector<std::uint32_t> expected = {0, 1, 2,  3,  4,  5,  6,  10, 9,
                                           8, 7, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(clusters, expected);
    float sum = 0;
    for (float a : laid.advances) {
        sum += a;
    }
    EXPECT_FLOAT_EQ(laid.width, sum) << "the line measures what it draws";
}

}  // namespace
