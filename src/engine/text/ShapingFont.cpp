#include "engine/text/ShapingFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/core/Files.h"

namespace engine {

namespace {

// The position is the style number: 1 for bold plus 2 for italic, so bold italic is 3. faceFor()
// and shape() compute the same number, so the order here must stay.
const char* const styleFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                  "DejaVuSans-BoldOblique.ttf"};
constexpr char32_t replacementCharacter = 0xFFFD;
// Fonts opened for characters the styles lack: enough for every script on a screen.
constexpr std::size_t maxFaces = 48;

// 26.6 fixed point to pixels, rounded up as line metrics are.
float ceilPixels(FT_Long value) {
    // The value counts 64ths of a pixel, and adding 63 before clearing the low six bits rounds it
    // up. 705 becomes 768, which is 12 pixels, while 704 stays as it is, exactly 11.
    return static_cast<float>((value + 63) & -64) / 64.0f;
}

// Characters that belong to the one before them: combining marks, joiners, variation
// selectors and skin-tone modifiers are drawn by the base character's font.
bool joinsPrevious(char32_t c) {
    // The joiner U+200D and the skin tones are not marks by their general category, so the test
    // below would miss them.
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3) {
        return true;
    }
    const hb_unicode_general_category_t category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Characters shown as colour emoji where the system has a colour font: the emoji blocks,
// and any character followed by the emoji presentation selector (U+FE0F). Arrows, stars and
// the like in running text stay in the text's font.
bool wantsEmoji(char32_t c, char32_t next) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || next == 0xFE0F;
}

// The fallback cache keeps text and emoji presentations of one character apart.
constexpr char32_t emojiKey = 0x80000000u;

// fontconfig keeps state of its own for the whole process and is not safe to use from two
// threads at once while a configuration loads (two fonts open together, the headless one
// and the window's, each loading the system's font list on a thread): every use of it
// takes this lock.
std::mutex& fontconfigLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct ShapingFont::Library {
    FT_Library ft = nullptr;
    // The system's font list takes a tenth of a second to load: it loads beside the first
    // frames, and only a character our fonts lack waits for it.
    std::thread loading;
    FcConfig* loaded = nullptr;
    FcConfig* fontconfig() {
        if (loading.joinable()) {
            loading.join();
        }
        return loaded;
    }
    ~Library() {
        if (FcConfig* config = fontconfig()) {
            std::lock_guard lock(fontconfigLock());
            FcConfigDestroy(config);
        }
        if (ft != nullptr) {
            FT_Done_FreeType(ft);
        }
    }
};

struct ShapingFont::Face {
    std::string file;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    bool color = false;  // a colour bitmap font (emoji): one strike, scaled to the size
    int strike = 0;      // that strike's pixels
    int size = 0;        // the size the face is set to
    ~Face() {
        if (hb != nullptr) {
            hb_font_destroy(hb);
        }
        if (ft != nullptr) {
            FT_Done_Face(ft);
        }
    }
    // A colour face stays at its one strike, so its results are scaled: strike 128 with 32 pixels
    // asked gives 0.25. An outline face is already set to the size and takes 1.
    float scaleFor(int pixels) const {
        return color && strike > 0 ? static_cast<float>(pixels) / static_cast<float>(strike) : 1.0f;
    }
};

ShapingFont::ShapingFont() : library_(std::make_unique<Library>()) {}

// The faces close here, while library_ still exists; its own destructor runs afterwards and closes
// FreeType.
ShapingFont::~ShapingFont() {
    std::lock_guard lock(mutex_);
    faces_.clear();
}

Result<std::unique_ptr<ShapingFont>> ShapingFont::open(const std::string& fontsFolder) {
    std::unique_ptr<ShapingFont> font(new ShapingFont());
    if (FT_Init_FreeType(&font->library_->ft) != 0) {
        return fail("the font library does not start");
    }
    // The system's fonts, for the characters ours lack; without fontconfig there are none.
    Library& library = *font->library_;
    library.loading = std::thread([&library] {
        std::lock_guard lock(fontconfigLock());
        library.loaded = FcInitLoadConfigAndFonts();
    });
    const std::string regular = fontsFolder + "/" + styleFiles[0];
    if (!fileExists(regular)) {
        return fail(regular + " is missing: the game's font comes with its resources");
    }
    for (int style = 0; style < 4; ++style) {
        const std::string file = fontsFolder + "/" + styleFiles[style];
        if (font->addFace(fileExists(file) ? file : regular, 0) != style) {
            return fail((fileExists(file) ? file : regular) + " does not open as a font");
        }
    }
    return font;
}

