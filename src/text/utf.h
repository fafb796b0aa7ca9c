#pragma once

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

// Convenience for literals and messages.
inline std::u32string operator""_u32(const char* s, std::size_t n) {
    return utf8ToU32(std::string_view(s, n));
}

}  // namespace quillmark
