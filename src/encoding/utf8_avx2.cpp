// UTF-8 32 bytes at a time with AVX2. The check is the lookup method of
// Keiser and Lemire: each byte's error follows from three table lookups (the
// high and low half of the byte before it and its own high half), and the
// third and fourth bytes of long sequences from the bytes two and three back.
// Built for baseline x86-64: only these functions ask for AVX2, and they run
// only where the processor has it.

#include "encoding/utf8_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#define QUILLMARK_AVX2 __attribute__((target("avx2")))

namespace quillmark {
// Named, so that the two paths' helpers of one name never meet.
namespace avx2 {
namespace {

// An error two bytes in a row can show, as three sets of 4-bit halves: the
// first byte's high half, its low half and the second byte's high half. The
// pair is in error when all three hold, so one table per half, of the errors
// each value of that half allows, finds it with a bitwise and.
struct PairError {
    std::uint16_t firstHigh;
    std::uint16_t firstLow;
    std::uint16_t secondHigh;
    std::uint8_t bit;
};

constexpr std::uint16_t halves(unsigned from, unsigned to) {
    std::uint16_t set = 0;
    for (unsigned h = from; h <= to; ++h) {
        set = static_cast<std::uint16_t>(set | (1u << h));
    }
    return set;
}

constexpr std::uint16_t kAny = 0xFFFF;
// Two trail bytes in a row: an error unless the bytes two or three back start
// a sequence that long, which the check then cancels with the same bit.
constexpr std::uint8_t kTwoTrails = 0x80;

constexpr PairError kPairErrors[] = {
    {halves(0xC, 0xF), kAny, halves(0x0, 0x7) | halves(0xC, 0xF), 0x01},  // lead, no trail
    {halves(0x0, 0x7), kAny, halves(0x8, 0xB), 0x02},                     // trail after ASCII
    {halves(0xE, 0xE), halves(0x0, 0x0), halves(0x8, 0x9), 0x04},         // E0 80..9F: overlong
    {halves(0xF, 0xF), halves(0x4, 0xF), halves(0x9, 0xB), 0x08},         // F4 90.., F5..: too big
    {halves(0xE, 0xE), halves(0xD, 0xD), halves(0xA, 0xB), 0x10},         // ED A0..: surrogate
    {halves(0xC, 0xC), halves(0x0, 0x1), halves(0x8, 0xB), 0x20},         // C0, C1: overlong
    // F0 80..8F is overlong and F5..FF 80..8F too big: one set, so one bit.
    {halves(0xF, 0xF), halves(0x0, 0x0) | halves(0x5, 0xF), halves(0x8, 0x8), 0x40},
    {halves(0x8, 0xB), kAny, halves(0x8, 0xB), kTwoTrails},
};

enum class Half { FirstHigh, FirstLow, SecondHigh };

constexpr std::array<std::uint8_t, 16> errorTable(Half half) {
    std::array<std::uint8_t, 16> table{};
    for (unsigned value = 0; value < 16; ++value) {
        for (const PairError& e : kPairErrors) {
            const std::uint16_t set = half == Half::FirstHigh  ? e.firstHigh
                                      : half == Half::FirstLow ? e.firstLow
                                                               : e.secondHigh;
            if ((set >> value) & 1u) {
                table[value] = static_cast<std::uint8_t>(table[value] | e.bit);
            }
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 16> kFirstHigh = errorTable(Half::FirstHigh);
constexpr std::array<std::uint8_t, 16> kFirstLow = errorTable(Half::FirstLow);
constexpr std::array<std::uint8_t, 16> kSecondHigh = errorTable(Half::SecondHigh);

QUILLMARK_AVX2 inline __m256i table(const std::array<std::uint8_t, 16>& t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

QUILLMARK_AVX2 inline __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The bytes of in moved up by n places, the last n of prev coming in first.
template <int n>
QUILLMARK_AVX2 inline __m256i before(__m256i in, __m256i prev) {
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - n);
}

struct Tables {
    __m256i firstHigh, firstLow, secondHigh, lowHalf;
};

// Nonzero at each byte of in that is in error after the bytes before it.
QUILLMARK_AVX2 inline __m256i blockErrors(__m256i in, __m256i prev, const Tables& t) {
    const __m256i prev1 = before<1>(in, prev);
    const __m256i high1 =
        _mm256_shuffle_epi8(t.firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), t.lowHalf));
    const __m256i low1 = _mm256_shuffle_epi8(t.firstLow, _mm256_and_si256(prev1, t.lowHalf));
    const __m256i high2 =
        _mm256_shuffle_epi8(t.secondHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), t.lowHalf));
    const __m256i pairs = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
    // The top bit set where the byte two back is E0 or more, or the byte
    // three back F0 or more: this byte must then be a trail byte after one.
    const __m256i third = _mm256_subs_epu8(before<2>(in, prev), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(before<3>(in, prev), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i needsTwoTrails = _mm256_and_si256(
        _mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(kTwoTrails)));
    return _mm256_xor_si256(needsTwoTrails, pairs);
}

// Nonzero when the block ends inside a sequence.
QUILLMARK_AVX2 inline __m256i endsCut(__m256i in) {
    const __m256i last =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(in, last);
}

QUILLMARK_AVX2 std::size_t wellFormedPrefix(const unsigned char* p, std::size_t n) {
    const Tables t{table(kFirstHigh), table(kFirstLow), table(kSecondHigh), _mm256_set1_epi8(0x0F)};
    __m256i prev = _mm256_setzero_si256();
    __m256i cut = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i in = load(p + i);
        __m256i errors;
        if (_mm256_movemask_epi8(in) == 0) {  // ASCII: only a cut sequence before it can be wrong
            errors = cut;
            cut = _mm256_setzero_si256();
        } else {
            errors = blockErrors(in, prev, t);
            cut = endsCut(in);
        }
        if (!_mm256_testz_si256(errors, errors)) {
            break;
        }
        prev = in;
    }
    return i - cutSequenceAt(p, i);
}

constexpr std::uint64_t kEveryThird = 0x249249;  // 0, 3, ..., 21: eight 3-byte sequences
constexpr std::uint64_t kSixteenThreeByte = 0x249249249249;  // 0, 3, ..., 45

// Bit k set where byte k of the 64 at p is ASCII, and where it starts a
// 3-byte sequence.
struct Kinds {
    std::uint64_t ascii;
    std::uint64_t threeByte;
};

QUILLMARK_AVX2 inline std::uint64_t highBits(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

QUILLMARK_AVX2 inline Kinds kindsOf(const unsigned char* p) {
    const __m256i low = load(p);
    const __m256i high = load(p + 32);
    const __m256i halfMask = _mm256_set1_epi8(static_cast<char>(0xF0));
    const __m256i threeByteLead = _mm256_set1_epi8(static_cast<char>(0xE0));
    return {~highBits(low, high),
            highBits(_mm256_cmpeq_epi8(_mm256_and_si256(low, halfMask), threeByteLead),
                     _mm256_cmpeq_epi8(_mm256_and_si256(high, halfMask), threeByteLead))};
}

// The eight code points of 24 bytes that hold only 3-byte sequences, or the
// first of them that do.
QUILLMARK_AVX2 inline void putEightThreeByte(const unsigned char* p, char32_t* o) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i spread = _mm256_shuffle_epi8(
        bytes, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    const __m256i first = _mm256_slli_epi32(_mm256_and_si256(spread, _mm256_set1_epi32(0x0F)), 12);
    const __m256i second = _mm256_and_si256(_mm256_srli_epi32(spread, 2), _mm256_set1_epi32(0xFC0));
    const __m256i third = _mm256_and_si256(_mm256_srli_epi32(spread, 16), _mm256_set1_epi32(0x3F));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                        _mm256_or_si256(_mm256_or_si256(first, second), third));
}

// The 32 bytes as 32 code points, ASCII or not.
QUILLMARK_AVX2 inline void putWidened(const unsigned char* p, char32_t* o) {
    for (int k = 0; k < 4; ++k) {
        const __m256i wide =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8 * k), wide);
    }
}

