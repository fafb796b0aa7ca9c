#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// Well-formed UTF-8 only (no overlong forms, surrogates, values above
// U+10FFFF or 5- and 6-byte forms), which glibc's decoder lets through.
//
// Appends the code points of bytes to out. Strict (dropInvalid false):
// returns false at the first ill-formed sequence. Otherwise each byte that
// does not start a well-formed sequence is dropped alone and decoding goes on
// at the next byte; the result is then always true, and dropped (when
// given) grows by the bytes dropped.
bool decodeUtf8(std::string_view bytes, std::u32string& out, bool dropInvalid,
                std::size_t* dropped = nullptr);

// Whether the bytes are well-formed UTF-8 throughout, by decodeUtf8's rules,
// without producing code points.
bool isWellFormedUtf8(std::string_view bytes);

// The length of the sequence the bytes end in when it is well-formed so far
// but incomplete (0 to 3): a piece of a file cut there goes on in the next.
std::size_t utf8IncompleteTail(std::string_view bytes);

// Appends text as UTF-8, each LF written as CR LF when crlf is set. Returns
// the position of the first code point UTF-8 cannot hold (a surrogate or a
// value above U+10FFFF), leaving out unchanged, or npos once all is appended.
std::size_t encodeUtf8(std::u32string_view text, std::string& out, bool crlf);

// encodeUtf8 for a text that still has its file's line ends, given whole or
// piece by piece: each CR LF pair and each lone CR comes out as LF (a pair
// may be cut between pieces), in the same pass.
class Utf8LfEncoder {
  public:
    std::size_t append(std::u32string_view piece, std::string& out);

  private:
    bool afterCr_ = false;
};

}  // namespace quillmark
