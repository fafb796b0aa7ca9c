#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "encoding/encoding_label.h"
#include "encoding/line_ends.h"

namespace quillmark {

// The pieces of a split cut from the source's own bytes at the places
// planned on its decoded text, instead of encoding the decoded pieces again:
// for a source read strictly in UTF-8 (or ASCII) and written in a label that
// writes those bytes alike. Every code point starts at a byte that is no
// UTF-8 continuation byte, and a CR LF pair is one LF of the text, so one
// pass over the bytes finds where a code point starts.
class ByteCut {
  public:
    // Whether a text read strictly in read and written in write is cut so.
    static bool applies(const Codec& read, const Codec& write);

    // bytes: the whole file as read in read (a label that applies), its
    // mark included. False when they are not what read decodes strictly
    // (the file changed since it was planned): nothing is then cut.
    bool load(std::string_view bytes, const Codec& read);

    // Code points of the decoded text (LF line ends, no mark).
    std::size_t length();

    // Code points [start, end) of the decoded text as the piece file holds
    // them, written in write: its mark first, then the source's bytes with
    // each line end CR LF (style CrLf) or LF (style Lf). The same bytes as
    // encoding that stretch of the decoded text. Pieces cost least taken in
    // order.
    std::string piece(std::size_t start, std::size_t end, const Codec& write, LineEndStyle style);

  private:
    // The byte where code point n starts (the end of the bytes for the
    // length): from where the last look stopped, or from the start for an
    // earlier one.
    std::size_t byteOf(std::size_t n);

    std::string_view body_;
    std::size_t atPoint_ = 0;  // where the last look stopped: a code point
    std::size_t atByte_ = 0;   // and its first byte
};

}  // namespace quillmark
