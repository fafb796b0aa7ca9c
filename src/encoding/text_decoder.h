#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoding/codec_cache.h"
#include "encoding/encoding_label.h"

namespace quillmark {

// The bytes iconv writes a code point in (UCS-4).
inline constexpr std::size_t kCodePointBytes = sizeof(char32_t);

class Gb18030PairTable;

enum class DecodeMode {
    Strict,  // any invalid sequence fails the whole decoding
    // Each byte that does not start a valid character is dropped alone; in
    // UTF-16 and UTF-32, the whole code unit it starts.
    DropInvalid,
};

// Decodes one file's bytes, given whole or piece by piece (a character may be
// cut between pieces): the result is the same either way. A byte-order mark
// that belongs to the codec is consumed at the start.
class TextDecoder {
  public:
    TextDecoder(const Codec& codec, DecodeMode mode);

    // Whether a codec reads this label; decode() fails at once if not.
    bool known() const;

    // Appends the code points of the next piece to out (line ends as they
    // are); last marks the end of the file. False, in strict mode, once an
    // invalid or incomplete sequence is met: the decoding has failed.
    bool decode(std::string_view piece, bool last, std::u32string& out);

    // Bytes dropped so far (DropInvalid mode).
    std::size_t dropped() const { return dropped_; }

  private:
    bool decodeNow(std::string_view bytes, bool last, std::u32string& out);
    bool decodeUtf8Piece(std::string_view bytes, bool last, std::u32string& out);
    bool decodeIconvPiece(std::string_view bytes, bool last, std::u32string& out);
    bool startIconv(std::string_view& bytes);

    Codec codec_;
    DecodeMode mode_;
    bool started_ = false;
    bool failed_ = false;
    std::size_t dropped_ = 0;
    std::string carry_;  // the start of a character cut off at the end of the last piece
    std::string joined_;
    std::optional<Descriptor> descriptor_;
    const Gb18030PairTable* pairs_ = nullptr;  // the fast path, where the codec has one
};

}  // namespace quillmark
