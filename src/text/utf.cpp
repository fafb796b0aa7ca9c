#include "text/utf.h"

#include <cstdint>
#include <cstring>

namespace quillmark {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // escaped byte b is U+DC00 + b (b >= 0x80)

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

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

// Decodes the sequence at p[i] (lead >= 0x80): the code point or the escaped
// lead byte, and how many bytes it took.
char32_t decodeSequence(const unsigned char* p, std::size_t i, std::size_t n, int& taken) {
    const unsigned char lead = p[i];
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
    taken = valid ? len : 1;
    return valid ? cp : kEscapeBase + lead;
}

// The common three-byte form (all CJK), checked in one go; 0 when p does not
// start a valid one.
char32_t threeByte(const unsigned char* p) {
    if ((p[0] & 0xF0) != 0xE0 || !isContinuation(p[1]) || !isContinuation(p[2])) {
        return 0;
    }
    const char32_t cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return cp >= 0x800 && !(cp >= 0xD800 && cp <= 0xDFFF) ? cp : 0;
}

char* encodeOne(char32_t cp, char* w) {
    if (cp < 0x80) {
        *w++ = static_cast<char>(cp);
    } else if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
        *w++ = static_cast<char>(cp - kEscapeBase);
    } else if (cp < 0x800) {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        std::memcpy(w, "\xEF\xBF\xBD", 3);  // not a code point: U+FFFD
        w += 3;
    }
    return w;
}

}  // namespace

// Both conversions write through a small local block and append it, so the
// output buffer is touched only where text lands (no zero-filling of a worst-case size).
constexpr std::size_t kBlock = 4096;

void appendUtf8AsU32(std::string_view utf8, std::u32string& out) {
    out.reserve(out.size() + utf8.size());  // never more code points than bytes
    char32_t block[kBlock + 8];
    char32_t* w = block;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        if (w >= block + kBlock) {
            out.append(block, w);
            w = block;
        }
        if (i + 8 <= n && eightAscii(p + i)) {
            for (int k = 0; k < 8; ++k) {
                *w++ = p[i + k];
            }
            i += 8;
        } else if (p[i] < 0x80) {
            *w++ = p[i++];
        } else if (char32_t cp = i + 3 <= n ? threeByte(p + i) : 0; cp != 0) {
            *w++ = cp;
            i += 3;
        } else {
            int taken = 1;
            *w++ = decodeSequence(p, i, n, taken);
            i += static_cast<std::size_t>(taken);
        }
    }
    out.append(block, w);
}

void appendU32AsUtf8(std::u32string_view text, std::string& out) {
    out.reserve(out.size() + text.size() * 3);
    char block[4 * kBlock];
    char* w = block;
    for (const char32_t cp : text) {
        if (w > block + sizeof block - 4) {
            out.append(block, w);
            w = block;
        }
        w = encodeOne(cp, w);
    }
    out.append(block, w);
}

std::u32string utf8ToU32(std::string_view utf8) {
    std::u32string out;
    appendUtf8AsU32(utf8, out);
    return out;
}

std::string u32ToUtf8(std::u32string_view text) {
    std::string out;
    appendU32AsUtf8(text, out);
    return out;
}

}  // namespace quillmark
