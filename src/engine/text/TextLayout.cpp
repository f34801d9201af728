// Rich text and line layout.
#include "engine/text/TextLayout.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"

namespace engine {

namespace {

// UTF-8 decoding of the layout (lenient: a bad byte stands for itself), into storage that
// is kept between layouts.
void codePoints(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The first byte gives the length. C3 A9 has length 2, so C3 keeps its low five bits,
        // which are 3, and (3 << 6) | 0x29 gives U+00E9. A sequence that would run past the end of
        // the text is cut to length 1, so its bytes come out one by one.
        std::size_t length = b < 0x80             ? 1
                             : (b & 0xE0) == 0xC0 ? 2
                             : (b & 0xF0) == 0xE0 ? 3
                             : (b & 0xF8) == 0xF0 ? 4
                                                  : 1;
        if (i + length > text.size()) {
            length = 1;
        }
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
}

std::optional<Color32> parseColor(std::u32string_view value) {
    static const std::pair<std::u32string_view, Color32> named[] = {
        {U"black", {0, 0, 0, 255}},      {U"blue", {0, 0, 255, 255}},
        {U"cyan", {0, 255, 255, 255}},   {U"green", {0, 128, 0, 255}},
        {U"grey", {128, 128, 128, 255}}, {U"magenta", {255, 0, 255, 255}},
        {U"orange", {255, 165, 0, 255}}, {U"purple", {128, 0, 128, 255}},
        {U"red", {255, 0, 0, 255}},      {U"white", {255, 255, 255, 255}},
        {U"yellow", {255, 255, 0, 255}}};
    for (const auto& [name, color] : named) {
        if (value == name) {
            return color;
        }
    }
    std::string ascii;
    for (const char32_t c : value) {
        if (c >= 0x80) {
            return std::nullopt;
        }
        ascii.push_back(static_cast<char>(c));
    }
    return parseHexColor(ascii);
}

// A tag as views into the decoded text: reading one allocates nothing.
struct Tag {
    bool closing = false;
    std::u32string_view name;
    std::u32string_view value;
    std::size_t length = 0;  // code points the tag takes, brackets included
};

// A tag starting at `at`, or none when the text there is not one of the four tags.
std::optional<Tag> tagAt(const std::vector<char32_t>& cps, std::size_t at) {
    if (cps[at] != U'<') {
        return std::nullopt;
    }
    std::size_t end = at + 1;
    // A second opening bracket ends the scan, so a lone less-than sign stays plain text and a tag
    // after it is still found.
    while (end < cps.size() && cps[end] != U'>' && cps[end] != U'<') {
        ++end;
    }
    if (end >= cps.size() || cps[end] != U'>') {
        return std::nullopt;
    }
    std::u32string_view body(cps.data() + at + 1, end - at - 1);
    Tag tag;
    tag.length = end - at + 1;
    if (!body.empty() && body[0] == U'/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    const std::size_t eq = body.find(U'=');
    tag.name = body.substr(0, eq);
    if (eq != std::u32string_view::npos) {
        tag.value = body.substr(eq + 1);
        if (tag.value.size() >= 2 && tag.value.front() == U'"' && tag.value.back() == U'"') {
            tag.value = tag.value.substr(1, tag.value.size() - 2);
        }
    }
    const bool known =
        tag.name == U"b" || tag.name == U"i" || tag.name == U"color" || tag.name == U"size";
    // The tags b and i take no equals sign, color and size need one, and a closing tag has no
    // value. What does not fit is no tag and is shown as typed.
    const bool valueFits = tag.closing                            ? tag.value.empty()
                           : tag.name == U"b" || tag.name == U"i" ? eq == std::u32string_view::npos
                                                                  : eq != std::u32string_view::npos;
    return known && valueFits ? std::optional(tag) : std::nullopt;
}

// Working storage of the layouts on this thread, kept so that laying a text out again
// allocates only when it is longer than any before.
struct LayoutScratch {
    std::vector<char32_t> codePoints;
    std::vector<TextStyle> styles;
};
thread_local LayoutScratch scratch;

// Walks the characters with a stack of styles: an opening tag pushes a changed copy of the top, a
// closing tag pops it. Tags add nothing to out, so its indices count shown characters and not
// places in the source text.
void parseRichTextInto(std::string_view text, bool richText, std::vector<StyledChar>& out) {
    std::vector<char32_t>& cps = scratch.codePoints;
    codePoints(text, cps);
    out.clear();
    std::vector<TextStyle>& stack = scratch.styles;
    stack.assign(1, TextStyle{});
    for (std::size_t i = 0; i < cps.size();) {
        if (richText) {
            if (auto tag = tagAt(cps, i)) {
                if (tag->closing) {
                    // The bottom entry stays, so back() is valid even when there are more closing
                    // tags than opening ones.
                    if (stack.size() > 1) {
                        stack.pop_back();
                    }
                } else {
                    TextStyle style = stack.back();
                    if (tag->name == U"b") {
                        style.bold = true;
                    } else if (tag->name == U"i") {
                        style.italic = true;
                    } else if (tag->name == U"color") {
                        // A colour that does not parse leaves the style with none, whereas a size
                        // that does not parse keeps the enclosing one.
                        style.color = parseColor(tag->value);
                    } else {
                        std::string digits;
                        for (char32_t c : tag->value) {
                            digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
                        }
                        style.size = parseInt32(digits).value_or(style.size);
                    }
                    stack.push_back(style);
                }
                i += tag->length;
                continue;
            }
        }
        out.push_back({cps[i], stack.back()});
        ++i;
    }
}

}  // namespace

std::vector<StyledChar> parseRichText(std::string_view text, bool richText) {
    std::vector<StyledChar> out;
    parseRichTextInto(text, richText, out);
    return out;
}

// Counts the way layoutText() applies visibleCount: tags left out, line breaks included.
std::size_t visibleCharacterCount(std::string_view text, bool richText) {
    return parseRichText(text, richText).size();
}

TextLayoutResult layoutText(std::string_view text, const FontFace& font, int fontSize,
                            float maxWidth, bool richText, long visibleCount) {
    TextLayoutResult result;
    layoutTextInto(result, text, font, fontSize, maxWidth, richText, visibleCount);
    return result;
}

namespace {

// Colour is not compared, so a change of colour inside a word does not split its run and the
// letters still kern and join.
bool sameShapingStyle(const TextStyle& a, const TextStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.size == b.size;
}

// Each character's bidirectional embedding level, paragraph by paragraph (a paragraph's
// direction is its first strong character's). Text without a right-to-left character is
// all level 0 and skips the algorithm.
void bidiLevels(const std::vector<StyledChar>& chars, std::vector<std::uint8_t>& levels) {
    levels.assign(chars.size(), 0);
    // Hebrew, Arabic, Syriac and their neighbours, their presentation forms, the explicit
    // direction marks and isolates, and the right-to-left scripts of the higher planes.
    const auto rightToLeft = [](char32_t c) {
        // The ranges are broad. A curly quote, U+2019, matches too, which only costs a pass
        // through the algorithm, while a missed character could leave its text at level 0.
        return (c >= 0x0590 && c < 0x0900) || (c >= 0xFB1D && c < 0xFE00) ||
               (c >= 0xFE70 && c < 0xFF00) || (c >= 0x200E && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069) || (c >= 0x10800 && c < 0x10F00) ||
               (c >= 0x1E800 && c < 0x1EF00);
    };
    const bool anyRtl = std::any_of(chars.begin(), chars.end(),
                                    [&](const StyledChar& c) { return rightToLeft(c.codePoint); });
    if (!anyRtl) {
        return;
    }
    std::vector<FriBidiChar> text;
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> paragraph;
    for (std::size_t start = 0; start < chars.size();) {
        std::size_t end = start;
        while (end < chars.size() && chars[end].codePoint != U'\n') {
            ++end;
        }
        const std::size_t n = end - start;
        if (n > 0) {
            text.resize(n);
            types.resize(n);
            brackets.resize(n);
            paragraph.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                text[i] = chars[start + i].codePoint;
            }
            const auto length = static_cast<FriBidiStrIndex>(n);
            fribidi_get_bidi_types(text.data(), length, types.data());
            fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
            // The call both reads and writes direction, so each paragraph starts again from
            // neutral, which makes FriBidi look for the first strong character. A return of 0
            // means failure and leaves the paragraph at level 0.
            FriBidiParType direction = FRIBIDI_PAR_ON;
            if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length,
                                                    &direction, paragraph.data()) != 0) {
                for (std::size_t i = 0; i < n; ++i) {
                    levels[start + i] = static_cast<std::uint8_t>(paragraph[i]);
                }
            }
        }
        start = end + 1;
    }
}

