#pragma once

#include <cstddef>
#include <vector>

namespace quillmark {

// The ways the UTF-8 check and decoding run: byte by byte, or 16 or 32 bytes
// at a time where the processor can.
enum class Utf8Path { Scalar, Sse2, Avx2 };

// The vector half of a path. It vouches only for well-formed bytes; whatever
// it stops at is decided byte by byte, so that an ill-formed sequence is met
// exactly as the byte-by-byte decoder meets it.
struct Utf8Kernels {
    // The length of a prefix of p (which starts a sequence) made of whole
    // well-formed sequences: up to the block that holds the first error, or
    // to the last whole block when there is none.
    std::size_t (*wellFormedPrefix)(const unsigned char* p, std::size_t n);
    // Appends the code points of n well-formed bytes that end a sequence at
    // out, which has room up to outEnd; returns the end of what it wrote.
    char32_t* (*decodeWellFormed)(const unsigned char* p, std::size_t n, char32_t* out,
                                  char32_t* outEnd);
    // How many of the bytes are not trail bytes.
    std::size_t (*countLeads)(const unsigned char* p, std::size_t n);
};

#if defined(__x86_64__)
const Utf8Kernels& sse2Utf8Kernels();
const Utf8Kernels& avx2Utf8Kernels();  // only where the processor has AVX2
#endif

// The paths this build and processor can run, the byte-by-byte one first.
std::vector<Utf8Path> availableUtf8Paths();

// The path the UTF-8 functions take: the fastest one, unless a test chose.
Utf8Path utf8PathInUse();

// Tests and benchmarks compare the paths: the UTF-8 functions take path from
// now on. False, and nothing changes, where it is not available.
bool useUtf8PathForTesting(Utf8Path path);

// The code point of the well-formed sequence at p; returns its length.
inline std::size_t decodeWellFormedSequence(const unsigned char* p, char32_t& cp) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 < 0xE0) {
        cp = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 < 0xF0) {
        cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
         (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
}

// The bytes of a sequence the end of well-formed bytes cuts (0 to 3).
inline std::size_t cutSequenceAt(const unsigned char* p, std::size_t end) {
    if (end >= 1 && p[end - 1] >= 0xC0) {
        return 1;
    }
    if (end >= 2 && p[end - 2] >= 0xE0) {
        return 2;
    }
    return end >= 3 && p[end - 3] >= 0xF0 ? 3 : 0;
}

}  // namespace quillmark
