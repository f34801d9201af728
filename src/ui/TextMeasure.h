// How large a text shows, for the screens that size their boxes around texts (bubbles, the
// send box, the credits' lines), and how many characters a typewriter counts.
#pragma once

#include <string_view>

namespace ui {

struct TextSize {
    float width = 0;
    float height = 0;
};
// How large a text shows at a font size when wrapped at `maxWidth`, measured with the
// screen's font at the output's scale (estimated when there is no font, as headless).
TextSize measureText(std::string_view text, int fontSize, float maxWidth, bool richText = true);
// Characters (code points) of a UTF-8 text, as the visible count of a label counts them.
long characterCount(std::string_view text);

}  // namespace ui
