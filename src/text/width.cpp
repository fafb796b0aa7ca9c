/*
 * Converts between full-width and half-width forms one code point at a time, shifting
 * U+FF01..U+FF5E by a fixed offset and swapping U+3000 with the space.
 */
#include "text/width.h"

#include <algorithm>

namespace quillmark {
namespace {

constexpr char32_t kIdeographicSpace = 0x3000;
constexpr char32_t kWidthOffset = 0xFEE0;  // U+FF01 - U+0021

char32_t toHalfWidth(char32_t c) {
    if (c == kIdeographicSpace) {
        return U' ';
    }
    // U+FF21 minus 0xFEE0 gives U+0041; code points outside both ranges pass through unchanged.
    return c >= 0xFF01 && c <= 0xFF5E ? c - kWidthOffset : c;
}

char32_t toFullWidth(char32_t c) {
    if (c == U' ') {
        return kIdeographicSpace;
    }
    return c >= 0x21 && c <= 0x7E ? c + kWidthOffset : c;
}

}  // namespace

std::u32string strQ2B(std::u32string_view text) {
    std::u32string out(text.size(), U'\0');
    std::transform(text.begin(), text.end(), out.begin(), toHalfWidth);
    return out;
}

std::u32string strB2Q(std::u32string_view text) {
    std::u32string out(text.size(), U'\0');
    std::transform(text.begin(), text.end(), out.begin(), toFullWidth);
    return out;
}

}  // namespace quillmark
