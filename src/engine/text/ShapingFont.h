// ShapingFont: the game's text font. DejaVu Sans in its four styles from the packaged
// resources (Latin, Greek, Cyrillic, Hebrew, Arabic...), shaped with HarfBuzz over FreeType
// (kerning, ligatures, joined Arabic, combining marks), and for characters it lacks the
// system's fonts as fontconfig finds them (CJK, colour emoji), each face opened once. A
// character no font has shows the replacement glyph "�". The same font serves the window,
// the headless host and the tools, so text measures and draws alike everywhere.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Result.h"
#include "engine/text/TextLayout.h"

namespace engine {

class ShapingFont final : public FontFace {
public:
    // The styles from `fontsFolder` (DejaVuSans.ttf, -Bold, -Oblique, -BoldOblique; a
    // missing style falls back to the regular one), or the reason there is no font: the
    // regular face is missing.
    static Result<std::unique_ptr<ShapingFont>> open(const std::string& fontsFolder);
    ~ShapingFont() override;
    ShapingFont(const ShapingFont&) = delete;
    ShapingFont& operator=(const ShapingFont&) = delete;

    GlyphMetrics glyph(char32_t codePoint, int size, bool bold, bool italic) const override;
    float lineHeight(int size) const override;
    float ascent(int size) const override;
    GlyphBitmap rasterize(char32_t codePoint, int size, bool bold, bool italic) const override;
    void shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const override;
    GlyphBitmap rasterizeGlyph(std::uint16_t face, std::uint32_t glyph, int size, bool bold,
                               bool italic) const override;

    // The file of a face shape() gave, for tests and the log.
    std::string faceFile(std::uint16_t face) const;

private:
    struct Face;
    struct Library;
    ShapingFont();
    // The face that draws the character in this style: the style's own, else a fallback,
    // else none. An emoji looks for a colour font first.
    std::uint16_t faceFor(char32_t codePoint, bool emoji, bool bold, bool italic) const;
    std::uint16_t addFace(const std::string& file, int index) const;
    void setSize(Face& face, int size) const;

    std::unique_ptr<Library> library_;
    mutable std::vector<std::unique_ptr<Face>> faces_;  // 0 to 3: the styles
    mutable std::map<char32_t, int> fallbackOf_;        // -1: no font has it
    mutable std::map<std::pair<std::string, int>, std::uint16_t> opened_;
    // FreeType and HarfBuzz objects are not for two threads at once.
    mutable std::recursive_mutex mutex_;
};

}  // namespace engine
