#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillmark {

// UTF-8 at the program's edges (file names, command-line arguments and output)
// to and from the code-point text the rules work on.
//
// Decoding never loses a byte: a byte that does not belong to a valid UTF-8
// sequence becomes U+DC80..U+DCFF, and encoding turns those back into the
// same byte, so a file name that is not valid UTF-8 survives the round trip.
std::u32string utf8ToU32(std::string_view utf8);
std::string u32ToUtf8(std::u32string_view text);

// The same conversions appending to a buffer, so a stream can reuse one.
void appendUtf8AsU32(std::string_view utf8, std::u32string& out);
void appendU32AsUtf8(std::u32string_view text, std::string& out);

// A Unicode scalar value: a code point UTF-8 holds (no surrogate, none above
// U+10FFFF).
inline bool isCharacter(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Whether the eight bytes at p are all ASCII, looked at as one word.
inline bool eightAscii(const unsigned char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// Whether c stands for a byte that was not UTF-8 (U+DC80..U+DCFF).
inline bool isEscapedByte(char32_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// A decimal digit 0-9, none of the other scripts' digits.
inline bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Convenience for literals and messages.
inline std::u32string operator""_u32(const char* s, std::size_t n) {
    return utf8ToU32(std::string_view(s, n));
}

}  // namespace quillmark
