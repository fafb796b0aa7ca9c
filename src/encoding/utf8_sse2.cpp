// UTF-8 16 bytes at a time with SSE2, which every x86-64 processor has. SSE2
// has no byte shuffle for the lookup method's tables, so each rule of
// Unicode's table of well-formed sequences is a comparison here.

#include "encoding/utf8_kernels.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quillmark {
// Named, so that the two paths' helpers of one name never meet.
namespace sse2 {
namespace {

inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i bytes(int value) {
    return _mm_set1_epi8(static_cast<char>(value));
}

// The bytes of in moved up by n places, the last n of prev coming in first.
template <int n>
inline __m128i before(__m128i in, __m128i prev) {
    return _mm_or_si128(_mm_slli_si128(in, n), _mm_srli_si128(prev, 16 - n));
}

// Where the byte before is a and this one compares to b as asked (signed:
// trail bytes 80..BF are -128..-65 then).
inline __m128i afterLeadBelow(__m128i prev1, int a, __m128i in, int b) {
    return _mm_and_si128(_mm_cmpeq_epi8(prev1, bytes(a)), _mm_cmplt_epi8(in, bytes(b)));
}

inline __m128i afterLeadAbove(__m128i prev1, int a, __m128i in, int b) {
    return _mm_and_si128(_mm_cmpeq_epi8(prev1, bytes(a)), _mm_cmpgt_epi8(in, bytes(b)));
}

inline bool anySet(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

// Nonzero where the byte before is C0, C1, E0, ED or F0..FF: a byte that
// never occurs, or a lead whose second byte has a narrower range than 80..BF.
// Chinese text has none of them.
inline __m128i unusualLeads(__m128i prev1) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(prev1, bytes(0xFE)), bytes(0xC0)),
                     _mm_cmpeq_epi8(prev1, bytes(0xE0))),
        _mm_or_si128(_mm_cmpeq_epi8(prev1, bytes(0xED)), _mm_subs_epu8(prev1, bytes(0xEF))));
}

// The errors after those bytes: C0, C1 and F5..FF (a byte that never occurs
// is always followed by one in error, or ends the block, which then ends
// inside a sequence), overlong forms, surrogates and values above U+10FFFF.
inline __m128i unusualErrors(__m128i in, __m128i prev1) {
    __m128i errors = _mm_subs_epu8(prev1, bytes(0xF4));
    errors = _mm_or_si128(errors, _mm_cmpeq_epi8(_mm_and_si128(prev1, bytes(0xFE)), bytes(0xC0)));
    errors = _mm_or_si128(errors, afterLeadBelow(prev1, 0xE0, in, 0xA0));
    errors = _mm_or_si128(errors, afterLeadAbove(prev1, 0xED, in, 0x9F));
    errors = _mm_or_si128(errors, afterLeadBelow(prev1, 0xF0, in, 0x90));
    return _mm_or_si128(errors, afterLeadAbove(prev1, 0xF4, in, 0x8F));
}

// Nonzero at each byte of in that is in error after the bytes before it.
inline __m128i blockErrors(__m128i in, __m128i prev) {
    const __m128i prev1 = before<1>(in, prev);
    // The top bit set where a lead byte 1, 2 or 3 back asks for a trail byte
    // here, and where this is one: the two must agree.
    const __m128i needsTrail =
        _mm_or_si128(_mm_or_si128(_mm_subs_epu8(prev1, bytes(0xC0 - 0x80)),
                                  _mm_subs_epu8(before<2>(in, prev), bytes(0xE0 - 0x80))),
                     _mm_subs_epu8(before<3>(in, prev), bytes(0xF0 - 0x80)));
    const __m128i isTrail = _mm_andnot_si128(_mm_add_epi8(in, in), in);
    const __m128i errors = _mm_and_si128(_mm_xor_si128(needsTrail, isTrail), bytes(0x80));
    return anySet(unusualLeads(prev1)) ? _mm_or_si128(errors, unusualErrors(in, prev1)) : errors;
}

// Nonzero when the block ends inside a sequence.
inline __m128i endsCut(__m128i in) {
    const __m128i last = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                       static_cast<char>(0xC0 - 1));
    return _mm_subs_epu8(in, last);
}

std::size_t wellFormedPrefix(const unsigned char* p, std::size_t n) {
    __m128i prev = _mm_setzero_si128();
    __m128i cut = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i in = load(p + i);
        __m128i errors;
        if (_mm_movemask_epi8(in) == 0) {  // ASCII: only a cut sequence before it can be wrong
            errors = cut;
            cut = _mm_setzero_si128();
        } else {
            errors = blockErrors(in, prev);
            cut = endsCut(in);
        }
        if (anySet(errors)) {
            break;
        }
        prev = in;
    }
    return i - cutSequenceAt(p, i);
}