// Each character's script; common characters (spaces, digits, punctuation) and marks take
// their neighbour's, so a word and its punctuation shape together.
void scripts(const std::vector<StyledChar>& chars, std::vector<std::uint32_t>& out) {
    out.assign(chars.size(), 0);
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    // Zero means no script seen yet. In "(ab) 12" the bracket first gets 0, the a fills it in with
    // Latin, and the characters after b take Latin over. Text with no script of its own stays 0,
    // which leaves the choice to the font.
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const hb_script_t script = hb_unicode_script(unicode, chars[i].codePoint);
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN) {
            last = static_cast<std::uint32_t>(script);
            if (i > 0 && out[i - 1] == 0) {
                for (std::size_t k = i; k-- > 0 && out[k] == 0;) {
                    out[k] = last;  // the text began with common characters
                }
            }
        }
        out[i] = last;
    }
}

// Characters from first up to end and their glyphs from glyphsFirst up to glyphsEnd in
// result.glyphs, both ends excluded. The glyphs already stand from left to right, so a line moves
// its part of a run as one piece.
struct ShapedRun {
    std::size_t first = 0;  // characters
    std::size_t end = 0;
    std::size_t glyphsFirst = 0;
    std::size_t glyphsEnd = 0;
    std::uint8_t level = 0;
};