// The id is the face's index in faces_. The file is opened only if this pair of file and index is
// new, the index telling apart the faces of one collection file. A file that does not open gives
// codePointFace and is not recorded, so a later call tries it again.
std::uint16_t ShapingFont::addFace(const std::string& file, int index) const {
    const auto known = opened_.find({file, index});
    if (known != opened_.end()) {
        return known->second;
    }
    auto face = std::make_unique<Face>();
    face->file = file;
    if (FT_New_Face(library_->ft, file.c_str(), index, &face->ft) != 0) {
        return codePointFace;
    }
    // A face counts as a colour font only with colour, no outlines and at least one fixed size.
    // Its first strike stays selected; y_ppem is in 64ths of a pixel, so 8192 means 128.
    if (FT_HAS_COLOR(face->ft) && !FT_IS_SCALABLE(face->ft) && face->ft->num_fixed_sizes > 0) {
        face->color = true;
        FT_Select_Size(face->ft, 0);
        face->strike = static_cast<int>(face->ft->available_sizes[0].y_ppem / 64);
    } else {
        FT_Set_Pixel_Sizes(face->ft, 0, 16);
        face->size = 16;
    }
    face->hb = hb_ft_font_create_referenced(face->ft);
    if (!face->color) {
        // Light hinting keeps the glyphs' shapes and widths as they scale, so text laid out
        // at one size reads the same drawn at another.
        hb_ft_font_set_load_flags(face->hb, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    }
    const auto id = static_cast<std::uint16_t>(faces_.size());
    faces_.push_back(std::move(face));
    opened_[{file, index}] = id;
    return id;
}

// The clamp comes before the comparison, so asking for 5000 twice compares 1000 with 1000 and
// changes nothing the second time.
void ShapingFont::setSize(Face& face, int size) const {
    size = std::clamp(size, 1, 1000);
    if (face.color || face.size == size) {
        return;
    }
    FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(size));
    // HarfBuzz keeps its own scale, and without this call it would go on giving advances for the
    // old size.
    hb_ft_font_changed(face.hb);
    face.size = size;
}

std::uint16_t ShapingFont::faceFor(char32_t c, bool emoji, bool bold, bool italic) const {
    const auto style = static_cast<std::uint16_t>((bold ? 1 : 0) + (italic ? 2 : 0));
    if (!emoji) {
        if (FT_Get_Char_Index(faces_[style]->ft, c) != 0) {
            return style;
        }
        if (FT_Get_Char_Index(faces_[0]->ft, c) != 0) {
            return 0;
        }
    }
    const char32_t key = emoji ? (c | emojiKey) : c;
    if (const auto known = fallbackOf_.find(key); known != fallbackOf_.end()) {
        if (known->second >= 0) {
            return static_cast<std::uint16_t>(known->second);
        }
        // No colour font has it: the text's font may.
        return emoji ? faceFor(c, false, bold, italic) : codePointFace;
    }
    int found = -1;
    // Emoji from a colour font; other characters from a face already open if one has them.
    if (!emoji) {
        for (std::size_t f = 4; f < faces_.size(); ++f) {
            if (FT_Get_Char_Index(faces_[f]->ft, c) != 0) {
                found = static_cast<int>(f);
                break;
            }
        }
    }
    FcConfig* config = found < 0 && faces_.size() < maxFaces ? library_->fontconfig() : nullptr;
    if (config != nullptr) {
        std::lock_guard lock(fontconfigLock());
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        if (emoji) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
            FcPatternAddBool(pattern, FC_COLOR, FcTrue);
        } else {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        }
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        for (int i = 0; sorted != nullptr && i < sorted->nfont && found < 0; ++i) {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                FcCharSetHasChar(has, c) == FcFalse ||
                FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
            const std::uint16_t id = addFace(reinterpret_cast<const char*>(file), index);
            if (id != codePointFace && FT_Get_Char_Index(faces_[id]->ft, c) != 0) {
                found = id;
            }
        }
        if (sorted != nullptr) {
            FcFontSetDestroy(sorted);
        }
        FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
    }
    if (emoji && found >= 0 && !faces_[static_cast<std::size_t>(found)]->color) {
        found = -1;  // not a colour font: the text's own glyph, if it has one, reads better
    }
    fallbackOf_[key] = found;
    if (found < 0) {
        return emoji ? faceFor(c, false, bold, italic) : codePointFace;
    }
    return static_cast<std::uint16_t>(found);
}

