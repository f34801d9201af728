// UTF-8 code points for the line scanner: decoding, white space, upper-case letters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace script {

struct CodePoint {
    char32_t value;
    std::size_t offset;  // first byte in the text
    std::size_t length;  // bytes
};

// The code point starting at `offset`; a byte that starts no valid sequence reads as
// U+FFFD of length 1.
CodePoint decodeAt(std::string_view text, std::size_t offset);
// Appends the code point's UTF-8 bytes.
void appendUtf8(std::string& out, char32_t c);
bool isWhiteSpace(char32_t c);
// Unicode category "upper-case letter", whatever the process locale.
bool isUpperCaseLetter(char32_t c);
// The text without leading and trailing white space, and the offset where it began.
std::string_view trimWhiteSpace(std::string_view text, std::size_t* leading = nullptr);
// The number of UTF-16 code units the text would take.
std::size_t utf16Length(std::string_view text);
// The byte offset of the first byte that starts no valid UTF-8 sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view text);
// Whether an XML document can carry the character as it is and read it back unchanged:
// not the C0 controls but tab and line feed, not carriage return (XML readers turn it into
// a line feed), not U+FFFE or U+FFFF.
bool xmlCarries(char32_t c);
// The first code point of valid UTF-8 text that XML cannot carry as it is, or none.
std::optional<CodePoint> firstCharacterXmlCannotCarry(std::string_view text);
// The text with every byte that starts no valid sequence replaced by U+FFFD, so that what a
// story line carries on (into saves, flags, the screen) is always valid UTF-8.
std::string validUtf8(std::string text);

}  // namespace script
