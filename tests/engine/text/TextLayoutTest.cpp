// Text layout on a font whose every glyph is half its size wide (a bold one a pixel more):
// rich-text tags, visible characters, word wrapping, line heights and prefixes.
#include <gtest/gtest.h>

#include "engine/text/TextLayout.h"
#include "support/TestFonts.h"

namespace {

using namespace engine;

using HalfWidthFont = testing_support::BlockFont;

// Checks visible counts, styles, line breaks and sizes on a font of fixed widths, so that expected
// numbers can be worked out by hand: at size 20 a glyph is 10 wide, or 11 in bold. lineText turns
// a laid-out line back into a string through its range in the shared character list; its cast to
// char suits only ASCII, which the texts given to it are.
std::string lineText(const TextLayoutResult& r, std::size_t line) {
    std::string out;
    const LaidOutLine& l = r.lines[line];
    for (std::size_t i = l.first; i < l.first + l.count; ++i) {
        out.push_back(static_cast<char>(r.characters[i].codePoint));
    }
    return out;
}

TEST(TextLayout, TagsStyleTextAndDoNotCount) {
    struct Case {
        const char* text;
        std::size_t visible;
    };
    // An unknown tag counts as text: 3 for the opening, 9 inside and 4 for the closing make 16.
    // Characters are counted, not bytes, so the accented word has 5 bytes but counts 3.
    for (const Case& c : {Case{"plain", 5}, Case{"<b>bold</b> and <i>it</i>", 11},
                          Case{"<color=#FF0000>red</color>", 3}, Case{"<size=40>big</size>", 3},
                          Case{"<u>not a tag</u>", 16}, Case{"a < b > c", 9}, Case{"<b>open", 4},
                          Case{"\xC3\xA9t\xC3\xA9", 3}, Case{"<color=red>x</color>", 1}}) {
        EXPECT_EQ(visibleCharacterCount(c.text), c.visible) << c.text;
    }
    // The colour is nested in the bold, so c has both styles, and d after both closing tags has
    // neither. Alpha 80 is 128.
    const auto chars = parseRichText("a<b>b<color=#00FF0080>c</color></b>d");
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_FALSE(chars[0].style.bold);
    EXPECT_TRUE(chars[1].style.bold);
    EXPECT_TRUE(chars[2].style.bold);
    EXPECT_EQ(chars[2].style.color, (Color32{0, 255, 0, 128}));
    EXPECT_EQ(parseRichText("<color=red>x</color>")[0].style.color, (Color32{255, 0, 0, 255}));
    EXPECT_FALSE(chars[3].style.bold);
    EXPECT_EQ(visibleCharacterCount("<b>x</b>", false), 8u) << "without rich text tags are text";
}

TEST(TextLayout, WordsWrapWithinTheWidth) {
    const HalfWidthFont font(1.25f);
    // Each glyph is 10 wide at size 20: 8 glyphs fit in 80.
    const TextLayoutResult r = layoutText("the lake at night", font, 20, 80);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(lineText(r, 0), "the ");
    EXPECT_EQ(lineText(r, 1), "lake at ");
    EXPECT_EQ(lineText(r, 2), "night");
    // "lake at" is 7 glyphs of 10, though the line's text keeps its final space.
    EXPECT_FLOAT_EQ(r.lines[1].width, 70) << "a space the line breaks after takes no room";
    EXPECT_FLOAT_EQ(r.height, 3 * 25);

    // Width 0 turns wrapping off: 17 glyphs make 170.
    const TextLayoutResult unwrapped = layoutText("the lake at night", font, 20, 0);
    ASSERT_EQ(unwrapped.lines.size(), 1u);
    EXPECT_FLOAT_EQ(unwrapped.width, 170);

    // A word wider than the line is cut where it no longer fits: "boat", "hous", "es".
    const TextLayoutResult longWord = layoutText("boathouses", font, 20, 40);
    ASSERT_EQ(longWord.lines.size(), 3u);
    EXPECT_EQ(lineText(longWord, 0), "boat");

    // A line break in the text counts even without wrapping, and is not part of the line after it.
    const TextLayoutResult broken = layoutText("one\ntwo", font, 20, 0);
    ASSERT_EQ(broken.lines.size(), 2u);
    EXPECT_EQ(lineText(broken, 1), "two");
}

TEST(TextLayout, SizesAndPrefixes) {
    const HalfWidthFont font(1.25f);
    const TextLayoutResult big = layoutText("a<size=40>B</size>c", font, 20, 0);
    ASSERT_EQ(big.lines.size(), 1u);
    EXPECT_FLOAT_EQ(big.width, 10 + 20 + 10);
    EXPECT_FLOAT_EQ(big.height, 50) << "the tallest glyph sets the line";
    // The last argument limits visible characters, and tags do not use it up: "Hel" is 3 bold
    // glyphs of 11.
    const TextLayoutResult prefix = layoutText("<b>Hello</b>, world", font, 20, 0, true, 3);
    EXPECT_EQ(prefix.characters.size(), 3u);
    EXPECT_FLOAT_EQ(prefix.width, 33) << "three bold glyphs";
    EXPECT_EQ(layoutText("", font, 20, 100).lines.size(), 1u) << "an empty text is one empty line";
}

}  // namespace
