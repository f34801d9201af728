// Numbers as text, the same whatever the locale: "." as decimal point, floats in the
// shortest form that reads back to the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string formatFloat(float value);
std::string formatDouble(double value);
std::optional<float> parseFloat(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
// Whole text must be an integer in range: optional sign, digits.
std::optional<std::int32_t> parseInt32(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace engine