struct LeveledPiece {
    GlyphPiece piece;
    std::uint8_t level = 0;
};

// The pieces of one line in the order they stand: each level's runs reversed from the
// highest level down to the lowest odd one (the bidirectional algorithm's rule L2).
void reorder(std::vector<LeveledPiece>& pieces) {
    if (pieces.size() < 2) {
        return;
    }
    std::uint8_t highest = 0;
    std::uint8_t lowestOdd = 255;
    for (const LeveledPiece& p : pieces) {
        highest = std::max(highest, p.level);
        if ((p.level & 1) != 0) {
            lowestOdd = std::min(lowestOdd, p.level);
        }
    }
    // With pieces A B C D E at levels 0 1 2 1 0, level 2 turns C alone and level 1 turns B C D,
    // which gives A D C B E. Without an odd level lowestOdd stays 255 and nothing moves.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < pieces.size();) {
            if (pieces[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < pieces.size() && pieces[j].level >= level) {
                ++j;
            }
            std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(i),
                         pieces.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
}

}  // namespace

// The plain form of shaping: one glyph per character, with the code point as its glyph number,
// which rasterizeGlyph() below turns back into a character. Only the glyphs added here are
// reversed, since out may already hold earlier runs.
void FontFace::shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const {
    const std::size_t begin = out.size();
    for (std::size_t i = 0; i < run.text.size(); ++i) {
        ShapedGlyph g;
        g.glyph = static_cast<std::uint32_t>(run.text[i]);
        g.face = codePointFace;
        g.cluster = static_cast<std::uint32_t>(i);
        g.advance = glyph(run.text[i], run.size, run.bold, run.italic).advance;
        out.push_back(g);
    }
    if (run.rightToLeft) {
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
    }
}

GlyphBitmap FontFace::rasterizeGlyph(std::uint16_t, std::uint32_t glyph, int size, bool bold,
                                     bool italic) const {
    return rasterize(static_cast<char32_t>(glyph), size, bold, italic);
}