// Each step takes a run of ASCII or of 3-byte sequences (most Chinese text),
// writing a whole vector of which only the run's part stays, or else one
// sequence. The bytes of a 64-byte block are sorted once, so that a step
// only shifts bits instead of waiting for a load and compare after the last.
QUILLMARK_AVX2 char32_t* decodeWellFormed(const unsigned char* p, std::size_t n, char32_t* o,
                                          char32_t* outEnd) {
    std::size_t i = 0;
    while (i + 64 <= n && outEnd - o >= 64) {
        const Kinds kinds = kindsOf(p + i);
        if ((kinds.threeByte & kSixteenThreeByte) == kSixteenThreeByte) {  // the usual block
            putEightThreeByte(p + i, o);
            putEightThreeByte(p + i + 24, o + 8);
            o += 16;
            i += 48;
            continue;
        }
        std::size_t j = 0;
        while (j < 32) {
            const std::uint64_t ascii = kinds.ascii >> j;
            const std::uint64_t threeByte = kinds.threeByte >> j;
            if ((ascii & 1u) != 0) {
                const auto run = std::min<std::size_t>(std::countr_zero(~ascii), 32);
                putWidened(p + i + j, o);
                o += run;
                j += run;
            } else if ((threeByte & 1u) != 0) {
                const auto bytes = static_cast<std::size_t>(
                    std::countr_zero((~threeByte & kEveryThird) | (std::uint64_t{1} << 24)));
                putEightThreeByte(p + i + j, o);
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

QUILLMARK_AVX2 std::size_t countLeads(const unsigned char* p, std::size_t n) {
    std::size_t trails = 0;
    std::size_t i = 0;
    while (i + 32 <= n) {
        // Per-byte counters, summed before they can overflow.
        __m256i counts = _mm256_setzero_si256();
        for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
            const __m256i trail = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), load(p + i));
            counts = _mm256_sub_epi8(counts, trail);
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        trails +=
            static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                     _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    for (; i < n; ++i) {
        trails += (p[i] & 0xC0) == 0x80;
    }
    return n - trails;
}

}  // namespace
}  // namespace avx2

const Utf8Kernels& avx2Utf8Kernels() {
    static constexpr Utf8Kernels kKernels{avx2::wellFormedPrefix, avx2::decodeWellFormed,
                                          avx2::countLeads};
    return kKernels;
}

}  // namespace quillmark

#endif
