#include "encoding/utf8_codec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "encoding/big_buffer.h"
#include "encoding/utf8_kernels.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Multi-byte stores put the first byte first only in little-endian order.
static_assert(std::endian::native == std::endian::little);

bool isUtf8Trail(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p (Unicode's table of
// well-formed byte sequences), or 0 when none starts there.
std::size_t sequenceAt(const unsigned char* p, std::size_t left, char32_t& cp) {
    const unsigned char b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !isUtf8Trail(p[1])) {
            return 0;
        }
        cp = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (left < 3 || p[1] < lo || p[1] > hi || !isUtf8Trail(p[2])) {
            return 0;
        }
        cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (left < 4 || p[1] < lo || p[1] > hi || !isUtf8Trail(p[2]) || !isUtf8Trail(p[3])) {
            return 0;
        }
        cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// How many bytes the sequence a lead byte starts has (0: not a lead byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Every code point of well-formed input starts with a byte that is not a
// trail byte, so this is the exact length of a valid text and an upper bound
// for any other.
std::size_t leadByteCount(std::string_view bytes) {
    std::size_t trails = 0;
    for (const char c : bytes) {
        trails += (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    }
    return bytes.size() - trails;
}

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Where the vector code stops, at a block with an error or at its last whole
// block, the byte-by-byte code takes over this far: past the error, which is
// then met exactly as without the vector code.
constexpr std::size_t kByteSpan = 64;

// Decoding checks, then decodes, a piece at a time, so that the second pass
// finds the piece still in the cache.
constexpr std::size_t kChunk = std::size_t{16} << 10;

// Decodes from i, a sequence start, until a sequence ends at or after until.
// Returns where it stopped, or kFailed at an ill-formed sequence unless
// dropInvalid.
std::size_t decodeBytes(const unsigned char* p, std::size_t n, std::size_t i, std::size_t until,
                        char32_t*& o, bool dropInvalid, std::size_t* dropped) {
    while (i < until) {
        if (i + 8 <= n && eightAscii(p + i)) {
            for (int k = 0; k < 8; ++k) {
                *o++ = p[i + k];
            }
            i += 8;
            continue;
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            *o++ = p[i++];
            continue;
        }
        // Most Chinese text: leads that take any two trail bytes.
        if (i + 3 <= n && lead >= 0xE1 && lead <= 0xEF && lead != 0xED && isUtf8Trail(p[i + 1]) &&
            isUtf8Trail(p[i + 2])) {
            *o++ = (char32_t(lead & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) |
                   (p[i + 2] & 0x3F);
            i += 3;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = sequenceAt(p + i, n - i, cp);
        if (length == 0) {
            if (!dropInvalid) {
                return kFailed;
            }
            if (dropped != nullptr) {
                ++*dropped;
            }
            ++i;
            continue;
        }
        *o++ = cp;
        i += length;
    }
    return i;
}

// decodeBytes without the code points, and never dropping.
std::size_t checkBytes(const unsigned char* p, std::size_t n, std::size_t i, std::size_t until) {
    while (i < until) {
        const unsigned char lead = p[i];
        if (i + 8 <= n && eightAscii(p + i)) {
            i += 8;
        } else if (lead < 0x80) {
            ++i;
        } else if (i + 3 <= n && lead >= 0xE1 && lead <= 0xEF && lead != 0xED &&
                   isUtf8Trail(p[i + 1]) && isUtf8Trail(p[i + 2])) {
            i += 3;  // most Chinese text: leads that take any two trail bytes
        } else {
            char32_t ignored = 0;
            const std::size_t length = sequenceAt(p + i, n - i, ignored);
            if (length == 0) {
                return kFailed;
            }
            i += length;
        }
    }
    return i;
}

const Utf8Kernels* kernelsFor(Utf8Path path) {
#if defined(__x86_64__)
    switch (path) {
        case Utf8Path::Avx2:
            return &avx2Utf8Kernels();
        case Utf8Path::Sse2:
            return &sse2Utf8Kernels();
        case Utf8Path::Scalar:
            break;
    }
#else
    (void)path;
#endif
    return nullptr;
}

Utf8Path fastestPath() {
    return availableUtf8Paths().back();
}

// Null for the byte-by-byte path. An atomic, as a test may choose a path
// while other threads decode.
std::atomic<const Utf8Kernels*>& activeKernels() {
    static std::atomic<const Utf8Kernels*> kernels{kernelsFor(fastestPath())};
    return kernels;
}

bool unencodable(char32_t c) {
    return c - 0xD800u < 0x800u || c > 0x10FFFFu;
}

// 1 for a three-byte character (surrogates, which have no UTF-8 form, left
// out), else 0: an integer, so that four of them combine without a branch.
unsigned threeByte(char32_t c) {
    return static_cast<unsigned>(c - 0x800u < 0xF800u) &
           static_cast<unsigned>(c - 0xD800u >= 0x800u);
}

std::uint32_t threeBytes(char32_t c) {
    return (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16);
}

// Writes the bytes of c, which UTF-8 can hold, with one four-byte store (the
// bytes after c's are overwritten next); returns the end of c's bytes.
[[gnu::always_inline]] inline unsigned char* putUtf8(char32_t c, unsigned char* o) {
    std::uint32_t bytes;
    std::size_t length;
    if (threeByte(c) != 0) {  // Chinese text is mostly these
        bytes = threeBytes(c);
        length = 3;
    } else if (c < 0x80) {
        bytes = c;
        length = 1;
    } else if (c < 0x800) {
        bytes = (0xC0 | (c >> 6)) | ((0x80 | (c & 0x3F)) << 8);
        length = 2;
    } else {
        bytes = (0xF0 | (c >> 18)) | ((0x80 | ((c >> 12) & 0x3F)) << 8) |
                ((0x80 | ((c >> 6) & 0x3F)) << 16) | ((0x80u | (c & 0x3F)) << 24);
        length = 4;
    }
    std::memcpy(o, &bytes, sizeof bytes);
    return o + length;
}

// Four three-byte characters in a row go out without a branch each.
[[gnu::always_inline]] inline bool putFourThreeByte(const char32_t* c, unsigned char*& o) {
    if ((threeByte(c[0]) & threeByte(c[1]) & threeByte(c[2]) & threeByte(c[3])) == 0) {
        return false;
    }
    const std::uint32_t bytes[4] = {threeBytes(c[0]), threeBytes(c[1]), threeBytes(c[2]),
                                    threeBytes(c[3])};
    for (int k = 0; k < 4; ++k) {
        std::memcpy(o + 3 * k, &bytes[k], sizeof bytes[k]);
    }
    o += 12;
    return true;
}

enum class LineEnds { Keep, WriteCrLf, MakeLf };

// Writes text from o on (with room for 4 bytes a character, 2 more for each
// LF written as CR LF, and 3 spare). Returns the end of what was written, or
// null at the first character UTF-8 cannot hold, which bad then points at.
// afterCr carries a CR seen at the end of the last piece (MakeLf only).
template <LineEnds lineEnds>
unsigned char* putAll(std::u32string_view text, unsigned char* o, bool& afterCr,
                      const char32_t*& bad) {
    bool cr = afterCr;
    const char32_t* c = text.data();
    const char32_t* const end = c + text.size();
    for (; c != end; ++c) {
        if (end - c >= 4 && putFourThreeByte(c, o)) {
            c += 3;
            cr = false;
        } else if (unencodable(*c)) {
            bad = c;
            return nullptr;
        } else if (lineEnds == LineEnds::MakeLf) {
            if (*c == U'\n' && cr) {
                cr = false;
                continue;
            }
            cr = *c == U'\r';
            o = putUtf8(cr ? U'\n' : *c, o);
        } else {
            if (lineEnds == LineEnds::WriteCrLf && *c == U'\n') {
                *o++ = '\r';
            }
            o = putUtf8(*c, o);
        }
    }
    afterCr = cr;
    return o;
}

// The UTF-8 length of text, each LF counted twice when written as CR LF, in
// a branch-free pass the compiler vectorises.
std::size_t utf8Length(std::u32string_view text, bool crlf) {
    std::size_t total = 0;
    for (const char32_t c : text) {
        total += 1u + (c >= 0x80u) + (c >= 0x800u) + (c >= 0x10000u) +
                 static_cast<unsigned>(crlf && c == U'\n');
    }
    return total;
}

// Appends text's bytes to out, which gets room for length of them (and 3
// spare bytes for the four-byte stores), or leaves out as it was and returns
// the position of the first character UTF-8 cannot hold.
template <LineEnds lineEnds>
std::size_t appendUtf8(std::u32string_view text, std::size_t length, std::string& out,
                       bool& afterCr) {
    const std::size_t start = out.size();
    out.resize(start + length + 3);
    auto* first = reinterpret_cast<unsigned char*>(out.data() + start);
    const char32_t* bad = nullptr;
    const unsigned char* last = putAll<lineEnds>(text, first, afterCr, bad);
    if (last == nullptr) {
        out.resize(start);
        return static_cast<std::size_t>(bad - text.data());
    }
    out.resize(start + static_cast<std::size_t>(last - first));
    return std::u32string_view::npos;
}

}  // namespace

bool decodeUtf8(std::string_view bytes, std::u32string& out, bool dropInvalid,
                std::size_t* dropped) {
    const Utf8Kernels* kernels = activeKernels().load(std::memory_order_relaxed);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    out.resize(start + (kernels != nullptr ? kernels->countLeads(p, n) : leadByteCount(bytes)));
    char32_t* o = out.data() + start;
    char32_t* const outEnd = out.data() + out.size();
    if (kernels == nullptr) {
        if (decodeBytes(p, n, 0, n, o, dropInvalid, dropped) == kFailed) {
            return false;
        }
    } else {
        for (std::size_t i = 0; i < n;) {
            const std::size_t good = kernels->wellFormedPrefix(p + i, std::min(n - i, kChunk));
            o = kernels->decodeWellFormed(p + i, good, o, outEnd);
            i = decodeBytes(p, n, i + good, std::min(n, i + good + kByteSpan), o, dropInvalid,
                            dropped);
            if (i == kFailed) {
                // As the byte-by-byte path leaves it: the vector steps wrote
                // past their runs.
                std::fill(o, outEnd, U'\0');
                return false;
            }
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

bool isWellFormedUtf8(std::string_view bytes) {
    const Utf8Kernels* kernels = activeKernels().load(std::memory_order_relaxed);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (kernels == nullptr) {
        return checkBytes(p, n, 0, n) != kFailed;
    }
    for (std::size_t i = 0; i < n;) {
        i += kernels->wellFormedPrefix(p + i, n - i);
        i = checkBytes(p, n, i, std::min(n, i + kByteSpan));
        if (i == kFailed) {
            return false;
        }
    }
    return true;
}

std::size_t utf8IncompleteTail(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const std::size_t at = n - back;
        if (isUtf8Trail(p[at])) {
            continue;
        }
        const std::size_t length = sequenceLength(p[at]);
        if (length <= back) {
            return 0;
        }
        // Well-formed so far when completing it with the smallest allowed
        // trail bytes makes a valid sequence.
        unsigned char probe[4] = {p[at], 0x80, 0x80, 0x80};
        std::copy(p + at + 1, p + n, probe + 1);
        if (back == 1 && (p[at] == 0xE0 || p[at] == 0xF0)) {
            probe[1] = p[at] == 0xE0 ? 0xA0 : 0x90;
        }
        char32_t ignored = 0;
        return sequenceAt(probe, length, ignored) == length ? back : 0;
    }
    return 0;
}

// A whole text's buffer is sized exactly: fresh memory is dear.
std::size_t encodeUtf8(std::u32string_view text, std::string& out, bool crlf) {
    bool unused = false;
    const std::size_t length = utf8Length(text, crlf);
    reserveBig(out, out.size() + length + 3);
    return crlf ? appendUtf8<LineEnds::WriteCrLf>(text, length, out, unused)
                : appendUtf8<LineEnds::Keep>(text, length, out, unused);
}

std::size_t Utf8LfEncoder::append(std::u32string_view piece, std::string& out) {
    // Room for the longest result: the buffer is reused piece after piece, so
    // this costs no fresh memory and saves a counting pass.
    return appendUtf8<LineEnds::MakeLf>(piece, 4 * piece.size(), out, afterCr_);
}

std::vector<Utf8Path> availableUtf8Paths() {
    std::vector<Utf8Path> paths{Utf8Path::Scalar};
#if defined(__x86_64__)
    paths.push_back(Utf8Path::Sse2);
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(Utf8Path::Avx2);
    }
#endif
    return paths;
}

Utf8Path utf8PathInUse() {
    const Utf8Kernels* kernels = activeKernels().load(std::memory_order_relaxed);
    for (const Utf8Path path : availableUtf8Paths()) {
        if (kernelsFor(path) == kernels) {
            return path;
        }
    }
    return Utf8Path::Scalar;
}

bool useUtf8PathForTesting(Utf8Path path) {
    const std::vector<Utf8Path> paths = availableUtf8Paths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        return false;
    }
    activeKernels().store(kernelsFor(path), std::memory_order_relaxed);
    return true;
}

}  // namespace quillmark
