// Rich text and line layout.
#include "engine/text/TextLayout.h"

#include <cmath>

#include <algorithm>

#include "engine/core/Numbers.h"

namespace engine {

namespace {

// UTF-8 decoding of the layout (lenient: a bad byte stands for itself), into storage that
// is kept between layouts.
void codePoints(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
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

std::size_t visibleCharacterCount(std::string_view text, bool richText) {
    return parseRichText(text, richText).size();
}

TextLayoutResult layoutText(std::string_view text, const FontFace& font, int fontSize,
                            float maxWidth, bool richText, long visibleCount) {
    TextLayoutResult result;
    layoutTextInto(result, text, font, fontSize, maxWidth, richText, visibleCount);
    return result;
}

void layoutTextInto(TextLayoutResult& result, std::string_view text, const FontFace& font,
                    int fontSize, float maxWidth, bool richText, long visibleCount) {
    result.lines.clear();
    result.width = 0;
    result.height = 0;
    parseRichTextInto(text, richText, result.characters);
    if (visibleCount >= 0 && static_cast<std::size_t>(visibleCount) < result.characters.size()) {
        result.characters.resize(static_cast<std::size_t>(visibleCount));
    }
    const auto& chars = result.characters;
    result.advances.resize(chars.size());
    const auto sizeOf = [fontSize](const StyledChar& c) {
        return c.style.size > 0 ? c.style.size : fontSize;
    };
    const auto advance = [&](const StyledChar& c) {
        return font.glyph(c.codePoint, sizeOf(c), c.style.bold, c.style.italic).advance;
    };
    LaidOutLine line;
    std::size_t lastSpace = std::string::npos;  // index of the last space on the line
    float widthAtSpace = 0;                     // the line's width before that space
    float widthAfterSpace = 0;
    float lineHeight = font.lineHeight(fontSize);
    const auto finish = [&](std::size_t next) {
        line.count = next - line.first;
        line.height = lineHeight;
        result.lines.push_back(line);
        result.width = std::max(result.width, line.width);
        result.height += line.height;
        line = LaidOutLine{next, 0, 0, 0};
        lastSpace = std::string::npos;
        lineHeight = font.lineHeight(fontSize);
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const StyledChar& c = chars[i];
        if (c.codePoint == U'\n') {
            finish(i + 1);
            continue;
        }
        const float a = advance(c);
        result.advances[i] = a;
        if (maxWidth > 0 && line.width + a > maxWidth && i > line.first) {
            if (lastSpace != std::string::npos) {
                // Break after the last space: what follows it starts the next line.
                const float carried = line.width - widthAfterSpace;
                const std::size_t resume = lastSpace + 1;
                line.width = widthAtSpace;
                finish(resume);
                line.width = carried;
                for (std::size_t k = resume; k < i; ++k) {
                    lineHeight = std::max(lineHeight, font.lineHeight(sizeOf(chars[k])));
                }
            } else {
                finish(i);  // a word longer than the line breaks where it must
            }
        }
        if (c.codePoint == U' ') {
            lastSpace = i;
            widthAtSpace = line.width;
            widthAfterSpace = line.width + a;
        }
        line.width += a;
        lineHeight = std::max(lineHeight, font.lineHeight(sizeOf(c)));
    }
    if (line.first < chars.size() || result.lines.empty()) {
        finish(chars.size());
    }
}

int glyphPixelSize(int size, float pixelsPerUnit) {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * pixelsPerUnit)));
}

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

GlyphBitmap ScaledFontFace::rasterize(char32_t codePoint, int size, bool bold, bool italic) const {
    return base_.rasterize(codePoint, glyphPixelSize(size, pixelsPerUnit_), bold, italic);
}

}  // namespace engine
