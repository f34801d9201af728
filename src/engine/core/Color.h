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

}  // namespace engine