// Parses the tags into styled characters, shapes runs of one style, level and script, breaks lines
// by the characters' advances, and then puts each line's glyphs in the order they stand. Breaking
// works in reading order, so right-to-left text wraps after the words that are read first; only
// the glyph pieces are in visual order. Runs are shaped once, before the lines are known. A
// maxWidth of 0 or less means no wrapping, and a negative visibleCount shows everything. The
// result's old content is replaced, but its storage can be used again.
void layoutTextInto(TextLayoutResult& result, std::string_view text, const FontFace& font,
                    int fontSize, float maxWidth, bool richText, long visibleCount) {
    result.lines.clear();
    result.glyphs.clear();
    result.pieces.clear();
    result.width = 0;
    result.height = 0;
    parseRichTextInto(text, richText, result.characters);
    // The cut comes before shaping, so the lines, width and height are those of the shown
    // characters alone.
    if (visibleCount >= 0 && static_cast<std::size_t>(visibleCount) < result.characters.size()) {
        result.characters.resize(static_cast<std::size_t>(visibleCount));
    }
    const auto& chars = result.characters;
    const auto sizeOf = [fontSize](const StyledChar& c) {
        return c.style.size > 0 ? c.style.size : fontSize;
    };

    // Runs of one style, level and script, shaped; each character's advance is its
    // cluster's (the first character of a cluster carries it, the others none).
    thread_local std::vector<std::uint8_t> levels;
    thread_local std::vector<std::uint32_t> scriptOf;
    thread_local std::vector<ShapedRun> runs;
    thread_local std::u32string runText;
    bidiLevels(chars, levels);
    scripts(chars, scriptOf);
    runs.clear();
    result.advances.assign(chars.size(), 0.0f);
    for (std::size_t i = 0; i < chars.size();) {
        if (chars[i].codePoint == U'\n') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // A line break ends a run and belongs to none, so its advance stays 0.
        while (end < chars.size() && chars[end].codePoint != U'\n' && levels[end] == levels[i] &&
               scriptOf[end] == scriptOf[i] && sameShapingStyle(chars[end].style, chars[i].style)) {
            ++end;
        }
        runText.clear();
        for (std::size_t k = i; k < end; ++k) {
            runText.push_back(chars[k].codePoint);
        }
        ShapedRun run{i, end, result.glyphs.size(), 0, levels[i]};
        const TextStyle& style = chars[i].style;
        font.shape({runText, sizeOf(chars[i]), style.bold, style.italic, (levels[i] & 1) != 0,
                    scriptOf[i]},
                   result.glyphs);
        run.glyphsEnd = result.glyphs.size();
        // Clusters come relative to the run and become indices into chars: in a run that starts at
        // 5, cluster 2 is character 7. If ffi becomes one glyph, the first f carries the whole
        // advance and the other two keep 0. The minimum keeps the index inside the run.
        for (std::size_t g = run.glyphsFirst; g < run.glyphsEnd; ++g) {
            ShapedGlyph& glyph = result.glyphs[g];
            glyph.cluster =
                static_cast<std::uint32_t>(std::min<std::size_t>(i + glyph.cluster, end - 1));
            result.advances[glyph.cluster] += glyph.advance;
        }
        runs.push_back(run);
        i = end;
    }

    LaidOutLine line;
    std::size_t lastSpace = std::string::npos;  // index of the last space on the line
    float widthAtSpace = 0;                     // the line's width before that space
    float widthAfterSpace = 0;
    float lineHeight = font.lineHeight(fontSize);
    thread_local std::vector<LeveledPiece> linePieces;
    // The line's glyphs, run by run, put in the order they stand; spaces that end a
    // wrapped line take no room there.
    const auto placeGlyphs = [&](LaidOutLine& l) {
        std::size_t end = l.first + l.count;
        while (end > l.first &&
               (chars[end - 1].codePoint == U'\n' || chars[end - 1].codePoint == U' ')) {
            --end;
        }
        linePieces.clear();
        for (const ShapedRun& run : runs) {
            if (run.end <= l.first || run.first >= end) {
                continue;
            }
            const std::size_t from = std::max(run.first, l.first);
            const std::size_t to = std::min(run.end, end);
            // A run can spread over several lines, and this finds its glyphs for the characters on
            // this one. Clusters fall as g rises in a right-to-left run, so both bounds are
            // searched. The range is unbroken only if clusters go steadily one way through the
            // run.
            std::size_t first = run.glyphsEnd;
            std::size_t last = run.glyphsFirst;
            for (std::size_t g = run.glyphsFirst; g < run.glyphsEnd; ++g) {
                const std::size_t c = result.glyphs[g].cluster;
                if (c >= from && c < to) {
                    first = std::min(first, g);
                    last = std::max(last, g + 1);
                }
            }
            if (first < last) {
                linePieces.push_back({{first, last - first}, run.level});
            }
        }
        reorder(linePieces);
        l.firstPiece = result.pieces.size();
        l.pieceCount = linePieces.size();
        for (const LeveledPiece& p : linePieces) {
            result.pieces.push_back(p.piece);
        }
    };
    // Closes the line before character next and starts an empty one there. The height starts again
    // from that of fontSize, so smaller text does not make a line lower and a blank line has that
    // height.
    const auto finish = [&](std::size_t next) {
        line.count = next - line.first;
        line.height = lineHeight;
        placeGlyphs(line);
        result.lines.push_back(line);
        result.width = std::max(result.width, line.width);
        result.height += line.height;
        line = LaidOutLine{next, 0, 0, 0, 0, 0};
        lastSpace = std::string::npos;
        lineHeight = font.lineHeight(fontSize);
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const StyledChar& c = chars[i];
        if (c.codePoint == U'\n') {
            finish(i + 1);
            continue;
        }
        const float a = result.advances[i];
        // With maxWidth 50 and characters 10 wide, "abc defg" overflows at e. The line is 50 wide,
        // 40 of it up to and including the space, so the first line ends with width 30 and d
        // carries 10 to the next, where e joins it. The test against line.first gives each line at
        // least one character, however wide.
        if (maxWidth > 0 && line.width + a > maxWidth && i > line.first) {
            if (lastSpace != std::string::npos) {
                // Break after the last space: what follows it starts the next line.
                const float carried = line.width - widthAfterSpace;
                const std::size_t resume = lastSpace + 1;
                line.width = widthAtSpace;
                finish(resume);
                line.width = carried;
                // finish() has set the height back and the main loop is already past these
                // characters, so their sizes are counted again here.
                for (std::size_t k = resume; k < i; ++k) {
                    lineHeight = std::max(lineHeight, font.lineHeight(sizeOf(chars[k])));
                }
            } else {
                finish(i);  // a word longer than the line breaks where it must
            }
        }
        // Both widths are kept: the one before the space for the line that may end here, the one
        // after it to tell how much would carry over.
        if (c.codePoint == U' ') {
            lastSpace = i;
            widthAtSpace = line.width;
            widthAfterSpace = line.width + a;
        }
        line.width += a;
        lineHeight = std::max(lineHeight, font.lineHeight(sizeOf(c)));
    }
    // A text that ends in a line break gets no further empty line after it. An empty text still
    // gets one line, and so has a height.
    if (line.first < chars.size() || result.lines.empty()) {
        finish(chars.size());
    }
}