constexpr std::uint64_t kEveryThird = 0x249;                 // 0, 3, 6, 9: four 3-byte sequences
constexpr std::uint64_t kSixteenThreeByte = 0x249249249249;  // 0, 3, ..., 45

// Bit k set where byte k of the 64 at p is ASCII, and where it starts a
// 3-byte sequence.
struct Kinds {
    std::uint64_t ascii = 0;
    std::uint64_t threeByte = 0;
};

inline Kinds kindsOf(const unsigned char* p) {
    Kinds kinds;
    for (int k = 0; k < 4; ++k) {
        const __m128i in = load(p + 16 * k);
        const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(in));
        const auto lead = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(in, bytes(0xF0)), bytes(0xE0))));
        kinds.ascii |= std::uint64_t{high} << (16 * k);
        kinds.threeByte |= std::uint64_t{lead} << (16 * k);
    }
    kinds.ascii = ~kinds.ascii;
    return kinds;
}

// The four code points of 12 bytes that hold only 3-byte sequences, or the
// first of them that do: each sequence is moved into a 4-byte lane by whole
// register shifts, as SSE2 cannot shuffle bytes.
inline void putFourThreeByte(__m128i in, char32_t* o) {
    const __m128i lane = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i spread =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(in, lane),
                                  _mm_and_si128(_mm_slli_si128(in, 1), _mm_slli_si128(lane, 4))),
                     _mm_or_si128(_mm_and_si128(_mm_slli_si128(in, 2), _mm_slli_si128(lane, 8)),
                                  _mm_and_si128(_mm_slli_si128(in, 3), _mm_slli_si128(lane, 12))));
    const __m128i first = _mm_slli_epi32(_mm_and_si128(spread, _mm_set1_epi32(0x0F)), 12);
    const __m128i second = _mm_and_si128(_mm_srli_epi32(spread, 2), _mm_set1_epi32(0xFC0));
    const __m128i third = _mm_and_si128(_mm_srli_epi32(spread, 16), _mm_set1_epi32(0x3F));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_or_si128(_mm_or_si128(first, second), third));
}

// The 16 bytes as 16 code points, ASCII or not.
inline void putWidened(__m128i in, char32_t* o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(in, zero);
    const __m128i high = _mm_unpackhi_epi8(in, zero);
    auto* out = reinterpret_cast<__m128i*>(o);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, zero));
}

// Each step takes a run of ASCII or of 3-byte sequences (most Chinese text),
// writing a whole vector of which only the run's part stays, or else one
// sequence. The bytes of a 64-byte block are sorted once, so that a step
// only shifts bits instead of waiting for a load and compare after the last.
char32_t* decodeWellFormed(const unsigned char* p, std::size_t n, char32_t* o, char32_t* outEnd) {
    std::size_t i = 0;
    while (i + 64 <= n && outEnd - o >= 64) {
        const Kinds kinds = kindsOf(p + i);
        if ((kinds.threeByte & kSixteenThreeByte) == kSixteenThreeByte) {  // the usual block
            for (int k = 0; k < 4; ++k) {
                putFourThreeByte(load(p + i + 12 * k), o + 4 * k);
            }
            o += 16;
            i += 48;
            continue;
        }
        std::size_t j = 0;
        while (j < 48) {
            const std::uint64_t ascii = kinds.ascii >> j;
            const std::uint64_t threeByte = kinds.threeByte >> j;
            if ((ascii & 1u) != 0) {
                const auto run = std::min<std::size_t>(std::countr_zero(~ascii), 16);
                putWidened(load(p + i + j), o);
                o += run;
                j += run;
            } else if ((threeByte & 1u) != 0) {
                const auto bytes = static_cast<std::size_t>(
                    std::countr_zero((~threeByte & kEveryThird) | (std::uint64_t{1} << 12)));
                putFourThreeByte(load(p + i + j), o);
                o += bytes / 3;
                j += bytes;
            } else {
                char32_t cp = 0;
                j += decodeWellFormedSequence(p + i + j, cp);
                *o++ = cp;
            }
        }
        i += j;
    }
    while (i < n) {
        char32_t cp = 0;
        i += decodeWellFormedSequence(p + i, cp);
        *o++ = cp;
    }
    return o;
}

std::size_t countLeads(const unsigned char* p, std::size_t n) {
    std::size_t trails = 0;
    std::size_t i = 0;
    while (i + 16 <= n) {
        // Per-byte counters, summed before they can overflow.
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(load(p + i), bytes(0xC0)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        trails += static_cast<std::size_t>(_mm_cvtsi128_si64(sums) +
                                           _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; i < n; ++i) {
        trails += (p[i] & 0xC0) == 0x80;
    }
    return n - trails;
}

}  // namespace
}  // namespace sse2

const Utf8Kernels& sse2Utf8Kernels() {
    static constexpr Utf8Kernels kKernels{sse2::wellFormedPrefix, sse2::decodeWellFormed,
                                          sse2::countLeads};
    return kKernels;
}

}  // namespace quillmark

#endif