// Appends to out and leaves what is there alone. The glyphs come in the order they stand from left
// to right, with advances and offsets in pixels, and each cluster is an index into run.text.
void ShapingFont::shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const {
    std::lock_guard lock(mutex_);
    const std::size_t n = run.text.size();
    if (n == 0) {
        return;
    }
    // Which face draws each character; what no font has becomes the replacement glyph.
    thread_local std::u32string text;
    thread_local std::vector<std::uint16_t> faceOf;
    text.assign(run.text.begin(), run.text.end());
    faceOf.assign(n, 0);
    const auto style = static_cast<std::uint16_t>((run.bold ? 1 : 0) + (run.italic ? 2 : 0));
    for (std::size_t i = 0; i < n; ++i) {
        // A mark takes its base's face even if that face lacks the mark, so that both fall in one
        // stretch and can combine. At the start of a run there is no base, and it is looked up
        // like other characters.
        if (i > 0 && joinsPrevious(text[i])) {
            faceOf[i] = faceOf[i - 1];
            continue;
        }
        const char32_t next = i + 1 < n ? text[i + 1] : 0;
        std::uint16_t face = faceFor(text[i], wantsEmoji(text[i], next), run.bold, run.italic);
        if (face == codePointFace) {
            text[i] = replacementCharacter;
            face = style;
        }
        faceOf[i] = face;
    }
    // Each stretch of one face shaped with the whole run around it, so letters join across
    // a change of font; the stretches stand in reverse order in a right-to-left run.
    thread_local std::vector<std::vector<ShapedGlyph>> stretches;
    stretches.clear();
    hb_buffer_t* buffer = hb_buffer_create();
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && faceOf[end] == faceOf[start]) {
            ++end;
        }
        Face& face = *faces_[faceOf[start]];
        setSize(face, run.size);
        hb_buffer_clear_contents(buffer);
        // The whole text goes in as context, but only the characters from start up to end become
        // glyphs. HarfBuzz counts clusters from the start of the text, so they need no shift per
        // stretch.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                            static_cast<int>(n), static_cast<unsigned>(start),
                            static_cast<int>(end - start));
        hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (run.script != 0) {
            hb_buffer_set_script(buffer, static_cast<hb_script_t>(run.script));
        }
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        // Positions come in 64ths of a pixel. In an outline face 704 becomes 11; in a colour face
        // of strike 128 drawn at 32, 8192 becomes 8192 * 0.25 / 64 = 32.
        const float k = face.scaleFor(std::clamp(run.size, 1, 1000)) / 64.0f;
        std::vector<ShapedGlyph>& glyphs = stretches.emplace_back();
        for (unsigned g = 0; g < count; ++g) {
            glyphs.push_back({info[g].codepoint, faceOf[start], info[g].cluster,
                              static_cast<float>(position[g].x_advance) * k,
                              static_cast<float>(position[g].x_offset) * k,
                              static_cast<float>(position[g].y_offset) * k});
        }
        start = end;
    }
    hb_buffer_destroy(buffer);
    // HarfBuzz gives the glyphs of a right-to-left stretch from left to right already, so only the
    // stretches change places.
    if (run.rightToLeft) {
        std::reverse(stretches.begin(), stretches.end());
    }
    for (const std::vector<ShapedGlyph>& glyphs : stretches) {
        out.insert(out.end(), glyphs.begin(), glyphs.end());
    }
}

GlyphMetrics ShapingFont::glyph(char32_t codePoint, int size, bool bold, bool italic) const {
    std::vector<ShapedGlyph> glyphs;
    const char32_t one[] = {codePoint};
    shape({std::u32string_view(one, 1), size, bold, italic, false, 0}, glyphs);
    GlyphMetrics metrics;
    for (const ShapedGlyph& g : glyphs) {
        metrics.advance += g.advance;
    }
    return metrics;
}

float ShapingFont::ascent(int size) const {
    std::lock_guard lock(mutex_);
    Face& face = *faces_[0];
    setSize(face, size);
    // The ascender is in font units, and y_scale takes it to 64ths of a pixel at the face's
    // current size, so setSize() has to come first. The regular face speaks for the other styles.
    return ceilPixels(FT_MulFix(face.ft->ascender, face.ft->size->metrics.y_scale));
}

float ShapingFont::lineHeight(int size) const {
    std::lock_guard lock(mutex_);
    Face& face = *faces_[0];
    setSize(face, size);
    return ceilPixels(FT_MulFix(face.ft->height, face.ft->size->metrics.y_scale));
}

