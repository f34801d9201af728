// Text labels and their kept layout.
#include "engine/ui/Text.h"

namespace engine {

const TextLayoutResult& Text::layout(const FontFace& font, float width) const {
    const float effectiveWidth = wrap ? width : 0;
    if (laidFont_ != &font || laidSize_ != fontSize || laidWidth_ != effectiveWidth ||
        laidVisible_ != maxVisibleCharacters || laidWrap_ != wrap || laidText_ != text) {
        laid_ = layoutText(text, font, fontSize, effectiveWidth, richText, maxVisibleCharacters);
        laidFont_ = &font;
        laidSize_ = fontSize;
        laidWidth_ = effectiveWidth;
        laidVisible_ = maxVisibleCharacters;
        laidWrap_ = wrap;
        laidText_ = text;
        ++layouts_;
    }
    return laid_;
}

}  // namespace engine
