// DejaVu Sans through SDL2_ttf.
#include "host/sdl/SdlFont.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Files.h"

namespace host {

struct SdlFont::TtfFont {
    TTF_Font* font = nullptr;
    ~TtfFont() {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
    }
};

namespace {

const char* const folders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                               "/usr/share/fonts/TTF", "/usr/local/share/fonts"};
const char* const files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf"};
// The same faces asked of fontconfig, for systems that keep fonts elsewhere. The
// patterns are fixed: nothing from outside reaches the command.
const char* const patterns[] = {"DejaVu Sans:style=Book", "DejaVu Sans:style=Bold",
                                "DejaVu Sans:style=Oblique", "DejaVu Sans:style=Bold Oblique"};

// The file fontconfig picks for a pattern, when it is a DejaVu Sans face that exists.
std::string fontconfigMatch(const char* pattern) {
    const std::string command = std::string("fc-match -f '%{file}' '") + pattern + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string path;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        path += buffer;
    }
    pclose(pipe);
    // fontconfig answers with its nearest font even when DejaVu Sans is missing.
    const bool dejaVu = path.find("DejaVuSans") != std::string::npos;
    return dejaVu && engine::fileExists(path) ? path : std::string();
}

}  // namespace

std::unique_ptr<SdlFont> SdlFont::openDejaVuSans(std::string* error) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        if (error != nullptr) {
            *error = std::string("the font library does not start: ") + TTF_GetError();
        }
        return nullptr;
    }
    std::unique_ptr<SdlFont> font(new SdlFont());
    for (const char* folder : folders) {
        const std::string regular = std::string(folder) + "/" + files[0];
        if (!engine::fileExists(regular)) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const std::string path = std::string(folder) + "/" + files[i];
            font->paths_[i] = engine::fileExists(path) ? path : regular;
        }
        break;
    }
    if (font->paths_[0].empty()) {
        if (const std::string regular = fontconfigMatch(patterns[0]); !regular.empty()) {
            for (int i = 0; i < 4; ++i) {
                const std::string path = i == 0 ? regular : fontconfigMatch(patterns[i]);
                font->paths_[i] = path.empty() ? regular : path;
            }
        }
    }
    if (font->paths_[0].empty()) {
        if (error != nullptr) {
            *error = "DejaVu Sans is not installed (Debian: apt-get install fonts-dejavu-core)";
        }
        return nullptr;
    }
    if (font->face(14, false, false) == nullptr) {
        if (error != nullptr) {
            *error = font->paths_[0] + " does not open: " + TTF_GetError();
        }
        return nullptr;
    }
    return font;
}

SdlFont::~SdlFont() {
    std::lock_guard lock(mutex_);
    faces_.clear();
}

SdlFont::TtfFont* SdlFont::face(int size, bool bold, bool italic) const {
    size = std::clamp(size, 1, 1000);
    std::lock_guard lock(mutex_);
    auto& slot = faces_[{size, bold, italic}];
    if (!slot) {
        slot = std::make_unique<TtfFont>();
        slot->font = TTF_OpenFont(paths_[(bold ? 1 : 0) + (italic ? 2 : 0)].c_str(), size);
        if (slot->font != nullptr) {
            // Light hinting keeps the glyphs' shapes and widths as they scale, so text laid
            // out at one size reads the same rasterised at the window's size.
            TTF_SetFontHinting(slot->font, TTF_HINTING_LIGHT);
        }
    }
    return slot->font != nullptr ? slot.get() : nullptr;
}

engine::GlyphMetrics SdlFont::glyph(char32_t codePoint, int size, bool bold, bool italic) const {
    TtfFont* f = face(size, bold, italic);
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (f == nullptr || TTF_GlyphMetrics32(f->font, static_cast<Uint32>(codePoint), &minX, &maxX,
                                           &minY, &maxY, &advance) != 0) {
        return {static_cast<float>(size) / 2};  // a glyph the font lacks still takes room
    }
    return {static_cast<float>(advance)};
}

float SdlFont::ascent(int size) const {
    TtfFont* f = face(size, false, false);
    return f != nullptr ? static_cast<float>(TTF_FontAscent(f->font)) : static_cast<float>(size);
}

engine::GlyphBitmap SdlFont::rasterize(char32_t codePoint, int size, bool bold, bool italic) const {
    engine::GlyphBitmap bitmap;
    TtfFont* f = face(size, bold, italic);
    if (f == nullptr) {
        return bitmap;
    }
    SDL_Surface* rendered = nullptr;
    {
        // One rasterisation at a time: a face is not shared between threads.
        std::lock_guard lock(mutex_);
        rendered = TTF_RenderGlyph32_Blended(f->font, static_cast<Uint32>(codePoint),
                                             SDL_Color{255, 255, 255, 255});
    }
    if (rendered == nullptr) {
        return bitmap;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (rgba == nullptr) {
        return bitmap;
    }
    bitmap.width = rgba->w;
    bitmap.height = rgba->h;
    // The surface is the glyph's whole cell: its top stands an ascent above the baseline.
    bitmap.offsetY = static_cast<float>(TTF_FontAscent(f->font));
    bitmap.coverage.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row =
            static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            bitmap.coverage[static_cast<std::size_t>(y * rgba->w + x)] = row[x * 4 + 3];
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return bitmap;
}

float SdlFont::lineHeight(int size) const {
    TtfFont* f = face(size, false, false);
    return f != nullptr ? static_cast<float>(TTF_FontLineSkip(f->font))
                        : static_cast<float>(size) * 1.2f;
}

}  // namespace host