GlyphBitmap ShapingFont::rasterize(char32_t codePoint, int size, bool bold, bool italic) const {
    std::vector<ShapedGlyph> glyphs;
    const char32_t one[] = {codePoint};
    shape({std::u32string_view(one, 1), size, bold, italic, false, 0}, glyphs);
    if (glyphs.empty()) {
        return {};
    }
    return rasterizeGlyph(glyphs[0].face, glyphs[0].glyph, size, bold, italic);
}

// The face id already fixes the style, so bold and italic change nothing. An unknown id, or a
// glyph that does not load or render, gives an empty bitmap.
GlyphBitmap ShapingFont::rasterizeGlyph(std::uint16_t faceId, std::uint32_t glyph, int size,
                                        bool bold, bool italic) const {
    std::lock_guard lock(mutex_);
    GlyphBitmap bitmap;
    if (faceId >= faces_.size()) {
        (void)bold;
        (void)italic;
        return bitmap;
    }
    Face& face = *faces_[faceId];
    setSize(face, size);
    const FT_Int32 flags = face.color ? FT_LOAD_COLOR : FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face.ft, glyph, flags) != 0) {
        return bitmap;
    }
    FT_GlyphSlot slot = face.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, face.color ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_LIGHT) != 0) {
        return bitmap;
    }
    const FT_Bitmap& b = slot->bitmap;
    const int width = static_cast<int>(b.width);
    const int height = static_cast<int>(b.rows);
    bitmap.offsetX = static_cast<float>(slot->bitmap_left);
    bitmap.offsetY = static_cast<float>(slot->bitmap_top);
    if (b.pixel_mode == FT_PIXEL_MODE_BGRA) {
        // A colour glyph at its font's one strike, premultiplied: brought to the size with a
        // box filter, in straight alpha.
        const float scale = face.scaleFor(std::clamp(size, 1, 1000));
        const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
        const int h =
            std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
        bitmap.width = w;
        bitmap.height = h;
        bitmap.color = true;
        bitmap.offsetX *= scale;
        bitmap.offsetY *= scale;
        bitmap.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
        for (int y = 0; y < h; ++y) {
            // Each target pixel averages the source pixels under it: from 128 rows to 32, row 1
            // reads rows 4 to 7. When the glyph grows, y0 + 1 keeps the span from being empty:
            // from 2 rows to 4, row 0 would otherwise run from 0 to 0.
            const int y0 = y * height / h;
            const int y1 = std::max(y0 + 1, (y + 1) * height / h);
            for (int x = 0; x < w; ++x) {
                const int x0 = x * width / w;
                const int x1 = std::max(x0 + 1, (x + 1) * width / w);
                double sum[4] = {0, 0, 0, 0};
                for (int sy = y0; sy < y1; ++sy) {
                    const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(sy) * b.pitch;
                    for (int sx = x0; sx < x1; ++sx) {
                        for (int k = 0; k < 4; ++k) {
                            sum[k] += row[sx * 4 + k];
                        }
                    }
                }
                const double n = static_cast<double>((y1 - y0) * (x1 - x0));
                // Averaging premultiplied colours weights each by its alpha, so transparent
                // neighbours do not darken the edges, and dividing by alpha restores the strength.
                // Red 64 at alpha 128 gives 127. At alpha 0 the pixel keeps its zeros.
                const double alpha = sum[3] / n;
                std::uint8_t* px = &bitmap.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                if (alpha > 0) {
                    // BGRA premultiplied to RGBA straight.
                    px[0] = static_cast<std::uint8_t>(std::min(255.0, sum[2] / n * 255.0 / alpha));
                    px[1] = static_cast<std::uint8_t>(std::min(255.0, sum[1] / n * 255.0 / alpha));
                    px[2] = static_cast<std::uint8_t>(std::min(255.0, sum[0] / n * 255.0 / alpha));
                    px[3] = static_cast<std::uint8_t>(std::lround(alpha));
                }
            }
        }
        return bitmap;
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
        for (int x = 0; x < width; ++x) {
            // A one-bit bitmap packs eight pixels to a byte with the leftmost in the highest bit:
            // x = 10 reads row[1] with the mask 0x20.
            const std::uint8_t value =
                b.pixel_mode == FT_PIXEL_MODE_MONO
                    ? static_cast<std::uint8_t>((row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0)
                    : row[x];
            bitmap.coverage[static_cast<std::size_t>(y) * width + x] = value;
        }
    }
    return bitmap;
}

std::string ShapingFont::faceFile(std::uint16_t face) const {
    std::lock_guard lock(mutex_);
    return face < faces_.size() ? faces_[face]->file : std::string();
}

}  // namespace engine
