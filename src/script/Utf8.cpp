// UTF-8 helpers of the line scanner.
#include "script/Utf8.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace script {

// Turns UTF-8 bytes into code points and back, and answers questions about whole texts. The
// trimming, the UTF-16 count and the XML search walk a text with decodeAt, which gives a length of
// at least 1 even for a broken byte, so each walk moves on and ends. decodeAt reads its first byte
// unchecked: the offset must lie below the text's size. The validity search uses utf8proc instead,
// and validUtf8 repeats that search to replace each bad byte.
CodePoint decodeAt(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char b0 = byte(offset);
    if (b0 < 0x80) {
        return {b0, offset, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        value = b0 & 0x1F;
        // The least value that needs this length: C0 80 would give 0, below 0x80, and is refused
        // as overlong.
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        value = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        value = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return {U'\uFFFD', offset, 1};
    }
    // A sequence cut short by the end of the text gives up its lead byte alone; the bytes after it
    // are then read on their own.
    if (offset + length > text.size()) {
        return {U'\uFFFD', offset, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(offset + i);
        if ((b & 0xC0) != 0x80) {
            return {U'\uFFFD', offset, 1};
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03, then 0x03 << 6 | 0x29 gives
        // 0xE9.
        value = (value << 6) | (b & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {U'\uFFFD', offset, 1};
    }
    return {value, offset, length};
}

// The thresholds match decodeAt's minimums, so each value takes its shortest form: U+20AC is below
// 0x10000 and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isUpperCaseLetter(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z';
    }
    // The Unicode category itself (Lu), the same on every system and in every locale.
    return c <= 0x10FFFF &&
           utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU;
}

// When all is white space the result is empty and leading gets the text's size. leading may be
// null.
std::string_view trimWhiteSpace(std::string_view text, std::size_t* leading) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decodeAt(text, begin);
        if (!isWhiteSpace(cp.value)) {
            break;
        }
        begin += cp.length;
    }
    // A line that ends in an ASCII character (most do) is trimmed from its end: such a byte
    // is always a character of its own, whatever stands before it.
    std::size_t last = text.size();
    while (last > begin && static_cast<unsigned char>(text[last - 1]) < 0x80) {
        if (!isWhiteSpace(static_cast<unsigned char>(text[last - 1]))) {
            if (leading != nullptr) {
                *leading = begin;
            }
            return text.substr(begin, last - begin);
        }
        --last;
    }
    // What is left, if anything, ends in a non-ASCII byte, which can't be judged alone, so decode
    // forward and remember the end of the last character that isn't white space. For 61 C2 A0 20,
    // last has dropped to 3 and end stays at 1.
    std::size_t end = begin;
    for (std::size_t i = begin; i < last;) {
        const CodePoint cp = decodeAt(text, i);
        i += cp.length;
        if (!isWhiteSpace(cp.value)) {
            end = i;
        }
    }
    if (leading != nullptr) {
        *leading = begin;
    }
    return text.substr(begin, end - begin);
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = decodeAt(text, i);
        units += cp.value >= 0x10000 ? 2 : 1;
        i += cp.length;
    }
    return units;
}

std::size_t firstInvalidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Story text is mostly ASCII: eight bytes at a time while none has its high bit.
        while (text.size() - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            at += 8;
        }
        // The eight-byte steps may have used up the text, and text[at] below needs a byte.
        if (at >= text.size()) {
            break;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                             static_cast<utf8proc_ssize_t>(text.size() - at), &c);
        if (n <= 0) {
            return at;
        }
        at += static_cast<std::size_t>(n);
    }
    return std::string_view::npos;
}

std::string validUtf8(std::string text) {
    std::size_t bad = firstInvalidUtf8(text);
    if (bad == std::string_view::npos) {
        return text;  // the common case: nothing copied
    }
    std::string out = text.substr(0, bad);
    std::size_t at = bad;
    while (at < text.size()) {
        const std::string_view rest = std::string_view(text).substr(at);
        // bad now counts from the start of rest, not of text. For 61 FF 62 the first round finds
        // 0, adds U+FFFD and moves at from 1 to 2; the second finds none and adds 62.
        bad = firstInvalidUtf8(rest);
        if (bad == std::string_view::npos) {
            out += rest;
            break;
        }
        out += rest.substr(0, bad);
        out += "\xEF\xBF\xBD";
        at += bad + 1;
    }
    return out;
}

bool xmlCarries(char32_t c) {
    if (c < 0x20) {
        return c == '\t' || c == '\n';
    }
    return c != 0xFFFE && c != 0xFFFF;
}

// A broken byte decodes as U+FFFD, which XML carries, so it is not reported here.
std::optional<CodePoint> firstCharacterXmlCannotCarry(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decodeAt(text, at);
        if (!xmlCarries(c.value)) {
            return c;
        }
        at += c.length;
    }
    return std::nullopt;
}

}  // namespace script
