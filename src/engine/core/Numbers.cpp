// Numbers: locale-independent formatting and parsing through <charconv>.
#include "engine/core/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace engine {

namespace {

// Converts numbers to and from text with to_chars and from_chars, which ignore the locale. Two
// templates do the work and the public functions only pick the type. Special values are written as
// NaN, INF and -INF, spellings the parser takes back, so a formatted value can be read again.
template <typename T>
std::string formatShortest(T value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    char buffer[64];
    // Without a precision, to_chars picks the shorter of fixed and scientific form: 0.1f gives
    // 0.1, and 100000 gives 1e+05.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars takes no leading "+"; accept it as other readers of our files do.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') {
            return std::nullopt;
        }
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (text == "INF" || text == "Infinity") {
            return std::numeric_limits<T>::infinity();
        }
        if (text == "-INF" || text == "-Infinity") {
            return -std::numeric_limits<T>::infinity();
        }
        if (text == "NaN") {
            return std::numeric_limits<T>::quiet_NaN();
        }
    }
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if constexpr (std::is_floating_point_v<T>) {
        // Every NaN reads as the one quiet NaN: its sign and payload are not kept, as the
        // written form ("NaN") has neither, so a value read, written and read again is the
        // same value.
        if (std::isnan(value)) {
            return std::numeric_limits<T>::quiet_NaN();
        }
    }
    return value;
}

}  // namespace

std::string formatFloat(float value) {
    return formatShortest(value);
}
std::string formatDouble(double value) {
    return formatShortest(value);
}
std::optional<float> parseFloat(std::string_view text) {
    return parseNumber<float>(text);
}
std::optional<double> parseDouble(std::string_view text) {
    return parseNumber<double>(text);
}
std::optional<std::int32_t> parseInt32(std::string_view text) {
    return parseNumber<std::int32_t>(text);
}
std::optional<std::int64_t> parseInt64(std::string_view text) {
    return parseNumber<std::int64_t>(text);
}

}  // namespace engine
