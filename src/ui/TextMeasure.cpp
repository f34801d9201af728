// Text measuring with the screen's font.
#include "ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/core/Host.h"
#include "engine/text/TextLayout.h"

namespace ui {

long characterCount(std::string_view text) {
    return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TextSize measureText(std::string_view text, int fontSize, float maxWidth, bool richText) {
    const engine::FrameLoop* loop = engine::FrameLoop::current();
    const engine::Host* host = loop != nullptr ? loop->host() : nullptr;
    const engine::FontFace* font = host != nullptr ? host->font() : nullptr;
    if (font == nullptr) {
        // No font to measure with (a headless run without one): about half an em a
        // character, 1.3 lines, so bubbles still grow with their texts.
        const float perLine = std::max(1.0f, maxWidth / (0.5f * static_cast<float>(fontSize)));
        const float chars = static_cast<float>(characterCount(text));
        const float lines = std::max(1.0f, std::ceil(chars / perLine));
        return {std::min(maxWidth, chars * 0.5f * static_cast<float>(fontSize)),
                lines * 1.3f * static_cast<float>(fontSize)};
    }
    const float scale = host->pixelsPerUnit();
    thread_local engine::TextLayoutResult laid;
    if (scale == 1) {
        engine::layoutTextInto(laid, text, *font, fontSize, maxWidth, richText);
    } else {
        const engine::ScaledFontFace scaled(*font, scale);
        engine::layoutTextInto(laid, text, scaled, fontSize, maxWidth, richText);
    }
    return {laid.width, laid.height};
}

}  // namespace ui
