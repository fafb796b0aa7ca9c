/*
 * Maps each two-byte form of GBK/GB18030 to its code point and its packed UTF-8 bytes. The table
 * is built once by decoding every form through iconv's GB18030 decoder in a single call. decode
 * and decodeToUtf8Lf then go through ASCII and two-byte forms by lookup and stop at the first byte
 * they cannot handle, leaving it to the caller. instance returns null when the build fails, so
 * callers must check it before use.
 */
#include "encoding/pair_table.h"

#include <bit>
#include <cstring>

#include "encoding/codec_cache.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

// There is one row per lead and kGbkTrails (191) columns per row, counted from trail 0x40: lead
// 0x81 with trail 0x41 gives 1, and lead 0x82 with trail 0x40 gives 191.
std::size_t indexOf(unsigned char lead, unsigned char trail) {
    return (lead - 0x81u) * kGbkTrails + (trail - 0x40u);
}

}  // namespace

const Gb18030PairTable* Gb18030PairTable::instance() {
    // The build runs once on first use, and a failed build is kept as null and never retried.
    static const Gb18030PairTable* const table = [] {
        static Gb18030PairTable built;
        return built.build() ? &built : nullptr;
    }();
    return table;
}

// All two-byte forms in one conversion: each must give exactly one code point.
bool Gb18030PairTable::build() {
    std::string pairs;
    // Pairs are laid out lead by lead, leaving out trail 0x7F, so the k-th decoded code point
    // belongs to the k-th pair.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (isGbkTrail(static_cast<unsigned char>(trail))) {
                pairs += static_cast<char>(lead);
                pairs += static_cast<char>(trail);
            }
        }
    }
    const Descriptor decoder = Descriptor::decoder("GB18030", false);
    if (!decoder) {
        return false;
    }
    // There is one slot per pair plus a spare. After the call exactly one slot must be left over,
    // which proves the decoder produced exactly as many code points as there are pairs.
    std::vector<char32_t> decoded(pairs.size() / 2 + 1);
    const char* in = pairs.data();
    std::size_t inLeft = pairs.size();
    char* out = reinterpret_cast<char*>(decoded.data());
    std::size_t outLeft = decoded.size() * sizeof(char32_t);
    if ((*decoder).convert(in, inLeft, out, outLeft) != IconvHandle::Status::Done ||
        outLeft != sizeof(char32_t)) {
        return false;
    }
    // The 0x7F entries stay zero, and they are never read because each lookup checks isGbkTrail
    // first.
    codePoints_.assign(kGbkLeads * kGbkTrails, U'\0');
    utf8_.assign(kGbkLeads * kGbkTrails, 0);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const std::size_t at =
            indexOf(static_cast<unsigned char>(pairs[i]), static_cast<unsigned char>(pairs[i + 1]));
        const char32_t c = decoded[next++];
        codePoints_[at] = c;
        std::string bytes;
        if (encodeUtf8(std::u32string_view(&c, 1), bytes, false) != std::u32string_view::npos) {
            return false;
        }
        // The length goes in the top byte and the bytes fill from the lowest: U+4E2D (E4 B8 AD)
        // packs to 0x0300000000ADB8E4.
        std::uint64_t packed = static_cast<std::uint64_t>(bytes.size()) << 56;
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
        }
        utf8_[at] = packed;
    }
    return true;
}

Gb18030PairTable::Progress Gb18030PairTable::decode(std::string_view bytes, char32_t* out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const char32_t* table = codePoints_.data();
    char32_t* o = out;
    std::size_t i = 0;
    // An ASCII byte passes as is, and a lead followed by a valid trail is one lookup. Anything
    // else, including a lead that is the last byte, ends the run.
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
        } else if (i + 1 < n && isGbkLead(b) && isGbkTrail(p[i + 1])) {
            *o++ = table[indexOf(b, p[i + 1])];
            i += 2;
        } else {
            break;
        }
    }
    return {i, static_cast<std::size_t>(o - out)};
}

}  // namespace quillmark

namespace quillmark {

Gb18030PairTable::Progress Gb18030PairTable::decodeToUtf8Lf(std::string_view bytes,
                                                            char* out) const {
    // Copying the packed word's low bytes puts the UTF-8 bytes in order only on a little-endian
    // machine.
    static_assert(std::endian::native == std::endian::little);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::uint64_t* table = utf8_.data();
    char* o = out;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x80) {
            if (i + 1 < n && isGbkLead(b) && isGbkTrail(p[i + 1])) {
                const std::uint64_t u = table[indexOf(b, p[i + 1])];
                // Four bytes are always stored, and the spare ones are overwritten by what
                // follows, so out needs slack past the last character.
                std::memcpy(o, &u, 4);  // one store; only the length counts
                o += u >> 56;
                i += 2;
                continue;
            }
            break;
        }
        // In a CR LF pair the CR is skipped and the LF is copied on the next step, while a lone CR
        // is written as LF. A CR as the last byte stops the loop so the caller can supply the byte
        // that decides.
        if (b == '\r') {
            if (i + 1 == n) {
                break;
            }
            if (p[i + 1] != '\n') {
                *o++ = '\n';
            }
            ++i;
            continue;
        }
        *o++ = static_cast<char>(b);
        ++i;
    }
    return {i, static_cast<std::size_t>(o - out)};
}

}  // namespace quillmark