int glyphPixelSize(int size, float pixelsPerUnit) {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * pixelsPerUnit)));
}

// Goes by the rounded pixel size and not by pixelsPerUnit_ alone: size 13 drawn at 20 pixels gives
// 0.65, so an advance of 10 pixels is 6.5 units. Dividing by 1.5 would give 6.67 and let the
// rounding show in the widths.
float ScaledFontFace::unitsPerPixel(int size) const {
    return static_cast<float>(size) / static_cast<float>(glyphPixelSize(size, pixelsPerUnit_));
}

GlyphMetrics ScaledFontFace::glyph(char32_t codePoint, int size, bool bold, bool italic) const {
    GlyphMetrics m = base_.glyph(codePoint, glyphPixelSize(size, pixelsPerUnit_), bold, italic);
    m.advance *= unitsPerPixel(size);
    return m;
}

float ScaledFontFace::lineHeight(int size) const {
    return base_.lineHeight(glyphPixelSize(size, pixelsPerUnit_)) * unitsPerPixel(size);
}

float ScaledFontFace::ascent(int size) const {
    return base_.ascent(glyphPixelSize(size, pixelsPerUnit_)) * unitsPerPixel(size);
}

// The bitmap stays in pixels, unlike the metrics: its size and offsets are not brought back to
// units.
GlyphBitmap ScaledFontFace::rasterize(char32_t codePoint, int size, bool bold, bool italic) const {
    return base_.rasterize(codePoint, glyphPixelSize(size, pixelsPerUnit_), bold, italic);
}

// Only the size of the request changes. The glyphs before begin come from earlier runs, which
// layoutTextInto() collects in the same list, and are already in units; scaling from 0 would
// shrink or stretch them twice.
void ScaledFontFace::shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const {
    const std::size_t begin = out.size();
    ShapeRequest pixels = run;
    pixels.size = glyphPixelSize(run.size, pixelsPerUnit_);
    base_.shape(pixels, out);
    const float k = unitsPerPixel(run.size);
    for (std::size_t i = begin; i < out.size(); ++i) {
        out[i].advance *= k;
        out[i].offsetX *= k;
        out[i].offsetY *= k;
    }
}

// The size is rounded just as in shape(), so a glyph is drawn at the pixel size it was shaped for.
GlyphBitmap ScaledFontFace::rasterizeGlyph(std::uint16_t face, std::uint32_t glyph, int size,
                                           bool bold, bool italic) const {
    return base_.rasterizeGlyph(face, glyph, glyphPixelSize(size, pixelsPerUnit_), bold, italic);
}

}  // namespace engine
