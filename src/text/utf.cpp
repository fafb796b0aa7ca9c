#include "text/utf.h"

namespace quillmark {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // escaped byte b is U+DC00 + b (b >= 0x80)

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length and minimum value of the sequence a lead byte starts, or 0 when it
// cannot start one.
int sequenceLength(unsigned char lead, char32_t& minimum) {
    if (lead < 0x80) {
        minimum = 0;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        minimum = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        minimum = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        minimum = 0x10000;
        return 4;
    }
    return 0;
}

}  // namespace

std::u32string utf8ToU32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += static_cast<char32_t>(lead);
            ++i;
            continue;
        }
        char32_t minimum = 0;
        const int len = sequenceLength(lead, minimum);
        bool valid = len > 1 && i + len <= n;
        char32_t cp = 0;
        if (valid) {
            cp = lead & (0x7F >> len);
            for (int k = 1; k < len && valid; ++k) {
                valid = isContinuation(p[i + k]);
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (valid) {
            out += cp;
            i += len;
        } else {
            out += kEscapeBase + lead;
            ++i;
        }
    }
    return out;
}

std::string u32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
            out += static_cast<char>(cp - kEscapeBase);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += "\xEF\xBF\xBD";  // not a code point: U+FFFD
        }
    }
    return out;
}

}  // namespace quillmark
