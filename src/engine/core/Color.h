// Color32: a colour of 8-bit red, green, blue and alpha, as scenes and actors store it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend bool operator==(const Color32&, const Color32&) = default;
};

// "#RRGGBB" or "#RRGGBBAA" in hexadecimal digits of either case.
std::optional<Color32> parseHexColor(std::string_view text);

// The relative luminance of a colour's red, green and blue (alpha left out), from 0 for black
// to 1 for white, as readers' eyes weigh the three after undoing the sRGB curve.
double relativeLuminance(Color32 c);
// How far two colours stand apart for reading, from 1 (the same) to 21 (black on white): the
// lighter luminance plus 0.05 over the darker plus 0.05. Body text wants 4.5, strong text 7.
double contrastRatio(Color32 a, Color32 b);
// `top` drawn at its alpha over the opaque `under`: the colour the eye gets.
Color32 blendOver(Color32 top, Color32 under);

}  // namespace engine
