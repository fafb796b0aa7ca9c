#include "encoding/quick_check.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "encoding/pair_table.h"

namespace quillmark {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kOddBytes =
    0xFF00FF00FF00FF00ull;  // little-endian: the second of each pair

bool hasZeroByte(std::uint64_t v) {
    return ((v - kOnes) & ~v & kHighBits) != 0;
}

// Eight bytes from a character start that are certainly valid: all ASCII,
// or all two-byte forms made of high bytes (leads 81..FE, trails 80..FE).
bool eightValid(const unsigned char* p) {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHighBits) == 0) {
        return true;
    }
    const bool noFF = !hasZeroByte(~word);
    const bool no80Lead = !hasZeroByte((word ^ kHighBits) | kOddBytes);
    return (word & kHighBits) == kHighBits && noFF && no80Lead;
}

}  // namespace

QuickValidityCheck::QuickValidityCheck(const Codec& codec)
    // Only where the decoder takes the same fast path: a proof here must
    // agree with what the decoder accepts.
    : applies_(codec.engine == Codec::Engine::Iconv && codec.decodeName == "GB18030" &&
               Gb18030PairTable::instance() != nullptr) {}

bool QuickValidityCheck::feed(std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    if (pendingLead_ && n > 0) {
        pendingLead_ = false;
        unsure_ = unsure_ || !isGbkTrail(p[0]);
        i = 1;
    }
    // Locals, not members: the compiler must assume a byte store may change those.
    bool unsure = unsure_;
    while (i + 1 < n && !unsure) {
        if (i + 8 <= n && eightValid(p + i)) {
            i += 8;
        } else if (p[i] < 0x80) {
            ++i;
        } else {
            unsure = !isGbkLead(p[i]) || !isGbkTrail(p[i + 1]);
            i += 2;
        }
    }
    if (i + 1 == n && !unsure) {
        pendingLead_ = p[i] >= 0x80;
        unsure = pendingLead_ && !isGbkLead(p[i]);
    }
    unsure_ = unsure;
    return applies_ && !unsure_;
}

}  // namespace quillmark
