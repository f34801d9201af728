// SdlFont: the font seam of text layout, on SDL2_ttf with DejaVu Sans found at run time.
// It needs no window, so the null host and the tools measure text exactly as the game does.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "engine/text/TextLayout.h"

namespace host {

class SdlFont final : public engine::FontFace {
public:
    // DejaVu Sans from the places Debian and fontconfig put it; none (and the reason) when
    // it cannot be found or opened.
    static std::unique_ptr<SdlFont> openDejaVuSans(std::string* error);
    ~SdlFont() override;

    engine::GlyphMetrics glyph(char32_t codePoint, int size, bool bold, bool italic) const override;
    float lineHeight(int size) const override;
    float ascent(int size) const override;
    engine::GlyphBitmap rasterize(char32_t codePoint, int size, bool bold,
                                  bool italic) const override;
    const std::string& regularPath() const { return paths_[0]; }

private:
    struct TtfFont;
    SdlFont() = default;
    TtfFont* face(int size, bool bold, bool italic) const;

    // Regular, bold, oblique, bold oblique; a missing style falls back to the regular file.
    std::string paths_[4];
    mutable std::mutex mutex_;
    mutable std::map<std::tuple<int, bool, bool>, std::unique_ptr<TtfFont>> faces_;
};

}  // namespace host
