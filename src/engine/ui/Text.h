// Text: a text label of the screen: its UTF-8 text, font size and colour. Measuring,
// wrapping and drawing come with the layout and the draw list.
#pragma once

#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace engine {

class Text final : public Cloneable<Text> {
public:
    std::string text;
    int fontSize = 14;
    Color32 color{0, 0, 0, 255};
    bool raycastTarget = true;
};

}  // namespace engine
