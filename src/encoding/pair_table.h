#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmark {

// The bytes of a two-byte form of GBK and GB18030: a lead 0x81..0xFE, a
// trail 0x40..0xFE but 0x7F.
inline constexpr unsigned kGbkLeads = 0xFE - 0x81 + 1;
inline constexpr unsigned kGbkTrails = 0xFE - 0x40 + 1;
inline bool isGbkLead(unsigned char b) {
    return static_cast<unsigned char>(b - 0x81) < kGbkLeads;
}
inline bool isGbkTrail(unsigned char b) {
    return static_cast<unsigned char>(b - 0x40) < kGbkTrails && b != 0x7F;
}

// GB18030's one- and two-byte forms as glibc reads them, one table lookup
// each instead of a trip through iconv: every GBK Chinese text is labelled
// GB18030, so this is the program's hottest decoding path. The table is
// built once from iconv itself, so both ways give the same code points.
class Gb18030PairTable {
  public:
    // Null when iconv does not read every two-byte form (then the table
    // could disagree with it, and is not used).
    static const Gb18030PairTable* instance();

    struct Progress {
        std::size_t bytesRead;
        std::size_t codePointsWritten;
    };
    // Decodes from the start of bytes into out (room for one code point a
    // byte) up to the first byte that is not ASCII or a complete two-byte
    // form; the rest is the caller's.
    Progress decode(std::string_view bytes, char32_t* out) const;

    // The same straight to UTF-8 with LF line ends, as printing wants: out
    // needs room for 2 bytes per byte read plus 4. Each CR LF pair becomes LF
    // and each other CR becomes LF, but a CR that ends bytes is left unread
    // (the next byte decides). Progress counts bytes read and bytes written.
    Progress decodeToUtf8Lf(std::string_view bytes, char* out) const;

  private:
    Gb18030PairTable() = default;
    bool build();

    std::vector<char32_t> codePoints_;  // by (lead - 0x81) * 191 + (trail - 0x40)
    // The same in UTF-8: the bytes from the lowest, the length in the top byte.
    std::vector<std::uint64_t> utf8_;
};

}  // namespace quillmark
